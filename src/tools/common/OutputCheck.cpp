#include "tools/common/OutputCheck.h"

#include "platform/Messages.h"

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

using media::kLostAtCut;
using media::kTick;
using Pictures = media::Shown::Pictures;
using Sound = media::Shown::Sound;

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

// One of the movie's picture tracks, looked up by time and by packet sizes.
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
    // Where the kTelling pictures of `sizes` (a part's) from `from` on come in the track, by their
    // packets' sizes (a part's first packet may carry the stream's header: its second on tells).
    std::vector<int> placesOf(const std::vector<int>& sizes, size_t from) const;
    // Of those, the nearest to the picture `near`; -1: none.
    int nearestPlace(const std::vector<int>& sizes, size_t from, int near) const
    {
        int best = -1;
        for (const int at : placesOf(sizes, from))
            if (best < 0 || std::abs(at - near) < std::abs(best - near)) best = at;
        return best;
    }

    const Pictures& track;
    const TrackName name;

private:
    mutable std::unordered_multimap<quint64, int> runs_;   // the track's runs of sizes (placesOf)
};

// A run of kTelling packet sizes from `from` on, as one number.
quint64 runOf(const std::vector<int>& sizes, size_t from)
{
    quint64 h = 14695981039346656037ull;
    for (size_t k = from; k < from + size_t(kTelling); ++k) h = (h ^ quint64(quint32(sizes[k]))) * 1099511628211ull;
    return h;
}

std::vector<int> PictureLine::placesOf(const std::vector<int>& sizes, size_t from) const
{
    if (sizes.size() < from + size_t(kTelling)) return {};
    const std::vector<int>& movie = track.sizes;
    if (runs_.empty())
        for (size_t k = 0; k + size_t(kTelling) <= movie.size(); ++k) runs_.emplace(runOf(movie, k), int(k));
    std::vector<int> found;
    const auto [first, last] = runs_.equal_range(runOf(sizes, from));
    for (auto it = first; it != last; ++it)
        if (std::equal(sizes.begin() + std::ptrdiff_t(from), sizes.begin() + std::ptrdiff_t(from) + kTelling, movie.begin() + it->second))
            found.push_back(it->second);
    return found;
}

