#pragma once
// Pictures and sounds loaded by name from the Resources folder.
#include <QImage>
#include <QPixmap>
#include <QString>

class QSoundEffect;

namespace res {
QString path(const QString& name);
QImage picture(const QString& name);     // a null image when missing
QPixmap pixmap(const QString& name);
// A sound ready to play, or nullptr when the file is missing or no sound.
QSoundEffect* sound(const QString& name, QObject* owner);
} // namespace res
