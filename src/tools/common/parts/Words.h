#pragma once
// The parts check's words: how it tells a time of the movie, how far a track sits off, how it names
// a track, and the fault it found where.
#include "media/Shown.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <tuple>
#include <utility>

namespace tools::parts {

// "3:10.0", "1:03:10.0": a time on the movie's time line, to the tenth of a second (or with 2 or 3
// decimals: the hundredth, the millisecond).
QString clock(double seconds, int decimals = 1);
// The stretch from `from` to `to` (seconds from the movie's start) as two times: to the tenth of a
// second, else to the hundredth or the millisecond where a tenth would not tell its ends apart.
std::pair<QString, QString> stretchTimes(double from, double to);
// The same for a stretch played at `at` in place of `from`: with as many decimals as tell `at` from
// `from` too ("from 0:12.00 to 0:20.00 at 0:12.01"), up to the millisecond.
std::tuple<QString, QString, QString> movedStretchTimes(double from, double to, double at);
// "0.20 s", "4 ms", "0.02 ms": how far a part's track sits off, to the hundredth of a second, in
// milliseconds where that would show 0, with decimals where those would (a sample or two).
QString offBy(double seconds);
// "sound lasts 3.0 s, its picture 5.5 s" / "picture lasts 5.5 s" for the tracks compared.
QString lengths(double pictureSeconds, double soundSeconds, bool picture, bool sound, const QString& its, const QString& pictureNoun,
                const QString& soundNoun);

// "second subtitle track", "sound track 12": a track of a kind by its place among the movie's tracks
// of that kind.
QString placedTrack(const QString& kind, int place);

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

// What kind of fault the check found: each told by sentence() as the comment says (the part's name,
// then the movie's times, from its start).
enum class Kind {
    None,
    // "The part "b.mkv" misses the movie's pictures from 0:10.0 to 0:11.0." (`from`, `to`)
    Misses,
    // "The part "b.mkv" repeats the movie's sound from 0:10.0 to 0:11.0." (`from`, `to`)
    Repeats,
    // "Nothing plays from 0:10.0 to 0:11.0, between the parts "a.mkv" and "b.mkv"." (`from`, `to`;
    // `part`: the one before, -1 where none; `after`: the one after)
    NothingPlays,
    // "The part "b.mkv" shows a picture at 0:10.0, where the movie shows none." (`when`)
    ShowsNone,
    // "The part "b.mkv" shows a picture at 0:10.0 that is none of the movie's." (`when`)
    PictureNone,
    // "The part "b.mkv" shows the movie's picture of 0:12.04 at 0:10.00." (`from`: the movie's
    // picture, `when`: where the part shows it)
    PictureOf,
    // "The part "b.mkv" cannot show the movie's pictures from 0:10.0 to 0:12.0: it does not hold the
    // packets they are decoded from as the movie does." (`from`, `to`)
    Undecodable,
    // "The part "b.mov" cannot show the movie's pictures from 0:10.0 to 0:10.6: players begin
    // decoding it after the packets they are decoded from." (`from`, `to`): it holds them, but marks
    // a key frame after them, where a player begins.
    BegunPast,
    // "The part "b.mkv" plays sound at 0:10.0, where the movie plays none." (`when`)
    PlaysNone,
    // "The part "b.mkv" plays the movie's second sound track in place of its first sound track from
    // 0:07.0 to 0:14.0." (`other`, `from`, `to`)
    InPlaceOf,
    // "The part "b.mkv" plays sound at 0:03.0 that is none of the movie's." (`when`)
    NoneOfTheMovies,
    // "The part "b.mkv" plays the movie's sound from 0:14.0 to 0:15.0 at 0:13.0." (`from`, `to`, `when`)
    PlayedAt,
    // "The part "b.mkv" plays its sound 0.20 s late against its pictures from 0:10.0 to 0:20.0."
    // (`by` seconds, later where positive; `from`, `to`)
    MovedAgainstPictures,
    // "The part "b.mkv" holds no sound, which the movie plays from 0:20.0 to 0:25.0." (`from`, `to`;
    // an empty stretch: "The part "b.mkv" holds no sound.")
    HoldsNo,
    // "The part "b.mkv" shows its picture turned 90°, the movie turned 0°." (`look`, `movieLook`)
    Turned,
    // "The part "b.mkv" gives its picture pixels 1.333 times as wide as high, the movie 1.000."
    PixelShape,
    // "The part "b.mkv" marks its sound to be played, where the movie does not." (and the other way)
    Marked,
};

// A fault found on the movie's time line: what kind, where (`at`, which orders faults), which part
// and which of the movie's tracks, and the movie's times that tell it (seconds on its time line).
struct Fault {
    Kind kind = Kind::None;
    double at = HUGE_VAL;
    int part = -1;
    TrackName track;
    double from = 0, to = 0;   // a stretch of the movie's
    double when = 0;           // where a part shows or plays it
    double by = 0;             // how far a track sits off (MovedAgainstPictures)
    TrackName other;           // the track played in its place (InPlaceOf)
    int after = -1;            // the part after the stretch (NothingPlays)
    media::Look look, movieLook;   // the part's track's and the movie's (Turned, PixelShape, Marked)
    bool total = false;        // the parts stop before the movie does, or go on past its end
    bool found() const { return kind != Kind::None; }
};
inline const Fault& earlier(const Fault& a, const Fault& b) { return b.at < a.at ? b : a; }

// The sentence that tells a fault: `names` the parts' names, `origin` where the movie starts (its
// 0:00.0).
QString sentence(const Fault& f, const QStringList& names, double origin);

// What the parts and the movie last in all, of the tracks compared: the fault's track and the first
// of the other kind (the parts' added up). "In all, the parts' sound lasts 3.0 s, their picture
// 5.5 s. The selected movie's sound lasts 6.0 s, its picture 6.0 s." "" where the figures read the
// same.
struct Totals {
    double pictures = 0, sounds = 0;             // the parts'
    double moviePictures = 0, movieSounds = 0;   // the movie's
    bool hasPictures = false, hasSound = false;  // the movie has tracks of the kind
    TrackName picture, sound;
};
QString inAll(const Totals& t);

// What the check says where it judges no part.
QString unreadableMovie();
QString noPart();
QString unreadablePart(const QString& part);
QString stopped();

} // namespace tools::parts
