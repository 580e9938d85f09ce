// One program per data folder: later starts bring the running one to the front and write nothing.
#include "core/App.h"
#include "core/CatalogueLock.h"
#include "core/WindowP.h"
#include "mainwindow/Window1.h"
#include "platform/Database.h"
#include "platform/Messages.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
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
    // `more`: "NAME=value" entries added to the environment.
    Running(const TempHome& home, const QString& log, const QStringList& more = {}) : Running(home.home(), log, more) {}
    Running(const QString& home, const QString& log, const QStringList& more = {})
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("HOME", home);
        e.insert("VISTRELLE_DB_KEY", "k");
        e.insert("VISTRELLE_MESSAGE_LOG", log);
        for (const QString& kv : more) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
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

// The running program answers, having brought its main window to the front. Asked again only while
// it does not listen yet; a request it took is awaited, as a later start awaits it.
bool answers(const QString& data) { return waitFor([&] { return CatalogueLock::askToRaise(data, 10000); }, 30000); }

QString privateFolderIn(const QString& parent, const QString& name);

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

// Two first starts at once, with one runtime folder or each with its own (the folder's own locks
// alone tell them apart then): one program makes the data folder and the catalogue whole, the
// other ends as answered, having said nothing.
TEST(OneProgram, TwoFirstStartsAtOnceMakeOneWholeDataFolder)
{
    for (const bool ownRuntime : {false, true}) {
        SCOPED_TRACE(ownRuntime ? "each its own runtime folder" : "one runtime folder");
        TempHome home;
        const QString data = home.dataFolder();
        QStringList bEnv;
        if (ownRuntime)
            bEnv << "XDG_RUNTIME_DIR=" + privateFolderIn(home.home(), "run two") << "TMPDIR=" + privateFolderIn(home.home(), "tmp two");
        auto a = std::make_unique<Running>(home, home.path("a.log"));
        auto b = std::make_unique<Running>(home, home.path("b.log"), bEnv);
        ASSERT_TRUE(waitFor([&] { return !a->running() || !b->running(); }, 30000));
        Running& ended = a->running() ? *b : *a;
        Running& stays = a->running() ? *a : *b;
        EXPECT_EQ(ended.p.exitCode(), 0);
        EXPECT_EQ(ended.p.exitStatus(), QProcess::NormalExit);
        EXPECT_FALSE(QFile::exists(home.path("a.log"))) << readAll(home.path("a.log")).toStdString();
        EXPECT_FALSE(QFile::exists(home.path("b.log"))) << readAll(home.path("b.log")).toStdString();
        ASSERT_TRUE(answers(data));
        EXPECT_EQ(lockHolder(data), stays.p.processId());

        QStringList names = QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        EXPECT_EQ(names, QStringList({".vistrelle.lock", ".vistrelle.socket-folder", "Playlists", "Preferences.txt", "URLs.txt", "vistrelle"}));
        Database db;
        db.setKey("k");
        db.setFile(data + "/vistrelle");
        ASSERT_TRUE(db.connect());
        EXPECT_EQ(db.select("SELECT count(*) FROM sqlite_master WHERE name IN ('Playlists', 'DVDs')")[0][0], "2");
    }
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

// A pipe standing at the lock's name in the data folder is never read (it would keep a start
// waiting for a writer): the program starts, holds the folder by the user's lock, answers a later
// start, and leaves the pipe as it is.
TEST(OneProgram, APipeAtTheLocksNameDoesNotBlock)
{
    TempHome home;
    const QString data = home.dataFolder(), pipe = data + "/" + CatalogueLock::lockFileName();
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    {
        Running a(home, home.path("a.log"));
        EXPECT_TRUE(answers(data));
        const ChildResult b = runProgram(env(home, home.path("b.log")), 30000);
        EXPECT_TRUE(b.finished);
        EXPECT_EQ(b.exitCode, 0);
        EXPECT_FALSE(QFile::exists(home.path("b.log"))) << readAll(home.path("b.log")).toStdString();
        EXPECT_TRUE(a.running());
    }
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(QFile::exists(home.path("a.log"))) << readAll(home.path("a.log")).toStdString();
}

namespace {
// Sets (or with no value, removes) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QString>& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        if (value) qputenv(name, value->toUtf8());
        else qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_) qputenv(name_, old_);
        else qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// Whatever stands at the path (a folder with its content, a file, a link) goes.
void clearPath(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) QDir(path).removeRecursively();
    else ::unlink(QFile::encodeName(path).constData());
}

// What stands at a path: kind, owner, rights and, for a folder, its entries.
QString standing(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("nothing");
    QString s = QStringLiteral("%1 %2 %3").arg(st.st_mode, 0, 8).arg(st.st_uid).arg(st.st_gid);
    if (S_ISDIR(st.st_mode)) s += QLatin1Char(' ') + QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).join(QLatin1Char(','));
    return s;
}

bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
           && (st.st_mode & 07777) == 0700;
}
} // namespace

