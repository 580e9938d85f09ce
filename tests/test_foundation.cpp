// Start-up, the settings files, file types, the database wrapper and the text helpers.
#include "core/App.h"
#include "core/FileTypes.h"
#include "core/Settings.h"
#include "core/WindowP.h"
#include "media/ExactTime.h"
#include "mainwindow/Window1.h"
#include "platform/Database.h"
#include "platform/Files.h"
#include "platform/Programs.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testsupport;

TEST(Text, ValReadsTheLeadingNumber)
{
    const struct { const char* in; double want; } cases[] = {
        {"1", 1}, {"01", 1}, {"1.0", 1}, {" 12abc", 12}, {"-3", -3}, {"2.5e2x", 250}, {"", 0}, {"word", 0},
        {".5", 0.5}, {"+7", 7}, {"1e", 1}, {"\t4", 4}, {"--1", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(text::Val(QString::fromUtf8(c.in)), c.want) << c.in;
}

TEST(Text, PlainNamesAndExtensions)
{
    EXPECT_TRUE(text::isPlainName("20240101123"));
    for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_FALSE(text::isPlainName(bad)) << bad;
    EXPECT_EQ(text::GetExtension("movie.final.MKV"), "MKV");
    EXPECT_EQ(text::GetExtension("noext"), "");
}

TEST(Settings, PlacementRule)
{
    // Centred with half pixels dropped; (480, 360) when the window lies left of or above the area.
    EXPECT_EQ(settings::placement(QRect(0, 22, 901, 700), 816, 630, 10, 30), QPoint(42, 57));
    EXPECT_EQ(settings::placement(QRect(0, 22, 901, 700), 816, 630, -5, 30), QPoint(480, 360));
    EXPECT_EQ(settings::placement(QRect(0, 22, 901, 700), 816, 630, 10, 21), QPoint(480, 360));
    EXPECT_EQ(settings::placement(QRect(0, 0, 800, 600), 816, 630, 0, 0), QPoint(-8, -15));
}

TEST(Settings, ReadingInPasses)
{
    auto lines = [](int n, const char* sep = "\n") {
        QByteArray b;
        for (int i = 1; i <= n; ++i) b += "v" + QByteArray::number(i) + sep;
        return b;
    };
    const QStringList previous(15, QStringLiteral("old"));
    // Empty file: no pass at all.
    EXPECT_EQ(settings::readPasses("", 15, previous), previous);
    // 14 lines: the 15th is emptied.
    QStringList v = settings::readPasses(lines(14), 15, previous);
    EXPECT_EQ(v.at(13), "v14");
    EXPECT_EQ(v.at(14), "");
    // 15 lines, LF or CRLF, with blanks around values.
    v = settings::readPasses(lines(15, "\r\n"), 15, previous);
    EXPECT_EQ(v.first(), "v1");
    EXPECT_EQ(v.last(), "v15");
    EXPECT_EQ(settings::readPasses(" 45 \t\n", 15, previous).first(), "45");
    // 16 lines: a second pass starts with line 16 and empties the rest.
    v = settings::readPasses(lines(16), 15, previous);
    EXPECT_EQ(v.first(), "v16");
    EXPECT_EQ(v.at(1), "");
    // 15 lines and one more line end: the empty sixteenth line empties all values.
    v = settings::readPasses(lines(15) + "\n", 15, previous);
    EXPECT_EQ(v, QStringList(15, QString()));
    // Binary junk never crashes and gives 15 values.
    EXPECT_EQ(settings::readPasses(QByteArray("\x00\xff\xfe\n\x01", 5), 15, previous).size(), 15);
}

TEST(Settings, WrittenFileReadsBackToTheSameValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Preferences.txt");
    QStringList values;
    for (int i = 1; i <= 15; ++i) values << QStringLiteral("value %1").arg(i);
    values[5] = QStringLiteral("/opt/player\nwith a line break");
    ASSERT_TRUE(settings::writeLines(path, values));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_EQ(content.count('\n'), 15);
    const QStringList back = settings::readPasses(content, 15, {});
    for (int i = 0; i < 15; ++i) EXPECT_EQ(back.at(i), settings::asLine(values.at(i)));
    EXPECT_EQ(back.at(5), "/opt/player with a line break");
}

namespace {
// A folder that takes no new files for the scope: write rights taken away, or for root, who
// ignores those, marked immutable. `reason` is what the system then says.
struct FrozenFolder {
    explicit FrozenFolder(const QString& p) : path(p)
    {
        if (::geteuid() != 0) {
            made = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
            reason = "Permission denied";
        } else {
            made = QProcess::execute("chattr", {"+i", path}) == 0;
            reason = "Operation not permitted";
        }
    }
    ~FrozenFolder()
    {
        if (!made) return;
        if (::geteuid() != 0) QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else QProcess::execute("chattr", {"-i", path});
    }
    QString path;
    QString reason;
    bool made = false;
};

int noRoom(int, off_t, off_t) { return ENOSPC; }
} // namespace

TEST(Settings, AnInPlaceWriteWithoutRoomLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Preferences.txt");
    const QByteArray old = "1\n2\n3\n";
    ASSERT_TRUE(writeFile(path, old));
    // Far more than the old text and across a page, as a long player path makes it.
    const QByteArray longer = QByteArray(5000, 'x') + "\n";
    QString reason;
    EXPECT_FALSE(settings::writeInPlace(path, longer, &reason, &noRoom));
    EXPECT_EQ(reason, "No space left on device");
    EXPECT_EQ(readAll(path).toUtf8(), old);

    // With room, the new text replaces the old one whole, a shorter one cut to its length.
    EXPECT_TRUE(settings::writeInPlace(path, longer, &reason));
    EXPECT_EQ(readAll(path).toUtf8(), longer);
    EXPECT_TRUE(settings::writeInPlace(path, "a\n", &reason));
    EXPECT_EQ(readAll(path), "a\n");
}

namespace {
// For the calling thread alone (until it ends), the kernel refuses the system call `nr` with `err`.
bool refusedInThisThread(unsigned nr, int err)
{
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(err) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
           && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}
// The kernel answers fallocate as a file system without it does (NFS v3, FUSE): "Operation not
// supported", so the C library falls back to its own way.
bool withoutFallocate() { return refusedInThisThread(__NR_fallocate, EOPNOTSUPP); }
} // namespace

// There the room is reserved by reading each block of the file and writing it back: the write
// must not fail with "Bad file descriptor".
TEST(Settings, AnInPlaceWriteWorksWhereTheFileSystemHasNoFallocate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Preferences.txt");
    const QByteArray old = QByteArray(2000, 'o') + "\n";
    for (const QByteArray& next : {QByteArray(1500, 'n') + "\n", QByteArray(5000, 'l') + "\n", QByteArray("a\n")}) {
        SCOPED_TRACE(next.size());
        ASSERT_TRUE(writeFile(path, old));
        bool filtered = false, written = false, emulated = false;
        QString reason;
        std::thread worker([&] {
            if (!(filtered = withoutFallocate())) return;
            // The filter holds: fallocate itself is refused here.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
            emulated = fd >= 0 && ::fallocate(fd, 0, 0, 1) != 0 && errno == EOPNOTSUPP;
            if (fd >= 0) ::close(fd);
            written = settings::writeInPlace(path, next, &reason);
        });
        worker.join();
        if (!filtered) GTEST_SKIP() << "no system-call filter here";
        ASSERT_TRUE(emulated);
        EXPECT_TRUE(written) << reason.toStdString();
        EXPECT_EQ(readAll(path).toUtf8(), written ? next : old);
    }
}

TEST(Settings, AFolderThatTakesNoNewFileIsWrittenInPlace)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    QDir().mkpath(folder);
    const QString path = folder + "/URLs.txt";
    ASSERT_TRUE(writeFile(path, QByteArray(100, 'o')));
    {
        FrozenFolder frozen(folder);
        if (!frozen.made) GTEST_SKIP() << "the folder cannot be made to refuse new files here";
        QString reason;
        ASSERT_TRUE(settings::writeLines(path, {"A", "B"}, &reason)) << reason.toStdString();
        EXPECT_EQ(readAll(path), "A\nB\n");
        // A file that is not there cannot be made in such a folder: the system's reason.
        EXPECT_FALSE(settings::writeLines(folder + "/Preferences.txt", {"1"}, &reason));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_FALSE(QFile::exists(folder + "/Preferences.txt"));
    }
}

TEST(FileTypes, SetAndMatching)
{
    FileTypes::_Initialize();
    EXPECT_EQ(FileTypes::all().size(), 41u);
    EXPECT_EQ(FileTypes::VideoAvi().Extensions, ".avi;.vfw;.avi");
    EXPECT_EQ(FileTypes::ImagePDF().Name, "Image/PDF");
    const QStringList movies = FileTypes::movieDropTypes();
    const QStringList pictures = FileTypes::pictureDropTypes();
    EXPECT_EQ(movies.size(), 23);
    EXPECT_EQ(pictures.size(), 9);
    const struct { const char* file; bool movie; bool picture; } cases[] = {
        {"a.avi", true, false}, {"A.MKV", true, false}, {"x.vob", false, false}, {"x.mpg", true, false},
        {"x.wma", true, false}, {"x.m1a", true, false}, {"x.gif", false, false}, {"x.pdf", false, true},
        {"x.JPG", false, true}, {"x.jp2", false, true}, {"x.txt", false, false}, {"noext", false, false},
        {"x.png.txt", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTypes::accepts(movies, c.file), c.movie) << c.file;
        EXPECT_EQ(FileTypes::accepts(pictures, c.file), c.picture) << c.file;
    }
    EXPECT_EQ(FileTypes::dialogFilters("video/avi;video/avi"), QStringList{"video/avi (*.avi *.vfw)"});
    EXPECT_EQ(FileTypes::dialogFilters("audio/mpeg2;audio/mpeg2"), QStringList{"audio/mpeg2 (*.mp2)"});
}

TEST(Programs, QuotedWordsSplitBackUnchanged)
{
    const QStringList words{"ffmpeg", "-i", "/tmp/a b/it's $(touch x).mkv", "", "`x`;|&", "-"};
    QStringList back;
    ASSERT_TRUE(programs::split(programs::join(words), &back));
    EXPECT_EQ(back, words);
    EXPECT_FALSE(programs::split("echo $(touch x)", &back));
    EXPECT_FALSE(programs::split("'unterminated", &back));
}

TEST(Database, BoundValuesKeyProofAndTransactions)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("db");
    {
        Database db;
        db.setKey("secret");
        db.setFile(file);
        ASSERT_TRUE(db.createDatabaseFile());
        ASSERT_TRUE(db.execute("create table t (a Text, b Text)"));
        EXPECT_TRUE(db.commit());     // nothing open: harmless
        EXPECT_TRUE(db.rollback());
        ASSERT_TRUE(db.insertRecord("t", {"a", "b"}, {"x'); drop table t; --", "2"}));
        bool ok = false;
        Rows rows = db.select("select a from t where b = ?", {"2"}, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0], "x'); drop table t; --");
        EXPECT_FALSE(db.execute("select * from missing"));
        EXPECT_NE(db.errorCode(), 0);
        EXPECT_FALSE(db.errorMessage().isEmpty());
        ASSERT_TRUE(db.begin());
        ASSERT_TRUE(db.execute("delete from t"));
        ASSERT_TRUE(db.rollback());
        EXPECT_EQ(db.select("select count(*) from t")[0][0], "1");
    }
    Database wrong;
    wrong.setKey("other");
    wrong.setFile(file);
    EXPECT_FALSE(wrong.connect());
    EXPECT_EQ(wrong.errorCode(), 26);
    Database right;
    right.setKey("secret");
    right.setFile(file);
    EXPECT_TRUE(right.connect());
}

