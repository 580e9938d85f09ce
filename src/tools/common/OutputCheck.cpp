#include "tools/common/OutputCheck.h"

#include "platform/Messages.h"
#include "tools/common/PartsOthers.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <unordered_map>

namespace tools {

namespace {
QString seconds(double s) { return QString::number(s, 'f', 1) + QStringLiteral(" s"); }

// "sound lasts 3.0 s, its picture 5.5 s" / "picture lasts 5.5 s" for the streams compared, named
// "picture" and "sound" unless told otherwise ("second sound track").
QString lengths(double pictureSeconds, double soundSeconds, bool picture, bool sound, const QString& its,
                const QString& pictureNoun = QStringLiteral("picture"), const QString& soundNoun = QStringLiteral("sound"))
{
    const QString soundLasts = soundNoun + QStringLiteral(" lasts ") + seconds(soundSeconds);
    if (picture && sound) return QStringLiteral("%1, %2 %3 %4").arg(soundLasts, its, pictureNoun, seconds(pictureSeconds));
    return sound ? soundLasts : pictureNoun + QStringLiteral(" lasts ") + seconds(pictureSeconds);
}
QString lengths(const media::Facts& f, bool picture, bool sound, const QString& its)
{
    return lengths(f.picture.seconds, f.sound.seconds, picture, sound, its);
}

bool near(double value, double source) { return std::fabs(value - source) <= allowedGap(source); }

// The streams to compare: those the tool makes that the source has.
void compared(const media::Facts& source, Makes makes, bool* picture, bool* sound)
{
    *picture = makes == Makes::Movie && source.picture.present;
    *sound = source.sound.present;
}

// Whether the compared streams of `made` last as long as the source's own (a source stream of no
// known length is not held against it).
bool lengthsAgree(const media::Facts& source, const media::Facts& made, bool picture, bool sound)
{
    const bool pictureRight = !picture || source.picture.seconds <= 0 || near(made.picture.seconds, source.picture.seconds);
    const bool soundRight = !sound || source.sound.seconds <= 0 || near(made.sound.seconds, source.sound.seconds);
    return pictureRight && soundRight;
}

// ---- The parts of a split laid out on the movie's time line ----

using media::kTick;
using Pictures = media::Shown::Pictures;
using Sound = media::Shown::Sound;

// What the parts may differ by from the movie (README, "What it does"), beside the containers'
// rounding (media::kTick):
// The pictures a cut may lose just before it: the B pictures that lean on both sides of the cut
// (README, "What it does not do").
constexpr int kLostAtCut = 2;
// The sound a cut may lose or repeat: one frame of its codec (Vorbis in Matroska), at most this.
constexpr double kMostSoundAtCut = 0.1;
// A part's sound may sit off its pictures by half a frame of its codec (Sound::frame) and a tick.
double syncAllowance(double soundFrame) { return soundFrame / 2 + kTick; }
// How far a part's pixel shape may be from the movie's: a track header's width is kept to 1/65536.
constexpr double kShapeSlack = 0.002;

// How many of a part's first pictures tell where it lies in the movie.
constexpr int kTelling = 16;

// "3:10.0", "1:03:10.0": a time on the movie's time line, to the tenth of a second (or the hundredth).
QString clock(double seconds, int decimals = 1)
{
    const qint64 scale = decimals == 1 ? 10 : 100;
    const qint64 units = std::llround(std::max(0.0, seconds) * double(scale));
    const qint64 hours = units / (3600 * scale), minutes = units / (60 * scale) % 60;
    const QString rest = QStringLiteral("%1").arg(double(units % (60 * scale)) / double(scale), 3 + decimals, 'f', decimals, QLatin1Char('0'));
    if (hours > 0) return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest);
    return QStringLiteral("%1:%2").arg(minutes).arg(rest);
}

// "0.20": how far a part's sound sits off, to the hundredth of a second.
QString offBy(double seconds) { return QString::number(std::fabs(seconds), 'f', 2); }

// How the check names one of the movie's tracks: by its kind alone where the movie has one track of
// that kind ("picture", "sound"), else by its place among them ("second sound track").
struct TrackName {
    bool pictures = true;
    int track = 0;   // its place among the movie's tracks of its kind
    int count = 1;   // how many the movie has
    // "picture", "sound", "second sound track".
    QString noun() const
    {
        const QString kind = pictures ? QStringLiteral("picture") : QStringLiteral("sound");
        if (count <= 1) return kind;
        static const char* const places[] = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth"};
        if (track < 10) return QStringLiteral("%1 %2 track").arg(QLatin1String(places[track]), kind);
        return QStringLiteral("%1 track %2").arg(kind).arg(track + 1);
    }
    // What a part misses or repeats of it: "pictures", "sound", "second sound track".
    QString shown() const { return pictures && count <= 1 ? QStringLiteral("pictures") : noun(); }
    // What a part plays of it: "sound", "its second sound track".
    QString played() const { return count <= 1 ? noun() : QStringLiteral("its ") + noun(); }
};

// What the check says of a part: its name, then the movie's times.
QString misses(const TrackName& n) { return QStringLiteral("The part \"%1\" misses the movie's ") + n.shown() + QStringLiteral(" from %2 to %3."); }
QString repeats(const TrackName& n) { return QStringLiteral("The part \"%1\" repeats the movie's ") + n.shown() + QStringLiteral(" from %2 to %3."); }

// A fault found on the movie's time line: where, the sentence that says it, and the track.
struct Fault {
    double at = HUGE_VAL;
    QString text;
    bool total = false;   // the parts stop before the movie does, or go on past its end
    TrackName track;
};
const Fault& earlier(const Fault& a, const Fault& b) { return b.at < a.at ? b : a; }

// The movie's packets of a track by their bytes (media::bytesOf): where each comes in the track.
class PacketIndex {
public:
    template <class Bytes> void fill(size_t count, Bytes bytes)
    {
        places_.reserve(count);
        for (size_t k = 0; k < count; ++k) places_.emplace(bytes(k), int(k));
    }
    bool holds(uint64_t bytes) const { return places_.count(bytes) > 0; }
    // Each of the track's packets with these bytes, in no order.
    template <class Visit> void each(uint64_t bytes, Visit visit) const
    {
        const auto [first, last] = places_.equal_range(bytes);
        for (auto it = first; it != last; ++it) visit(it->second);
    }

private:
    std::unordered_multimap<uint64_t, int> places_;
};

// One of the movie's picture tracks, looked up by time and by packets.
class PictureLine {
public:
    PictureLine(const Pictures& t, TrackName name) : track(t), name(name) {}