// Without XDG_RUNTIME_DIR the lock and the socket live in a folder of the user's alone in the
// temporary folder; a name there that is not such a folder (another user's, a link, one that others
// may enter, a file) is left as it is and the user's cache folder serves instead.
TEST(OneProgram, WithoutARuntimeFolderTheLockLivesInAPrivateFolder)
{
    TempHome home;
    QTemporaryDir shortTemp(QDir::tempPath() + "/v-XXXXXX");
    const QString tmp = shortTemp.path() + "/t '$(x)";
    ASSERT_TRUE(QDir().mkpath(tmp));
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv noCache("XDG_CACHE_HOME", std::nullopt);   // the cache folder in the temporary HOME
    ScopedEnv tmpdir("TMPDIR", tmp);
    const QString data = home.dataFolder();
    const QString uid = QString::number(::getuid());
    const QString inTemp = tmp + "/vistrelle-" + uid;
    const QString inCache = home.path(".cache/vistrelle-" + uid);
    const QString elsewhere = home.path("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const bool root = ::geteuid() == 0;

    struct Case { const char* what; std::function<bool()> squat; QString folder; };
    QList<Case> cases{
        {"nothing there", [] { return true; }, inTemp},
        {"a link to a private folder", [&] { return QFile::link(elsewhere, inTemp); }, inCache},
        {"a folder others may enter", [&] { return ::mkdir(QFile::encodeName(inTemp).constData(), 0700) == 0
                                                   && ::chmod(QFile::encodeName(inTemp).constData(), 0777) == 0; }, inCache},
        {"a file", [&] { return writeFile(inTemp, ""); }, inCache},
    };
    if (root)
        cases.append({"another user's folder", [&] { return ::mkdir(QFile::encodeName(inTemp).constData(), 0700) == 0
                                                            && ::chown(QFile::encodeName(inTemp).constData(), 65534, 65534) == 0; }, inCache});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearPath(inTemp);
        clearPath(inCache);
        ASSERT_TRUE(c.squat());
        const QString squatted = standing(inTemp);
        const QString socket = CatalogueLock::serverName(data);
        EXPECT_EQ(QFileInfo(socket).path(), c.folder);
        EXPECT_TRUE(isPrivateFolder(c.folder));
        {
            CatalogueLock lock(data);
            EXPECT_TRUE(lock.tryLock());
            QString lockFile = socket;
            lockFile.replace(".socket", ".lock");
            EXPECT_TRUE(QFileInfo::exists(lockFile));
        }
        if (c.folder != inTemp) EXPECT_EQ(standing(inTemp), squatted);
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
    }

    // End to end, with the last kind still in the way and the name the lock once had in the
    // temporary folder held by another program: the first start runs and answers a later one.
    QString oldName = QFileInfo(CatalogueLock::serverName(data)).fileName();
    oldName = tmp + "/" + oldName.replace(".socket", ".lock");
    QLockFile squatter(oldName);
    ASSERT_TRUE(squatter.tryLock(0));
    if (root) ASSERT_EQ(::chown(QFile::encodeName(oldName).constData(), 65534, 65534), 0);
    Running a(home, home.path("a.log"));
    ASSERT_TRUE(answers(data)) << readAll(home.path("a.log")).toStdString();
    ChildResult b = runProgram(env(home, home.path("b.log")), 30000);
    EXPECT_TRUE(b.finished);
    EXPECT_EQ(b.exitCode, 0);
    EXPECT_FALSE(QFile::exists(home.path("b.log"))) << readAll(home.path("b.log")).toStdString();
    EXPECT_TRUE(a.running());
    EXPECT_FALSE(QFile::exists(home.path("a.log")));
}

// XDG_RUNTIME_DIR serves only while it is the user's alone: one that others may enter, a link or
// another user's folder is passed over for the private folder in the temporary folder.
TEST(OneProgram, ARuntimeFolderThatIsNotTheUsersAloneIsPassedOver)
{
    TempHome home;
    QTemporaryDir temp(QDir::tempPath() + "/v-XXXXXX");
    ScopedEnv tmpdir("TMPDIR", temp.path());
    const QString inTemp = temp.path() + "/vistrelle-" + QString::number(::getuid());
    const QString run = home.path("run-folder");
    const QString aside = home.path("run-folder-aside");
    ASSERT_EQ(::mkdir(QFile::encodeName(run).constData(), 0700), 0);
    auto mode = [&](mode_t m) { return ::chmod(QFile::encodeName(run).constData(), m) == 0; };
    struct Case { const char* what; std::function<bool()> make; QString folder; };
    QList<Case> cases{
        {"the user's alone", [] { return true; }, run},
        {"others may enter", [&] { return mode(0777); }, inTemp},
        {"a link to the user's folder", [&] { return mode(0700) && QDir().rename(run, aside) && QFile::link(aside, run); }, inTemp},
    };
    if (::geteuid() == 0)
        cases.append({"another user's folder", [&] { return QFile::remove(run) && QDir().rename(aside, run)
                                                        && ::chown(QFile::encodeName(run).constData(), 65534, 65534) == 0; }, inTemp});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        ScopedEnv runtime("XDG_RUNTIME_DIR", run);
        EXPECT_EQ(QFileInfo(CatalogueLock::serverName(home.dataFolder())).path(), c.folder);
    }
}