// One of the movie's sound tracks, looked up by time, with what a part may differ by from it.
class SoundLine {
public:
    SoundLine(const Sound& t, TrackName name)
        : stretches(t.stretches), name(name), atCut(std::min(t.frame, media::kMostSoundAtCut)), sync(media::syncAllowance(t.frame)),
          atEnds(t.packet + kTick)
    {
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
};

// Which of a part's tracks of a kind holds each of the movie's (-1: none): the one at the same place
// among the part's tracks of that kind. Where the part has fewer (a clip leaves out a track that has
// no packet in its stretch), its tracks are the movie's in the same order that play the longest
// together with them (`together(m, k)`: how long the movie's track m plays where the part's k does,
// once placed), the earlier tracks where that does not tell.
std::vector<int> matched(size_t movieTracks, size_t partTracks, const std::function<double(size_t, size_t)>& together)
{
    std::vector<int> held(movieTracks, -1);
    if (partTracks >= movieTracks) {
        for (size_t m = 0; m < movieTracks; ++m) held[m] = int(m);
        return held;
    }
    // most[m][k]: the longest time together of the part's first k tracks held by the movie's first m.
    const double never = -HUGE_VAL;
    std::vector<std::vector<double>> most(movieTracks + 1, std::vector<double>(partTracks + 1, never));
    for (size_t m = 0; m <= movieTracks; ++m) most[m][0] = 0;
    for (size_t m = 1; m <= movieTracks; ++m)
        for (size_t k = 1; k <= std::min(m, partTracks); ++k)
            most[m][k] = std::max(most[m - 1][k], most[m - 1][k - 1] + together(m - 1, k - 1));
    // Back from the last tracks, leaving out a later track of the movie's where that costs nothing.
    for (size_t m = movieTracks, k = partTracks; k > 0; --m) {
        if (most[m - 1][k] >= most[m][k]) continue;
        held[m - 1] = int(--k);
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
// times moved by its offset) and plays the movie's sound, and each part goes on where the one
// before stopped. Each of a part's sound tracks must sit where the movie plays that track, within
// half a frame of its codec. Then every picture of each of the movie's picture tracks is shown by
// one part at its time (a held one by each part its time covers, the lost ones at a cut by none),
// and every stretch of each of its sound tracks is played once (within a frame of its codec at each
// cut, which a codec such as Vorbis in Matroska may lose or repeat). Sound the movie does not play
// (before a track's first packet or after its last) no part needs to play.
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
        for (size_t t = 0; t < pictures.size(); ++t) pictures_.emplace_back(pictures[t], TrackName{true, int(t), int(pictures.size())});
        for (size_t t = 0; t < sounds.size(); ++t) sounds_.emplace_back(sounds[t], TrackName{false, int(t), int(sounds.size())});
        place();
    }

    // "A part holds no sound.": a part that lacks one of the movie's tracks where the movie shows or
    // plays it over more than a frame of the track (its sound: a packet) and a tick of the part's
    // stretch. A part that shows nothing at all lacks every track. "" where none does.
    QString lacking() const;
    // A part whose sound sits against its pictures otherwise than the movie's does: placed by its
    // pictures, one of its sound tracks starts off where the parts' goes on, and ends off where the
    // next part's starts (or the movie's stops), both by the same time, more than the track's sync
    // allowance.
    Fault shift() const;
    // The first fault of the movie's picture tracks, and of its sound tracks, on its time line.
    Fault pictureFault() const;
    Fault soundFault() const;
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
        int sizes = 0;          // pictures that do, with other packets than the movie's there
        int sound = 0;          // how far its sound starts from where the parts' goes on, in sync allowances
        double stopped = 0;     // how far its first picture starts from where the part before stopped
        bool operator<(const Score& o) const { return std::tie(off, sizes, sound, stopped) < std::tie(o.off, o.sizes, o.sound, o.stopped); }
    };

    void place();
    Lead leadOf(const media::Shown& part, const Cursor& c) const;
    void stretchOf(const media::Shown& part, Placed& p) const;
    void matchTracks(const media::Shown& part, Placed& p) const;
    void soundAgainstPictures(const media::Shown& part, Placed& p, Cursor& c) const;
    double offsetByPictures(int i, const Pictures& part, const Lead& lead, const Cursor& c) const;
    Score score(double offset, int i, const Pictures& part, const Lead& lead, const Cursor& c) const;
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
    Fault pictureFault(const PictureLine& m) const;
    Fault heldFault(const PictureLine& m, const Pictures& part, int i, double stopped) const;
    Fault walk(const PictureLine& m, const Pictures& part, int i, int& next, bool& shownAny) const;
    Fault movedRun(const PictureLine& m, const Pictures& part, size_t from, int at, int i) const;
    Fault soundFault(const SoundLine& m) const;
    // The part whose stretch holds t, else `fallback`.
    int partAt(double t, int fallback) const
    {
        for (int i = 0; i < int(placed_.size()); ++i)
            if (placed_[size_t(i)].from <= t + kTick && t < placed_[size_t(i)].to - kTick) return i;
        return fallback;
    }
    Fault fault(double at, const QString& sentence, int part, const TrackName& track) const
    {
        return {at, sentence.arg(names_.value(part), clock(at - origin_)), false, track};
    }
    // A stretch from `from` to `to`: to the tenth of a second, or the hundredth where a tenth would
    // not tell its ends apart (a picture or two).
    Fault ranFault(double from, double to, const QString& what, int part, const TrackName& track) const
    {
        const int decimals = clock(from - origin_) == clock(to - origin_) ? 2 : 1;
        return {from, what.arg(names_.value(part), clock(from - origin_, decimals), clock(to - origin_, decimals)), false, track};
    }

