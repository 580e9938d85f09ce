#include "import/FrameGrab.h"

#include "platform/Programs.h"
#include "media/Turn.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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
                      const QString& picture, const QString& turnFilters)
{
    QStringList a{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-n"), QStringLiteral("-noautorotate"),
                  QStringLiteral("-ss"), seek, QStringLiteral("-i"), QFileInfo(movie).absoluteFilePath(),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2"),
                  QStringLiteral("-q:v"), QStringLiteral("2")};
    // -s scales after these filters: the size applies to the turned picture.
    if (!turnFilters.isEmpty()) a << QStringLiteral("-vf") << turnFilters;
    const QString w = width.trimmed(), h = height.trimmed();
    if (isPixels(w) && isPixels(h)) a << QStringLiteral("-s") << w + QLatin1Char('x') + h;
    a << QFileInfo(picture).absoluteFilePath();
    return a;
}

bool grab(const QString& ffmpeg, const QString& movie, const QString& seek, const QString& width,
          const QString& height, const QString& picture, int timeoutMs)
{
    const QString second = seek.trimmed();
    if (ffmpeg.isEmpty() || !isSeconds(second) || QFileInfo::exists(picture)) return false;
    const QString turn = media::pictureTurn(movie).filters();
    const programs::Result r =
        programs::run(ffmpeg, arguments(movie, second, width, height, picture, turn), timeoutMs);
    QFileInfo out(picture);
    if (r.started && !r.timedOut && out.isFile() && out.size() > 0) return true;
    QFile::remove(picture);   // a part-written or empty picture of this run
    return false;
}

} // namespace framegrab