// A socket's address holds about a hundred bytes of path. The lock and the socket stay in the
// user's private folder however long the path to it is, and a later start still reaches the running
// program; nothing goes into the shared temporary folder under a bare name, and the socket goes
// with the program.
TEST(OneProgram, ALongPathToThePrivateFolderKeepsOneProgram)
{
    TempHome home;
    const QString uid = QString::number(::getuid());
    // A folder whose own path is well past the limit, whatever the length of the temporary folder.
    auto longFolder = [&](const QString& name) {
        QString path = home.path(name + " '$(x)'/");
        while (QFile::encodeName(path).size() < 160) path += QStringLiteral("long-");
        path += QStringLiteral("end");
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        return path;
    };
    const QString longTemp = longFolder("tmp");
    const QString longRuntime = longFolder("run");
    const QString longHome = longFolder("home");
    QDir().mkpath(longHome + "/Documents");
    // A temporary folder whose private name is taken, so that the cache folder in HOME serves.
    const QString takenTemp = home.path("taken-tmp");
    QDir().mkpath(takenTemp);
    writeFile(takenTemp + "/vistrelle-" + uid, "");

    const struct Case {
        const char* what;
        std::optional<QString> runtime, temp;
        QString home;
        QString folder;   // where the lock and the socket live
    } cases[] = {
        {"a long XDG_RUNTIME_DIR", longRuntime, std::nullopt, home.home(), longRuntime},
        {"a long TMPDIR", std::nullopt, longTemp, home.home(), longTemp + "/vistrelle-" + uid},
        {"a long HOME", std::nullopt, takenTemp, longHome, longHome + "/.cache/vistrelle-" + uid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        ScopedEnv temp("TMPDIR", c.temp);
        ScopedEnv homeVar("HOME", c.home);
        ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
        const QString data = c.home + "/Documents/Vistrelle";
        const QString socket = CatalogueLock::serverName(data);
        ASSERT_GT(QFile::encodeName(c.folder).size(), 107);
        EXPECT_EQ(QFileInfo(socket).path(), c.folder);

        const QString log = home.path("a.log"), laterLog = home.path("b.log");
        {
            Running a(c.home, log);
            ASSERT_TRUE(answers(data)) << readAll(log).toStdString();
            EXPECT_EQ(lockHolder(data), a.p.processId());
            EXPECT_TRUE(isPrivateFolder(c.folder));
            struct stat st {};
            EXPECT_EQ(::lstat(QFile::encodeName(socket).constData(), &st), 0);
            EXPECT_TRUE(S_ISSOCK(st.st_mode));
            EXPECT_EQ(st.st_mode & 077, 0u);
            QString userLock = socket;
            EXPECT_TRUE(QFileInfo::exists(userLock.replace(".socket", ".lock")));
            // Nothing under a bare name in a shared folder.
            for (const QString& shared : {QDir::tempPath(), QStringLiteral("/tmp")})
                EXPECT_FALSE(QFileInfo::exists(shared + "/" + QFileInfo(socket).fileName())) << shared.toStdString();

            const QStringList env{"HOME=" + c.home, "VISTRELLE_DB_KEY=k", "VISTRELLE_MESSAGE_LOG=" + laterLog};
            ChildResult b = runProgram(env, 30000);
            EXPECT_TRUE(b.finished);
            EXPECT_EQ(b.exitCode, 0);
            EXPECT_FALSE(QFile::exists(laterLog)) << readAll(laterLog).toStdString();
            EXPECT_TRUE(a.running());
        }   // quits as Quit does
        EXPECT_FALSE(QFileInfo::exists(socket));
        EXPECT_FALSE(QFile::exists(log)) << readAll(log).toStdString();
        QFile::remove(laterLog);
    }
}

namespace {
// Which windows were raised or activated, in order.
class FrontLog : public QObject {
public:
    FrontLog() { qApp->installEventFilter(this); }
    ~FrontLog() override { qApp->removeEventFilter(this); }
    QList<QObject*> raised, activated;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
            if (e->type() == QEvent::ZOrderChange) raised << o;
            if (e->type() == QEvent::WindowActivate) activated << o;
        }
        return false;
    }
};

// A later start of the program on the same data folder, run while the event loop turns so that
// this program can answer it. True when it ended at once, as answered, without a message.
bool laterStartAnswered(const TempHome& home)
{
    const QString log = home.path("later.log");
    QFile::remove(log);
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("VISTRELLE_MESSAGE_LOG", log);
    p.setProcessEnvironment(e);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(programPath(), {});
    const bool ended = waitFor([&] { return p.state() == QProcess::NotRunning; }, 30000);
    if (!ended) { p.kill(); p.waitForFinished(5000); }
    EXPECT_FALSE(QFile::exists(log)) << readAll(log).toStdString();
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && !QFile::exists(log);
}
} // namespace

