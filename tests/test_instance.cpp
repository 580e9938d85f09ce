// One program per data folder: later starts bring the running one to the front and write nothing.
#include "core/App.h"
#include "core/CatalogueLock.h"
#include "platform/Database.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>
#include <unistd.h>

using namespace testsupport;

namespace {
// Every entry below a folder with its size, content hash and modification time.
QStringList fingerprint(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo info(p);
        QFile f(p);
        QByteArray h;
        if (info.isFile() && f.open(QIODevice::ReadOnly))
            h = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
        out << p + " " + h + " " + QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

// The program running in the background until the end of the test.
class Running {
public:
    Running(const TempHome& home, const QString& log)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("HOME", home.home());
        e.insert("VISTRELLE_DB_KEY", "k");
        e.insert("VISTRELLE_MESSAGE_LOG", log);
        p.setProcessEnvironment(e);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(programPath(), {});
        p.waitForStarted(10000);
    }
    ~Running()
    {
        if (p.state() == QProcess::NotRunning) return;
        p.terminate();
        if (!p.waitForFinished(5000)) { p.kill(); p.waitForFinished(5000); }
    }
    bool running() const { return p.state() == QProcess::Running; }
    QProcess p;
};

QStringList env(const TempHome& home, const QString& log)
{
    return {"HOME=" + home.home(), "VISTRELLE_DB_KEY=k", "VISTRELLE_MESSAGE_LOG=" + log};
}

// The running program answers, having brought its main window to the front.
bool answers(const QString& data) { return waitFor([&] { return CatalogueLock::askToRaise(data, 1000); }, 30000); }

qint64 lockHolder(const QString& data)
{
    return readAll(data + "/" + CatalogueLock::lockFileName()).section('\n', 0, 0).toLongLong();
}
// A program that held the data folder and was killed, leaving its locks behind.
bool startAndKill(const TempHome& home)
{
    Running a(home, home.path("a.log"));
    if (!answers(home.dataFolder())) return false;
    a.p.kill();
    return a.p.waitForFinished(10000);
}
} // namespace

TEST(OneProgram, ALaterStartRaisesTheRunningOneAndWritesNothing)
{
    TempHome home;
    const QString data = home.dataFolder();
    Running a(home, home.path("a.log"));
    ASSERT_TRUE(answers(data));
    EXPECT_EQ(lockHolder(data), a.p.processId());

    const QStringList before = fingerprint(home.home());
    // Later starts one after the other: each is answered the same way.
    for (int round = 0; round < 2; ++round) {
        ChildResult b = runProgram(env(home, home.path("b.log")), 30000);
        EXPECT_TRUE(b.finished);
        EXPECT_EQ(b.exitCode, 0);
        // No message: the running program answered that its main window is in front.
        EXPECT_FALSE(QFile::exists(home.path("b.log"))) << readAll(home.path("b.log")).toStdString();
        EXPECT_EQ(fingerprint(home.home()), before);
    }
    EXPECT_TRUE(a.running());
    EXPECT_FALSE(QFile::exists(home.path("a.log")));
}

TEST(OneProgram, TwoFirstStartsAtOnceMakeOneWholeDataFolder)
{
    TempHome home;
    const QString data = home.dataFolder();
    auto a = std::make_unique<Running>(home, home.path("a.log"));
    auto b = std::make_unique<Running>(home, home.path("b.log"));
    ASSERT_TRUE(waitFor([&] { return !a->running() || !b->running(); }, 30000));
    Running& ended = a->running() ? *b : *a;
    Running& stays = a->running() ? *a : *b;
    EXPECT_EQ(ended.p.exitCode(), 0);
    EXPECT_EQ(ended.p.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(QFile::exists(home.path("a.log")));
    EXPECT_FALSE(QFile::exists(home.path("b.log")));
    ASSERT_TRUE(answers(data));
    EXPECT_EQ(lockHolder(data), stays.p.processId());

    QStringList names = QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    EXPECT_EQ(names, QStringList({".vistrelle.lock", "Playlists", "Preferences.txt", "URLs.txt", "vistrelle"}));
    Database db;
    db.setKey("k");
    db.setFile(data + "/vistrelle");
    ASSERT_TRUE(db.connect());
    EXPECT_EQ(db.select("SELECT count(*) FROM sqlite_master WHERE name IN ('Playlists', 'DVDs')")[0][0], "2");
}

TEST(OneProgram, ALockLeftByAKilledProgramIsTakenOver)
{
    TempHome home;
    const QString data = home.dataFolder();
    ASSERT_TRUE(startAndKill(home));
    ASSERT_TRUE(QFile::exists(data + "/" + CatalogueLock::lockFileName()));   // left behind
    Running b(home, home.path("b.log"));
    ASSERT_TRUE(answers(data));
    EXPECT_EQ(lockHolder(data), b.p.processId());
    EXPECT_FALSE(QFile::exists(home.path("b.log"))) << readAll(home.path("b.log")).toStdString();
}

TEST(OneProgram, EachDataFolderHasItsOwnName)
{
    TempHome one;
    TempHome two;
    QDir().mkpath(one.dataFolder());
    const QString name = CatalogueLock::serverName(one.dataFolder());
    EXPECT_NE(name, CatalogueLock::serverName(two.dataFolder()));
    // The same folder however it is written, and whether or not it exists yet.
    EXPECT_EQ(name, CatalogueLock::serverName(one.home() + "/Documents/../Documents/Vistrelle"));
    EXPECT_EQ(CatalogueLock::serverName(two.dataFolder()), CatalogueLock::serverName(two.home() + "/./Documents/Vistrelle"));
    QDir().mkpath(two.dataFolder());
    EXPECT_EQ(CatalogueLock::serverName(two.dataFolder()), CatalogueLock::serverName(two.home() + "/./Documents/Vistrelle"));
    // Without a running program nobody answers.
    EXPECT_FALSE(CatalogueLock::askToRaise(one.dataFolder(), 1000));
}

TEST(OneProgram, ALockLeftInAFolderThatTakesNoNewFilesDoesNotBlock)
{
    TempHome home;
    const QString data = home.dataFolder();
    ASSERT_TRUE(startAndKill(home));
    // Nobody may remove the old lock file now; the program that wrote it is gone all the same.
    // (Root ignores write rights: the folder is marked immutable for it.)
    const bool root = ::geteuid() == 0;
    const QFile::Permissions rights = QFile::permissions(data);
    if (root ? QProcess::execute("chattr", {"+i", data}) != 0
             : !QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner))
        GTEST_SKIP() << "the folder cannot be made to refuse new files here";
    const QStringList before = fingerprint(data);
    {
        Running b(home, home.path("b.log"));
        EXPECT_TRUE(answers(data));
        EXPECT_FALSE(QFile::exists(home.path("b.log"))) << readAll(home.path("b.log")).toStdString();
        // One program still: a later start is answered by this one.
        ChildResult c = runProgram(env(home, home.path("c.log")), 30000);
        EXPECT_TRUE(c.finished);
        EXPECT_EQ(c.exitCode, 0);
        EXPECT_FALSE(QFile::exists(home.path("c.log")));
        // Nothing written while it runs (its quit writes the settings, as Quit does).
        EXPECT_EQ(fingerprint(data), before);
    }
    if (root) QProcess::execute("chattr", {"-i", data});
    else QFile::setPermissions(data, rights);
}
