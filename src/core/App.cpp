#include "core/App.h"

#include "core/CatalogueLock.h"
#include "core/FileTypes.h"
#include "core/Settings.h"
#include "core/WindowP.h"
#include "jobs/ProcessGuard.h"
#include "jobs/Staging.h"
#include "mainwindow/Window1.h"
#include "platform/Files.h"
#include "media/Media.h"
#include "platform/Messages.h"
#include "platform/Resources.h"
#include "platform/WindowNames.h"
#include "profile/MovieEditing.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <sys/statvfs.h>

namespace {
QPointer<App> g_app;

// 24 ASCII characters and 10 Greek letters; used when VISTRELLE_DB_KEY is not set.
const char kBuiltInKey[] = "Vx7#Lq2!Rm9$Tz4&Kp8*Wn3%\xce\xb1\xce\xb2\xce\xb3\xce\xb4\xce\xb5\xce\xb6\xce\xb7\xce\xb8\xce\xb9\xce\xba";

const QString kCreateFailed = QStringLiteral("Database Error\n\nThere was an error when creating a database.");
const QString kAlreadyRunning = QStringLiteral("Vistrelle is already running with this catalogue.");
const QString kReadOnly = QStringLiteral("The catalogue cannot be written: its folder is on a read-only drive. Nothing "
                                         "can be added, changed or removed in it, and the settings are not kept.");
const QString kCannotTell = QStringLiteral("Vistrelle cannot tell whether it is already running with this catalogue: its "
                                           "data folder cannot be locked. It does not start, so that no two run on one catalogue.");

// How long a later start waits for the running program to answer: it may still be starting.
constexpr int kAnswerWaitMs = 10000;

void touchEmpty(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) f.close();
}
} // namespace

App::App() = default;
App::~App() = default;   // the lock, with it, frees the data folder

App* App::instance()
{
    if (!g_app) g_app = new App();
    return g_app.data();
}

App* App::existing() { return g_app.data(); }

QByteArray App::databaseKey()
{
    const QByteArray env = qgetenv("VISTRELLE_DB_KEY");
    return env.isEmpty() ? QByteArray(kBuiltInKey) : env;
}

QString App::versionText() { return QStringLiteral(VISTRELLE_VERSION); }

QString* App::preferenceLine(int line)
{
    QString* lines[] = {&MyText01, &MyText02, &MyText03, &MyText04, &MyText05, &MyText06, &MyText07, &MyText08,
                        &MyText09, &MyText10, &MyText11, &MyText12, &MyText13, &MyText14, &MyText15};
    return line >= 1 && line <= 15 ? lines[line - 1] : nullptr;
}

QString* App::urlLine(int line)
{
    QString* lines[] = {&MyLabel1, &MyLabel2, &MyLabel3, &MyLabel4, &MyLabel5,
                        &MyURL1, &MyURL2, &MyURL3, &MyURL4, &MyURL5};
    return line >= 1 && line <= 10 ? lines[line - 1] : nullptr;
}

bool App::start()
{
    FileTypes::_Initialize();
    App* app = instance();
    if (!app->Event_Open()) {
        app->lock_.reset();   // a start that ends here leaves the data folder free
        return false;
    }
    Window1::instance();   // the default window, unless reading the settings made it already
    // Later starts on this data folder are answered from now on; the lock goes with the run.
    app->lock_->listen([app] { return app->bringUserWindowForward(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, app, [app] { app->lock_.reset(); });
    tellRecoveryNews();
    return true;
}

void App::tellRecoveryNews()
{
    // What the clean-up of splits that a crash stopped has to say: files kept aside and where, a
    // record it refused, a split it could not finish or that waits for its folder. A message that a
    // quit signal cut short is told again at the next start.
    jobs::tellStagingNews([](const QString& text) {
        if (jobs::quitRequested()) return false;
        msg::show(text);
        return !jobs::quitRequested();
    });
}

App::Hold App::holdBeforeStart()
{
    App* app = instance();
    app->setFolders();
    return app->hold();
}

QString App::notHeldText() { return existing() ? existing()->notHeld_ : QString(); }

void App::releaseHold()
{
    if (App* app = existing()) app->lock_.reset();
}

bool App::holdDataFolder()
{
    const Hold held = hold();
    if (held == Hold::Unanswered || held == Hold::CannotTell) msg::show(notHeld_);
    return held == Hold::Held;
}

App::Hold App::hold()
{
    if (!lock_) {
        lock_ = std::make_unique<CatalogueLock>(dFdr);
        if (!QFileInfo::exists(dFdr)) foundNoFolder_ = true;
    }
    // The running program may be starting still, or quitting: ask until it answers, takes the
    // request, or leaves the folder to this start. One deadline bounds the whole wait, the asking
    // included, so that a later start ends within it whatever the running program does (a program
    // stopped or starved of time takes the request and answers late or never).
    // A start that cannot tell whether another program holds the folder asks once: a program that
    // answers holds it; else this start ends, saying why it cannot tell.
    const QDeadlineTimer deadline(kAnswerWaitMs);
    Hold held = Hold::Unanswered;
    notHeld_ = kAlreadyRunning;
    for (;;) {
        if (lock_->tryLock()) return Hold::Held;
        if (CatalogueLock::askToRaise(dFdr, deadline)) {
            held = Hold::Answered;
            break;
        }
        if (!lock_->cannotTell().isEmpty()) {
            held = Hold::CannotTell;
            notHeld_ = kCannotTell + QStringLiteral("\n\n") + lock_->cannotTell();
            break;
        }
        if (deadline.hasExpired()) break;
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 0, 100)));
    }
    lock_.reset();
    return held;
}