    int count() const { return int(track.starts.size()); }
    double start(int k) const { return track.starts[size_t(k)]; }
    // The picture that starts at t (within a tick), else -1.
    int at(double t) const
    {
        const int k = from(t);
        return k < count() && start(k) <= t + kTick ? k : -1;
    }
    // The first picture that starts at t or after it (within a tick).
    int from(double t) const { return int(std::lower_bound(track.starts.begin(), track.starts.end(), t - kTick) - track.starts.begin()); }
    // The first picture that starts after t (beyond a tick).
    int after(double t) const { return int(std::upper_bound(track.starts.begin(), track.starts.end(), t + kTick) - track.starts.begin()); }
    // The picture that starts nearest to t (-1: none).
    int nearest(double t) const
    {
        int k = int(std::lower_bound(track.starts.begin(), track.starts.end(), t) - track.starts.begin());
        if (k == count() || (k > 0 && t - start(k - 1) < start(k) - t)) --k;
        return k;
    }
    // Whether a part's first picture at t is the picture before `next` going on across the cut: t
    // lies within it, after its start.
    bool goesOn(double t, int next) const { return next > 0 && at(t) < 0 && t > start(next - 1) && (next == count() || t < start(next)); }
    // How long the track shows pictures between a and b.
    double showing(double a, double b) const
    {
        return track.starts.empty() ? 0 : std::max(0.0, std::min(b, track.end) - std::max(a, track.starts.front()));
    }
    // Whether one of the track's packets holds these bytes.
    bool holds(uint64_t bytes) const
    {
        if (!indexed_) {
            packets_.fill(track.bytes.size(), [&](size_t k) { return track.bytes[k]; });
            indexed_ = true;
        }
        return packets_.holds(bytes);
    }
    // Where the kTelling pictures of `bytes` (a part's) from `from` on come in the track, by their
    // packets (a part's first packet may carry the stream's header: its second on tells).
    std::vector<int> placesOf(const std::vector<uint64_t>& bytes, size_t from) const;
    // Of those, the nearest to the picture `near`; -1: none.
    int nearestPlace(const std::vector<uint64_t>& bytes, size_t from, int near) const
    {
        int best = -1;
        for (const int place : placesOf(bytes, from))
            if (best < 0 || std::abs(place - near) < std::abs(best - near)) best = place;
        return best;
    }

    const Pictures& track;
    const TrackName name;

private:
    mutable std::unordered_multimap<quint64, int> runs_;   // the track's runs of packets (placesOf)
    mutable PacketIndex packets_;                          // its packets one by one (holds)
    mutable bool indexed_ = false;
};

// A run of kTelling packets from `from` on, as one number.
quint64 runOf(const std::vector<uint64_t>& bytes, size_t from)
{
    quint64 h = 14695981039346656037ull;
    for (size_t k = from; k < from + size_t(kTelling); ++k) h = (h ^ bytes[k]) * 1099511628211ull;
    return h;
}

std::vector<int> PictureLine::placesOf(const std::vector<uint64_t>& bytes, size_t from) const
{
    if (bytes.size() < from + size_t(kTelling)) return {};
    const std::vector<uint64_t>& movie = track.bytes;
    if (runs_.empty())
        for (size_t k = 0; k + size_t(kTelling) <= movie.size(); ++k) runs_.emplace(runOf(movie, k), int(k));
    std::vector<int> found;
    const auto [first, last] = runs_.equal_range(runOf(bytes, from));
    for (auto it = first; it != last; ++it)
        if (std::equal(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(from) + kTelling, movie.begin() + it->second))
            found.push_back(it->second);
    return found;
}

// One of the movie's sound tracks, looked up by time and by packets, with what a part may differ by
// from it.
class SoundLine {
public:
    SoundLine(const Sound& t, TrackName name)
        : track(t), stretches(t.stretches), name(name), atCut(std::min(t.frame, kMostSoundAtCut)), sync(syncAllowance(t.frame)),
          atEnds(t.packet + kTick)
    {
        if (byBytes()) packets_.fill(t.packets.size(), [&](size_t k) { return t.packets[k].bytes; });
    }

    bool empty() const { return stretches.empty(); }
    // Where the track plays from t on: t, else where its next stretch starts (HUGE_VAL: none).
    double from(double t) const
    {
        const auto it = endingAfter(t);
        return it == stretches.end() ? HUGE_VAL : std::max(t, it->from);
    }
    // Where the track played up to t stops: t, else the end of its stretch before t.
    double until(double t) const
    {
        const auto it = endingAfter(t);
        if (it != stretches.end() && it->from < t) return t;
        return it == stretches.begin() ? -HUGE_VAL : std::prev(it)->to;
    }
    // How long the track plays between a and b.
    double playing(double a, double b) const
    {
        double sum = 0;
        for (auto it = endingAfter(a); it != stretches.end() && it->from < b; ++it) sum += std::min(b, it->to) - std::max(a, it->from);
        return sum;
    }
    // Whether its packets (PCM's: the places its samples choose) are found in the parts by their
    // bytes, and whether one holds these.
    bool byBytes() const { return track.framed || track.placed; }
    bool holds(uint64_t bytes) const { return packets_.holds(bytes); }
    const PacketIndex& packets() const { return packets_; }

    const Sound& track;
    const std::vector<media::Stretch>& stretches;
    const TrackName name;
    const double atCut;    // what a cut may lose or repeat of it: a frame of its codec, at most kMostSoundAtCut
    const double sync;     // how far a part's may sit off its pictures: half a frame of its codec and a tick
    // How much of it a part may lack at its ends: a packet a cut goes through is the next part's (PCM in
    // an AVI comes in chunks of many frames).
    const double atEnds;

private:
    // The first stretch that ends after t.
    std::vector<media::Stretch>::const_iterator endingAfter(double t) const
    {
        return std::upper_bound(stretches.begin(), stretches.end(), t, [](double v, const media::Stretch& s) { return v < s.to; });
    }

    PacketIndex packets_;
};

// Which of a part's tracks of a kind holds each of the movie's (-1: none): the one at the same place
// among the part's tracks of that kind. Where the part has fewer (a clip leaves out a track that has
// no packet in its stretch), its tracks are the movie's in the same order that hold the most of them
// (`together(t, k)`: how long the part's track k plays the movie's track t, once placed: by the
// movie's packets it holds, or where those do not tell, by time). Where two ways of matching hold
// as much, a part's track is taken as the earlier of the movie's tracks: going back from the last
// tracks, a later track of the movie's is left out wherever that costs nothing.
std::vector<int> matched(size_t movieTracks, size_t partTracks, const std::function<double(size_t, size_t)>& together)
{
    std::vector<int> held(movieTracks, -1);
    if (partTracks >= movieTracks) {
        for (size_t t = 0; t < movieTracks; ++t) held[t] = int(t);
        return held;
    }
    // most[t][k]: the most the part's first k tracks hold of the movie's first t.
    const double never = -HUGE_VAL;
    std::vector<std::vector<double>> most(movieTracks + 1, std::vector<double>(partTracks + 1, never));
    for (size_t t = 0; t <= movieTracks; ++t) most[t][0] = 0;
    for (size_t t = 1; t <= movieTracks; ++t)
        for (size_t k = 1; k <= std::min(t, partTracks); ++k)
            most[t][k] = std::max(most[t - 1][k], most[t - 1][k - 1] + together(t - 1, k - 1));
    for (size_t t = movieTracks, k = partTracks; k > 0; --t) {
        if (most[t - 1][k] >= most[t][k]) continue;
        held[t - 1] = int(--k);
    }
    return held;
}

// Where a file starts showing: its first picture or its first sound, of any track, the earliest
// (HUGE_VAL: none).
double firstShown(const media::Shown& f)
{
    double first = HUGE_VAL;
    for (const Pictures& p : f.pictureTracks)
        if (!p.starts.empty()) first = std::min(first, p.starts.front());
    for (const Sound& s : f.soundTracks)
        if (!s.stretches.empty()) first = std::min(first, s.stretches.front().from);
    return first;
}

bool showsNothing(const media::Shown& f) { return !std::isfinite(firstShown(f)); }

// The parts laid one after the other on the movie's time line, each at one offset for all its
// tracks (found from its first picture track: place()), and what they show there against what the
// movie shows, track by track: each of the movie's picture and sound tracks against the part's track
// that holds it (matched()).
//
// The splits copy streams, so a part shows the movie's own pictures at the movie's own times (its
// times moved by its offset) and plays the movie's own sound packets, and each part goes on where
// the one before stopped. Each of a part's sound tracks must sit where the movie plays that track,
// within half a frame of its codec: packet by packet, where the codec's packets are its frames, and
// place by place in PCM's samples (packetFault()). Then every picture of each of the movie's picture
// tracks is shown by one part at its time (a held one by each part its time covers, the lost ones at
// a cut by none), and every
// stretch of each of its sound tracks is played once (within a frame of its codec at each cut, which
// a codec such as Vorbis in Matroska may lose or repeat, and which a cut within a packet gives to
// both parts). Sound the movie does not play (before a track's first packet or after its last) no
// part needs to play. Each of a part's tracks is shown as the movie's is: turned, shaped and marked
// alike (lookFault()); its subtitles, data and timecode are the movie's (othersFault(), PartsOthers.h).
class Layout {
public:
    Layout(const media::Shown& movie, const QList<media::Shown>& parts, const QStringList& names)
        : movie_(movie), parts_(parts), names_(names)
    {
        origin_ = firstShown(movie);
        if (!std::isfinite(origin_)) origin_ = 0;
        // A movie without a track of a kind is looked at as one with an empty track.
        const std::vector<Pictures>& pictures = movie.pictureTracks.empty() ? noPictures_ : movie.pictureTracks;
        const std::vector<Sound>& sounds = movie.soundTracks.empty() ? noSound_ : movie.soundTracks;
        pictures_.reserve(pictures.size());
        sounds_.reserve(sounds.size());
        for (size_t t = 0; t < pictures.size(); ++t) pictures_.emplace_back(pictures[t], TrackName{true, int(t), int(pictures.size())});
        for (size_t t = 0; t < sounds.size(); ++t) sounds_.emplace_back(sounds[t], TrackName{false, int(t), int(sounds.size())});
        place();
        for (const SoundLine& line : sounds_) {
            const PacketFaults found = packetFaults(line);
            packets_.moved = earlier(packets_.moved, found.moved);
            packets_.other = earlier(packets_.other, found.other);
        }
    }

