// Revealing the movie file and the screenshot: a file manager on a private D-Bus, and the folder
// opened instead when none answers.
#include "core/App.h"
#include "profile/PanelActions.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

using namespace testsupport;

namespace {

// Stands in for the desktop's file manager.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // ShowItems appends every URI it receives here; the test reads it only after waitFor, because
    // the calls arrive over the bus.
    QStringList shown;
public slots:
    // ExportAllSlots exports this under the FileManager1 interface; the second argument is
    // ignored.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// Registered below as the handler for "file" URLs, so a folder the program opens is recorded here
// and no real application starts.
class FolderCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// Builds a row of 29 empty columns and fills only the playlist, screenshot and address columns; 29
// must stay above every panel column index used here.
QStringList rowWith(const QString& playlist, const QString& shot, const QString& address)
{
    QStringList row;
    for (int i = 0; i < 29; ++i) row << QString();
    row[panel::cPlayName] = playlist;
    row[panel::cShotname] = shot;
    row[panel::cAddress] = address;
    return row;
}

} // namespace

TEST(Reveal, TheFileManagerShowsTheFileElseItsFolderOpens)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess bus;
    // --nofork keeps the daemon a child process that bus.kill() can end; --print-address=1 writes
    // the bus address to stdout, which is read as the first line.
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Before the program's first use of the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    TempHome home;
    ASSERT_TRUE(App::start());
    FolderCatcher folders;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &folders, "open");

    FileManager manager;
    // A second, named connection to the same private bus, so the fake file manager sits on a peer
    // of its own, apart from the program's session connection.
    QDBusConnection fm = QDBusConnection::connectToBus(address, QStringLiteral("fake-file-manager"));
    ASSERT_TRUE(fm.isConnected());
    ASSERT_TRUE(fm.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                  QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fm.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // The quotes and $(touch canary) would create a file named canary in the working directory if
    // the path ever passed through a shell; the last check looks for it.
    const QString dir = home.path(QStringLiteral("odd 'q' $(touch canary)"));
    QDir().mkpath(dir);
    const QString movie = dir + QStringLiteral("/a movie #1.mp4");
    ASSERT_TRUE(writeFile(movie, "movie"));
    const QString playlist = QStringLiteral("20261214101");
    QDir().mkpath(App::instance()->dFdr3 + QLatin1Char('/') + playlist);
    // The screenshot lies at dFdr3/playlist/shot, the path built from the row's playlist and
    // screenshot columns.
    const QString shot = App::instance()->dFdr3 + QLatin1Char('/') + playlist + QStringLiteral("/2026121410.jpg");
    ASSERT_TRUE(writeFile(shot, "picture"));
    const QStringList row = rowWith(playlist, QStringLiteral("2026121410.jpg"), movie);

    EXPECT_TRUE(panel::revealMovie(row));
    EXPECT_TRUE(panel::revealScreenshot(row));
    // The reveal calls return before the bus delivers them, so waitFor polls until both URIs have
    // arrived, in call order.
    ASSERT_TRUE(waitFor([&] { return manager.shown.size() == 2; }));
    EXPECT_EQ(QUrl(manager.shown.at(0)).toLocalFile(), movie);
    EXPECT_EQ(QUrl(manager.shown.at(1)).toLocalFile(), shot);
    EXPECT_TRUE(folders.opened.isEmpty());

    // Missing files, and names that are not plain, reveal nothing.
    EXPECT_FALSE(panel::revealMovie(rowWith(playlist, "x", dir + QStringLiteral("/gone.mp4"))));
    EXPECT_FALSE(panel::revealMovie(QStringList()));
    EXPECT_FALSE(panel::revealScreenshot(rowWith(playlist, QStringLiteral("gone.jpg"), movie)));
    // A playlist of ".." would reach outside dFdr3, so it must be refused.
    EXPECT_FALSE(panel::revealScreenshot(rowWith(QStringLiteral(".."), QStringLiteral("vistrelle"), movie)));

    // No file manager on the bus: the folder opens instead.
    ASSERT_TRUE(fm.unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
    // With the service name released, the movie's folder is opened instead.
    EXPECT_TRUE(panel::revealMovie(row));
    ASSERT_TRUE(waitFor([&] { return folders.opened.size() == 1; }));
    EXPECT_EQ(folders.opened.first().toLocalFile(), dir);
    // Still 2, so no call reached the fake manager after its name was released.
    EXPECT_EQ(manager.shown.size(), 2);

    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    bus.kill();
    bus.waitForFinished(5000);
    EXPECT_FALSE(QFile::exists(QStringLiteral("canary")));
}

#include "test_panelactions_reveal.moc"