bool App::bringUserWindowForward()
{
    // The window the user is in comes forward: an open modal dialog (a message, a confirmation, a
    // file dialog), else the Preferences window, which stands in for the main window while shown,
    // else the main window. The main window never comes over a dialog.
    Window1* main = Window1::existing();
    QWidget* front = QApplication::activeModalWidget();
    if (!front)
        if (WindowP* prefs = WindowP::existing(); prefs && prefs->isVisible()) front = prefs;
    if (!front) front = main;
    if (!front) return false;
    // A minimized main window takes its dialogs with it: it comes back first, without being raised.
    if (main && main != front && main->isMinimized() && main->isVisible()) main->showNormal();
    if (front->isMinimized()) front->showNormal();
    else front->show();
    front->raise();
    front->activateWindow();
    return true;
}

void App::destroy()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget() && !qobject_cast<QMenu*>(w)) windows << w;   // the shared menus live on
    for (const QPointer<QWidget>& w : windows) delete w.data();   // deleting one may take others with it
    delete g_app.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool App::Event_Open()
{
    QApplication::setQuitOnLastWindowClosed(true);
    setFolders();
    QApplication::setApplicationName(AppTitle);
    windownames::install();

    if (!media::available()) {
        msg::show(AppTitle + QStringLiteral(" requires that RedizOvad is installed on your computer.  (No Pro upgrade is required.)"));
        return false;
    }

    // Nothing is made or read before this program holds the data folder (the program itself took
    // it before it started its application object).
    if (!holdDataFolder()) return false;
    // What programs that are gone left behind goes now, once: a later start waits for this lock,
    // so no two starts clean up at once.
    jobs::removeLeftovers();
    // The sound only for the program that runs: a later start asks and ends without starting the
    // audio system (nor waiting, as it ends, for the thread that loads the sound).
    MySound1 = res::sound(QStringLiteral("CompleteAudio.wav"), this);
    // A folder that was missing when this start first looked is new, also when another first start
    // (from another runtime folder) made it meanwhile: it is this start's to fill when it holds it.
    const bool madeFolder = foundNoFolder_ || !QFileInfo::exists(dFdr);
    if (!QFileInfo::exists(dFdr)) {
        QString reason;
        if (!files::makeFolder(dFdr, &reason) && !QFileInfo(dFdr).isDir()) {
            // Without its data folder there is no catalogue to make: say where and why, and stop.
            msg::show(kCreateFailed + QStringLiteral("\n\n") + files::pathAndReason(dFdr, reason));
            return false;
        }
    }
    // The locks in the folder, now that there is one, whoever made it: a start that held the user's
    // lock alone ends here when another start holds the folder.
    if (!holdDataFolder()) return false;
    if (madeFolder) {
        touchEmpty(dFdr2);
        QDir().mkdir(dFdr3);
    } else {
        // A catalogue on a read-only drive opens, but nothing can be stored in it: said now, not at
        // the first change.
        struct statvfs drive {};
        if (::statvfs(QFile::encodeName(dFdr).constData(), &drive) == 0 && (drive.f_flag & ST_RDONLY))
            msg::show(kReadOnly + QStringLiteral("\n\n") + files::pathAndReason(dFdr, files::systemReason(EROFS)));
        if (!QFileInfo::exists(dFdr3)) QDir().mkdir(dFdr3);
    }
    if (!QFileInfo::exists(dFdr4)) touchEmpty(dFdr4);

    myDBHolder = std::make_unique<Database>();
    myDB = myDBHolder.get();
    myDB->setKey(databaseKey());
    myDB->setFile(QDir(dFdr).filePath(QStringLiteral("vistrelle")));
    if (QFileInfo::exists(myDB->file())) {
        if (!myDB->connect()) {
            msg::show(databaseErrorText() + QStringLiteral("\n\n") + myDB->failurePlace(QString(), true));
            return false;
        }
        if (!catalogueIsWhole()) return false;
        // A movie delete that the program did not live to store left its picture aside.
        MovieEditing::restoreSetAsidePictures();
    } else if (!CreateDatabaseFile()) {
        return false;
    }

    WindowP* prefs = WindowP::instance();
    prefs->hide();
    ReadSettings();
    return true;
}