    // "The part "b.mkv" holds no sound, which the movie plays from 0:20.0 to 0:25.0.": a part that
    // lacks one of the movie's tracks where the movie shows or plays it within the part's stretch
    // for more than one frame of its pictures, or one usual packet of its sound (a cut within a
    // packet gives it whole to one side, and PCM in an AVI comes in chunks of many frames), and a
    // tick. A part that shows nothing at all lacks every track. "" where none does.
    QString lacking() const;
    // A part whose track is shown otherwise than the movie's that it holds: turned or mirrored
    // otherwise, with pixels of another shape, or marked to be played where the movie's is not (or
    // not where it is).
    QString lookFault() const;
    // A part whose sound sits against its pictures otherwise than the movie's does: placed by its
    // pictures, one of its sound tracks starts off where the parts' goes on, and ends off where the
    // next part's starts (or the movie's stops), both by the same time, more than the track's sync
    // allowance.
    Fault shift() const;
    // The first fault of the movie's picture tracks, of its sound tracks, and of its sound packets,
    // on its time line.
    Fault pictureFault() const;
    Fault soundFault() const;
    Fault packetFault() const { return packets_.other; }
    // A part whose sound track, packet by packet, sits off its pictures from its first packets on
    // (packetFaults()).
    Fault movedFault() const { return packets_.moved; }
    // The movie's time of each part's time 0.
    std::vector<double> offsets() const
    {
        std::vector<double> out;
        for (const Placed& p : placed_) out.push_back(p.offset);
        return out;
    }
    // "In all, the parts' sound lasts 3.0 s, their picture 5.5 s. The selected movie's ...": how long
    // the fault's track and the first of the other kind play in the parts, added up, against the
    // movie's; "" where the figures are the same.
    QString inAll(const Fault& f) const;

private:
    struct Placed {
        double offset = 0;          // the movie's time of the part's time 0
        double from = 0, to = 0;    // its stretch of the movie's time line
        std::vector<int> pictures, sounds;   // for each of the movie's tracks, the part's that holds it (matched())
        // For each of the movie's sound tracks, where the part's starts against where the parts' goes
        // on (NaN: not judged).
        std::vector<double> soundError;
    };
    // The sound a part is placed by: its first sound track that plays, as the movie's track that holds
    // it (where the part has fewer tracks than the movie, the one whose sound goes on first), and
    // where that one goes on (HUGE_VAL: nowhere).
    struct Lead {
        const Sound* part = nullptr;
        double expected = HUGE_VAL;
        int movie = 0;
    };
    // Where the placing of a part stands: the movie's first picture the parts have not shown yet, where
    // the part before stopped showing, where the parts' sound of each track goes on.
    struct Cursor {
        int next = 0;
        double stopped = std::nan("");
        std::vector<double> soundTo;
    };
    // How well an offset lays a part's first pictures on the movie's (offsetByPictures()).
    struct Score {
        int off = 0;            // pictures that fall on none of the movie's pictures' times
        int others = 0;         // pictures that do, with other packets than the movie's there
        int sound = 0;          // how far its sound starts from where the parts' goes on, in sync allowances
        double stopped = 0;     // how far its first picture starts from where the part before stopped
        bool operator<(const Score& o) const { return std::tie(off, others, sound, stopped) < std::tie(o.off, o.others, o.sound, o.stopped); }
    };
    // Where the walk along one of the movie's picture tracks stands after a part (walk()): the movie's
    // first picture no part has shown yet, whether a part has shown one, and the fault found.
    struct Walked {
        int next = 0;
        bool shownAny = false;
        Fault fault;
    };

    void place();
    Lead leadOf(const media::Shown& part, const Cursor& cursor) const;
    void stretchOf(const media::Shown& part, Placed& placed) const;
    void matchTracks(const media::Shown& part, Placed& placed) const;
    void soundAgainstPictures(const media::Shown& part, Placed& placed, Cursor& cursor) const;
    double offsetByPictures(int index, const Pictures& part, const Lead& lead, const Cursor& cursor) const;
    Score score(double offset, int index, const Pictures& part, const Lead& lead, const Cursor& cursor) const;
    // The part's track that holds the movie's track t, else null.
    const Pictures* picturesOf(int part, int t) const
    {
        const int k = placed_[size_t(part)].pictures[size_t(t)];
        return k < 0 ? nullptr : &parts_.at(part).pictureTracks[size_t(k)];
    }
    const Sound* soundOf(int part, int t) const
    {
        const int k = placed_[size_t(part)].sounds[size_t(t)];
        return k < 0 ? nullptr : &parts_.at(part).soundTracks[size_t(k)];
    }
    Fault pictureFault(const PictureLine& line) const;
    Fault heldFault(const PictureLine& line, const Pictures& part, int index, double stopped) const;
    Walked walk(const PictureLine& line, const Pictures& part, int index, Walked from) const;
    Fault movedRun(const PictureLine& line, const Pictures& part, size_t from, int at, int index) const;
    Fault soundFault(const SoundLine& line) const;
    // The first faults the movie's sound packets tell: a part's track moved against its pictures, and
    // any other.
    struct PacketFaults {
        Fault moved, other;
    };
    PacketFaults packetFaults(const SoundLine& line) const;
    // Whether the stretch from a to b lies within a frame of a cut between two parts.
    bool atACut(double a, double b, double frame) const;
    // The part whose stretch holds t, else `fallback`.
    int partAt(double t, int fallback) const
    {
        for (int index = 0; index < int(placed_.size()); ++index)
            if (placed_[size_t(index)].from <= t + kTick && t < placed_[size_t(index)].to - kTick) return index;
        return fallback;
    }
    Fault fault(double at, const QString& sentence, int part, const TrackName& track) const
    {
        return {at, sentence.arg(names_.value(part), clock(at - origin_)), false, track};
    }
    // The stretch from `from` to `to` as two times: to the tenth of a second, or the hundredth where a
    // tenth would not tell its ends apart (a picture or two).
    std::pair<QString, QString> times(double from, double to) const
    {
        const int decimals = clock(from - origin_) == clock(to - origin_) ? 2 : 1;
        return {clock(from - origin_, decimals), clock(to - origin_, decimals)};
    }
    Fault ranFault(double from, double to, const QString& what, int part, const TrackName& track) const
    {
        const auto [a, b] = times(from, to);
        return {from, what.arg(names_.value(part), a, b), false, track};
    }
    // The movie's `track` missed from `from` to `to`: told of the part whose stretch holds `from`
    // (else `fallback`); where no part reaches into the stretch, as nothing playing there, between the
    // parts around it.
    Fault missed(double from, double to, const TrackName& track, int fallback) const;