namespace {
// A fingerprint of every file below a folder: names, sizes and content hashes.
QStringList fingerprint(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        QByteArray h;
        if (QFileInfo(p).isFile() && f.open(QIODevice::ReadOnly))
            h = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
        out << p + " " + h;
    }
    out.sort();
    return out;
}

QStringList startEnv(const TempHome& home, const QString& log)
{
    return {"HOME=" + home.home(), "VISTRELLE_DB_KEY=k", "VISTRELLE_MESSAGE_LOG=" + log};
}
} // namespace

TEST(StartUp, FirstStartMakesTheDataFolder)
{
    TempHome home;
    const QString log = home.path("messages.txt");
    ChildResult r = runProgram(startEnv(home, log), 6000);   // room for a loaded machine
    EXPECT_FALSE(r.finished) << "the program should keep running";
    const QString data = home.dataFolder();
    EXPECT_EQ(QFileInfo(data + "/Preferences.txt").size(), 0);
    EXPECT_EQ(QFileInfo(data + "/URLs.txt").size(), 0);
    EXPECT_TRUE(QFileInfo(data + "/Playlists").isDir());
    EXPECT_TRUE(QDir(data + "/Playlists").isEmpty());
    EXPECT_FALSE(QFile::exists(log));

    Database db;
    db.setKey("k");
    db.setFile(data + "/vistrelle");
    ASSERT_TRUE(db.connect());
    auto columns = [&db](const QString& table) {
        QStringList names;
        for (const Row& row : db.select("PRAGMA table_info(" + table + ")")) names << row[1];
        return names.join(',');
    };
    EXPECT_EQ(columns("Playlists"), "ID,playName,playNick,playOrder,playColor");
    EXPECT_EQ(columns("DVDs"),
              "ID,dPlayName,dTitle,dAddress,dOrder,dFormat,dHour,dMin,dSec,dWidth,dHeight,dAspect,dFPS,dVBitrate,"
              "dShotname,dRelease,dGenre,dDirector,dCast,dRate,dNotes,dMore1,dMore2,dMore3,dMore4,dMore5,dMore6,"
              "theDate,theTime");
    Database keyless;
    keyless.setFile(data + "/vistrelle");
    EXPECT_FALSE(keyless.connect());
}

