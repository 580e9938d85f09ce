/*
 * Loads pictures and sounds by name from the folder given by programs::resourcesDir(). A sound is
 * made only for a file of at least 44 bytes that begins with "RIFF"; anything else gives nullptr.
 */
#include "platform/Resources.h"

#include "platform/Programs.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace res {

QString path(const QString& name) { return programs::resourcesDir() + QLatin1Char('/') + name; }

QImage picture(const QString& name) { return QImage(path(name)); }

QPixmap pixmap(const QString& name) { return QPixmap(path(name)); }

QSoundEffect* sound(const QString& name, QObject* owner)
{
    const QString p = path(name);
    QFileInfo fi(p);
    if (!fi.isFile() || fi.size() < 44) return nullptr;
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly) || !f.read(4).startsWith("RIFF")) return nullptr;
    // owner becomes its Qt parent and deletes it.
    auto* s = new QSoundEffect(owner);
    s->setSource(QUrl::fromLocalFile(p));
    return s;
}

} // namespace res