// A later start brings forward the window the user is in: an open dialog, or the Preferences
// window, else the main window; never the main window over a dialog.
TEST(OneProgram, ALaterStartBringsForwardTheWindowTheUserIsIn)
{
    TempHome home;
    ScopedEnv realBoxes("VISTRELLE_MESSAGE_LOG", std::nullopt);
    msg::setResponder(nullptr);
    ASSERT_TRUE(App::start());
    Window1* main = Window1::instance();
    ASSERT_TRUE(main->isVisible());
    WindowP* prefs = WindowP::instance();

    // `open` opens a dialog and waits for it to end (or returns at once); meanwhile a later start
    // knocks. `front` is then the window that must be raised and active.
    struct Case {
        const char* what;
        bool preferences;   // the Preferences window is shown first, in place of the main window
        std::function<void()> open;
    };
    const QList<Case> cases{
        {"nothing open", false, [] {}},
        {"a confirmation", false, [&] {
             msg::Confirm c{"Are you sure?", "It cannot be undone.", {"Remove", "Cancel"}, 0, 1};
             msg::confirm(c, main);
         }},
        {"a message", false, [&] { msg::show("Something happened.", main); }},
        {"a message of no window", false, [&] { msg::show("Something happened."); }},
        {"a file dialog", false, [&] { msg::openFile("Open", {}, main, home.home()); }},
        {"the Preferences window", true, [] {}},
        {"a confirmation over the Preferences window", true, [&] {
             msg::Confirm c{"Are you sure?", "", {"OK", "Cancel"}, 0, 1};
             msg::confirm(c, prefs);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.preferences) main->PrefButton1->click();
        waitFor([] { return false; }, 100);   // shown and settled
        QWidget* front = nullptr;
        bool answered = false;
        QWidget* activeAfter = nullptr;
        FrontLog log;
        QTimer::singleShot(0, [&] {
            // Inside the dialog's own loop, if it has one.
            front = QApplication::activeModalWidget();
            if (!front) front = c.preferences ? static_cast<QWidget*>(prefs) : main;
            log.raised.clear();
            log.activated.clear();
            answered = laterStartAnswered(home);
            waitFor([&] { return QApplication::activeWindow() == front; }, 2000);
            activeAfter = QApplication::activeWindow();
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        c.open();
        waitFor([&] { return front != nullptr; }, 5000);
        ASSERT_NE(front, nullptr);
        EXPECT_TRUE(answered);
        EXPECT_TRUE(log.raised.contains(front));
        EXPECT_EQ(activeAfter, front);
        if (front != main) {
            EXPECT_FALSE(log.raised.contains(main));
            EXPECT_FALSE(log.activated.contains(main));
        }
        // The main window stays as it was: hidden while the Preferences window stands in for it.
        EXPECT_EQ(main->isVisible(), !c.preferences);
        if (c.preferences) {
            prefs->hide();
            main->show();
        }
    }
    App::destroy();
}

namespace {
// A folder under `parent` that nobody else may enter.
QString privateFolderIn(const QString& parent, const QString& name)
{
    const QString path = parent + "/" + name;
    EXPECT_TRUE(QDir().mkpath(path));
    EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    return path;
}

// How long a later start asks before it gives up and says the program is already running.
constexpr qint64 kGiveUpMs = 10000;
} // namespace

// A later start whose XDG_RUNTIME_DIR or TMPDIR is not the running program's still finds it: by the
// note beside the data folder's lock, and without the note in the folders that the later start's
// own environment names (its temporary folder, the cache folder). It ends at once, and the running
// program's main window comes forward.
TEST(OneProgram, ALaterStartWithAnotherEnvironmentFindsTheRunningOne)
{
    TempHome home;
    Recorder rec;
    const QString data = home.dataFolder();
    const QString note = data + "/" + CatalogueLock::noteFileName();
    const QString run1 = privateFolderIn(home.home(), "run one"), run2 = privateFolderIn(home.home(), "run two");
    const QString tmp1 = privateFolderIn(home.home(), "tmp one '$(x)"), tmp2 = privateFolderIn(home.home(), "tmp two");
    // A temporary folder whose private name is taken: the running program listens in the cache folder.
    const QString takenTemp = privateFolderIn(home.home(), "taken tmp");
    ASSERT_TRUE(writeFile(takenTemp + "/vistrelle-" + QString::number(::getuid()), ""));
    const std::optional<QString> none;

    const struct Case {
        const char* what;
        std::optional<QString> runRuntime, runTemp;       // the running program's
        std::optional<QString> laterRuntime, laterTemp;   // the later start's
        bool note;                                        // the running program's note is there
    } cases[] = {
        {"another runtime and temporary folder", run1, tmp1, run2, tmp2, true},
        {"no runtime folder for the later start", run1, tmp1, none, tmp2, true},
        {"no runtime folder for the running one", none, tmp1, run2, tmp2, true},
        {"another temporary folder, no runtime folder", none, tmp1, none, tmp2, true},
        {"no note, the same temporary folder", none, tmp1, run2, tmp1, false},
        {"no note, the cache folder", none, takenTemp, run2, tmp2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ScopedEnv runtime("XDG_RUNTIME_DIR", c.runRuntime);
            ScopedEnv temp("TMPDIR", c.runTemp);
            ASSERT_TRUE(App::start());
        }
        Window1* main = Window1::existing();
        ASSERT_TRUE(main);
        EXPECT_TRUE(QFile::exists(note));
        if (!c.note) ASSERT_TRUE(QFile::remove(note));
        {
            ScopedEnv runtime("XDG_RUNTIME_DIR", c.laterRuntime);
            ScopedEnv temp("TMPDIR", c.laterTemp);
            FrontLog log;
            QElapsedTimer t;
            t.start();
            EXPECT_TRUE(laterStartAnswered(home));
            // Answered, not given up on after asking in vain.
            EXPECT_LT(t.elapsed(), kGiveUpMs);
            EXPECT_TRUE(waitFor([&] { return log.raised.contains(main); }, 2000));
        }
        App::destroy();
        EXPECT_FALSE(QFile::exists(note));   // it goes with the program
    }
    EXPECT_EQ(rec.messages, QStringList());
}

// A running program that answers late (busy, or starved of time on a loaded machine) is waited for
// on the request it took: the later start asks once, is answered, and ends without a message.
TEST(OneProgram, ALaterStartWaitsForALateAnswer)
{
    TempHome home;
    // A socket's address holds about a hundred bytes: the stand-in's in a folder of a short path.
    QTemporaryDir shortRoot(QStringLiteral("/tmp/vistrelle-late-XXXXXX"));
    ASSERT_TRUE(shortRoot.isValid());
    ScopedEnv runtime("XDG_RUNTIME_DIR", privateFolderIn(shortRoot.path(), "run"));
    const QString data = home.dataFolder();
    CatalogueLock held(data);
    ASSERT_TRUE(held.tryLock());
    // Stands in for the running program: it answers a good while after each request.
    QLocalServer server;
    int requests = 0;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = server.nextPendingConnection()) {
            ++requests;
            QTimer::singleShot(2500, s, [s] {
                s->write("raised\n");
                s->flush();
            });
        }
    });
    ASSERT_TRUE(server.listen(CatalogueLock::serverName(data)));
    EXPECT_TRUE(laterStartAnswered(home));
    EXPECT_EQ(requests, 1);
}

