#include "import/FrameGrab.h"

#include "platform/Programs.h"
#include "media/Turn.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSize>

namespace framegrab {

QString seekText(const QString& preference)
{
    if (preference.isEmpty() || preference == QLatin1String("0")) return QStringLiteral("120");
    return preference;
}

bool isSeconds(const QString& seek)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    return number.match(seek).hasMatch();
}

static bool isPixels(const QString& side)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    return digits.match(side).hasMatch() && side.toInt() > 0;
}

QStringList arguments(const QString& movie, const QString& seek, const QString& width, const QString& height,
                      const QString& picture, const QString& filters)
{
    QStringList a{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-n"), QStringLiteral("-noautorotate"),
                  QStringLiteral("-ss"), seek, QStringLiteral("-i"), QFileInfo(movie).absoluteFilePath(),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2"),
                  QStringLiteral("-q:v"), QStringLiteral("2")};
    // -s scales after these filters: the size applies to the picture as shown.
    if (!filters.isEmpty()) a << QStringLiteral("-vf") << filters;
    const QString w = width.trimmed(), h = height.trimmed();
    if (isPixels(w) && isPixels(h)) a << QStringLiteral("-s") << w + QLatin1Char('x') + h;
    a << QFileInfo(picture).absoluteFilePath();
    return a;
}

QSize shownSize(const media::PictureLook& look, const QString& width, const QString& height, QString* filters)
{
    // The stored size: the stream's, else the probe's size turned back (a turn by a right angle
    // is its own way back as far as sizes go).
    QSize stored = look.stored;
    const QString w = width.trimmed(), h = height.trimmed();
    if (stored.isEmpty() && isPixels(w) && isPixels(h)) stored = look.turn.shown(QSize(w.toInt(), h.toInt()));
    if (stored.isEmpty()) {
        // Nothing tells the size: the turn alone, the pixels' shape as the movie stores them.
        if (filters) *filters = look.turn.filters();
        return {};
    }
    if (filters) {
        // The picture file says its pixels are square, also where the movie's are all but square
        // (a shape that widens by less than half a pixel is none).
        *filters = look.filters(stored);
        if (look.shape.widened(stored) == stored)
            *filters = filters->isEmpty() ? QStringLiteral("setsar=1") : QStringLiteral("setsar=1,") + *filters;
    }
    return look.shown(stored);
}

bool grab(const QString& ffmpeg, const QString& movie, const QString& seek, const QString& width,
          const QString& height, const QString& picture, int timeoutMs)
{
    const QString second = seek.trimmed();
    if (ffmpeg.isEmpty() || !isSeconds(second) || QFileInfo::exists(picture)) return false;
    QString filters;
    const QSize shown = shownSize(media::pictureLook(movie), width, height, &filters);
    const QString w = shown.isEmpty() ? QString() : QString::number(shown.width());
    const QString h = shown.isEmpty() ? QString() : QString::number(shown.height());
    const programs::Result r = programs::run(ffmpeg, arguments(movie, second, w, h, picture, filters), timeoutMs);
    QFileInfo out(picture);
    if (r.started && !r.timedOut && out.isFile() && out.size() > 0) return true;
    QFile::remove(picture);   // a part-written or empty picture of this run
    return false;
}

} // namespace framegrab
