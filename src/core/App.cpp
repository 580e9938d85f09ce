#include "core/App.h"

#include "core/FileTypes.h"
#include "core/Settings.h"
#include "core/WindowP.h"
#include "mainwindow/Window1.h"
#include "platform/Files.h"
#include "platform/Media.h"
#include "platform/Messages.h"
#include "platform/Resources.h"
#include "platform/WindowNames.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSoundEffect>
#include <QStandardPaths>

namespace {
QPointer<App> g_app;

// 24 ASCII characters and 10 Greek letters; used when VISTRELLE_DB_KEY is not set.
const char kBuiltInKey[] = "Vx7#Lq2!Rm9$Tz4&Kp8*Wn3%\xce\xb1\xce\xb2\xce\xb3\xce\xb4\xce\xb5\xce\xb6\xce\xb7\xce\xb8\xce\xb9\xce\xba";

const QString kCreateFailed = QStringLiteral("Database Error\n\nThere was an error when creating a database.");

// The catalogue file and why the system refused it; without a system reason, the database's own
// words when asked for (a message that shows them already does not repeat them).
QString fileAndReason(const Database& db, bool orDatabaseMessage)
{
    if (db.systemErrno()) return files::pathAndReason(db.file(), files::systemReason(db.systemErrno()));
    return orDatabaseMessage ? files::pathAndReason(db.file(), db.errorMessage()) : db.file();
}

void touchEmpty(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) f.close();
}
} // namespace

App::App() = default;
App::~App() = default;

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
    if (!app->Event_Open()) return false;
    Window1::instance();   // the default window, unless reading the settings made it already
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
    AppTitle = QStringLiteral("Vistrelle");
    QApplication::setApplicationName(AppTitle);
    windownames::install();
    MySound1 = res::sound(QStringLiteral("CompleteAudio.wav"), this);

    if (!media::available()) {
        msg::show(AppTitle + QStringLiteral(" requires that RedizOvad is installed on your computer.  (No Pro upgrade is required.)"));
        return false;
    }

    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dFdr = QDir(docs).filePath(AppTitle);
    dFdr2 = QDir(dFdr).filePath(QStringLiteral("Preferences.txt"));
    dFdr3 = QDir(dFdr).filePath(QStringLiteral("Playlists"));
    dFdr4 = QDir(dFdr).filePath(QStringLiteral("URLs.txt"));
    if (!QFileInfo::exists(dFdr)) {
        QString reason;
        if (!files::makeFolder(dFdr, &reason)) {
            // Without its data folder there is no catalogue to make: say where and why, and stop.
            msg::show(kCreateFailed + QStringLiteral("\n\n") + files::pathAndReason(dFdr, reason));
            return false;
        }
        touchEmpty(dFdr2);
        QDir().mkdir(dFdr3);
    } else if (!QFileInfo::exists(dFdr3)) {
        QDir().mkdir(dFdr3);
    }
    if (!QFileInfo::exists(dFdr4)) touchEmpty(dFdr4);

    myDBHolder = std::make_unique<Database>();
    myDB = myDBHolder.get();
    myDB->setKey(databaseKey());
    myDB->setFile(QDir(dFdr).filePath(QStringLiteral("vistrelle")));
    if (QFileInfo::exists(myDB->file())) {
        if (!myDB->connect()) {
            msg::show(databaseErrorText() + QStringLiteral("\n\n") + fileAndReason(*myDB, false));
            return false;
        }
    } else if (!CreateDatabaseFile()) {
        return false;
    }

    WindowP* prefs = WindowP::instance();
    prefs->hide();
    ReadSettings();
    return true;
}

bool App::CreateDatabaseFile()
{
    myDB->setKey(databaseKey());
    if (!myDB->createDatabaseFile()) {
        msg::show(kCreateFailed + QStringLiteral("\n\n") + fileAndReason(*myDB, true));
        return false;
    }
    const char* statements[] = {
        "create table Playlists (ID Integer NOT NULL PRIMARY KEY, playName Text, playNick Text, playOrder Text, playColor Text)",
        "create table DVDs (ID Integer NOT NULL PRIMARY KEY, dPlayName Text, dTitle Text, dAddress Text, dOrder Text, "
        "dFormat Text, dHour Text, dMin Text, dSec Text, dWidth Text, dHeight Text, dAspect Text, dFPS Text, "
        "dVBitrate Text, dShotname Text, dRelease Text, dGenre Text, dDirector Text, dCast Text, dRate Text, "
        "dNotes Text, dMore1 Text, dMore2 Text, dMore3 Text, dMore4 Text, dMore5 Text, dMore6 Text, theDate Date, "
        "theTime Timestamp)"};
    for (const char* sql : statements) {
        if (!myDB->execute(QString::fromLatin1(sql))) {
            // Without its tables the catalogue is useless: say so and stop here.
            DisplayDatabaseError(false);
            myDB->close();
            QFile::remove(myDB->file());
            return false;
        }
    }
    return true;
}

QString App::databaseErrorText() const
{
    return QStringLiteral("Database Error: ") + QString::number(myDB ? myDB->errorCode() : 0) + QStringLiteral("\n\n")
           + (myDB ? myDB->errorMessage() : QString());
}

void App::DisplayDatabaseError(bool rollback)
{
    msg::show(databaseErrorText());
    if (rollback && myDB) myDB->rollback();
}

void App::Event_Close() { QApplication::exit(0); }

void App::ReadSettings()
{
    settings::readSettings(this);
}