namespace {
// A later start beside a running program in a home of their own, the running program stopped
// (SIGSTOP, as one starved of time) while it runs when `stop`: how it ended, how long it took,
// what it said in messages, and whether the home is as before. The running program, let go on,
// still answers and has said nothing.
struct LaterStart {
    ChildResult run;
    qint64 took = 0;
    QString said;
    bool wroteNothing = false;
};
LaterStart laterStartBeside(bool stop, const QStringList& moreEnv = {})
{
    TempHome home;
    const QString data = home.dataFolder(), laterLog = home.path("b.log");
    Running a(home, home.path("a.log"));
    LaterStart r;
    EXPECT_TRUE(answers(data));
    const QStringList before = fingerprint(home.home());
    const pid_t running = pid_t(a.p.processId());
    if (stop) EXPECT_EQ(::kill(running, SIGSTOP), 0);
    QElapsedTimer t;
    t.start();
    r.run = runProgram(env(home, laterLog) + moreEnv, 90000);
    r.took = t.elapsed();
    r.said = readAll(laterLog);
    QFile::remove(laterLog);
    r.wroteNothing = fingerprint(home.home()) == before;
    if (stop) EXPECT_EQ(::kill(running, SIGCONT), 0);
    EXPECT_TRUE(answers(data));
    EXPECT_TRUE(a.running());
    EXPECT_FALSE(QFile::exists(home.path("a.log"))) << readAll(home.path("a.log")).toStdString();
    return r;
}
} // namespace

// A later start ends within its own wait and its start-up whatever the running program does: one
// that is stopped (or starved of time) takes the request on its socket and answers late or never.
// The later start waits its time for the answer, says that the catalogue is in use, ends with 0 and
// has written nothing; the running program, let go on, still answers.
TEST(OneProgram, ALaterStartEndsWhenTheRunningOneDoesNotAnswer)
{
    const LaterStart b = laterStartBeside(true);
    EXPECT_TRUE(b.run.finished);
    EXPECT_EQ(b.run.exitCode, 0);
    EXPECT_EQ(b.said, "Vistrelle is already running with this catalogue.\n--\n");
    EXPECT_GE(b.took, kGiveUpMs);
    // Start-up on a loaded machine may take a while; a wait without a deadline takes forever.
    EXPECT_LT(b.took, kGiveUpMs + 30000);
    EXPECT_TRUE(b.wroteNothing);
}

// A later start reaches no window system before it has asked: a display that takes the connection
// and never answers (an X server that hangs) keeps neither a start that the running program
// answers nor one it does not. The latter says on its error that the catalogue is in use, waits its
// time for the window system to show the message too, and ends. Neither writes anything.
TEST(OneProgram, ALaterStartDoesNotWaitOnAWindowSystemThatHangs)
{
    // Stands in for the display: X's port for display N, taking connections and saying nothing.
    QTcpServer display;
    int number = 100;
    while (!display.listen(QHostAddress::LocalHost, quint16(6000 + number)) && number < 900) ++number;
    ASSERT_TRUE(display.isListening());
    const QStringList hangingDisplay{"QT_QPA_PLATFORM=xcb", QStringLiteral("DISPLAY=127.0.0.1:%1").arg(number)};
    const qint64 windowSystemWaitMs = 10000;
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "the running program stopped" : "the running program answers");
        const LaterStart b = laterStartBeside(stopped, hangingDisplay);
        EXPECT_TRUE(b.run.finished);
        EXPECT_EQ(b.run.exitCode, 0);
        EXPECT_EQ(b.said, "");
        EXPECT_EQ(b.run.err.contains("Vistrelle is already running with this catalogue."), stopped)
            << b.run.err.toStdString();
        if (stopped) EXPECT_GE(b.took, kGiveUpMs + windowSystemWaitMs);
        EXPECT_LT(b.took, kGiveUpMs + windowSystemWaitMs + 30000);
        EXPECT_TRUE(b.wroteNothing);
    }
}