    const media::Shown& movie_;
    const QList<media::Shown>& parts_;
    const QStringList& names_;
    const std::vector<Pictures> noPictures_{Pictures{}};
    const std::vector<Sound> noSound_{Sound{}};
    std::vector<PictureLine> pictures_;   // the movie's picture tracks (at least one, maybe empty)
    std::vector<SoundLine> sounds_;       // and its sound tracks
    double origin_ = 0;   // where the movie starts: 0:00.0 in what the check says
    std::vector<Placed> placed_;
};

// Each part in turn: its offset, its stretch, which of its tracks holds each of the movie's, and
// where each of its sound tracks starts against where the parts' goes on.
void Layout::place()
{
    Cursor c;
    for (const SoundLine& m : sounds_) c.soundTo.push_back(m.empty() ? HUGE_VAL : m.stretches.front().from);
    for (int i = 0; i < parts_.size(); ++i) {
        const media::Shown& part = parts_.at(i);
        const Lead lead = leadOf(part, c);
        const Pictures* first = part.pictureTracks.empty() || part.pictureTracks.front().starts.empty() ? nullptr : &part.pictureTracks.front();
        Placed p;
        if (first) {
            p.offset = offsetByPictures(i, *first, lead, c);
            c.next = std::max(c.next, pictures_.front().after(p.offset + first->starts.back()));
            c.stopped = p.offset + first->end;
        } else {
            // Without pictures: where its sound goes on, else where the part before stopped.
            const double start = lead.part ? lead.part->stretches.front().from : 0;
            p.offset = (lead.expected < HUGE_VAL ? lead.expected : std::isnan(c.stopped) ? origin_ : c.stopped) - start;
        }
        stretchOf(part, p);
        if (!first) c.stopped = p.to;
        matchTracks(part, p);
        soundAgainstPictures(part, p, c);
        placed_.push_back(p);
    }
}

// The part's stretch of the movie's time line: from the earliest start of its tracks to the latest end.
void Layout::stretchOf(const media::Shown& part, Placed& p) const
{
    double from = HUGE_VAL, to = -HUGE_VAL;
    for (const Pictures& q : part.pictureTracks)
        if (!q.starts.empty()) {
            from = std::min(from, q.starts.front());
            to = std::max(to, q.end);
        }
    for (const Sound& s : part.soundTracks)
        if (!s.stretches.empty()) {
            from = std::min(from, s.stretches.front().from);
            to = std::max(to, s.stretches.back().to);
        }
    p.from = p.offset + (std::isfinite(from) ? from : 0);
    p.to = p.offset + (std::isfinite(to) ? to : 0);
}

// Which of the part's tracks holds each of the movie's, from how long each of the movie's shows or
// plays where each of the part's does.
void Layout::matchTracks(const media::Shown& part, Placed& p) const
{
    p.pictures = matched(pictures_.size(), part.pictureTracks.size(), [&](size_t t, size_t k) {
        const Pictures& q = part.pictureTracks[k];
        return q.starts.empty() ? 0 : pictures_[t].showing(p.offset + q.starts.front(), p.offset + q.end);
    });
    p.sounds = matched(sounds_.size(), part.soundTracks.size(), [&](size_t t, size_t k) {
        double sum = 0;
        for (const media::Stretch& st : part.soundTracks[k].stretches) sum += sounds_[t].playing(p.offset + st.from, p.offset + st.to);
        return sum;
    });
}