    const media::Shown& movie_;
    const QList<media::Shown>& parts_;
    const QStringList& names_;
    const std::vector<Pictures> noPictures_{Pictures{}};
    const std::vector<Sound> noSound_{Sound{}};
    std::vector<PictureLine> pictures_;   // the movie's picture tracks (at least one, maybe empty)
    std::vector<SoundLine> sounds_;       // and its sound tracks
    double origin_ = 0;   // where the movie starts: 0:00.0 in what the check says
    std::vector<Placed> placed_;
    PacketFaults packets_;   // of all the movie's sound tracks, the earliest of each
};

// Each part in turn: its offset, its stretch, which of its tracks holds each of the movie's, and
// where each of its sound tracks starts against where the parts' goes on.
void Layout::place()
{
    Cursor cursor;
    for (const SoundLine& line : sounds_) cursor.soundTo.push_back(line.empty() ? HUGE_VAL : line.stretches.front().from);
    for (int index = 0; index < parts_.size(); ++index) {
        const media::Shown& part = parts_.at(index);
        const Lead lead = leadOf(part, cursor);
        const Pictures* first = part.pictureTracks.empty() || part.pictureTracks.front().starts.empty() ? nullptr : &part.pictureTracks.front();
        Placed placed;
        if (first) {
            placed.offset = offsetByPictures(index, *first, lead, cursor);
            cursor.next = std::max(cursor.next, pictures_.front().after(placed.offset + first->starts.back()));
            cursor.stopped = placed.offset + first->end;
        } else {
            // Without pictures: where its sound goes on, else where the part before stopped.
            const double start = lead.part ? lead.part->stretches.front().from : 0;
            placed.offset = (lead.expected < HUGE_VAL ? lead.expected : std::isnan(cursor.stopped) ? origin_ : cursor.stopped) - start;
        }
        stretchOf(part, placed);
        if (!first) cursor.stopped = placed.to;
        matchTracks(part, placed);
        soundAgainstPictures(part, placed, cursor);
        placed_.push_back(placed);
    }
}

// The part's stretch of the movie's time line: from the earliest start of its tracks to the latest end.
void Layout::stretchOf(const media::Shown& part, Placed& placed) const
{
    double from = HUGE_VAL, to = -HUGE_VAL;
    for (const Pictures& track : part.pictureTracks)
        if (!track.starts.empty()) {
            from = std::min(from, track.starts.front());
            to = std::max(to, track.end);
        }
    for (const Sound& track : part.soundTracks)
        if (!track.stretches.empty()) {
            from = std::min(from, track.stretches.front().from);
            to = std::max(to, track.stretches.back().to);
        }
    placed.from = placed.offset + (std::isfinite(from) ? from : 0);
    placed.to = placed.offset + (std::isfinite(to) ? to : 0);
}

// Which of the part's tracks holds each of the movie's: by the movie's packets each of the part's
// holds, where the packets tell (pictures; sound in frames, PCM by its places), else by how long
// each of the movie's shows or plays where each of the part's does.
void Layout::matchTracks(const media::Shown& part, Placed& placed) const
{
    placed.pictures = matched(pictures_.size(), part.pictureTracks.size(), [&](size_t t, size_t k) {
        const Pictures& track = part.pictureTracks[k];
        if (track.starts.empty()) return 0.0;
        double held = 0;
        for (const uint64_t bytes : track.bytes)
            if (pictures_[t].holds(bytes)) held += track.frame;
        return held > 0 ? held : pictures_[t].showing(placed.offset + track.starts.front(), placed.offset + track.end);
    });
    placed.sounds = matched(sounds_.size(), part.soundTracks.size(), [&](size_t t, size_t k) {
        const Sound& track = part.soundTracks[k];
        double sum = 0;
        if ((track.framed || track.placed) && sounds_[t].byBytes() && !track.packets.empty()) {
            for (const media::Packet& packet : track.packets)
                if (sounds_[t].holds(packet.bytes)) sum += packet.to - packet.from;
            return sum;
        }
        for (const media::Stretch& st : track.stretches) sum += sounds_[t].playing(placed.offset + st.from, placed.offset + st.to);
        return sum;
    });
}

// Where each of the part's sound tracks starts against where the parts' goes on; and where the next
// part's goes on: where this one's ends, less how far this one sits off (within the allowance), so
// that each part's sound is judged against its own pictures, not against the part's before.
void Layout::soundAgainstPictures(const media::Shown& part, Placed& placed, Cursor& cursor) const
{
    placed.soundError.assign(sounds_.size(), std::nan(""));
    for (size_t t = 0; t < sounds_.size(); ++t) {
        const int k = placed.sounds[t];
        if (k < 0 || part.soundTracks[size_t(k)].stretches.empty()) continue;
        const std::vector<media::Stretch>& stretches = part.soundTracks[size_t(k)].stretches;
        const double expected = sounds_[t].from(cursor.soundTo[t]);
        if (expected < HUGE_VAL) placed.soundError[t] = placed.offset + stretches.front().from - expected;
        const double off = std::fabs(placed.soundError[t]) <= sounds_[t].sync ? placed.soundError[t] : 0;
        cursor.soundTo[t] = placed.offset + stretches.back().to - off;
    }
}

Layout::Lead Layout::leadOf(const media::Shown& part, const Cursor& cursor) const
{
    Lead lead;
    const std::vector<Sound>& tracks = part.soundTracks;
    const auto playing = std::find_if(tracks.begin(), tracks.end(), [](const Sound& s) { return !s.stretches.empty(); });
    if (playing == tracks.end()) return lead;
    lead.part = &*playing;
    if (tracks.size() >= sounds_.size()) {
        lead.movie = int(playing - tracks.begin());
        if (lead.movie < int(sounds_.size())) lead.expected = sounds_[size_t(lead.movie)].from(cursor.soundTo[size_t(lead.movie)]);
        return lead;
    }
    for (size_t t = 0; t < sounds_.size(); ++t)
        if (const double expected = sounds_[t].from(cursor.soundTo[t]); expected < lead.expected) {
            lead.expected = expected;
            lead.movie = int(t);
        }
    return lead;
}

// Where a part lies by its first pictures, against the movie's first picture track. The offsets
// that may tell: the movie's first picture the parts before have not shown, or up to kLostAtCut later
// (the B pictures a cut loses); the picture before it going on (a picture held across the cut: a
// clip shows it from its start); the place where its sound goes on, and the picture nearest to that.
// Of these, the one whose pictures fall on the movie's pictures' times, then whose packets are the
// movie's there, then whose sound goes on where the parts' sound stopped, then whose first picture
// starts where the part before stopped. Where none lays most of them on the movie's packets, the
// places where its packets come in the movie are tried too (a part before it lost or repeated a
// stretch, or is missing).
double Layout::offsetByPictures(int index, const Pictures& part, const Lead& lead, const Cursor& cursor) const
{
    const PictureLine& line = pictures_.front();
    const std::vector<double>& starts = part.starts;
    std::vector<std::pair<Score, double>> tried;
    const auto tryAt = [&](double offset) {
        if (std::none_of(tried.begin(), tried.end(), [&](const auto& t) { return std::fabs(t.second - offset) <= kTick; }))
            tried.emplace_back(score(offset, index, part, lead, cursor), offset);
    };
    const auto best = [&] { return std::min_element(tried.begin(), tried.end(), [](const auto& a, const auto& b) { return a.first < b.first; }); };

    for (int lost = 0; lost <= (index > 0 ? kLostAtCut : 0); ++lost)
        if (cursor.next + lost < line.count()) tryAt(line.start(cursor.next + lost) - starts.front());
    if (!std::isnan(cursor.stopped)) tryAt(cursor.stopped - starts.front());
    if (lead.expected < HUGE_VAL && line.count() > 0) {
        const double bySound = lead.expected - lead.part->stretches.front().from;
        tryAt(bySound);
        tryAt(line.start(line.nearest(bySound + starts.front())) - starts.front());
    }
    if (tried.empty()) tryAt(origin_ - starts.front());
    if (best()->first.others > kTelling / 2)
        for (const int place : line.placesOf(part.bytes, 1)) tryAt(line.start(place) - starts[1]);
    return best()->second;
}

Layout::Score Layout::score(double offset, int index, const Pictures& part, const Lead& lead, const Cursor& cursor) const
{
    const PictureLine& line = pictures_.front();
    const std::vector<double>& starts = part.starts;
    Score scored;
    const size_t from = index > 0 && line.goesOn(offset + starts.front(), cursor.next) ? 1 : 0;
    for (size_t k = from; k < starts.size() && k < from + size_t(kTelling); ++k) {
        const int at = line.at(offset + starts[k]);
        if (at < 0) ++scored.off;
        else if (line.track.bytes[size_t(at)] != part.bytes[k]) ++scored.others;
    }
    if (lead.expected < HUGE_VAL) {
        const double sync = sounds_[size_t(lead.movie)].sync;
        const double off = std::fabs(offset + lead.part->stretches.front().from - lead.expected);
        scored.sound = off <= sync ? 0 : 1 + int(off / sync);
    }
    scored.stopped = std::isnan(cursor.stopped) ? 0.0 : std::fabs(offset + starts.front() - cursor.stopped);
    return scored;
}

QString Layout::lacking() const
{
    const auto lacks = [&](bool held, double shown, double slack, int index) { return !held && (showsNothing(parts_.at(index)) || shown > slack); };
    // "The part "b.mkv" holds no second sound track, which the movie plays from 0:20.0 to 0:25.0."
    const auto holdsNo = [&](int index, const TrackName& name, double from, double to) {
        const QString part = QStringLiteral("The part \"%1\" holds no %2").arg(names_.value(index), name.noun());
        if (!(to > from)) return part + QLatin1Char('.');
        const auto [a, b] = times(from, to);
        return part + QStringLiteral(", which the movie %1 from %2 to %3.").arg(name.pictures ? QStringLiteral("shows") : QStringLiteral("plays"), a, b);
    };
    for (const PictureLine& line : pictures_) {
        if (line.count() == 0) continue;
        for (int index = 0; index < parts_.size(); ++index) {
            const Pictures* part = picturesOf(index, line.name.track);
            const Placed& placed = placed_[size_t(index)];
            if (lacks(part && !part->starts.empty(), line.showing(placed.from, placed.to), line.track.frame + kTick, index))
                return holdsNo(index, line.name, std::max(placed.from, line.start(0)), std::min(placed.to, line.track.end));
        }
    }
    for (const SoundLine& line : sounds_) {
        if (line.empty()) continue;
        for (int index = 0; index < parts_.size(); ++index) {
            const Sound* part = soundOf(index, line.name.track);
            const Placed& placed = placed_[size_t(index)];
            if (lacks(part && !part->stretches.empty(), line.playing(placed.from, placed.to), line.atEnds, index))
                return holdsNo(index, line.name, line.from(placed.from), std::min(placed.to, line.until(placed.to)));
        }
    }
    return {};
}

QString Layout::lookFault() const
{
    const auto differs = [&](int index, const media::Look& part, const media::Look& movie, const TrackName& name) -> QString {
        const QString its = QStringLiteral("The part \"%1\" ").arg(names_.value(index));
        if (name.pictures && (part.turn != movie.turn || part.mirrored != movie.mirrored)) {
            const auto turned = [](const media::Look& l) {
                return QStringLiteral("%1%2°").arg(l.mirrored ? QStringLiteral("mirrored and turned ") : QStringLiteral("turned ")).arg(l.turn);
            };
            return its + QStringLiteral("shows its %1 %2, the movie %3.").arg(name.noun(), turned(part), turned(movie));
        }
        if (name.pictures && std::fabs(part.pixelAspect / movie.pixelAspect - 1) > kShapeSlack)
            return its + QStringLiteral("gives its %1 pixels %2 times as wide as high, the movie %3.")
                             .arg(name.noun(), QString::number(part.pixelAspect, 'f', 3), QString::number(movie.pixelAspect, 'f', 3));
        if (part.marked != movie.marked)
            return its + (part.marked ? QStringLiteral("marks its %1 to be played, where the movie does not.")
                                      : QStringLiteral("marks its %1 not to be played, where the movie marks it to be."))
                             .arg(name.noun());
        return {};
    };
    for (int index = 0; index < parts_.size(); ++index) {
        for (const PictureLine& line : pictures_)
            if (const Pictures* part = picturesOf(index, line.name.track); part && !part->starts.empty())
                if (const QString f = differs(index, part->look, line.track.look, line.name); !f.isEmpty()) return f;
        for (const SoundLine& line : sounds_)
            if (const Sound* part = soundOf(index, line.name.track); part && !part->stretches.empty())
                if (const QString f = differs(index, part->look, line.track.look, line.name); !f.isEmpty()) return f;
    }
    return {};
}

Fault Layout::shift() const
{
    for (int index = 0; index < parts_.size(); ++index) {
        const Placed& placed = placed_[size_t(index)];
        const std::vector<Pictures>& pictures = parts_.at(index).pictureTracks;
        if (pictures.empty() || pictures.front().starts.empty()) continue;
        for (const SoundLine& line : sounds_) {
            const int t = line.name.track;
            const double startError = placed.soundError[size_t(t)];
            if (std::isnan(startError) || std::fabs(startError) <= line.sync) continue;
            // Where its sound should stop: where the next part's goes on, or where the movie's stops.
            double nextStart = HUGE_VAL;
            for (int j = index + 1; j < parts_.size() && nextStart == HUGE_VAL; ++j)
                if (const Sound* s = soundOf(j, t); s && !s->stretches.empty()) nextStart = placed_[size_t(j)].offset + s->stretches.front().from;
            const double endError = placed.offset + soundOf(index, t)->stretches.back().to - line.until(nextStart);
            if (std::fabs(endError) <= line.sync || std::fabs(endError - startError) > line.sync) continue;
            const Sound& part = *soundOf(index, t);
            const auto [a, b] = times(placed.offset + part.stretches.front().from - startError, placed.offset + part.stretches.back().to - startError);
            return {placed.from,
                    QStringLiteral("The part \"%1\" plays its %2 %3 s %4 against its pictures from %5 to %6.")
                        .arg(names_.value(index), line.name.noun(), offBy(startError), startError < 0 ? QStringLiteral("early") : QStringLiteral("late"), a, b),
                    false, line.name};
        }
    }
    return {};
}

Fault Layout::pictureFault() const
{
    Fault first;
    for (const PictureLine& line : pictures_) first = earlier(first, pictureFault(line));
    return first;
}

Fault Layout::soundFault() const
{
    Fault first;
    for (const SoundLine& line : sounds_) first = earlier(first, soundFault(line));
    return first;
}

Fault Layout::missed(double from, double to, const TrackName& track, int fallback) const
{
    int before = -1, after = -1;
    for (int index = 0; index < int(placed_.size()); ++index) {
        const Placed& placed = placed_[size_t(index)];
        // A part that plays over half the stretch, or more of it than a cut may lose or repeat, misses it.
        const double over = std::min(placed.to, to) - std::max(placed.from, from);
        if (over > std::min(kMostSoundAtCut, (to - from) / 2)) return ranFault(from, to, misses(track), partAt(from, fallback), track);
        if (placed.to <= from + kMostSoundAtCut) before = index;
        else if (after < 0) after = index;
    }
    if (after < 0) return ranFault(from, to, misses(track), partAt(from, fallback), track);
    const auto [a, b] = times(from, to);
    const QString where = before < 0 ? QStringLiteral("before the part \"%1\"").arg(names_.value(after))
                                     : QStringLiteral("between the parts \"%1\" and \"%2\"").arg(names_.value(before), names_.value(after));
    return {from, QStringLiteral("Nothing plays from %1 to %2, %3.").arg(a, b, where), false, track};
}

// The parts' pictures of one of the movie's picture tracks, part by part, along the movie's.
Fault Layout::pictureFault(const PictureLine& line) const
{
    Walked walked;
    double stopped = std::nan("");   // where the part before stopped showing, where its edit list says
    for (int index = 0; index < parts_.size(); ++index) {
        const Pictures* part = picturesOf(index, line.name.track);
        if (!part || part->starts.empty()) continue;
        if (Fault f = heldFault(line, *part, index, stopped); !f.text.isEmpty()) return f;
        stopped = part->edited ? placed_[size_t(index)].offset + part->end : std::nan("");
        walked = walk(line, *part, index, walked);
        if (!walked.fault.text.isEmpty()) return walked.fault;
    }
    if (walked.next == line.count()) return {};
    Fault f = missed(line.start(walked.next), line.track.end, line.name, int(parts_.size()) - 1);
    f.total = true;
    return f;
}

// A picture the movie holds across the cut before the part, which the part shows from later than its
// own start, or than where the part before stopped showing it (by more than a frame).
Fault Layout::heldFault(const PictureLine& line, const Pictures& part, int index, double stopped) const
{
    const Placed& placed = placed_[size_t(index)];
    const double starts = placed.offset + part.starts.front(), from = std::isnan(stopped) ? placed.from : std::min(placed.from, stopped);
    if (line.count() > 0 && starts - from > line.track.frame + kTick && line.after(from) == line.after(starts - 2 * kTick) && from >= line.start(0)
        && from < line.track.end)
        return ranFault(from, starts, misses(line.name), index, line.name);
    return {};
}

// The part's pictures, each where the movie shows its picture `next` (the first no part has shown
// yet, which the walk moves on): the movie's pictures it passes are missed (but up to kLostAtCut just
// after a cut), one it shows again is repeated, and one at no picture's time is none of the movie's.
// A picture at the right time with another packet than the movie's starts an odd run, which from
// kTelling on tells where in the movie its packets come.
Layout::Walked Layout::walk(const PictureLine& line, const Pictures& part, int index, Walked from) const
{
    Walked walked = from;
    const std::vector<double>& starts = part.starts;
    const double offset = placed_[size_t(index)].offset;
    bool cut = walked.shownAny;   // the part's first picture comes just after a cut
    int odd = 0;                  // the odd run: how long, where it begins in the part and in the movie
    size_t oddFrom = 0;
    int oddAt = 0;
    for (size_t picture = walked.shownAny && line.goesOn(offset + starts.front(), walked.next) ? 1 : 0; picture < starts.size(); ++picture) {
        const double time = offset + starts[picture];
        const int passed = walked.next;
        walked.next = std::max(walked.next, line.from(time));
        if (walked.next - passed > (cut ? kLostAtCut : 0)) {
            walked.fault = missed(line.start(passed), time, line.name, index);
            return walked;
        }
        cut = false;
        walked.shownAny = true;
        if (walked.next < line.count() && std::fabs(line.start(walked.next) - time) <= kTick) {
            if (line.track.bytes[size_t(walked.next)] == part.bytes[picture]) {
                odd = 0;
            } else if (odd++ == 0) {
                oddFrom = picture;
                oddAt = walked.next;
            }
            ++walked.next;
            if (odd == kTelling)
                if (Fault f = movedRun(line, part, oddFrom, oddAt, index); !f.text.isEmpty()) {
                    walked.fault = f;
                    return walked;
                }
            continue;
        }
        if (const int again = line.at(time); again >= 0) {
            // Shown before: up to where the part goes on with pictures not shown yet.
            int last = again;
            for (size_t j = picture + 1; j < starts.size() && last + 1 < walked.next && line.at(offset + starts[j]) == last + 1; ++j) ++last;
            walked.fault = ranFault(time, last + 1 < line.count() ? line.start(last + 1) : line.track.end, repeats(line.name), index, line.name);
            return walked;
        }
        const QString at = line.name.count <= 1 ? QStringLiteral("a picture") : QStringLiteral("a picture of its ") + line.name.noun();
        walked.fault = fault(time, QStringLiteral("The part \"%1\" shows ") + at + QStringLiteral(" at %2, where the movie shows none."), index, line.name);
        walked.fault.total = line.count() == 0 || time > line.start(line.count() - 1) + kTick;
        return walked;
    }
    return walked;
}

// An odd run of the part's pictures from its picture `from` (at the movie's picture `at`) whose
// packets are the movie's from elsewhere: the part lost a stretch and the pictures after it moved
// up, or it shows a stretch again.
Fault Layout::movedRun(const PictureLine& line, const Pictures& part, size_t from, int at, int index) const
{
    const int place = line.nearestPlace(part.bytes, from, at);
    if (place < 0 || place == at) return {};
    if (place > at) return ranFault(line.start(at), line.start(place), misses(line.name), index, line.name);
    return ranFault(line.start(place), line.start(at), repeats(line.name), index, line.name);
}

// The parts' sound of one of the movie's sound tracks, stretch by stretch, along the movie's.
Fault Layout::soundFault(const SoundLine& line) const
{
    if (line.empty()) return {};
    double cursor = line.stretches.front().from;   // where the parts' sound has played up to
    for (int index = 0; index < parts_.size(); ++index) {
        const Sound* part = soundOf(index, line.name.track);
        if (!part) continue;
        const Placed& placed = placed_[size_t(index)];
        const std::vector<media::Stretch>& stretches = part->stretches;
        for (size_t nth = 0; nth < stretches.size(); ++nth) {
            const double a = placed.offset + stretches[nth].from, b = placed.offset + stretches[nth].to;
            // A cut may lose or repeat a frame; within a part, its sound sits where its first stretch
            // does, which may be off by the sync allowance (a header that counts whole frames cannot
            // say a start between two), so the holes in it come off by as much.
            const double allowed = nth == 0 ? line.atCut + kTick : line.sync;
            if (b - a - line.playing(a, b) > 2 * line.atCut + kTick) {
                const double at = a < line.from(a) ? a : line.until(b) < b ? line.until(b) : a;
                Fault f = fault(at, QStringLiteral("The part \"%1\" plays ") + line.name.played() + QStringLiteral(" at %2, where the movie plays none."), index,
                                line.name);
                f.total = at > line.stretches.back().to;
                return f;
            }
            if (a > cursor + allowed && line.playing(cursor, a) > allowed) return missed(line.from(cursor), a, line.name, index);
            if (a < cursor - allowed && line.playing(a, std::min(b, cursor)) > allowed)
                return ranFault(a, std::min(b, cursor), repeats(line.name), index, line.name);
            cursor = std::max(cursor, b);
        }
    }
    if (line.playing(cursor, HUGE_VAL) <= line.atCut + kTick) return {};
    Fault f = missed(line.from(cursor), line.stretches.back().to, line.name, int(parts_.size()) - 1);
    f.total = true;
    return f;
}

bool Layout::atACut(double a, double b, double frame) const
{
    for (size_t index = 1; index < placed_.size(); ++index)
        for (const double cut : {placed_[index - 1].to, placed_[index].from})
            if (a < cut + frame + kTick && b > cut - frame - kTick) return true;
    return false;
}

// The movie's sound packets of one of its tracks found in the parts by their bytes (where the
// codec's packets are its frames; PCM's places in its samples, media::Shown::Sound::placed). Each
// of a part's packets must be one of the movie's packets of that track, at the movie's time less the
// part's offset, within the sync allowance: the track moved against the pictures from the part's
// first packets on is told as such ("plays its sound 0.01 s early against its pictures from 0:10.0
// to 0:15.0"); a part that goes on with other packets of the movie after playing some where they
// belong lost, repeated or moved a stretch, which the count tells where it can ("misses",
// "repeats"), else where it is played ("plays the movie's sound from 0:03.0 to 0:04.0 at 0:02.0").
// A packet that is none of the movie's may lie only at a part's ends, within a frame (a splitter
// that cuts a packet: a chunk of an AVI that ends within a frame), and a PCM place where a stretch
// was lost or repeated; one of another of the movie's sound tracks tells that the part holds that
// track in this one's place, from where it stopped playing this one. Then every packet of the
// movie's track lies in exactly one part, but within a frame of a cut, where a packet the cut goes
// through is played by both parts, and one that a codec needs may be lost (and a PCM place across
// where a part's track starts or ends, which neither part holds).
Layout::PacketFaults Layout::packetFaults(const SoundLine& line) const
{
    if (!line.byBytes() || line.track.packets.empty()) return {};
    const std::vector<media::Packet>& movie = line.track.packets;
    // PCM's places last the samples that tell them: one a cut goes through is in neither part.
    const double frame = std::max({line.track.frame, line.track.packet, movie.front().to - movie.front().from});
    std::vector<int> found(movie.size(), 0), lastIn(movie.size(), -1);
    Fault first, elsewhere, moved;
    for (int index = 0; index < parts_.size(); ++index) {
        const Sound* part = soundOf(index, line.name.track);
        if (!part || part->packets.empty()) continue;
        const std::vector<media::Packet>& packets = part->packets;
        const double offset = placed_[size_t(index)].offset;
        double lastDelta = std::nan("");   // how far the part's packet before sat from the movie's
        bool inSync = false;               // whether one of its packets sat where the movie plays it
        size_t offFrom = packets.size();   // the part's first packet off against the pictures
        bool placedElsewhere = false;      // a stretch of it is played elsewhere (told once a part)
        double lastTo = HUGE_VAL;          // where the part's last packet found in the track ends
        for (size_t nth = 0; nth < packets.size(); ++nth) {
            const media::Packet& packet = packets[nth];
            const double from = offset + packet.from, to = offset + packet.to;
            // The movie's packet with these bytes nearest to where the packets before sat.
            int best = -1;
            double delta = 0;
            line.packets().each(packet.bytes, [&](int j) {
                const media::Packet& moviePacket = movie[size_t(j)];
                // A packet the part's edit cuts sits where its end does when it is the part's first
                // (its start hidden), else where its start does.
                const bool cut = std::fabs((packet.to - packet.from) - (moviePacket.to - moviePacket.from)) > kTick;
                const double d = cut && nth == 0 ? to - moviePacket.to : from - moviePacket.from;
                const double near = std::isnan(lastDelta) ? 0 : lastDelta;
                if (best < 0 || std::fabs(d - near) < std::fabs(delta - near)) {
                    best = j;
                    delta = d;
                }
            });
            if (best < 0) {
                // One of another of the movie's tracks: the part plays that track here from where it
                // stopped playing this one's packets (at a part's ends too).
                const auto other = std::find_if(sounds_.begin(), sounds_.end(),
                                                [&](const SoundLine& o) { return &o != &line && o.byBytes() && o.holds(packet.bytes); });
                if (other != sounds_.end()) {
                    const double since = offset + (lastTo < HUGE_VAL        ? lastTo
                                                    : part->stretches.empty() ? packets.front().from
                                                                              : part->stretches.front().from);
                    const auto [a, b] = times(since, offset + packets.back().to);
                    first = earlier(first, Fault{since,
                                                 QStringLiteral("The part \"%1\" plays the movie's %2 in place of its %3 from %4 to %5.")
                                                     .arg(names_.value(index), other->name.noun(), line.name.noun(), a, b),
                                                 false, line.name});
                } else if (!line.track.placed && packet.from - packets.front().from > frame + kTick
                           && packets.back().to - packet.to > frame + kTick) {
                    first = earlier(first, fault(from, QStringLiteral("The part \"%1\" plays ") + line.name.played()
                                                           + QStringLiteral(" at %2 that is none of the movie's."),
                                                 index, line.name));
                } else {
                    // At a part's ends: a packet a cut goes through. A place in PCM's samples that is
                    // none of the movie's lies where the part's samples join others than the movie's
                    // there (a stretch lost or repeated): the places around it tell.
                    continue;
                }
                break;
            }
            lastTo = packet.to;
            const bool off = std::fabs(delta) > line.sync;
            if (off && !inSync) {
                if (offFrom == packets.size()) offFrom = nth;
                ++found[size_t(best)];
                lastIn[size_t(best)] = index;
                continue;
            }
            if (offFrom < packets.size()) break;
            if (off && !atACut(from, to, frame) && !placedElsewhere) {
                // Played elsewhere than the movie plays it: as far as the packets after it sit off alike.
                size_t last = nth;
                while (last + 1 < packets.size()) {
                    bool alike = false;
                    line.packets().each(packets[last + 1].bytes, [&](int j) {
                        alike = alike || std::fabs(offset + packets[last + 1].from - movie[size_t(j)].from - delta) <= line.sync;
                    });
                    if (!alike) break;
                    ++last;
                }
                const auto [a, b] = times(movie[size_t(best)].from, offset + packets[last].to - delta);
                elsewhere = earlier(elsewhere, Fault{from,
                                                     QStringLiteral("The part \"%1\" plays the movie's %2 from %3 to %4 at %5.")
                                                         .arg(names_.value(index), line.name.shown(), a, b, clock(from - origin_)),
                                                     false, line.name});
                placedElsewhere = true;
            }
            inSync = inSync || !off;
            lastDelta = delta;
            ++found[size_t(best)];
            lastIn[size_t(best)] = index;
        }
        if (offFrom < packets.size()) {
            // Off from its first packets on: the track moved against the pictures, as far as the
            // first of them says, over the stretch where the packets sit off.
            double delta = HUGE_VAL;
            line.packets().each(packets[offFrom].bytes, [&](int j) {
                const double d = offset + packets[offFrom].to - movie[size_t(j)].to;
                if (std::fabs(d) < std::fabs(delta)) delta = d;
            });
            const double from = offset + packets[offFrom].from - delta;
            const auto [a, b] = times(from, offset + packets.back().to - delta);
            moved = earlier(moved, Fault{from,
                                         QStringLiteral("The part \"%1\" plays its %2 %3 s %4 against its pictures from %5 to %6.")
                                             .arg(names_.value(index), line.name.noun(), offBy(delta),
                                                  delta < 0 ? QStringLiteral("early") : QStringLiteral("late"), a, b),
                                         false, line.name});
        }
    }
    // Where each part's track starts and ends playing: a place in PCM's samples across one of them
    // lies in neither part (a splitter may cut its sound apart from its pictures: mkvmerge after a
    // Matroska block of laced PCM frames).
    std::vector<double> ends;
    if (line.track.placed)
        for (int index = 0; index < parts_.size(); ++index)
            if (const Sound* part = soundOf(index, line.name.track); part && !part->stretches.empty()) {
                ends.push_back(placed_[size_t(index)].offset + part->stretches.front().from);
                ends.push_back(placed_[size_t(index)].offset + part->stretches.back().to);
            }
    const auto acrossAnEnd = [&](const media::Packet& p) {
        return std::any_of(ends.begin(), ends.end(), [&](double end) { return p.from < end + kTick && p.to > end - kTick; });
    };
    // The movie's packets no part plays, or two do, away from the cuts: runs of them.
    for (size_t j = 0; j < movie.size();) {
        const bool lost = found[j] == 0, again = found[j] > 1;
        if ((!lost && !again) || atACut(movie[j].from, movie[j].to, frame) || acrossAnEnd(movie[j])) {
            ++j;
            continue;
        }
        size_t last = j;
        while (last + 1 < movie.size() && (found[last + 1] == 0) == lost && (found[last + 1] > 1) == again) ++last;
        const double from = movie[j].from, to = movie[last].to;
        j = last + 1;
        // A packet or two of a lost run may lie in a stretch the parts' own edges explain.
        if (to - from <= frame + kTick && atACut(from, to, 2 * frame)) continue;
        Fault f = lost ? missed(from, to, line.name, partAt(from, int(parts_.size()) - 1))
                       : ranFault(from, to, repeats(line.name), std::max(0, lastIn[last]), line.name);
        f.total = lost && (from >= placed_.back().to - kTick || to <= placed_.front().from + kTick);
        first = earlier(first, f);
        break;
    }
    // Where a stretch is played elsewhere, what the count tells of it (lost, or played twice) comes
    // first.
    return {moved, earlier(first, elsewhere)};
}

QString Layout::inAll(const Fault& f) const
{
    const int picture = f.track.pictures ? f.track.track : 0, sound = f.track.pictures ? 0 : f.track.track;
    const auto pictureSpan = [](const Pictures* p) { return p && !p->starts.empty() ? std::max(0.0, p->end - p->starts.front()) : 0.0; };
    const auto soundSpan = [](const Sound* s) { return s && !s->stretches.empty() ? s->stretches.back().to - s->stretches.front().from : 0.0; };
    double pictures = 0, sounds = 0;
    for (int index = 0; index < parts_.size(); ++index) {
        pictures += pictureSpan(picturesOf(index, picture));
        sounds += soundSpan(soundOf(index, sound));
    }
    const bool hasPictures = !movie_.pictureTracks.empty(), hasSound = !movie_.soundTracks.empty();
    // Of the tracks compared.
    const auto lasts = [&](double p, double s, const QString& its) {
        return lengths(p, s, hasPictures, hasSound, its, pictures_[size_t(picture)].name.noun(), sounds_[size_t(sound)].name.noun());
    };
    const std::vector<media::Stretch>& movieSound = sounds_[size_t(sound)].stretches;
    const double movieSounds = movieSound.empty() ? 0.0 : movieSound.back().to - movieSound.front().from;
    const QString its = lasts(pictureSpan(&pictures_[size_t(picture)].track), movieSounds, QStringLiteral("its"));
    if (lasts(pictures, sounds, QStringLiteral("its")) == its) return {};
    return QStringLiteral("In all, the parts' %1. The selected movie's %2.").arg(lasts(pictures, sounds, QStringLiteral("their")), its);
}
} // namespace