namespace {
// Asks from another thread while this one turns the event loop (and so answers); nullopt when the
// asking has not ended in time.
std::optional<bool> askedWhileAnswering(const QString& data)
{
    auto answered = std::make_shared<std::atomic_int>(-1);
    std::thread([data, answered] { answered->store(CatalogueLock::askToRaise(data, 5000) ? 1 : 0); }).detach();
    if (!waitFor([&] { return answered->load() >= 0; }, 20000)) return std::nullopt;
    return answered->load() == 1;
}
} // namespace

// The note is followed only into a folder of the user's own that nobody else may enter: a socket
// of the right name in a folder others may enter, behind a link, in the shared temporary folder or
// in another user's folder is never asked. A note that is not a plain file is not read.
TEST(OneProgram, TheNoteLeadsOnlyIntoAFolderOfTheUsersAlone)
{
    TempHome home;
    const QString data = home.dataFolder();
    ASSERT_TRUE(QDir().mkpath(data));
    const QString note = data + "/" + CatalogueLock::noteFileName();
    const QString socketName = QFileInfo(CatalogueLock::serverName(data)).fileName();
    // The stand-in's sockets in folders of a short path, whatever the temporary folder's length: a
    // socket's address holds about 100 bytes (the program itself reaches longer ones otherwise).
    QTemporaryDir shortRoot(QStringLiteral("/tmp/vistrelle-note-XXXXXX"));
    ASSERT_TRUE(shortRoot.isValid());
    const QString good = privateFolderIn(shortRoot.path(), "private");
    const QString open = privateFolderIn(shortRoot.path(), "open to all");
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const QString link = shortRoot.filePath("link");
    ASSERT_TRUE(QFile::link(good, link));

    struct Case { const char* what; QString listens, noted; bool asked; };
    QList<Case> cases{
        {"a private folder", good, good, true},
        {"a folder others may enter", open, open, false},
        {"a link to a private folder", good, link, false},
        {"the shared temporary folder", "/tmp", "/tmp", false},
        {"a name relative to where the program runs", good, "private", false},
    };
    if (::geteuid() == 0) {
        const QString others = privateFolderIn(shortRoot.path(), "another user's");
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
        cases.append({"another user's folder", others, others, false});
    }
    const QString before = QDir::currentPath();
    QDir::setCurrent(shortRoot.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stands in for a running program with a window.
        QLocalServer server;
        QObject::connect(&server, &QLocalServer::newConnection, [&] {
            while (QLocalSocket* s = server.nextPendingConnection()) {
                auto answer = [s] {
                    if (!s->canReadLine()) return;
                    s->readLine();
                    s->write("raised\n");
                    s->flush();
                };
                QObject::connect(s, &QLocalSocket::readyRead, s, answer);
                answer();
            }
        });
        const QString socket = c.listens + "/" + socketName;
        QLocalServer::removeServer(socket);
        ASSERT_TRUE(server.listen(socket));
        ASSERT_TRUE(writeFile(note, QFile::encodeName(c.noted) + "\n"));
        EXPECT_EQ(askedWhileAnswering(data), std::optional<bool>(c.asked));
        server.close();
    }
    QDir::setCurrent(before);

    // A named pipe at the note's name would keep a reader waiting for a writer.
    ASSERT_TRUE(QFile::remove(note));
    ASSERT_EQ(::mkfifo(QFile::encodeName(note).constData(), 0600), 0);
    EXPECT_EQ(askedWhileAnswering(data), std::optional<bool>(false));
    // A reader stuck there all the same is let go (an open without a reader fails at once).
    if (const int fd = ::open(QFile::encodeName(note).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
}

namespace {
// A file system mounted on a folder for the scope (root only), taken away at its end however the
// test ends.
class Mount {
public:
    Mount(const QString& on, const QStringList& mountArgs) : on_(on)
    {
        ok_ = QProcess::execute("mount", mountArgs + QStringList{on}) == 0;
    }
    ~Mount()
    {
        if (ok_) QProcess::execute("umount", {"-l", on_});
    }
    bool ok() const { return ok_; }
    // Remounts it read-only.
    bool readOnly() { return ok_ && QProcess::execute("mount", {"-o", "remount,ro,bind", on_}) == 0; }

private:
    QString on_;
    bool ok_ = false;
};

// Fills the drive of `folder` to its last byte.
bool fillUp(const QString& folder)
{
    QFile f(folder + "/filling");
    if (!f.open(QIODevice::WriteOnly)) return false;
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size() && f.flush()) {}
    f.close();
    // Full: not one byte more goes in.
    QFile g(folder + "/filling-more");
    return g.open(QIODevice::WriteOnly) && (g.write("x", 1), !g.flush());
}

// The lock files that a program holding the data folder keeps: in the runtime folder and in the data
// folder (a plain file at the lock's name, and its companion).
QStringList lockFilesOf(const TempHome& home)
{
    QStringList found;
    for (const QString& f : QDir(home.path("run")).entryList({"*.lock", "*.rmlock"}, QDir::Files | QDir::Hidden))
        found << "run/" + f;
    struct stat st {};
    const QString inFolder = home.dataFolder() + "/" + CatalogueLock::lockFileName();
    if (::lstat(QFile::encodeName(inFolder).constData(), &st) == 0 && S_ISREG(st.st_mode)) found << inFolder;
    if (QFileInfo::exists(inFolder + ".rmlock")) found << inFolder + ".rmlock";
    return found;
}
} // namespace

// Whatever keeps the lock file in the data folder from being made (a folder or a pipe at its name, a
// read-only or a full drive), a later start from another runtime folder and another temporary
// folder never makes a second program on the catalogue: the running program answers it, or it says
// that the catalogue is in use, and ends having written nothing. The running program, ended, leaves
// no lock.
TEST(OneProgram, ABlockedLockFileStillKeepsOneProgram)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool needsRoot;
        // Blocks the lock in the data folder: before the catalogue is made (mounts) and after.
        std::function<bool(const QString& data, std::optional<Mount>& mount)> before, after;
        QString startSays;   // what the running program says as it starts (%1: the data folder)
    };
    const auto nothing = [](const QString&, std::optional<Mount>&) { return true; };
    const QString lockName = CatalogueLock::lockFileName();
    const QList<Case> cases{
        {"a folder at the lock's name", false, nothing,
         [&](const QString& data, std::optional<Mount>&) { return QDir().mkdir(data + "/" + lockName); }},
        {"a pipe at the lock's name", false, nothing,
         [&](const QString& data, std::optional<Mount>&) {
             return ::mkfifo(QFile::encodeName(data + "/" + lockName).constData(), 0600) == 0;
         }},
        {"a read-only drive", true,
         [](const QString& data, std::optional<Mount>& m) {
             return QDir().mkpath(data) && m.emplace(data, QStringList{"--bind", data}).ok();
         },
         [](const QString&, std::optional<Mount>& m) { return m->readOnly(); },
         "The catalogue cannot be written: its folder is on a read-only drive. Nothing can be added, changed or removed "
         "in it, and the settings are not kept.\n\n%1\nRead-only file system\n--\n"},
        {"a full drive", true,
         [](const QString& data, std::optional<Mount>& m) {
             return QDir().mkpath(data) && m.emplace(data, QStringList{"-t", "tmpfs", "-o", "size=2m,mode=0700", "tmpfs"}).ok();
         },
         [](const QString& data, std::optional<Mount>&) { return fillUp(data); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            std::cout << "[ SKIPPED  ] " << c.what << ": mounting a drive needs root\n";
            continue;
        }
        TempHome home;
        const QString data = home.dataFolder();
        std::optional<Mount> mount;
        if (!c.before(data, mount)) {
            // Root in a container may be refused mounts.
            ASSERT_TRUE(c.needsRoot);
            std::cout << "[ SKIPPED  ] " << c.what << ": the drive cannot be mounted here\n";
            continue;
        }
        {
            Running made(home, home.path("made.log"));   // the catalogue, made; quits as Quit does
            ASSERT_TRUE(answers(data));
        }
        ASSERT_TRUE(c.after(data, mount));
        // Another runtime and temporary folder for the later start: it cannot find the running
        // program's lock nor socket by its own environment.
        const QString run2 = privateFolderIn(home.home(), "run two"), tmp2 = privateFolderIn(home.home(), "tmp two");
        {
            Running a(home, home.path("a.log"));
            ASSERT_TRUE(answers(data)) << readAll(home.path("a.log")).toStdString();
            EXPECT_EQ(readAll(home.path("a.log")), c.startSays.isEmpty() ? QString() : c.startSays.arg(data));
            const QStringList before = fingerprint(data);
            const ChildResult b = runProgram(env(home, home.path("b.log")) + QStringList{"XDG_RUNTIME_DIR=" + run2, "TMPDIR=" + tmp2}, 60000);
            EXPECT_TRUE(b.finished);   // a second program would stay
            EXPECT_FALSE(b.crashed);
            EXPECT_EQ(b.exitCode, 0);
            const QString said = readAll(home.path("b.log"));
            EXPECT_TRUE(said.isEmpty() || said == "Vistrelle is already running with this catalogue.\n--\n") << said.toStdString();
            EXPECT_EQ(fingerprint(data), before);
            EXPECT_TRUE(QDir(run2).isEmpty());
            EXPECT_TRUE(a.running());
            EXPECT_TRUE(answers(data));
        }   // quits as Quit does
        EXPECT_EQ(lockFilesOf(home), QStringList());
        EXPECT_FALSE(QFileInfo::exists(data + "/" + CatalogueLock::noteFileName()));
    }
}