TEST(StartUp, RefusalsEndWithTheirMessageAndExitCodeZero)
{
    struct Case { const char* name; std::function<void(const QString& data)> prepare; QStringList extraEnv;
                  const char* message; };
    const Case cases[] = {
        {"another key",
         [](const QString& data) {
             QDir().mkpath(data);
             Database db;
             db.setKey("not-k");
             db.setFile(data + "/vistrelle");
             db.createDatabaseFile();
             db.execute("create table x (a)");
         },
         {}, "Database Error: 26\n\n"},
        {"not a database",
         [](const QString& data) {
             QDir().mkpath(data);
             writeFile(data + "/vistrelle", QByteArray(4096, 'z'));
         },
         {}, "Database Error: 26\n\n"},
        {"a folder where the database should be",
         [](const QString& data) { QDir().mkpath(data + "/vistrelle"); }, {}, "Database Error: "},
        {"no movie libraries", [](const QString&) {}, {"VISTRELLE_NO_MEDIA=1"},
         "Vistrelle requires that RedizOvad is installed on your computer.  (No Pro upgrade is required.)\n--\n"},
        // An empty file, or one whose making stopped before its tables: named, never replaced.
        {"an empty catalogue file",
         [](const QString& data) { writeFile(data + "/vistrelle", ""); },
         {}, "The catalogue file holds no catalogue: its tables are missing.\n\n"},
        {"a catalogue without its tables",
         [](const QString& data) {
             Database db;
             db.setKey("k");
             db.setFile(data + "/vistrelle");
             db.createDatabaseFile();
             db.execute("create table Playlists (ID Integer NOT NULL PRIMARY KEY, playName Text)");
         },
         {}, "The catalogue file holds no catalogue: its tables are missing.\n\n"},
        // Root ignores a read-only Documents folder; a file in its place refuses everyone.
        {"no data folder can be made",
         [](const QString& data) {
             const QString docs = QFileInfo(data).path();
             QDir(docs).removeRecursively();
             writeFile(docs, "not a folder");
         },
         {}, "Database Error\n\nThere was an error when creating a database.\n\n"},
    };
    for (const Case& c : cases) {
        TempHome home;
        const QString log = home.path("messages.txt");
        const QString data = home.dataFolder();
        const bool fresh = QString::fromUtf8(c.name) == QLatin1String("no movie libraries")
                           || QString::fromUtf8(c.name) == QLatin1String("no data folder can be made");
        if (!fresh) {
            // A data folder from an earlier run, so that start-up has nothing of its own to add.
            QDir().mkpath(data + "/Playlists");
            writeFile(data + "/Preferences.txt", "");
            writeFile(data + "/URLs.txt", "");
        }
        c.prepare(data);
        const QStringList before = fingerprint(home.home() + "/Documents");
        ChildResult r = runProgram(startEnv(home, log) + c.extraEnv, 15000);
        EXPECT_TRUE(r.finished) << c.name;
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_TRUE(readAll(log).startsWith(QString::fromUtf8(c.message))) << c.name << ": " << readAll(log).toStdString();
        EXPECT_EQ(fingerprint(home.home() + "/Documents"), before) << c.name;
        // A refused catalogue or data folder is named with the system's reason.
        if (QString::fromUtf8(c.name) == QLatin1String("no data folder can be made"))
            EXPECT_EQ(readAll(log), QString::fromUtf8(c.message) + data + "\nNot a directory\n--\n");
        if (QString::fromUtf8(c.name) == QLatin1String("a folder where the database should be"))
            EXPECT_TRUE(readAll(log).contains(data + "/vistrelle")) << readAll(log).toStdString();
        if (QString::fromUtf8(c.name).contains(QLatin1String("catalogue")))
            EXPECT_EQ(readAll(log).section(QLatin1Char('\n'), 2, 2), data + "/vistrelle") << c.name;
    }
}