double allowedGap(double sourceSeconds) { return std::max(0.5, 0.02 * sourceSeconds); }

QString outputProblem(const media::Facts& source, const media::Facts& output, Makes makes)
{
    if (!output.readable) return QStringLiteral("The new file cannot be read.");
    bool picture = false, sound = false;
    compared(source, makes, &picture, &sound);
    if (picture && !output.picture.present) return QStringLiteral("The new file holds no picture.");
    if (sound && !output.sound.present) return QStringLiteral("The new file holds no sound.");
    if (lengthsAgree(source, output, picture, sound)) return {};
    return QStringLiteral("The new file's %1. The selected movie's %2.")
        .arg(lengths(output, picture, sound, QStringLiteral("its")), lengths(source, picture, sound, QStringLiteral("its")));
}

QString partsProblem(const media::Shown& source, const QList<media::Shown>& parts, const QStringList& names)
{
    if (!source.readable) return QStringLiteral("The selected movie cannot be read.");
    for (int i = 0; i < parts.size(); ++i)
        if (!parts.at(i).readable) return QStringLiteral("The part \"%1\" cannot be read.").arg(names.value(i));
    const Layout layout(source, parts, names);
    if (const QString lacking = layout.lacking(); !lacking.isEmpty()) return lacking;
    if (const QString look = layout.lookFault(); !look.isEmpty()) return look;
    if (const Fault f = layout.movedFault(); !f.text.isEmpty()) return f.text;
    if (const Fault f = layout.shift(); !f.text.isEmpty()) return f.text;
    const Fault first = earlier(earlier(layout.pictureFault(), layout.soundFault()), layout.packetFault());
    if (first.at == HUGE_VAL) {
        std::vector<media::ExactTime> offsets;
        for (const double o : layout.offsets()) offsets.push_back(media::ExactTime::ofTicks(std::llround(o * 1e6), 1, 1000000));
        return othersFault(source, parts, names, offsets, nullptr);
    }
    // Where the parts stop before the movie does or go on past it, what they hold in all, where that
    // shows the difference.
    if (first.total) {
        const QString all = layout.inAll(first);
        if (!all.isEmpty()) return all;
    }
    return first.text;
}