namespace {
// A display number that nobody serves here.
QString unservedDisplay()
{
    int n = 300;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) ++n;
    return QStringLiteral(":%1").arg(n);
}

// The environment of a start without any window system: none named, no X or Wayland display.
const QStringList kNoWindowSystem{"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"};
} // namespace

// A first start that cannot reach its window system (none at all, an X display nobody serves, a
// platform the framework cannot start) ends with 1, having said why on its error, writing nothing
// and leaving no lock; it never aborts. The framework's platform list is honoured as the framework
// reads it: a start whose list names a platform that works starts.
TEST(OneProgram, AFirstStartWithoutAWindowSystemEndsCleanly)
{
    const struct Case {
        const char* what;
        QStringList env, args;
        QString said;
    } cases[] = {
        {"no window system", kNoWindowSystem, {},
         "Vistrelle cannot start: there is no display to show its windows on (DISPLAY is not set)."},
        {"an X display nobody serves", kNoWindowSystem + QStringList{"DISPLAY=" + unservedDisplay()}, {},
         QStringLiteral("Vistrelle cannot start: the display \"%1\" cannot be reached, or does not let this program in.").arg(unservedDisplay())},
        {"no Wayland display", {"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY", "WAYLAND_DISPLAY"}, {},
         "Vistrelle cannot start: the Wayland display \"wayland-0\" cannot be reached."},
        {"a platform the framework cannot start", {}, {"-platform", "no-such-platform"},
         "Vistrelle cannot start: its window system failed it (see above)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const QString data = home.dataFolder();
        ASSERT_TRUE(QDir().mkpath(data));   // so that its lock is taken too
        const ChildResult r = runProgram(env(home, home.path("a.log")) + c.env, 30000, c.args);
        EXPECT_TRUE(r.finished);
        EXPECT_FALSE(r.crashed) << r.err.toStdString();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(c.said + "\n")) << r.err.toStdString();
        EXPECT_EQ(lockFilesOf(home), QStringList());
        EXPECT_TRUE(QDir(data).isEmpty()) << QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(home.path("a.log")));
    }
    // A list whose later name works: the program starts on it, and is still running when ended here.
    TempHome home;
    const ChildResult listed = runProgram(env(home, home.path("a.log")) + QStringList{"QT_QPA_PLATFORM=wayland;offscreen", "WAYLAND_DISPLAY"}, 8000);
    EXPECT_FALSE(listed.finished) << listed.err.toStdString();
}

