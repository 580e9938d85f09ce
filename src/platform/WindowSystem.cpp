#include "platform/WindowSystem.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>

#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace windowsystem {
namespace {

// The value given after `option` on the command line (the framework's own -platform, -display).
std::optional<QByteArray> argument(int argc, char** argv, const char* option)
{
    std::optional<QByteArray> value;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* a = argv[i];
        if (a[0] == '-' && a[1] == '-') ++a;   // --platform as -platform
        if (std::strcmp(a, option) == 0) value = QByteArray(argv[++i]);
    }
    return value;
}

// X: connected and let in (its authorization taken), as the framework itself connects.
QString xUnreachable(int argc, char** argv)
{
    const QByteArray name = argument(argc, argv, "-display").value_or(qgetenv("DISPLAY"));
    if (name.isEmpty()) return QStringLiteral("there is no display to show its windows on (DISPLAY is not set).");
    xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
    const bool failed = xcb_connection_has_error(c) != 0;
    xcb_disconnect(c);
    if (!failed) return {};
    return QStringLiteral("the display \"%1\" cannot be reached, or does not let this program in.").arg(QString::fromLocal8Bit(name));
}

// Wayland: its socket, in the runtime folder unless named by a whole path, takes the connection.
QString waylandUnreachable()
{
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) name = "wayland-0";
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return QStringLiteral("there is no Wayland display to show its windows on (XDG_RUNTIME_DIR is not set).");
        path = runtime + '/' + name;
    }
    sockaddr_un addr{};
    bool reached = false;
    if (size_t(path.size()) < sizeof addr.sun_path) {
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        reached = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) ::close(fd);
    }
    if (reached) return {};
    return QStringLiteral("the Wayland display \"%1\" cannot be reached.").arg(QString::fromLocal8Bit(name));
}

} // namespace

QString unreachable(int argc, char** argv)
{
    // The framework's own choice: the -platform argument, else QT_QPA_PLATFORM (names tried in
    // turn, each with its options after a colon), else X, which the program asks for on Wayland
    // sessions too.
    QByteArray chosen = argument(argc, argv, "-platform").value_or(qgetenv("QT_QPA_PLATFORM"));
    if (chosen.isEmpty()) chosen = "xcb";
    QString first;
    for (const QByteArray& entry : chosen.split(';')) {
        const QByteArray platform = entry.split(':').first().trimmed();
        QString why;
        if (platform == "xcb") why = xUnreachable(argc, argv);
        else if (platform.startsWith("wayland")) why = waylandUnreachable();
        else if (!platform.isEmpty()) return {};   // one that needs no display, or only the framework can try
        if (why.isEmpty() && !platform.isEmpty()) return {};
        if (first.isEmpty()) first = why;
    }
    return first;
}

} // namespace windowsystem