TEST(StartUp, SettingsReachThePreferencesAndPlaceTheMainWindow)
{
    TempHome home;
    qputenv("VISTRELLE_DB_KEY", "k");
    const QString data = home.dataFolder();
    QDir().mkpath(data + "/Playlists");
    writeFile(data + "/Preferences.txt", "100\n\n0\n1\n1\n0\n/usr/bin/mplayer\n\n\n\n\n1\n\n1\nword\n");
    writeFile(data + "/URLs.txt", "Site A\r\nSite B\r\n\r\n\r\n\r\nhttp://a.example/\r\n");
    ASSERT_TRUE(App::start());
    WindowP* p = WindowP::existing();
    Window1* w = Window1::existing();
    ASSERT_TRUE(p && w);
    EXPECT_EQ(w->Left(), 100);
    EXPECT_EQ(w->Top(), 0);
    EXPECT_EQ(p->ExFieldA1->text(), "100");
    EXPECT_EQ(p->ExFieldA2->text(), "");
    EXPECT_EQ(p->ExField3->text(), "120");
    EXPECT_EQ(p->ExField4->text(), "300");
    EXPECT_TRUE(p->CheckBoxA1->isChecked());
    EXPECT_TRUE(p->CheckBox2->isChecked());
    EXPECT_TRUE(w->CheckBox1->isChecked());
    EXPECT_EQ(p->PlayerField1->text(), "");
    EXPECT_EQ(p->PlayerField2->text(), "/usr/bin/mplayer");
    EXPECT_EQ(p->EditFieldC->text(), "1");
    EXPECT_EQ(p->EditFieldA3->text(), "0");
    EXPECT_EQ(p->LabelField2->text(), "Site B");
    EXPECT_EQ(p->URLField1->text(), "http://a.example/");
    EXPECT_EQ(p->URLField2->text(), "");
    EXPECT_FALSE(p->isVisible());

    p->RecordSettings();
    const QStringList written = readAll(data + "/Preferences.txt").split('\n');
    EXPECT_EQ(written.size(), 16);   // 15 lines, each ended
    EXPECT_EQ(written.mid(0, 15),
              QStringList({"100", "", "120", "1", "1", "", "/usr/bin/mplayer", "", "", "", "", "1", "300", "1", "0"}));
    EXPECT_EQ(readAll(data + "/URLs.txt").count('\n'), 10);
    App::destroy();
    qunsetenv("VISTRELLE_DB_KEY");
}

