/*
 * Turns the parts check's findings into English sentences. clock() writes a movie time, and
 * stretchTimes() and movedStretchTimes() call it with more decimals until the times they show read
 * apart. sentence() subtracts the movie's origin from a Fault's seconds, picks a template by its
 * Kind, and names parts through `names` and tracks through TrackName. inAll() builds the length
 * comparison from Totals through lengths(). The last four functions return fixed sentences for
 * when no part is judged.
 */
#include "tools/common/parts/Words.h"

#include <algorithm>
#include <initializer_list>

namespace tools::parts {

QString clock(double seconds, int decimals)
{
    // scale is 10 to the power `decimals` (10, 100, 1000), and stays 10 for 0 or fewer decimals.
    qint64 scale = 10;
    for (int d = 1; d < decimals; ++d) scale *= 10;
    // Rounds once to whole units before splitting into hours, minutes and seconds, so 59.96 s at
    // one decimal becomes 600 units and reads "1:00.0", not "0:60.0"; negative times are clamped
    // to 0.
    const qint64 units = std::llround(std::max(0.0, seconds) * double(scale));
    // For 3790 s at one decimal: units 37900, hours 37900/36000 = 1, minutes 37900/600 = 63, and
    // 63 % 60 = 3.
    const qint64 hours = units / (3600 * scale), minutes = units / (60 * scale) % 60;
    // Seconds within the minute, zero-padded to 3 + decimals characters: 100 units left over reads
    // "10.0", and 5 units reads "00.5".
    const QString rest = QStringLiteral("%1").arg(double(units % (60 * scale)) / double(scale), 3 + decimals, 'f', decimals, QLatin1Char('0'));
    // Minutes are padded to two digits only when hours lead, so 3790 s gives "1:03:10.0" and 190 s
    // gives "3:10.0".
    if (hours > 0) return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest);
    return QStringLiteral("%1:%2").arg(minutes).arg(rest);
}

namespace {
// The fewest decimals, from the tenth of a second to the millisecond, that tell the times of each
// pair apart.
int decimalsTelling(std::initializer_list<std::pair<double, double>> pairs)
{
    int decimals = 1;
    // Captures `decimals` by reference, so each loop pass compares the pairs at the current
    // precision; if some pair still reads the same at the millisecond, 3 is returned anyway.
    const auto apart = [&](const std::pair<double, double>& p) { return clock(p.first, decimals) != clock(p.second, decimals); };
    while (decimals < 3 && !std::all_of(pairs.begin(), pairs.end(), apart)) ++decimals;
    return decimals;
}
} // namespace

std::pair<QString, QString> stretchTimes(double from, double to)
{
    const int decimals = decimalsTelling({{from, to}});
    return {clock(from, decimals), clock(to, decimals)};
}

std::tuple<QString, QString, QString> movedStretchTimes(double from, double to, double at)
{
    // Both pairs share one precision, so `at` can force extra decimals on `to` as well: from 12.0,
    // to 20.0, at 12.01 gives "0:12.00", "0:20.00", "0:12.01".
    const int decimals = decimalsTelling({{from, to}, {from, at}});
    return {clock(from, decimals), clock(to, decimals), clock(at, decimals)};
}

QString offBy(double seconds)
{
    // Only the size is written; the caller says early or late from the sign.
    const double s = std::fabs(seconds);
    // 0.2 s rounds to 20 hundredths and reads "0.20 s", while 0.006 s rounds to 1 and reads "0.01
    // s".
    if (std::llround(s * 100) != 0) return QString::number(s, 'f', 2) + QStringLiteral(" s");
    // Reached only below 0.005 s: 0.004 s gives 4 ms.
    if (std::llround(s * 1000) != 0) return QStringLiteral("%1 ms").arg(std::llround(s * 1000));
    // Under half a millisecond (a few samples): to the first decimal that shows it.
    int decimals = 1;
    while (decimals < 3 && std::llround(s * 1000 * std::pow(10.0, decimals)) == 0) ++decimals;
    // 0.00002 s is 0.02 ms: at one decimal it rounds to 0, at two to 2, so it reads "0.02 ms". A
    // value that still rounds to 0 at three decimals is written with three.
    return QString::number(s * 1000, 'f', decimals) + QStringLiteral(" ms");
}

