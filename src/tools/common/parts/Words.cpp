#include "tools/common/parts/Words.h"

#include <algorithm>

namespace tools::parts {

QString clock(double seconds, int decimals)
{
    qint64 scale = 10;
    for (int d = 1; d < decimals; ++d) scale *= 10;
    const qint64 units = std::llround(std::max(0.0, seconds) * double(scale));
    const qint64 hours = units / (3600 * scale), minutes = units / (60 * scale) % 60;
    const QString rest = QStringLiteral("%1").arg(double(units % (60 * scale)) / double(scale), 3 + decimals, 'f', decimals, QLatin1Char('0'));
    if (hours > 0) return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest);
    return QStringLiteral("%1:%2").arg(minutes).arg(rest);
}

std::pair<QString, QString> stretchTimes(double from, double to)
{
    int decimals = 1;
    while (decimals < 3 && clock(from, decimals) == clock(to, decimals)) ++decimals;
    return {clock(from, decimals), clock(to, decimals)};
}

QString offBy(double seconds)
{
    const double s = std::fabs(seconds);
    if (std::llround(s * 100) == 0) return QStringLiteral("%1 ms").arg(std::max<qint64>(1, std::llround(s * 1000)));
    return QString::number(s, 'f', 2) + QStringLiteral(" s");
}

QString lengths(double pictureSeconds, double soundSeconds, bool picture, bool sound, const QString& its, const QString& pictureNoun,
                const QString& soundNoun)
{
    const auto seconds = [](double s) { return QString::number(s, 'f', 1) + QStringLiteral(" s"); };
    const QString soundLasts = soundNoun + QStringLiteral(" lasts ") + seconds(soundSeconds);
    if (picture && sound) return QStringLiteral("%1, %2 %3 %4").arg(soundLasts, its, pictureNoun, seconds(pictureSeconds));
    return sound ? soundLasts : pictureNoun + QStringLiteral(" lasts ") + seconds(pictureSeconds);
}

QString TrackName::noun() const
{
    const QString kind = pictures ? QStringLiteral("picture") : QStringLiteral("sound");
    if (count <= 1) return kind;
    static const char* const places[] = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth"};
    if (track < 10) return QStringLiteral("%1 %2 track").arg(QLatin1String(places[track]), kind);
    return QStringLiteral("%1 track %2").arg(kind).arg(track + 1);
}

QString inPlaceOf(const QString& part, const TrackName& other, const TrackName& track, const std::pair<QString, QString>& stretch)
{
    return QStringLiteral("The part \"%1\" plays the movie's %2 in place of its %3 from %4 to %5.").arg(part, other.noun(), track.noun(), stretch.first, stretch.second);
}

QString noneOfTheMovies(const QString& part, const TrackName& track, const QString& at)
{
    return QStringLiteral("The part \"%1\" plays %2 at %3 that is none of the movie's.").arg(part, track.played(), at);
}

QString playedAt(const QString& part, const TrackName& track, const std::pair<QString, QString>& stretch, const QString& at)
{
    return QStringLiteral("The part \"%1\" plays the movie's %2 from %3 to %4 at %5.").arg(part, track.shown(), stretch.first, stretch.second, at);
}

QString movedAgainstPictures(const QString& part, const TrackName& track, double by, const std::pair<QString, QString>& stretch)
{
    return QStringLiteral("The part \"%1\" plays its %2 %3 %4 against its pictures from %5 to %6.")
        .arg(part, track.noun(), offBy(by), by < 0 ? QStringLiteral("early") : QStringLiteral("late"), stretch.first, stretch.second);
}

} // namespace tools::parts