// Where each of the part's sound tracks starts against where the parts' goes on; and where the next
// part's goes on: where this one's ends, less how far this one sits off (within the allowance), so
// that each part's sound is judged against its own pictures, not against the part's before.
void Layout::soundAgainstPictures(const media::Shown& part, Placed& p, Cursor& c) const
{
    p.soundError.assign(sounds_.size(), std::nan(""));
    for (size_t t = 0; t < sounds_.size(); ++t) {
        const int k = p.sounds[t];
        if (k < 0 || part.soundTracks[size_t(k)].stretches.empty()) continue;
        const std::vector<media::Stretch>& s = part.soundTracks[size_t(k)].stretches;
        const double expected = sounds_[t].from(c.soundTo[t]);
        if (expected < HUGE_VAL) p.soundError[t] = p.offset + s.front().from - expected;
        const double off = std::fabs(p.soundError[t]) <= sounds_[t].sync ? p.soundError[t] : 0;
        c.soundTo[t] = p.offset + s.back().to - off;
    }
}

Layout::Lead Layout::leadOf(const media::Shown& part, const Cursor& c) const
{
    Lead lead;
    const std::vector<Sound>& tracks = part.soundTracks;
    const auto playing = std::find_if(tracks.begin(), tracks.end(), [](const Sound& s) { return !s.stretches.empty(); });
    if (playing == tracks.end()) return lead;
    lead.part = &*playing;
    if (tracks.size() >= sounds_.size()) {
        lead.movie = int(playing - tracks.begin());
        if (lead.movie < int(sounds_.size())) lead.expected = sounds_[size_t(lead.movie)].from(c.soundTo[size_t(lead.movie)]);
        return lead;
    }
    for (size_t t = 0; t < sounds_.size(); ++t)
        if (const double expected = sounds_[t].from(c.soundTo[t]); expected < lead.expected) {
            lead.expected = expected;
            lead.movie = int(t);
        }
    return lead;
}

// Where a part lies by its first pictures, against the movie's first picture track. The offsets
// that may tell: the movie's first picture the parts before have not shown, or up to kLostAtCut later
// (the B pictures a cut loses); the picture before it going on (a picture held across the cut: a
// clip shows it from its start); the place where its sound goes on, and the picture nearest to that.
// Of these, the one whose pictures fall on the movie's pictures' times, then whose packets are as
// large as the movie's, then whose sound goes on where the parts' sound stopped, then whose first
// picture starts where the part before stopped. Where none lays most of them on the movie's packets,
// the places where its packets come in the movie are tried too (a part before it lost or repeated a
// stretch).
double Layout::offsetByPictures(int i, const Pictures& part, const Lead& lead, const Cursor& c) const
{
    const PictureLine& m = pictures_.front();
    const std::vector<double>& q = part.starts;
    std::vector<std::pair<Score, double>> tried;
    const auto tryAt = [&](double offset) {
        if (std::none_of(tried.begin(), tried.end(), [&](const auto& t) { return std::fabs(t.second - offset) <= kTick; }))
            tried.emplace_back(score(offset, i, part, lead, c), offset);
    };
    const auto best = [&] { return std::min_element(tried.begin(), tried.end(), [](const auto& a, const auto& b) { return a.first < b.first; }); };

    for (int lost = 0; lost <= (i > 0 ? kLostAtCut : 0); ++lost)
        if (c.next + lost < m.count()) tryAt(m.start(c.next + lost) - q.front());
    if (!std::isnan(c.stopped)) tryAt(c.stopped - q.front());
    if (lead.expected < HUGE_VAL && m.count() > 0) {
        const double bySound = lead.expected - lead.part->stretches.front().from;
        tryAt(bySound);
        tryAt(m.start(m.nearest(bySound + q.front())) - q.front());
    }
    if (tried.empty()) tryAt(origin_ - q.front());
    if (best()->first.sizes > kTelling / 2)
        for (const int at : m.placesOf(part.sizes, 1)) tryAt(m.start(at) - q[1]);
    return best()->second;
}