QString lengths(double pictureSeconds, double soundSeconds, bool picture, bool sound, const QString& its, const QString& pictureNoun,
                const QString& soundNoun)
{
    // Lengths are written to a tenth of a second, so inAll() sees differences below that as equal.
    const auto seconds = [](double s) { return QString::number(s, 'f', 1) + QStringLiteral(" s"); };
    const QString soundLasts = soundNoun + QStringLiteral(" lasts ") + seconds(soundSeconds);
    if (picture && sound) return QStringLiteral("%1, %2 %3 %4").arg(soundLasts, its, pictureNoun, seconds(pictureSeconds));
    // With neither kind flagged, the picture's length is written.
    return sound ? soundLasts : pictureNoun + QStringLiteral(" lasts ") + seconds(pictureSeconds);
}

QString placedTrack(const QString& kind, int place)
{
    static const char* const places[] = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth"};
    // `place` counts from 0, so place 1 reads "second subtitle track" for kind "subtitle".
    if (place < 10) return QStringLiteral("%1 %2 track").arg(QLatin1String(places[place]), kind);
    // From the eleventh on the count is a number from 1: place 11 reads "sound track 12".
    return QStringLiteral("%1 track %2").arg(kind).arg(place + 1);
}

QString TrackName::noun() const
{
    const QString kind = pictures ? QStringLiteral("picture") : QStringLiteral("sound");
    // With a single track of its kind, only the kind is named and `track` is not used.
    return count <= 1 ? kind : placedTrack(kind, track);
}

namespace {

// QStringList::value gives an empty string for an index out of range, such as part -1.
QString partNamed(const QStringList& names, int part) { return names.value(part); }

// What a part misses or repeats of a track, over a stretch.
QString ran(const QString& verb, const QString& part, const TrackName& track, const std::pair<QString, QString>& stretch)
{
    return QStringLiteral("The part \"%1\" %2 the movie's %3 from %4 to %5.").arg(part, verb, track.shown(), stretch.first, stretch.second);
}

// "picture", "picture of its second picture track": a picture of the track named.
QString aPictureOf(const TrackName& track)
{
    // With one picture track the track goes unnamed: "a picture".
    return track.count <= 1 ? QStringLiteral("a picture") : QStringLiteral("a picture of its ") + track.noun();
}

QString turned(const media::Look& l)
{
    // "mirrored and turned 90°" or "turned 0°".
    return QStringLiteral("%1%2°").arg(l.mirrored ? QStringLiteral("mirrored and turned ") : QStringLiteral("turned ")).arg(l.turn);
}

} // namespace

