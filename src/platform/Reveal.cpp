/*
 * Shows files and web addresses to the user. showItem asks the file manager over the session bus
 * without waiting. When there is no bus, or the call fails or times out after 10 seconds, it opens
 * the item's folder instead. openWebAddress passes only http and https addresses with a host to
 * the desktop.
 */
#include "platform/Reveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace reveal {
namespace {

void openFolder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // An empty folder path opens nothing.
    if (!folder.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

void showItem(const QString& path)
{
    if (path.isEmpty()) return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(absolute);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, sent here as an empty string.
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous, so a file manager that is slow to start never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [absolute](QDBusPendingCallWatcher* w) {
        // An error reply, the timeout included, falls back to opening the folder.
        if (w->isError()) openFolder(absolute);
        w->deleteLater();
    });
}


bool openWebAddress(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty()) return false;
    const QUrl url = QUrl::fromUserInput(text);
    // A plain path such as "/tmp/a" becomes a file URL without a host and is refused here.
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return QDesktopServices::openUrl(url);
}

} // namespace reveal