Layout::Score Layout::score(double offset, int i, const Pictures& part, const Lead& lead, const Cursor& c) const
{
    const PictureLine& m = pictures_.front();
    const std::vector<double>& q = part.starts;
    Score s;
    const size_t from = i > 0 && m.goesOn(offset + q.front(), c.next) ? 1 : 0;
    for (size_t k = from; k < q.size() && k < from + size_t(kTelling); ++k) {
        const int at = m.at(offset + q[k]);
        if (at < 0) ++s.off;
        else if (m.track.sizes[size_t(at)] != part.sizes[k]) ++s.sizes;
    }
    if (lead.expected < HUGE_VAL) {
        const double sync = sounds_[size_t(lead.movie)].sync;
        const double off = std::fabs(offset + lead.part->stretches.front().from - lead.expected);
        s.sound = off <= sync ? 0 : 1 + int(off / sync);
    }
    s.stopped = std::isnan(c.stopped) ? 0.0 : std::fabs(offset + q.front() - c.stopped);
    return s;
}

QString Layout::lacking() const
{
    const auto lacks = [&](bool held, double shown, double slack, int i) { return !held && (showsNothing(parts_.at(i)) || shown > slack); };
    for (size_t t = 0; t < pictures_.size(); ++t) {
        const PictureLine& m = pictures_[t];
        if (m.count() == 0) continue;
        for (int i = 0; i < parts_.size(); ++i) {
            const Pictures* part = picturesOf(i, int(t));
            const Placed& p = placed_[size_t(i)];
            if (lacks(part && !part->starts.empty(), m.showing(p.from, p.to), m.track.frame + kTick, i))
                return QStringLiteral("A part holds no %1.").arg(m.name.noun());
        }
    }
    for (size_t t = 0; t < sounds_.size(); ++t) {
        const SoundLine& m = sounds_[t];
        if (m.empty()) continue;
        for (int i = 0; i < parts_.size(); ++i) {
            const Sound* part = soundOf(i, int(t));
            const Placed& p = placed_[size_t(i)];
            if (lacks(part && !part->stretches.empty(), m.playing(p.from, p.to), m.atEnds, i))
                return QStringLiteral("A part holds no %1.").arg(m.name.noun());
        }
    }
    return {};
}

Fault Layout::shift() const
{
    for (int i = 0; i < parts_.size(); ++i) {
        const Placed& p = placed_[size_t(i)];
        const std::vector<Pictures>& pictures = parts_.at(i).pictureTracks;
        if (pictures.empty() || pictures.front().starts.empty()) continue;
        for (size_t t = 0; t < sounds_.size(); ++t) {
            const SoundLine& m = sounds_[t];
            const double startError = p.soundError[t];
            if (std::isnan(startError) || std::fabs(startError) <= m.sync) continue;
            // Where its sound should stop: where the next part's goes on, or where the movie's stops.
            double nextStart = HUGE_VAL;
            for (int j = i + 1; j < parts_.size() && nextStart == HUGE_VAL; ++j)
                if (const Sound* s = soundOf(j, int(t)); s && !s->stretches.empty()) nextStart = placed_[size_t(j)].offset + s->stretches.front().from;
            const double endError = p.offset + soundOf(i, int(t))->stretches.back().to - m.until(nextStart);
            if (std::fabs(endError) <= m.sync || std::fabs(endError - startError) > m.sync) continue;
            return {p.from,
                    QStringLiteral("The part \"%1\" plays its %2 %3 s %4 against its pictures.")
                        .arg(names_.value(i), m.name.noun(), QString::number(std::fabs(startError), 'f', 2),
                             startError < 0 ? QStringLiteral("early") : QStringLiteral("late")),
                    false, m.name};
        }
    }
    return {};
}

Fault Layout::pictureFault() const
{
    Fault first;
    for (const PictureLine& m : pictures_) first = earlier(first, pictureFault(m));
    return first;
}

Fault Layout::soundFault() const
{
    Fault first;
    for (const SoundLine& m : sounds_) first = earlier(first, soundFault(m));
    return first;
}