QString sentence(const Fault& f, const QStringList& names, double origin)
{
    const QString part = partNamed(names, f.part);
    // A lambda, so the stretch is formatted only for kinds that use `from` and `to`.
    const auto stretch = [&] { return stretchTimes(f.from - origin, f.to - origin); };
    const QString when = clock(f.when - origin);
    switch (f.kind) {
    case Kind::None:
        return {};
    case Kind::Misses:
        return ran(QStringLiteral("misses"), part, f.track, stretch());
    case Kind::Repeats:
        return ran(QStringLiteral("repeats"), part, f.track, stretch());
    case Kind::NothingPlays: {
        const auto [a, b] = stretch();
        // part -1 means no part before the gap, so only the part after it (`after`) is named.
        const QString where = f.part < 0 ? QStringLiteral("before the part \"%1\"").arg(names.value(f.after))
                                         : QStringLiteral("between the parts \"%1\" and \"%2\"").arg(part, names.value(f.after));
        return QStringLiteral("Nothing plays from %1 to %2, %3.").arg(a, b, where);
    }
    case Kind::ShowsNone:
        return QStringLiteral("The part \"%1\" shows %2 at %3, where the movie shows none.").arg(part, aPictureOf(f.track), when);
    case Kind::PictureNone:
        return QStringLiteral("The part \"%1\" shows %2 at %3 that is none of the movie's.").arg(part, aPictureOf(f.track), when);
    case Kind::PictureOf: {
        const QString its = f.track.count <= 1 ? QString() : QStringLiteral(" of its ") + f.track.noun();
        // Always two decimals, so a picture a frame off still shows two different times.
        return QStringLiteral("The part \"%1\" shows the movie's picture%2 of %3 at %4.").arg(part, its, clock(f.from - origin, 2), clock(f.when - origin, 2));
    }
    case Kind::Undecodable: {
        const auto [a, b] = stretch();
        return QStringLiteral("The part \"%1\" cannot show the movie's %2 from %3 to %4: it does not hold the packets they are decoded from as the movie does.")
            .arg(part, f.track.shown(), a, b);
    }
    case Kind::BegunPast: {
        const auto [a, b] = stretch();
        return QStringLiteral("The part \"%1\" cannot show the movie's %2 from %3 to %4: players begin decoding it after the packets they are decoded from.")
            .arg(part, f.track.shown(), a, b);
    }
    case Kind::PlaysNone:
        return QStringLiteral("The part \"%1\" plays %2 at %3, where the movie plays none.").arg(part, f.track.played(), when);
    case Kind::InPlaceOf: {
        const auto [a, b] = stretch();
        return QStringLiteral("The part \"%1\" plays the movie's %2 in place of its %3 from %4 to %5.").arg(part, f.other.noun(), f.track.noun(), a, b);
    }
    case Kind::NoneOfTheMovies:
        return QStringLiteral("The part \"%1\" plays %2 at %3 that is none of the movie's.").arg(part, f.track.played(), when);
    case Kind::PlayedAt: {
        // Told to as many decimals as show the move.
        const auto [a, b, at] = movedStretchTimes(f.from - origin, f.to - origin, f.when - origin);
        return QStringLiteral("The part \"%1\" plays the movie's %2 from %3 to %4 at %5.").arg(part, f.track.shown(), a, b, at);
    }
    case Kind::MovedAgainstPictures: {
        const auto [a, b] = stretch();
        return QStringLiteral("The part \"%1\" plays its %2 %3 %4 against its pictures from %5 to %6.")
            .arg(part, f.track.noun(), offBy(f.by), f.by < 0 ? QStringLiteral("early") : QStringLiteral("late"), a, b);
    }
    case Kind::HoldsNo: {
        const QString holds = QStringLiteral("The part \"%1\" holds no %2").arg(part, f.track.noun());
        // An empty or reversed stretch, with `to` not above `from`, leaves the sentence without
        // times.
        if (!(f.to > f.from)) return holds + QLatin1Char('.');
        const auto [a, b] = stretch();
        return holds + QStringLiteral(", which the movie %1 from %2 to %3.").arg(f.track.pictures ? QStringLiteral("shows") : QStringLiteral("plays"), a, b);
    }
    case Kind::Turned:
        return QStringLiteral("The part \"%1\" shows its %2 %3, the movie %4.").arg(part, f.track.noun(), turned(f.look), turned(f.movieLook));
    case Kind::PixelShape:
        return QStringLiteral("The part \"%1\" gives its %2 pixels %3 times as wide as high, the movie %4.")
            .arg(part, f.track.noun(), QString::number(f.look.pixelAspect, 'f', 3), QString::number(f.movieLook.pixelAspect, 'f', 3));
    case Kind::Marked:
        return QStringLiteral("The part \"%1\" ").arg(part)
             + (f.look.marked ? QStringLiteral("marks its %1 to be played, where the movie does not.")
                              : QStringLiteral("marks its %1 not to be played, where the movie marks it to be."))
                   .arg(f.track.noun());
    }
    // Reached only for a Kind the switch does not list.
    return {};
}

QString inAll(const Totals& t)
{
    const auto lasts = [&](double p, double s, const QString& its) {
        return lengths(p, s, t.hasPictures, t.hasSound, its, t.picture.noun(), t.sound.noun());
    };
    const QString its = lasts(t.moviePictures, t.movieSounds, QStringLiteral("its"));
    // Both sides are written with "its", so the two strings differ only where a figure or a noun
    // reads differently; a gap under a twentieth of a second may round away and give "".
    if (lasts(t.pictures, t.sounds, QStringLiteral("its")) == its) return {};
    return QStringLiteral("In all, the parts' %1. The selected movie's %2.").arg(lasts(t.pictures, t.sounds, QStringLiteral("their")), its);
}

// This and the three below are fixed sentences the check gives when it judges no part.
QString unreadableMovie() { return QStringLiteral("The selected movie cannot be read."); }
QString noPart() { return QStringLiteral("The split made no part."); }
QString unreadablePart(const QString& part) { return QStringLiteral("The part \"%1\" cannot be read.").arg(part); }
QString stopped() { return QStringLiteral("The check was stopped."); }

} // namespace tools::parts
