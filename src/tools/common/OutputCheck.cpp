#include "tools/common/OutputCheck.h"

#include "platform/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace tools {

namespace {
QString seconds(double s) { return QString::number(s, 'f', 1) + QStringLiteral(" s"); }

// "sound lasts 3.0 s, its picture 5.5 s" / "picture lasts 5.5 s" for the streams compared.
QString lengths(const media::Facts& f, bool picture, bool sound, const QString& its)
{
    if (picture && sound)
        return QStringLiteral("sound lasts %1, %2 picture %3").arg(seconds(f.sound.seconds), its, seconds(f.picture.seconds));
    if (sound) return QStringLiteral("sound lasts %1").arg(seconds(f.sound.seconds));
    return QStringLiteral("picture lasts %1").arg(seconds(f.picture.seconds));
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

// How long each stream plays (from its first packet to the end of its last), as lengths from 0.
media::Facts played(const media::Facts& f)
{
    media::Facts p = f;
    p.picture.seconds = f.picture.span();
    p.sound.seconds = f.sound.span();
    p.picture.start = p.sound.start = 0;
    return p;
}

// ---- The parts of a split laid out on the movie's time line ----

// Where a file starts showing: its first picture or its first sound, the earlier (HUGE_VAL: neither).
double firstShown(const media::Shown& f)
{
    const double picture = f.pictures.starts.empty() ? HUGE_VAL : f.pictures.starts.front();
    return f.sound.stretches.empty() ? picture : std::min(picture, f.sound.stretches.front().from);
}

// A file's streams as facts (media::streams's view): each one's start and end on the file's time
// line, which begins where the earlier of them does.
media::Facts factsOf(const media::Shown& f)
{
    media::Facts facts;
    facts.readable = f.readable;
    const std::vector<double>& pictures = f.pictures.starts;
    const std::vector<media::Stretch>& sound = f.sound.stretches;
    const double origin = firstShown(f);
    facts.picture.present = f.pictures.present;
    facts.picture.frame = f.pictures.frame;
    if (!pictures.empty()) {
        facts.picture.start = pictures.front() - origin;
        facts.picture.seconds = f.pictures.end - origin;
    }
    facts.sound.present = f.sound.present;
    facts.sound.frame = f.sound.frame;
    if (!sound.empty()) {
        facts.sound.start = sound.front().from - origin;
        facts.sound.seconds = sound.back().to - origin;
    }
    return facts;
}

// "In all, the parts' sound lasts 3.0 s, their picture 5.5 s. The selected movie's ...": how long
// each stream plays in the parts, added up, against the movie's; "" where the figures are the same.
QString inAll(const media::Facts& movie, const QList<media::Facts>& parts)
{
    media::Facts sum;
    for (const media::Facts& p : parts) {
        sum.picture.seconds += p.picture.span();
        sum.sound.seconds += p.sound.span();
    }
    bool picture = false, sound = false;
    compared(movie, Makes::Movie, &picture, &sound);
    const media::Facts whole = played(movie);
    const QString its = lengths(whole, picture, sound, QStringLiteral("its"));
    if (lengths(sum, picture, sound, QStringLiteral("its")) == its) return {};
    return QStringLiteral("In all, the parts' %1. The selected movie's %2.").arg(lengths(sum, picture, sound, QStringLiteral("their")), its);
}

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

// How many of the movie's pictures a part may lack just before its first one: the B pictures that
// lean on both sides of a cut (README, "What it does not do").
constexpr int kLostAtCut = 2;
// How many of a part's first pictures tell where it lies in the movie.
constexpr int kTelling = 16;
constexpr double kTick = media::kTimeRounding;

// What the check says of a part: its name, then the movie's times.
const QString kMissesPictures = QStringLiteral("The part \"%1\" misses the movie's pictures from %2 to %3.");
const QString kRepeatsPictures = QStringLiteral("The part \"%1\" repeats the movie's pictures from %2 to %3.");
const QString kMissesSound = QStringLiteral("The part \"%1\" misses the movie's sound from %2 to %3.");
const QString kRepeatsSound = QStringLiteral("The part \"%1\" repeats the movie's sound from %2 to %3.");

// A fault found on the movie's time line: where, and the sentence that says it.
struct Fault {
    double at = HUGE_VAL;
    QString text;
    bool total = false;   // the parts stop before the movie does, or go on past its end
};

// The parts laid one after the other on the movie's time line, each at one offset for all its
// streams, and what they show there against what the movie shows.
//
// The splits copy streams, so a part shows the movie's own pictures at the movie's own times (its
// times moved by its offset) and plays the movie's sound, and each part goes on where the one
// before stopped. A part's offset is found from its first pictures: the movie's picture after the
// last one the parts before showed, or up to kLostAtCut later (the B pictures a cut loses), or the
// one before it going on (a picture held across the cut: a clip shows it from its start), or the
// one where its sound goes on; of these, the one whose pictures fall on the movie's pictures' times,
// then whose packets are as large as the movie's, then whose sound goes on where the parts' sound
// stopped, then whose first picture starts where the part before stopped. Its sound must then sit
// where the movie plays it, within half a sound frame. Then every picture of the movie is shown by
// one part at its time (a held one by each part its time covers, the lost ones at a cut by none),
// and every stretch of its sound is played once (within a sound frame at each cut, which a codec
// such as Vorbis in Matroska may lose or repeat). Sound the movie does not play (before its first
// packet or after its last) no part needs to play.
class Layout {
public:
    Layout(const media::Shown& movie, const QList<media::Shown>& parts, const QStringList& names)
        : movie_(movie), parts_(parts), names_(names), pictures_(movie.pictures.starts),
          sound_(movie.sound.stretches)
    {
        origin_ = firstShown(movie);
        if (!std::isfinite(origin_)) origin_ = 0;
        frame_ = std::min(movie.sound.frame, 0.1);
        halfFrame_ = movie.sound.frame / 2 + kTick;
        place();
    }

    // Whether a part plays none of the movie's pictures (or sound) where the movie shows them: more
    // than one frame of the stream and the containers' rounding of its stretch. A part that shows
    // nothing at all lacks both.
    bool lacks(bool pictures) const;
    // A part whose sound sits against its pictures otherwise than the movie's does: placed by its
    // pictures, its sound starts off where the parts' sound goes on, and ends off where the next
    // part's starts (or the movie's stops), both by the same time, more than half a sound frame.
    Fault shift() const;
    Fault pictureFault() const;
    Fault soundFault() const;

private:
    struct Placed {
        double offset = 0;                 // the movie's time of the part's time 0
        double soundError = std::nan("");  // where its sound starts against where the parts' goes on
        double from = 0, to = 0;           // its stretch of the movie's time line
    };
    void place();
    // Where in the movie the kTelling pictures of `sizes` (a part's) from `from` on come, by their
    // packets' sizes (a part's first packet may carry the stream's header: its second on tells).
    std::vector<int> placesOf(const std::vector<int>& sizes, size_t from) const;
    // Of those, the nearest to the movie's picture `near`; -1: none.
    int nearestPlace(const std::vector<int>& sizes, size_t from, int near) const;
    // Whether a part's first picture at t is the movie's picture before `next` going on across the
    // cut: t lies within it, after its start.
    bool goesOn(double t, int next) const
    {
        return next > 0 && pictureAt(t) < 0 && t > pictures_[size_t(next - 1)]
            && (next == int(pictures_.size()) || t < pictures_[size_t(next)]);
    }
    // The movie's picture that starts at t (within a tick), else -1.
    int pictureAt(double t) const
    {
        const auto it = std::lower_bound(pictures_.begin(), pictures_.end(), t - kTick);
        return it != pictures_.end() && *it <= t + kTick ? int(it - pictures_.begin()) : -1;
    }
    // The first of the movie's pictures that starts after t (beyond a tick).
    int pictureAfter(double t) const
    {
        return int(std::upper_bound(pictures_.begin(), pictures_.end(), t + kTick) - pictures_.begin());
    }
    // The first stretch of the movie's sound that ends after t.
    std::vector<media::Stretch>::const_iterator stretchEndingAfter(double t) const
    {
        return std::upper_bound(sound_.begin(), sound_.end(), t, [](double v, const media::Stretch& s) { return v < s.to; });
    }
    // Where the movie's sound plays from t on: t, else where its next stretch starts (HUGE_VAL: none).
    double soundFrom(double t) const
    {
        const auto it = stretchEndingAfter(t);
        return it == sound_.end() ? HUGE_VAL : std::max(t, it->from);
    }
    // Where the movie's sound played up to t stops: t, else the end of its stretch before t.
    double soundUntil(double t) const
    {
        const auto it = stretchEndingAfter(t);
        if (it != sound_.end() && it->from < t) return t;
        return it == sound_.begin() ? -HUGE_VAL : std::prev(it)->to;
    }
    // How long the movie plays sound between a and b.
    double playing(double a, double b) const
    {
        double sum = 0;
        for (auto it = stretchEndingAfter(a); it != sound_.end() && it->from < b; ++it) sum += std::min(b, it->to) - std::max(a, it->from);
        return sum;
    }
    // The part whose stretch holds t, else `fallback`.
    int partAt(double t, int fallback) const
    {
        for (int i = 0; i < int(placed_.size()); ++i)
            if (placed_[size_t(i)].from <= t + kTick && t < placed_[size_t(i)].to - kTick) return i;
        return fallback;
    }
    Fault fault(double at, const QString& sentence, int part) const
    {
        return {at, sentence.arg(names_.value(part), clock(at - origin_))};
    }
    // A stretch from `from` to `to`: to the tenth of a second, or the hundredth where a tenth would
    // not tell its ends apart (a picture or two).
    Fault ranFault(double from, double to, const QString& what, int part) const
    {
        const int decimals = clock(from - origin_) == clock(to - origin_) ? 2 : 1;
        return {from, what.arg(names_.value(part), clock(from - origin_, decimals), clock(to - origin_, decimals))};
    }

    const media::Shown& movie_;
    const QList<media::Shown>& parts_;
    const QStringList& names_;
    const std::vector<double>& pictures_;
    const std::vector<media::Stretch>& sound_;
    double origin_ = 0;   // where the movie starts: 0:00.0 in what the check says
    double frame_ = 0;    // the sound a cut may lose or repeat (one frame, at most 0.1 s)
    double halfFrame_ = 0;   // how far a part's sound may sit off its pictures (half a sound frame)
    std::vector<Placed> placed_;
    mutable std::unordered_multimap<quint64, int> runs_;   // the movie's runs of sizes (placesOf)
};

void Layout::place()
{
    const int count = int(pictures_.size());
    int next = 0;                       // the movie's first picture the parts have not shown yet
    double stopped = std::nan("");      // where the part before stopped showing
    double soundTo = sound_.empty() ? HUGE_VAL : sound_.front().from;   // where the parts' sound goes on
    for (int i = 0; i < parts_.size(); ++i) {
        const media::Shown& part = parts_.at(i);
        const std::vector<double>& q = part.pictures.starts;
        const std::vector<media::Stretch>& s = part.sound.stretches;
        const double expected = s.empty() ? HUGE_VAL : soundFrom(soundTo);   // where its sound should start
        const bool judged = expected < HUGE_VAL;
        Placed p;
        if (!q.empty()) {
            std::vector<double> offsets;
            auto add = [&](double offset) {
                if (std::none_of(offsets.begin(), offsets.end(), [&](double o) { return std::fabs(o - offset) <= kTick; }))
                    offsets.push_back(offset);
            };
            for (int lost = 0; lost <= (i > 0 ? kLostAtCut : 0); ++lost)
                if (next + lost < count) add(pictures_[size_t(next + lost)] - q.front());
            if (!std::isnan(stopped)) add(stopped - q.front());
            if (judged && count > 0) {
                // Where its sound says it starts, and the picture nearest to that.
                add(expected - s.front().from);
                const double t = expected - s.front().from + q.front();
                int k = int(std::lower_bound(pictures_.begin(), pictures_.end(), t) - pictures_.begin());
                if (k == count || (k > 0 && t - pictures_[size_t(k - 1)] < pictures_[size_t(k)] - t)) --k;
                add(pictures_[size_t(k)] - q.front());
            }
            if (offsets.empty()) add(origin_ - q.front());
            // How well an offset tells, in the order above.
            auto score = [&](double offset) {
                int off = 0, sizes = 0;
                const size_t from = i > 0 && goesOn(offset + q.front(), next) ? 1 : 0;
                for (size_t k = from; k < q.size() && k < from + size_t(kTelling); ++k) {
                    const int at = pictureAt(offset + q[k]);
                    if (at < 0) ++off;
                    else if (movie_.pictures.sizes[size_t(at)] != part.pictures.sizes[k]) ++sizes;
                }
                const double soundOff = judged ? std::fabs(offset + s.front().from - expected) : 0;
                return std::make_tuple(off, sizes, soundOff <= halfFrame_ ? 0 : 1 + int(soundOff / halfFrame_),
                                       std::isnan(stopped) ? 0.0 : std::fabs(offset + q.front() - stopped));
            };
            auto best = [&] {
                return *std::min_element(offsets.begin(), offsets.end(), [&](double a, double b) { return score(a) < score(b); });
            };
            // Where none of them holds the movie's packets: where its packets come in the movie (a
            // part before it lost or repeated a stretch).
            if (std::get<1>(score(best())) > kTelling / 2)
                for (const int at : placesOf(part.pictures.sizes, 1)) add(pictures_[size_t(at)] - q[1]);
            p.offset = best();
            next = std::max(next, pictureAfter(p.offset + q.back()));
            stopped = p.offset + part.pictures.end;
        } else {
            const double partStart = s.empty() ? 0 : s.front().from;
            p.offset = (judged ? expected : std::isnan(stopped) ? origin_ : stopped) - partStart;
        }
        const double from = std::min(q.empty() ? HUGE_VAL : q.front(), s.empty() ? HUGE_VAL : s.front().from);
        const double to = std::max(q.empty() ? -HUGE_VAL : part.pictures.end, s.empty() ? -HUGE_VAL : s.back().to);
        p.from = p.offset + (std::isfinite(from) ? from : 0);
        p.to = p.offset + (std::isfinite(to) ? to : 0);
        if (q.empty()) stopped = p.to;
        if (!s.empty()) {
            if (judged) p.soundError = p.offset + s.front().from - expected;
            soundTo = p.offset + s.back().to;
        }
        placed_.push_back(p);
    }
}

namespace {
// A run of kTelling packet sizes from `from` on, as one number.
quint64 runOf(const std::vector<int>& sizes, size_t from)
{
    quint64 h = 14695981039346656037ull;
    for (size_t k = from; k < from + size_t(kTelling); ++k) h = (h ^ quint64(quint32(sizes[k]))) * 1099511628211ull;
    return h;
}
} // namespace

std::vector<int> Layout::placesOf(const std::vector<int>& sizes, size_t from) const
{
    if (sizes.size() < from + size_t(kTelling)) return {};
    const std::vector<int>& movie = movie_.pictures.sizes;
    if (runs_.empty())
        for (size_t k = 0; k + size_t(kTelling) <= movie.size(); ++k) runs_.emplace(runOf(movie, k), int(k));
    std::vector<int> found;
    const auto [first, last] = runs_.equal_range(runOf(sizes, from));
    for (auto it = first; it != last; ++it)
        if (std::equal(sizes.begin() + std::ptrdiff_t(from), sizes.begin() + std::ptrdiff_t(from) + kTelling, movie.begin() + it->second))
            found.push_back(it->second);
    return found;
}

int Layout::nearestPlace(const std::vector<int>& sizes, size_t from, int near) const
{
    int best = -1;
    for (const int at : placesOf(sizes, from))
        if (best < 0 || std::abs(at - near) < std::abs(best - near)) best = at;
    return best;
}

bool Layout::lacks(bool pictures) const
{
    // What the containers round a part's times to, where it lacks a stream.
    constexpr double kRounding = 0.01;
    const double slack = (pictures ? movie_.pictures.frame : movie_.sound.frame) + kRounding;
    for (int i = 0; i < parts_.size(); ++i) {
        const media::Shown& part = parts_.at(i);
        const Placed& p = placed_[size_t(i)];
        if (pictures ? !part.pictures.starts.empty() : !part.sound.stretches.empty()) continue;
        if (part.pictures.starts.empty() && part.sound.stretches.empty()) return true;
        const double shown = pictures ? std::min(p.to, movie_.pictures.end) - std::max(p.from, pictures_.front()) : playing(p.from, p.to);
        if (shown > slack) return true;
    }
    return false;
}

Fault Layout::shift() const
{
    for (int i = 0; i < parts_.size(); ++i) {
        const Placed& p = placed_[size_t(i)];
        if (std::isnan(p.soundError) || std::fabs(p.soundError) <= halfFrame_ || parts_.at(i).pictures.starts.empty()) continue;
        // Where its sound should stop: where the next part's goes on, or where the movie's stops.
        double nextStart = HUGE_VAL;
        for (int j = i + 1; j < parts_.size() && nextStart == HUGE_VAL; ++j)
            if (!parts_.at(j).sound.stretches.empty()) nextStart = placed_[size_t(j)].offset + parts_.at(j).sound.stretches.front().from;
        const double endError = p.offset + parts_.at(i).sound.stretches.back().to - soundUntil(nextStart);
        if (std::fabs(endError) <= halfFrame_ || std::fabs(endError - p.soundError) > halfFrame_) continue;
        return {p.from, QStringLiteral("The part \"%1\" plays its sound %2 s %3 against its pictures.")
                            .arg(names_.value(i), QString::number(std::fabs(p.soundError), 'f', 2),
                                 p.soundError < 0 ? QStringLiteral("early") : QStringLiteral("late"))};
    }
    return {};
}

Fault Layout::pictureFault() const
{
    const int count = int(pictures_.size());
    int next = 0;              // the movie's first picture no part has shown yet
    bool shownAny = false;
    double stopped = std::nan("");   // where the part before stopped showing, where its edit list says
    for (int i = 0; i < parts_.size(); ++i) {
        const media::Shown& part = parts_.at(i);
        const std::vector<double>& q = part.pictures.starts;
        const Placed& p = placed_[size_t(i)];
        if (q.empty()) continue;
        // A picture the movie holds across the cut, which the part shows from later than its own
        // start, or than where the part before stopped showing it (by more than a frame).
        const double starts = p.offset + q.front(), from = std::isnan(stopped) ? p.from : std::min(p.from, stopped);
        if (count > 0 && starts - from > movie_.pictures.frame + kTick && pictureAfter(from) == pictureAfter(starts - 2 * kTick)
            && from >= pictures_.front() && from < movie_.pictures.end)
            return ranFault(from, starts, kMissesPictures, i);
        stopped = part.pictures.edited ? p.offset + part.pictures.end : std::nan("");
        bool cut = shownAny;   // the part's first picture comes just after a cut
        // A run of the part's pictures at the movie's pictures' times whose packets are not those
        // pictures': where it begins in the part and in the movie.
        int odd = 0;
        size_t oddFrom = 0;
        int oddAt = 0;
        for (size_t k = !q.empty() && shownAny && goesOn(p.offset + q.front(), next) ? 1 : 0; k < q.size(); ++k) {
            const double t = p.offset + q[k];
            const int from = next;
            while (next < count && pictures_[size_t(next)] < t - kTick) ++next;
            if (next - from > (cut ? kLostAtCut : 0))
                return ranFault(pictures_[size_t(from)], t, kMissesPictures,
                                partAt(pictures_[size_t(from)], i));
            cut = false;
            shownAny = true;
            if (next < count && std::fabs(pictures_[size_t(next)] - t) <= kTick) {
                if (movie_.pictures.sizes[size_t(next)] == part.pictures.sizes[k]) {
                    odd = 0;
                } else if (odd++ == 0) {
                    oddFrom = k;
                    oddAt = next;
                }
                ++next;
                // Packets of the movie's from elsewhere, at these times: the part lost a stretch
                // and the pictures after it moved up, or it shows a stretch again.
                if (odd == kTelling)
                    if (const int f = nearestPlace(part.pictures.sizes, oddFrom, oddAt); f >= 0 && f != oddAt)
                        return f > oddAt ? ranFault(pictures_[size_t(oddAt)], pictures_[size_t(f)],
                                                    kMissesPictures, i)
                                         : ranFault(pictures_[size_t(f)], pictures_[size_t(oddAt)],
                                                    kRepeatsPictures, i);
                continue;
            }
            const int again = pictureAt(t);
            if (again >= 0) {
                // Shown before: up to where the part goes on with pictures not shown yet.
                int last = again;
                while (k + 1 < q.size() && pictureAt(p.offset + q[k + 1]) == last + 1 && last + 1 < next) {
                    ++k;
                    ++last;
                }
                const double to = last + 1 < count ? pictures_[size_t(last + 1)] : movie_.pictures.end;
                return ranFault(t, to, kRepeatsPictures, i);
            }
            Fault f = fault(t, QStringLiteral("The part \"%1\" shows a picture at %2, where the movie shows none."), i);
            f.total = count == 0 || t > pictures_.back() + kTick;
            return f;
        }
    }
    if (next == count) return {};
    Fault f = ranFault(pictures_[size_t(next)], movie_.pictures.end, kMissesPictures,
                       partAt(pictures_[size_t(next)], int(parts_.size()) - 1));
    f.total = true;
    return f;
}

Fault Layout::soundFault() const
{
    if (sound_.empty()) return {};
    double cursor = sound_.front().from;   // where the parts' sound has played up to
    for (int i = 0; i < parts_.size(); ++i) {
        const Placed& p = placed_[size_t(i)];
        const std::vector<media::Stretch>& s = parts_.at(i).sound.stretches;
        for (size_t k = 0; k < s.size(); ++k) {
            const double a = p.offset + s[k].from, b = p.offset + s[k].to;
            const double allowed = (k == 0 ? frame_ : 0) + kTick;
            if (b - a - playing(a, b) > 2 * frame_ + kTick) {
                const double at = a < soundFrom(a) ? a : soundUntil(b) < b ? soundUntil(b) : a;
                Fault f = fault(at, QStringLiteral("The part \"%1\" plays sound at %2, where the movie plays none."), i);
                f.total = at > sound_.back().to;
                return f;
            }
            if (a > cursor + allowed && playing(cursor, a) > allowed) {
                const double from = soundFrom(cursor);
                return ranFault(from, a, kMissesSound, partAt(from, i));
            }
            if (a < cursor - allowed && playing(a, std::min(b, cursor)) > allowed)
                return ranFault(a, std::min(b, cursor), kRepeatsSound, i);
            cursor = std::max(cursor, b);
        }
    }
    if (playing(cursor, HUGE_VAL) <= frame_ + kTick) return {};
    Fault f = ranFault(soundFrom(cursor), sound_.back().to, kMissesSound,
                       partAt(soundFrom(cursor), int(parts_.size()) - 1));
    f.total = true;
    return f;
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
    QList<media::Facts> facts;
    for (int i = 0; i < parts.size(); ++i) {
        if (!parts.at(i).readable) return QStringLiteral("The part \"%1\" cannot be read.").arg(names.value(i));
        facts << factsOf(parts.at(i));
    }
    const media::Facts movie = factsOf(source);
    const Layout layout(source, parts, names);
    if (!source.pictures.starts.empty() && layout.lacks(true)) return QStringLiteral("A part holds no picture.");
    if (!source.sound.stretches.empty() && layout.lacks(false)) return QStringLiteral("A part holds no sound.");
    if (const Fault f = layout.shift(); !f.text.isEmpty()) return f.text;
    const Fault pictures = layout.pictureFault(), sounds = layout.soundFault();
    const Fault& first = sounds.at < pictures.at ? sounds : pictures;
    if (first.at == HUGE_VAL) return {};
    // Where the parts stop before the movie does or go on past it, what they hold in all, where that
    // shows the difference.
    if (first.total) {
        const QString all = inAll(movie, facts);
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