void App::setFolders()
{
    AppTitle = QStringLiteral("Vistrelle");
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dFdr = QDir(docs).filePath(AppTitle);
    dFdr2 = QDir(dFdr).filePath(QStringLiteral("Preferences.txt"));
    dFdr3 = QDir(dFdr).filePath(QStringLiteral("Playlists"));
    dFdr4 = QDir(dFdr).filePath(QStringLiteral("URLs.txt"));
}

QString App::newCatalogueName() { return QStringLiteral(".vistrelle.new"); }

bool App::CreateDatabaseFile()
{
    // Made whole or not at all: the file and its tables under a temporary name beside the
    // catalogue, then renamed into place, so that no start ever finds a catalogue half made.
    const QString final = myDB->file();
    const QString temp = QDir(dFdr).filePath(newCatalogueName());
    auto removeTemp = [&temp] {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
    };
    auto failed = [&](const QString& place) {
        msg::show(kCreateFailed + QStringLiteral("\n\n") + place);
        myDB->close();
        removeTemp();
        myDB->setFile(final);
        return false;
    };
    removeTemp();   // left by a start that was cut short; this program holds the folder
    myDB->setFile(temp);
    myDB->setKey(databaseKey());
    if (!myDB->createDatabaseFile()) return failed(myDB->failurePlace(final, true, true));
    const char* statements[] = {
        "create table Playlists (ID Integer NOT NULL PRIMARY KEY, playName Text, playNick Text, playOrder Text, playColor Text)",
        "create table DVDs (ID Integer NOT NULL PRIMARY KEY, dPlayName Text, dTitle Text, dAddress Text, dOrder Text, "
        "dFormat Text, dHour Text, dMin Text, dSec Text, dWidth Text, dHeight Text, dAspect Text, dFPS Text, "
        "dVBitrate Text, dShotname Text, dRelease Text, dGenre Text, dDirector Text, dCast Text, dRate Text, "
        "dNotes Text, dMore1 Text, dMore2 Text, dMore3 Text, dMore4 Text, dMore5 Text, dMore6 Text, theDate Date, "
        "theTime Timestamp)"};
    for (const char* sql : statements) {
        // Without its tables the catalogue is useless: it does not take its name.
        if (!myDB->execute(QString::fromLatin1(sql))) return failed(myDB->failurePlace(final, true, true));
    }
    // Closed before the rename: the database names its journal after the file's path.
    myDB->close();
    if (const int err = files::renameNoReplace(temp, final)) {
        return failed(files::pathAndReason(final, err == EEXIST ? QStringLiteral("A file of this name exists already.")
                                                                : files::systemReason(err)));
    }
    files::syncFolder(dFdr);
    myDB->setFile(final);
    if (!myDB->connect()) {
        msg::show(databaseErrorText() + QStringLiteral("\n\n") + myDB->failurePlace(QString(), true));
        return false;
    }
    return true;
}

bool App::catalogueIsWhole()
{
    bool ok = false;
    const Rows tables = myDB->select(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table' "
                                                    "AND lower(name) IN ('playlists', 'dvds')"),
                                     {}, &ok);
    if (!ok) {
        msg::show(databaseErrorText() + QStringLiteral("\n\n") + myDB->failurePlace(QString(), true));
        myDB->close();
        return false;
    }
    if (tables.size() == 2) return true;
    // An empty file or one whose making was cut short: every command would fail on it. It may
    // still be someone's, so it is left as it is, and the user is told what to do.
    msg::show(QStringLiteral("The catalogue file holds no catalogue: its tables are missing.\n\n") + myDB->file()
              + QStringLiteral("\n\nMove this file out of the folder \"") + dFdr
              + QStringLiteral("\", then start Vistrelle again: it makes a new, empty catalogue."));
    myDB->close();
    return false;
}

QString App::databaseErrorText() const
{
    return QStringLiteral("Database Error: ") + QString::number(myDB ? myDB->errorCode() : 0) + QStringLiteral("\n\n")
           + (myDB ? myDB->errorMessage() : QString());
}

void App::DisplayDatabaseError(bool rollback)
{
    // A file that cannot be opened, written or read is named, with the system's reason.
    const QString place = myDB ? myDB->failurePlace() : QString();
    msg::show(place.isEmpty() ? databaseErrorText() : databaseErrorText() + QStringLiteral("\n\n") + place);
    if (rollback && myDB) myDB->rollback();
}

void App::DisplayDatabaseMessage(bool rollback)
{
    const QString message = myDB ? myDB->errorMessage() : QString();
    const QString place = myDB ? myDB->failurePlace() : QString();
    msg::show(place.isEmpty() ? message : message + QStringLiteral("\n\n") + place);
    if (rollback && myDB) myDB->rollback();
}

void App::Event_Close() { QApplication::exit(0); }

void App::ReadSettings()
{
    settings::readSettings(this);
}