// The parts' pictures of one of the movie's picture tracks, part by part, along the movie's.
Fault Layout::pictureFault(const PictureLine& m) const
{
    int next = 0;                     // the movie's first picture no part has shown yet
    bool shownAny = false;
    double stopped = std::nan("");   // where the part before stopped showing, where its edit list says
    for (int i = 0; i < parts_.size(); ++i) {
        const Pictures* part = picturesOf(i, m.name.track);
        if (!part || part->starts.empty()) continue;
        if (Fault f = heldFault(m, *part, i, stopped); !f.text.isEmpty()) return f;
        stopped = part->edited ? placed_[size_t(i)].offset + part->end : std::nan("");
        if (Fault f = walk(m, *part, i, next, shownAny); !f.text.isEmpty()) return f;
    }
    if (next == m.count()) return {};
    Fault f = ranFault(m.start(next), m.track.end, misses(m.name), partAt(m.start(next), int(parts_.size()) - 1), m.name);
    f.total = true;
    return f;
}

// A picture the movie holds across the cut before the part, which the part shows from later than its
// own start, or than where the part before stopped showing it (by more than a frame).
Fault Layout::heldFault(const PictureLine& m, const Pictures& part, int i, double stopped) const
{
    const Placed& p = placed_[size_t(i)];
    const double starts = p.offset + part.starts.front(), from = std::isnan(stopped) ? p.from : std::min(p.from, stopped);
    if (m.count() > 0 && starts - from > m.track.frame + kTick && m.after(from) == m.after(starts - 2 * kTick) && from >= m.start(0)
        && from < m.track.end)
        return ranFault(from, starts, misses(m.name), i, m.name);
    return {};
}

// The part's pictures, each where the movie shows its picture `next` (the first no part has shown
// yet, which it moves on): the movie's pictures it passes are missed (but up to kLostAtCut just
// after a cut), one it shows again is repeated, and one at no picture's time is none of the movie's.
// A picture at the right time with another packet than the movie's starts an odd run, which from
// kTelling on tells where in the movie its packets come.
Fault Layout::walk(const PictureLine& m, const Pictures& part, int i, int& next, bool& shownAny) const
{
    const std::vector<double>& q = part.starts;
    const double offset = placed_[size_t(i)].offset;
    bool cut = shownAny;   // the part's first picture comes just after a cut
    int odd = 0;           // the odd run: how long, where it begins in the part and in the movie
    size_t oddFrom = 0;
    int oddAt = 0;
    for (size_t k = shownAny && m.goesOn(offset + q.front(), next) ? 1 : 0; k < q.size(); ++k) {
        const double t = offset + q[k];
        const int passed = next;
        next = std::max(next, m.from(t));
        if (next - passed > (cut ? kLostAtCut : 0))
            return ranFault(m.start(passed), t, misses(m.name), partAt(m.start(passed), i), m.name);
        cut = false;
        shownAny = true;
        if (next < m.count() && std::fabs(m.start(next) - t) <= kTick) {
            if (m.track.sizes[size_t(next)] == part.sizes[k]) {
                odd = 0;
            } else if (odd++ == 0) {
                oddFrom = k;
                oddAt = next;
            }
            ++next;
            if (odd == kTelling)
                if (Fault f = movedRun(m, part, oddFrom, oddAt, i); !f.text.isEmpty()) return f;
            continue;
        }
        if (const int again = m.at(t); again >= 0) {
            // Shown before: up to where the part goes on with pictures not shown yet.
            int last = again;
            for (size_t j = k + 1; j < q.size() && last + 1 < next && m.at(offset + q[j]) == last + 1; ++j) ++last;
            return ranFault(t, last + 1 < m.count() ? m.start(last + 1) : m.track.end, repeats(m.name), i, m.name);
        }
        const QString at = m.name.count <= 1 ? QStringLiteral("a picture") : QStringLiteral("a picture of its ") + m.name.noun();
        Fault f = fault(t, QStringLiteral("The part \"%1\" shows ") + at + QStringLiteral(" at %2, where the movie shows none."), i, m.name);
        f.total = m.count() == 0 || t > m.start(m.count() - 1) + kTick;
        return f;
    }
    return {};
}