// A later start without any window system, beside a running program that does not answer, says on
// its error that the catalogue is in use and ends with 0 within its wait, never aborting.
TEST(OneProgram, ALaterStartWithoutAWindowSystemEndsCleanly)
{
    const LaterStart b = laterStartBeside(true, kNoWindowSystem);
    EXPECT_TRUE(b.run.finished);
    EXPECT_FALSE(b.run.crashed) << b.run.err.toStdString();
    EXPECT_EQ(b.run.exitCode, 0);
    EXPECT_EQ(b.run.err, "Vistrelle is already running with this catalogue.\n");
    EXPECT_GE(b.took, kGiveUpMs);
    EXPECT_LT(b.took, kGiveUpMs + 30000);
    EXPECT_TRUE(b.wroteNothing);
}

namespace {
// Whether every user may pass through each folder of the path and run what it ends in.
bool othersMayRun(const QString& path)
{
    QString p = QFileInfo(path).absoluteFilePath();
    for (; !p.isEmpty() && p != "/"; p = QFileInfo(p).path()) {
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) != 0 || (st.st_mode & 0005) != 0005) return false;
    }
    return true;
}
} // namespace

// Where the data folder can be locked neither way (a folder its user may not read, which takes no
// flock, with something other than a lock file at the lock's name), whether another program holds
// the catalogue cannot be told: the start does not run, says why, naming the folder and the lock's
// name with their reasons, and writes nothing. Root reads every folder: it runs the program as
// nobody for this.
TEST(OneProgram, AStartThatCannotTellWhetherTheCatalogueIsInUseRefuses)
{
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    if (root && (QStandardPaths::findExecutable("setpriv").isEmpty() || !othersMayRun(programPath())))
        GTEST_SKIP() << "running the program as nobody needs setpriv and a program that every user may run";
    // A home that its user alone may enter, in a folder every user may pass through.
    QTemporaryDir shared(QStringLiteral("/tmp/vistrelle-tell-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0711), 0);
    const QString home = shared.path() + "/home '$(x)", data = home + "/Documents/Vistrelle", run = home + "/run";
    const QString lockPath = data + "/" + CatalogueLock::lockFileName(), log = home + "/said.log";
    for (const QString& f : {home, home + "/Documents", data, run, lockPath}) {
        ASSERT_TRUE(QDir().mkpath(f));
        if (root) ASSERT_EQ(::chown(QFile::encodeName(f).constData(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), f == data ? 0300 : 0700), 0);
    }
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : QStringList{"HOME=" + home, "XDG_RUNTIME_DIR=" + run, "TMPDIR=" + home, "QT_QPA_PLATFORM=offscreen",
                                         "VISTRELLE_DB_KEY=k", "VISTRELLE_MESSAGE_LOG=" + log})
        e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    e.remove("XDG_CACHE_HOME");
    p.setProcessEnvironment(e);
    p.setStandardInputFile(QProcess::nullDevice());
    if (root) p.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", programPath()});
    else p.start(programPath(), {});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString said = "Vistrelle cannot tell whether it is already running with this catalogue: its data folder "
                         "cannot be locked. It does not start, so that no two run on one catalogue.\n\n"
                         + data + "\nPermission denied\n\n" + lockPath + "\nSomething other than a lock file stands at this name.";
    EXPECT_EQ(readAll(log), said + "\n--\n");
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(err.contains(said + "\n")) << err.toStdString();
    ::chmod(QFile::encodeName(data).constData(), 0700);
    EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{CatalogueLock::lockFileName()});
    EXPECT_TRUE(QDir(lockPath).isEmpty());
    EXPECT_TRUE(QDir(run).isEmpty());
}