TEST(StartUp, MissingPreferencesLeavesTheDefaults)
{
    TempHome home;
    const QString data = home.dataFolder();
    QDir().mkpath(data + "/Playlists");
    writeFile(data + "/URLs.txt", "A\n");
    ASSERT_TRUE(App::start());
    WindowP* p = WindowP::existing();
    ASSERT_TRUE(p);
    EXPECT_FALSE(QFile::exists(data + "/Preferences.txt"));
    EXPECT_EQ(p->LabelField1->text(), "");
    EXPECT_TRUE(Window1::existing() != nullptr);
    App::destroy();
}

TEST(StartUp, AFolderThatTakesNoNewCatalogueIsNamedWithItsReason)
{
    TempHome home;
    const QString log = home.path("messages.txt");
    const QString data = home.dataFolder();
    QDir().mkpath(data + "/Playlists");
    writeFile(data + "/Preferences.txt", "");
    writeFile(data + "/URLs.txt", "");
    FrozenFolder frozen(data);
    if (!frozen.made) GTEST_SKIP() << "the folder cannot be made to refuse new files here";
    ChildResult r = runProgram(startEnv(home, log), 15000);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    // The folder refused the new file, and says why (not "No such file or directory").
    EXPECT_EQ(readAll(log), "Database Error\n\nThere was an error when creating a database.\n\n" + data
                                + "\n" + frozen.reason + "\n--\n");
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList({"Preferences.txt", "URLs.txt"}));
}