jobs::OutputCheck outputCheck(const QString& source, const QString& output, Makes makes)
{
    return [source, output, makes](const std::atomic_bool* stop) {
        const media::Facts movie = media::streams(source, media::Lengths::Measured, stop);
        return outputProblem(movie, media::streams(output, media::Lengths::Measured, stop), makes);
    };
}

jobs::OutputCheck partsCheck(const QString& source, const std::function<QString(int)>& part)
{
    return [source, part](const std::atomic_bool* stop) {
        const QStringList paths = jobs::existingParts(part);
        QStringList names;
        for (const QString& path : paths) names << QFileInfo(path).fileName();
        // The movie and its parts are read side by side: each read waits mostly on its file.
        QList<media::Shown> read = QtConcurrent::blockingMapped(QStringList{source} + paths,
                                                                [stop](const QString& path) { return media::shown(path, stop); });
        const media::Shown movie = read.takeFirst();
        return partsProblem(movie, read, names);
    };
}

bool soundReadable(const media::Facts& movie, QWidget* parent)
{
    if (!movie.readable) {
        msg::show(QStringLiteral("The selected movie cannot be read."), parent);
        return false;
    }
    if (!movie.sound.present) {
        msg::show(QStringLiteral("The selected movie has no sound track."), parent);
        return false;
    }
    return true;
}

} // namespace tools
