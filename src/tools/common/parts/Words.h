#pragma once
// The parts check's words: how it tells a time of the movie, how far a track sits off, how it names
// a track, and the fault it found where.
#include "media/Shown.h"

#include <QString>

#include <cmath>
#include <utility>

namespace tools::parts {

// "3:10.0", "1:03:10.0": a time on the movie's time line, to the tenth of a second (or with 2 or 3
// decimals: the hundredth, the millisecond).
QString clock(double seconds, int decimals = 1);
// The stretch from `from` to `to` (seconds from the movie's start) as two times: to the tenth of a
// second, else to the hundredth or the millisecond where a tenth would not tell its ends apart.
std::pair<QString, QString> stretchTimes(double from, double to);
// "0.20 s", "4 ms": how far a part's track sits off, to the hundredth of a second, in milliseconds
// where that would show 0.
QString offBy(double seconds);
// "sound lasts 3.0 s, its picture 5.5 s" / "picture lasts 5.5 s" for the tracks compared.
QString lengths(double pictureSeconds, double soundSeconds, bool picture, bool sound, const QString& its, const QString& pictureNoun,
                const QString& soundNoun);

// How the check names one of the movie's tracks: by its kind alone where the movie has one track of
// that kind ("picture", "sound"), else by its place among them ("second sound track").
struct TrackName {
    bool pictures = true;
    int track = 0;   // its place among the movie's tracks of its kind
    int count = 1;   // how many the movie has
    // "picture", "sound", "second sound track".
    QString noun() const;
    // What a part misses or repeats of it: "pictures", "sound", "second sound track".
    QString shown() const { return pictures && count <= 1 ? QStringLiteral("pictures") : noun(); }
    // What a part plays of it: "sound", "its second sound track".
    QString played() const { return count <= 1 ? noun() : QStringLiteral("its ") + noun(); }
};

// What the check says of a part: its name, then the movie's times.
inline QString misses(const TrackName& n) { return QStringLiteral("The part \"%1\" misses the movie's ") + n.shown() + QStringLiteral(" from %2 to %3."); }
inline QString repeats(const TrackName& n) { return QStringLiteral("The part \"%1\" repeats the movie's ") + n.shown() + QStringLiteral(" from %2 to %3."); }

// The sentences of sound packets played otherwise than the movie plays them: the part's name, then
// the movie's times as clock() and stretchTimes() tell them.
// "The part "b.mkv" plays the movie's second sound track in place of its first sound track from 0:07.0 to 0:14.0."
QString inPlaceOf(const QString& part, const TrackName& other, const TrackName& track, const std::pair<QString, QString>& stretch);
// "The part "b.mkv" plays sound at 0:03.0 that is none of the movie's."
QString noneOfTheMovies(const QString& part, const TrackName& track, const QString& at);
// "The part "b.mkv" plays the movie's sound from 0:14.0 to 0:15.0 at 0:13.0."
QString playedAt(const QString& part, const TrackName& track, const std::pair<QString, QString>& stretch, const QString& at);
// "The part "b.mkv" plays its sound 0.20 s late against its pictures from 0:10.0 to 0:20.0." (`by`
// seconds, later where positive).
QString movedAgainstPictures(const QString& part, const TrackName& track, double by, const std::pair<QString, QString>& stretch);

// A fault found on the movie's time line: where, the sentence that says it, and the track.
struct Fault {
    double at = HUGE_VAL;
    QString text;
    bool total = false;   // the parts stop before the movie does, or go on past its end
    TrackName track;
};
inline const Fault& earlier(const Fault& a, const Fault& b) { return b.at < a.at ? b : a; }

} // namespace tools::parts