TEST(StartUp, ADatabaseErrorNamesTheFolderThatRefusedTheJournal)
{
    TempHome home;
    qputenv("VISTRELLE_DB_KEY", "k");
    ASSERT_TRUE(App::start());
    App* app = App::instance();
    {
        FrozenFolder frozen(app->dFdr);
        if (!frozen.made) {
            App::destroy();
            qunsetenv("VISTRELLE_DB_KEY");
            GTEST_SKIP() << "the folder cannot be made to refuse new files here";
        }
        // A change needs a journal beside the catalogue, which the folder refuses.
        EXPECT_FALSE(app->myDB->execute("INSERT INTO Playlists (playName) VALUES ('p')"));
        Recorder rec;
        app->DisplayDatabaseError(false);
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_EQ(rec.messages.first(),
                  "Database Error: 14\n\nunable to open database file\n\n" + app->dFdr + "\n" + frozen.reason);
    }
    // Once the folder takes files again, the same change goes through.
    EXPECT_TRUE(app->myDB->execute("INSERT INTO Playlists (playName) VALUES ('p')"));
    App::destroy();
    qunsetenv("VISTRELLE_DB_KEY");
}

// One folder-write check for every message: a file made and removed, not the rights alone, which
// the super-user always passes. /sys passes the rights for the super-user but takes no new file.
TEST(Files, AFolderTakesNewFilesWhenAFileCanBeMadeInIt)
{
    QTemporaryDir dir;
    const QString open = dir.filePath("open");
    const QString frozenPath = dir.filePath("frozen");
    QDir().mkpath(open);
    QDir().mkpath(frozenPath);
    FrozenFolder frozen(frozenPath);
    struct Case { QString folder; bool takes; QString reason; };
    QList<Case> cases{{open, true, ""}, {dir.filePath("missing"), false, "No such file or directory"}};
    if (frozen.made) cases.append({frozenPath, false, frozen.reason});
    if (QFileInfo("/sys").isDir()) cases.append({"/sys", false, "Permission denied"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        int err = 0;
        EXPECT_EQ(files::folderTakesNewFiles(c.folder, &err), c.takes);
        EXPECT_EQ(c.takes ? QString() : files::systemReason(err), c.reason);
        if (c.folder != "/sys") EXPECT_TRUE(QDir(c.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        if (c.takes) continue;
        // A catalogue the folder would not take names the folder, with the same reason.
        Database db;
        db.setKey("k");
        db.setFile(c.folder + "/vistrelle");
        if (!QFileInfo(c.folder).isDir()) continue;
        EXPECT_FALSE(db.createDatabaseFile());
        EXPECT_EQ(db.failurePlace(QString(), true), c.folder + "\n" + c.reason);
    }
}

// A folder's entries are flushed to disk by syncFolder. Only a folder that may not be opened (its
// opening refused for want of rights: write and search without read) is passed over, there being
// nothing of it to flush; any other failure of the opening is told, and so is every failure of the
// flush itself, EACCES and EPERM among them. The refusals come from the kernel, for one thread.
TEST(Files, SyncFolderPassesOverOnlyAnOpeningRefusedForWantOfRights)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("file");
    ASSERT_TRUE(writeFile(file, "a file"));
    struct Row {
        const char* what;
        QString folder;
        unsigned call;   // the system call refused (0: none), and with what
        int err;
        int said;
    };
    const Row rows[] = {
        {"a folder", dir.path(), 0, 0, 0},
        {"no folder", dir.filePath("missing"), 0, 0, ENOENT},
        {"a file", file, 0, 0, ENOTDIR},
        {"its opening refused (EACCES)", dir.path(), __NR_openat, EACCES, 0},
        {"its opening refused (EPERM)", dir.path(), __NR_openat, EPERM, 0},
        {"its opening failing otherwise", dir.path(), __NR_openat, EIO, EIO},
        {"its flush refused (EACCES)", dir.path(), __NR_fsync, EACCES, EACCES},
        {"its flush refused (EPERM)", dir.path(), __NR_fsync, EPERM, EPERM},
        {"its flush failing", dir.path(), __NR_fsync, EIO, EIO},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        bool filtered = true;
        int said = -1;
        std::thread worker([&] {
            if (row.call && !(filtered = refusedInThisThread(row.call, row.err))) return;
            said = files::syncFolder(row.folder);
        });
        worker.join();
        if (!filtered) GTEST_SKIP() << "no system-call filter here";
        EXPECT_EQ(said, row.said) << files::systemReason(said).toStdString();
    }
    // A file's flush passes over nothing.
    std::thread worker([&] { EXPECT_EQ(refusedInThisThread(__NR_openat, EACCES) ? files::syncFile(file) : EACCES, EACCES); });
    worker.join();
}

TEST(StartUp, ANewCatalogueLeftHalfMadeByAnEarlierStartIsMadeAgain)
{
    TempHome home;
    qputenv("VISTRELLE_DB_KEY", "k");
    const QString data = home.dataFolder();
    QDir().mkpath(data + "/Playlists");
    writeFile(data + "/Preferences.txt", "");
    writeFile(data + "/URLs.txt", "");
    // What a start that was killed while making the catalogue leaves: only the temporary name.
    writeFile(data + "/" + App::newCatalogueName(), QByteArray(1000, '\0'));
    writeFile(data + "/" + App::newCatalogueName() + "-journal", "junk");
    Recorder rec;
    ASSERT_TRUE(App::start());
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();
    EXPECT_EQ(App::instance()->myDB->select("SELECT count(*) FROM sqlite_master WHERE name IN ('Playlists', 'DVDs')")[0][0],
              "2");
    EXPECT_FALSE(QFile::exists(data + "/" + App::newCatalogueName()));
    EXPECT_FALSE(QFile::exists(data + "/" + App::newCatalogueName() + "-journal"));
    App::destroy();
    qunsetenv("VISTRELLE_DB_KEY");
}

// Times summed over the time bases the containers use, up to an hour and more, add and compare
// without overflowing (the exact fractions' terms outgrow 128 bits).
TEST(ExactTime, SumsOfManyTimeBasesAddAndCompare)
{
    using media::ExactTime;
    const std::vector<std::pair<int64_t, int64_t>> bases{{1, 1000000000}, {1, 44100}, {1, 2147483647}, {1, 1},
                                                         {1, 90000}, {1001, 30000}, {1, 48000}, {1, 1000},
                                                         {1, 25}, {1, 2147483629}, {1, 22050}, {1, 11025}, {1001, 24000}};
    const size_t n = bases.size();
    int sums = 0;
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            for (size_t c = b + 1; c < n; ++c)
                for (size_t d = c + 1; d < n; ++d) {
                    ExactTime x;
                    long double seconds = 0;
                    for (const size_t k : {a, b, c, d}) {
                        const auto [num, den] = bases[k];
                        const int64_t ticks = 900 * den / num + 7;   // a quarter of an hour and a little
                        x += ExactTime::ofTicks(ticks, num, den);
                        seconds += (long double)ticks * num / den;
                    }
                    const ExactTime later = x + ExactTime::seconds(1);
                    const ExactTime nudged = x + ExactTime::ofTicks(1, 1, 1000000000);
                    EXPECT_TRUE(x < later && later > x && !(later < x) && x <= later) << a << b << c << d;
                    EXPECT_TRUE(x < nudged && !(nudged <= x)) << a << b << c << d;
                    EXPECT_NEAR((later - x).toSeconds(), 1.0, 1e-12);
                    EXPECT_NEAR(double(x.toSeconds()), double(seconds), 1e-9);
                    EXPECT_NEAR(double(x.floorTicks(1, 1000)), double(seconds * 1000), 1.0);
                    ++sums;
                }
    EXPECT_EQ(sums, 715);
}

// Times compare as their fractions do, whole parts and rests alike, negative ones too.
TEST(ExactTime, ComparesAsFractions)
{
    using media::ExactTime;
    const ExactTime third = ExactTime::ofTicks(1, 1, 3), twoSixths = ExactTime::ofTicks(2, 1, 6);
    EXPECT_TRUE(third == twoSixths && !(third < twoSixths) && third <= twoSixths);
    EXPECT_TRUE(ExactTime::ofTicks(-1, 1, 3) < ExactTime::ofTicks(-1, 1, 4));
    EXPECT_TRUE(ExactTime::ofTicks(-5, 1, 4) < ExactTime::ofTicks(-1, 1, 1));
    EXPECT_TRUE(ExactTime::ofTicks(1, 1, 2147483647) < ExactTime::ofTicks(1, 1, 2147483629));
    EXPECT_TRUE(ExactTime::ofTicks(355, 1, 113) > ExactTime::ofTicks(314159265, 1, 100000000));
    EXPECT_TRUE(ExactTime() < ExactTime::ofTicks(1, 1, 1000000000) && ExactTime::ofTicks(-1, 1, 1000000000) < ExactTime());
    EXPECT_EQ((ExactTime::seconds(7).halved()).floorTicks(1, 2), 7);
}

// Times far past any movie's, as a crafted file's time stamps give them (64-bit counts of ticks of a
// second or of 2^31 s): sums past 2^63 s, and past what 128 bits hold, end (they ran into the stack's
// end), stay in order and saturate at the largest time of their sign; a count of ticks past 64 bits
// saturates instead of wrapping to a count of the other sign.
TEST(ExactTime, TimesPastAnyMoviesAddCompareAndCountWithoutWrapping)
{
    using media::ExactTime;
    const ExactTime huge = ExactTime::ofTicks(INT64_MAX, INT64_MAX, 1);   // about 2^126 s
    const ExactTime third = ExactTime::ofTicks(1, 1, 3), past63 = ExactTime::seconds(INT64_MAX) + ExactTime::seconds(INT64_MAX);
    ExactTime most = huge;
    for (int i = 0; i < 4; ++i) most += huge;   // past 2^127 s
    EXPECT_TRUE(huge < huge + huge && huge + huge < most && most == most + huge && most == most + third);
    EXPECT_EQ(most.floorTicks(1, 1), INT64_MAX);
    ExactTime least = -huge;
    for (int i = 0; i < 4; ++i) least -= huge;
    EXPECT_TRUE(least < -huge && least == least - huge && least < most && -least == most);
    EXPECT_EQ(least.floorTicks(1, 1000), INT64_MIN);
    // Past 2^63 s a sum whose exact terms do not fit is held to the second; below it, to 2^-64 s.
    const ExactTime tiny = ExactTime::ofTicks(1, 1, INT64_MAX), tinier = ExactTime::ofTicks(1, 1, INT64_MAX - 1);
    EXPECT_EQ(past63 + tiny + tinier, past63);
    EXPECT_EQ(past63 + third + ExactTime::seconds(1) - third, past63 + ExactTime::seconds(1));
    EXPECT_TRUE(ExactTime::seconds(1) + tiny + tinier > ExactTime::seconds(1) && third + tiny + tinier > third);
    EXPECT_TRUE((huge + third).halved() > huge.halved() - ExactTime::seconds(1) && (huge + third).halved() < huge);
    EXPECT_NEAR((ExactTime::ofTicks(INT64_MAX, 1, 2147483647) + ExactTime::ofTicks(INT64_MAX, 1, 2147483629)).toSeconds(),
                2.0 * 9223372036854775807.0 / 2147483638.0, 1e3);
    // Counts of ticks: exact up to the last that 64 bits hold, saturated past it, both signs, on
    // the exact path and on the long double one (terms past 128 bits).
    const struct {
        ExactTime t;
        int64_t num, den, ticks;
    } counts[] = {
        {ExactTime::ofTicks(INT64_MAX, 1, 1000), 1, 1000, INT64_MAX},
        {ExactTime::ofTicks(INT64_MAX, 1, 1000) + ExactTime::ofTicks(1, 1, 1000), 1, 1000, INT64_MAX},
        {ExactTime::ofTicks(INT64_MAX - 1, 1, 1000), 1, 1000, INT64_MAX - 1},
        {ExactTime::seconds(INT64_MAX), 1, 1000, INT64_MAX},
        {ExactTime::ofTicks(INT64_MIN, 1, 90000), 1, 90000, INT64_MIN},
        {ExactTime::ofTicks(INT64_MIN, 1, 90000) - ExactTime::ofTicks(1, 1, 90000), 1, 90000, INT64_MIN},
        {ExactTime::ofTicks(-1, 1, 3), 1, 1000, -334},
        {huge, 1, INT64_MAX, INT64_MAX},
        {-huge, 1, INT64_MAX, INT64_MIN},
        {huge, INT64_MAX, 1, INT64_MAX},
        {ExactTime::ofTicks(3, INT64_MAX, 2), INT64_MAX, 1, 1},
    };
    for (const auto& c : counts) EXPECT_EQ(c.t.floorTicks(c.num, c.den), c.ticks) << c.t.toSeconds() << " in " << c.num << "/" << c.den;
}