// An odd run of the part's pictures from its picture `from` (at the movie's picture `at`) whose
// packets are the movie's from elsewhere: the part lost a stretch and the pictures after it moved
// up, or it shows a stretch again.
Fault Layout::movedRun(const PictureLine& m, const Pictures& part, size_t from, int at, int i) const
{
    const int f = m.nearestPlace(part.sizes, from, at);
    if (f < 0 || f == at) return {};
    if (f > at) return ranFault(m.start(at), m.start(f), misses(m.name), i, m.name);
    return ranFault(m.start(f), m.start(at), repeats(m.name), i, m.name);
}

// The parts' sound of one of the movie's sound tracks, stretch by stretch, along the movie's.
Fault Layout::soundFault(const SoundLine& m) const
{
    if (m.empty()) return {};
    const QString what = m.name.count <= 1 ? QStringLiteral("sound") : QStringLiteral("its ") + m.name.noun();
    double cursor = m.stretches.front().from;   // where the parts' sound has played up to
    for (int i = 0; i < parts_.size(); ++i) {
        const Sound* part = soundOf(i, m.name.track);
        if (!part) continue;
        const Placed& p = placed_[size_t(i)];
        const std::vector<media::Stretch>& s = part->stretches;
        for (size_t k = 0; k < s.size(); ++k) {
            const double a = p.offset + s[k].from, b = p.offset + s[k].to;
            // A cut may lose or repeat a frame; within a part, its sound sits where its first stretch
            // does, which may be off by the sync allowance (a header that counts whole frames cannot
            // say a start between two), so the holes in it come off by as much.
            const double allowed = k == 0 ? m.atCut + kTick : m.sync;
            if (b - a - m.playing(a, b) > 2 * m.atCut + kTick) {
                const double at = a < m.from(a) ? a : m.until(b) < b ? m.until(b) : a;
                Fault f = fault(at, QStringLiteral("The part \"%1\" plays ") + what + QStringLiteral(" at %2, where the movie plays none."), i, m.name);
                f.total = at > m.stretches.back().to;
                return f;
            }
            if (a > cursor + allowed && m.playing(cursor, a) > allowed) {
                const double from = m.from(cursor);
                return ranFault(from, a, misses(m.name), partAt(from, i), m.name);
            }
            if (a < cursor - allowed && m.playing(a, std::min(b, cursor)) > allowed)
                return ranFault(a, std::min(b, cursor), repeats(m.name), i, m.name);
            cursor = std::max(cursor, b);
        }
    }
    if (m.playing(cursor, HUGE_VAL) <= m.atCut + kTick) return {};
    Fault f = ranFault(m.from(cursor), m.stretches.back().to, misses(m.name), partAt(m.from(cursor), int(parts_.size()) - 1), m.name);
    f.total = true;
    return f;
}

QString Layout::inAll(const Fault& f) const
{
    const int picture = f.track.pictures ? f.track.track : 0, sound = f.track.pictures ? 0 : f.track.track;
    const auto pictureSpan = [](const Pictures* p) { return p && !p->starts.empty() ? std::max(0.0, p->end - p->starts.front()) : 0.0; };
    const auto soundSpan = [](const Sound* s) { return s && !s->stretches.empty() ? s->stretches.back().to - s->stretches.front().from : 0.0; };
    double pictures = 0, sounds = 0;
    for (int i = 0; i < parts_.size(); ++i) {
        pictures += pictureSpan(picturesOf(i, picture));
        sounds += soundSpan(soundOf(i, sound));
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
    if (const Fault f = layout.shift(); !f.text.isEmpty()) return f.text;
    const Fault first = earlier(layout.pictureFault(), layout.soundFault());
    if (first.at == HUGE_VAL) return {};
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
