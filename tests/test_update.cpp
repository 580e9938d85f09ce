// The update check against a loopback HTTP server.
#include "support/TestSupport.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "mainwindow/Window1.h"

#include <QApplication>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>

using namespace testsupport;

namespace {

// The three fixed texts expected from the check: kNoUpdate when the page is not newer or does not
// parse as a version, kFailed when the fetch or page is unusable, and kBadRunning when the running
// version itself is malformed.
const QString kNoUpdate =
    QStringLiteral("There is no update available.  You are currently running the latest version of Vistrelle");
const QString kFailed = QStringLiteral("An error occured\n\nFailed to check for new updates.");
const QString kBadRunning = QStringLiteral("An error has occured.\n\nFailed to check for new updates...");

TempHome* g_home = nullptr;

class UpdateEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The temporary home is made before App::start, so it exists for the whole run and is
        // removed only after every test has finished.
        g_home = new TempHome;
        ASSERT_TRUE(App::start());
        // Without this, closing the last message window could quit the application and stop the
        // event loop that waitFor spins.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        delete g_home;
        g_home = nullptr;
    }
};
// Registering during static initialisation makes gtest run SetUp before the first test; the
// returned pointer is kept only so the call happens.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new UpdateEnvironment);

// Answers every request with one fixed HTTP response, then closes the connection.
class PageServer {
public:
    PageServer(int status, const QByteArray& body)
    {
        // Any status other than 200 gets the reason " Not Found". Content-Length is the body size,
        // so a body "1.1.0" gives "Content-Length: 5" and the client reads exactly that.
        response = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") +
                   "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body;
        // No port is given, so the system picks a free one, which url() later reads back through
        // serverPort().
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // The buffer is shared because each readyRead call gets a copy of the lambda, and
                // the request may arrive in several pieces that must add up.
                auto request = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
                    *request += s->readAll();
                    // Only the blank line ending the headers is awaited; any request body is
                    // ignored.
                    if (!request->contains("\r\n\r\n")) return;
                    // Counted once per complete request, so each check is expected to leave
                    // exactly 1.
                    ++requests;
                    s->write(response);
                    s->disconnectFromHost();
                });
                // Using the socket as context ties both connections to it, and deleteLater frees
                // it once the client or the server closes.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/version.txt").arg(server.serverPort()); }

    QTcpServer server;
    QByteArray response;
    int requests = 0;
};

// Runs one check against the address and returns the one message it showed.
QString checkAgainst(const QString& url, bool fromMenu = false)
{
    Recorder rec;
    // The check reads its address from this variable, as AddressIsASetting shows through
    // updateAddress.
    qputenv("VISTRELLE_UPDATE_URL", url.toUtf8());
    Window1* w = Window1::instance();
    if (fromMenu)
        EXPECT_FALSE(MenuBar1::dispatch(w, QStringLiteral("HelpCheckUpdate")));
    else
        w->startUpdateCheck();
    EXPECT_TRUE(rec.messages.isEmpty());   // the answer comes later, from the event loop
    EXPECT_TRUE(waitFor([&] { return !rec.messages.isEmpty(); }, 15000)) << url.toStdString();
    // The condition is never true, so this only runs the event loop for 100 ms, giving a second
    // message time to appear and fail the size check.
    waitFor([] { return false; }, 100);      // and only one message comes
    qunsetenv("VISTRELLE_UPDATE_URL");
    EXPECT_EQ(rec.messages.size(), 1);
    // value(0) gives an empty string when nothing came, so the caller's comparison fails instead
    // of crashing.
    return rec.messages.value(0);
}

} // namespace

TEST(UpdateCheck, MessageByRunningVersionAndPage)
{
    struct Case { QString running; QByteArray page; QString message; };
    const QList<Case> cases = {
        {"1.0.2", "1.1.0", "Vistrelle Version 1.1.0 is available."},
        {"1.1.0", "1.1.0", kNoUpdate},
        {"1.1.0", "1.0.9", kNoUpdate},
        {"2.0.0", "1.9.9", kNoUpdate},
        {"1.0.0", "abcde", kNoUpdate},
        {"1.0.0", "1.1.0\n", kFailed},
        {"1.0.0", "", kFailed},
        {"1.0", "1.1.0", kBadRunning},
        {"1.0.0b", "1.1.0", kBadRunning},
        {"1.0", "", kBadRunning},
    };
    // updateCheckMessage is called without any network, taking the running version, the page bytes
    // and the product name directly.
    for (const Case& c : cases)
        EXPECT_EQ(Window1::updateCheckMessage(c.running, c.page, QStringLiteral("Vistrelle")), c.message)
            << c.running.toStdString() << " / " << c.page.toStdString();
}

TEST(UpdateCheck, AnswersFromALoopbackServer)
{
    // The loopback cases assume this running version: "0.9.9" counts as older and "1.1.0" as newer
    // only against 1.0.0.
    ASSERT_EQ(App::versionText(), QStringLiteral("1.0.0"));
    struct Case { int status; QByteArray body; QString message; };
    const QList<Case> cases = {
        {200, "1.1.0", "Vistrelle Version 1.1.0 is available."},
        {200, "9.9.9", "Vistrelle Version 9.9.9 is available."},
        {200, "1.0.0", kNoUpdate},
        {200, "0.9.9", kNoUpdate},
        {200, "abcde", kNoUpdate},
        {200, "1.1.0\r\n", kFailed},
        {200, QByteArray(), kFailed},
        {404, "1.1.0", kFailed},
        {404, "<html>Not here</html>", kFailed},
        {200, QByteArray(4 * 1024 * 1024, '7'), kFailed},
    };
    for (const Case& c : cases) {
        PageServer server(c.status, c.body);
        EXPECT_EQ(checkAgainst(server.url()), c.message) << c.status << " " << c.body.left(20).toStdString();
        EXPECT_EQ(server.requests, 1);
    }
}

TEST(UpdateCheck, MenuItemStartsTheSameCheck)
{
    PageServer server(200, "1.1.0");
    EXPECT_EQ(checkAgainst(server.url(), true), QStringLiteral("Vistrelle Version 1.1.0 is available."));
}

TEST(UpdateCheck, UnreachableOrUnusableAddressIsAFailure)
{
    quint16 port = 0;
    {
        // The probe takes a free port and releases it when the block ends, so the check meets a
        // port with nothing listening.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    EXPECT_EQ(checkAgainst(QStringLiteral("http://127.0.0.1:%1/version.txt").arg(port)), kFailed);

    const QString local = g_home->path(QStringLiteral("version.txt"));
    writeFile(local, "9.9.9");
    // Even though the file holds a newer version, a local file address is expected to fail.
    EXPECT_EQ(checkAgainst(QUrl::fromLocalFile(local).toString()), kFailed);
    EXPECT_EQ(checkAgainst(QStringLiteral("not an address")), kFailed);
}

TEST(UpdateCheck, AddressIsASetting)
{
    // Nothing connects here; only the returned string is compared.
    qputenv("VISTRELLE_UPDATE_URL", "http://127.0.0.1:9/v.txt");
    EXPECT_EQ(Window1::updateAddress(), QStringLiteral("http://127.0.0.1:9/v.txt"));
    qunsetenv("VISTRELLE_UPDATE_URL");
    // With the variable removed, the built-in default must be an https address.
    EXPECT_TRUE(Window1::updateAddress().startsWith(QStringLiteral("https://")));
}
