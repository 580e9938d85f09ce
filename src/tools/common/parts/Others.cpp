#include "tools/common/parts/Others.h"
#include "tools/common/parts/Words.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace tools {
namespace {

using media::ExactTime;
using Other = media::Shown::Other;
using Sample = Other::Sample;

enum class Kind { Subtitles, Data, Timecode };
Kind kindOf(const Other& t) { return t.timecode ? Kind::Timecode : t.subtitles ? Kind::Subtitles : Kind::Data; }

ExactTime timeOf(const Other& t, int64_t ticks) { return ExactTime::ofTicks(ticks, t.num, t.den); }
ExactTime halfTickOf(const Other& t) { return ExactTime::halfTick(t.num, t.den); }

// "0:07.5", "1:02:03.25", "0:00.042": a time to the millisecond, with as many decimals as it needs
// (one at least).
QString clock(const ExactTime& t)
{
    const int64_t ms = std::max<int64_t>(0, (t + ExactTime::ofTicks(1, 1, 2000)).floorTicks(1, 1000));
    const int decimals = ms % 10 != 0 ? 3 : ms % 100 != 0 ? 2 : 1;
    return parts::clock(double(ms) / 1000, decimals);
}

// "subtitle track", "second subtitle track", "data track 12": a track by its kind, and where there
// are several of that kind, by its place among them.
QString trackName(Kind kind, int place, int count)
{
    const QString noun = kind == Kind::Subtitles ? QStringLiteral("subtitle") : kind == Kind::Data ? QStringLiteral("data") : QStringLiteral("timecode");
    return count <= 1 ? noun + QStringLiteral(" track") : parts::placedTrack(noun, place);
}

// A timecode's count as it reads: "01:00:05:00", drop-frame "00:01:03;02" (the frame numbers 0 and 1
// of each minute but every tenth skipped, at 30 frames a second; 0 to 3 at 60), wrapping at 24 hours.
QString timecodeText(int64_t count, int perSecond, bool drop)
{
    if (perSecond <= 0) return QStringLiteral("?");
    int64_t n = count;
    int64_t day = int64_t(perSecond) * 86400;
    if (drop && perSecond % 30 == 0) {
        const int64_t skipped = perSecond / 15, tenMinutes = int64_t(perSecond) * 600 - 9 * skipped;
        day = tenMinutes * 144;
        n = (n % day + day) % day;
        const int64_t d = n / tenMinutes, m = n % tenMinutes;
        n += 9 * skipped * d + (m > skipped ? skipped * ((m - skipped) / (tenMinutes / 10)) : 0);
    } else {
        drop = false;
        n = (n % day + day) % day;
    }
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(n / (int64_t(perSecond) * 3600) % 24, 2, 10, QLatin1Char('0'))
        .arg(n / (int64_t(perSecond) * 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(n / perSecond % 60, 2, 10, QLatin1Char('0'))
        .arg(drop ? QLatin1Char(';') : QLatin1Char(':'))
        .arg(n % perSecond, 2, 10, QLatin1Char('0'));
}

// The first fault on the movie's time line.
struct Earliest {
    std::optional<ExactTime> at;
    QString text;
    void add(const ExactTime& t, const QString& what)
    {
        if (!at || t < *at) {
            at = t;
            text = what;
        }
    }
};

// One of the movie's cues or packets as a part should hold it: from where (on the movie's time line)
// to where (a cue: its end or the part's; `whole` its own end), and whether it must be there.
struct Piece {
    size_t sample = 0;
    uint64_t bytes = 0;
    ExactTime from, to, whole;
    bool timed = false;          // `to` and `whole` are known (a cue with a length)
    bool continued = false;      // a cue that started in a part before
    bool taken = false;
};

class Check {
public:
    Check(const media::Shown& movie, const QList<media::Shown>& parts, const QStringList& names,
          const std::vector<ExactTime>& offsets, const std::atomic_bool* stop)
        : movie_(movie), parts_(parts), names_(names), offsets_(offsets), stop_(stop)
    {
    }

    QString fault()
    {
        if (parts_.isEmpty() || offsets_.size() < size_t(parts_.size())) return {};
        origin_ = offsets_.front();
        matchTracks();
        for (size_t m = 0; m < movie_.otherTracks.size(); ++m) {
            if (stopped()) return {};
            // A track of a kind the cutter cannot write, that no part holds, is one the split leaves
            // out (README); any other is judged, and a part that lacks it where it plays is told.
            if (!movie_.otherTracks[m].carried && std::all_of(holder_[m].begin(), holder_[m].end(), [](int k) { return k < 0; })) continue;
            if (kindOf(movie_.otherTracks[m]) == Kind::Timecode) timecodes(m);
            else samples(m);
        }
        return stopped() ? QString() : found_.text;
    }

private:
    bool stopped() const { return stop_ && stop_->load(); }
    int count() const { return int(parts_.size()); }
    const ExactTime& offset(int part) const { return offsets_[size_t(part)]; }
    QString name(int part) const { return names_.value(part); }
    QString movieTrack(size_t m) const { return names(movie_.otherTracks, m); }
    static QString names(const std::vector<Other>& tracks, size_t k)
    {
        const Kind kind = kindOf(tracks[k]);
        int place = 0, all = 0;
        for (size_t j = 0; j < tracks.size(); ++j) {
            if (kindOf(tracks[j]) != kind) continue;
            if (j < k) ++place;
            ++all;
        }
        return trackName(kind, place, all);
    }
    // The part whose stretch holds a time of the movie's: the last one that starts at or before it
    // (the first one for a time before them all).
    int home(const ExactTime& t) const
    {
        const auto after = std::upper_bound(offsets_.begin(), offsets_.begin() + count(), t);
        return std::max(0, int(after - offsets_.begin()) - 1);
    }

    // Which of the movie's tracks each part's track holds: of its kind, in their order; a part may
    // leave one out (a data track where no packet starts within its stretch), so each goes with the
    // next of the movie's that holds its first sample. A track the movie does not hold is a fault.
    void matchTracks()
    {
        const std::vector<Other>& movie = movie_.otherTracks;
        std::vector<std::unordered_set<uint64_t>> held(movie.size());
        for (size_t m = 0; m < movie.size(); ++m)
            for (const Sample& s : movie[m].samples) held[m].insert(s.bytes);
        holder_.assign(movie.size(), std::vector<int>(size_t(count()), -1));
        for (int i = 0; i < count(); ++i) {
            const std::vector<Other>& tracks = parts_.at(i).otherTracks;
            size_t next[3] = {0, 0, 0};
            for (size_t k = 0; k < tracks.size(); ++k) {
                const Kind kind = kindOf(tracks[k]);
                size_t& from = next[int(kind)];
                const auto shown = std::find_if(tracks[k].samples.begin(), tracks[k].samples.end(), [](const Sample& s) { return !s.empty; });
                std::optional<size_t> chosen;
                for (size_t m = from; m < movie.size() && !chosen; ++m)
                    if (kindOf(movie[m]) == kind && (shown == tracks[k].samples.end() || kind == Kind::Timecode || held[m].count(shown->bytes))) chosen = m;
                for (size_t m = from; m < movie.size() && !chosen; ++m)
                    if (kindOf(movie[m]) == kind) chosen = m;
                if (!chosen) {
                    found_.add(offset(i), QStringLiteral("The part \"%1\", from %2, holds a %3 that the movie does not hold.")
                                              .arg(name(i), clock(offset(i) - origin_), names(tracks, k)));
                    continue;
                }
                holder_[*chosen][size_t(i)] = int(k);
                from = *chosen + 1;
                if (kind != Kind::Timecode) marks(i, tracks[k], *chosen);
            }
        }
    }

    // A part's track is marked to be played, and in the language, as the movie's.
    void marks(int i, const Other& track, size_t m)
    {
        const Other& movie = movie_.otherTracks[m];
        if (track.marked != movie.marked)
            found_.add(offset(i), QStringLiteral("The part \"%1\" marks its %2 %3 from %4, where the movie marks it %5.")
                                      .arg(name(i), movieTrack(m), track.marked ? QStringLiteral("to be played") : QStringLiteral("not to be played"),
                                           clock(offset(i) - origin_), movie.marked ? QStringLiteral("to be") : QStringLiteral("not to be")));
        else if (track.language != movie.language)
            found_.add(offset(i), QStringLiteral("The part \"%1\" gives its %2 %3 from %4, the movie %5.")
                                      .arg(name(i), movieTrack(m), language(track.language), clock(offset(i) - origin_), language(movie.language)));
    }
    static QString language(const QString& l) { return l.isEmpty() ? QStringLiteral("no language") : QStringLiteral("the language \"%1\"").arg(l); }

    // ---- Cues and data packets ----

    // Each of the movie's cues or packets, as the parts should hold them (Piece), part by part.
    std::vector<std::vector<Piece>> piecesOf(const Other& track) const
    {
        const bool cues = track.subtitles;
        const ExactTime half = halfTickOf(track);
        std::vector<std::vector<Piece>> pieces(static_cast<size_t>(count()));
        for (size_t s = 0; s < track.samples.size(); ++s) {
            const Sample& sample = track.samples[s];
            if (sample.empty) continue;
            const ExactTime a = timeOf(track, sample.at);
            const bool timed = cues && sample.length >= 0;
            const ExactTime b = timed ? timeOf(track, sample.at + sample.length) : a;
            const int i = home(a);
            const auto piece = [&](int j, bool continued) {
                Piece p{s, sample.bytes, std::max(a, offset(j)), b, b, timed, continued};
                if (j + 1 < count()) p.to = std::min(b, offset(j + 1));
                pieces[size_t(j)].push_back(p);
            };
            piece(i, false);
            if (cues) {
                for (int j = i + 1; j < count() && offset(j) < b; ++j) piece(j, true);
            } else {
                // A packet within half a tick of a cut may lie on either side of it.
                if (i > 0 && a - offset(i) <= half) piece(i - 1, false);
                if (i + 1 < count() && offset(i + 1) - a <= half) piece(i + 1, false);
            }
        }
        for (std::vector<Piece>& list : pieces)
            std::stable_sort(list.begin(), list.end(), [](const Piece& x, const Piece& y) { return x.from < y.from; });
        return pieces;
    }

    // The movie's subtitle or data track `m` in every part.
    void samples(size_t m)
    {
        const Other& track = movie_.otherTracks[m];
        const bool cues = track.subtitles;
        std::vector<std::vector<Piece>> pieces = piecesOf(track);
        std::vector<int> times(track.samples.size(), 0);              // how many parts hold each
        std::vector<std::optional<ExactTime>> shownTo(track.samples.size());   // a cue: where the parts' show it to
        for (int i = 0; i < count(); ++i) {
            if (stopped()) return;
            const int k = holder_[m][size_t(i)];
            const Other* held = k >= 0 ? &parts_.at(i).otherTracks[size_t(k)] : nullptr;
            std::vector<Piece>& expected = pieces[size_t(i)];
            // The part's cues or packets, each one of the movie's there.
            std::optional<std::pair<ExactTime, const Sample*>> stray;
            if (held) {
                const ExactTime allowed = halfTickOf(track) + halfTickOf(*held);
                for (const Sample& sample : held->samples) {
                    if (sample.empty) continue;
                    const ExactTime at = offset(i) + timeOf(*held, sample.at);
                    const std::optional<ExactTime> to =
                        cues && sample.length >= 0 ? std::optional(offset(i) + timeOf(*held, sample.at + sample.length)) : std::nullopt;
                    Piece* p = pieceAt(expected, at, to, sample.bytes, allowed, times);
                    if (!p) {
                        if (!stray) stray = {at, &sample};
                        continue;
                    }
                    p->taken = true;
                    ++times[p->sample];
                    const ExactTime end = to ? *to : p->to;
                    if (!shownTo[p->sample] || *shownTo[p->sample] < end) shownTo[p->sample] = end;
                }
            }
            // One that is not the movie's there; where it is one of the movie's moved, that one is told
            // as moved, not as missed.
            if (stray)
                if (const Piece* moved = strayFault(i, m, *held, expected, stray->first, *stray->second)) ++times[moved->sample];
            // The movie's cues the part misses: each that starts within its stretch, and one that runs
            // on into it from a part that does not show it whole.
            for (const Piece& p : expected) {
                if (!cues || p.taken) continue;
                const ExactTime allowed = halfTickOf(track) + (held ? halfTickOf(*held) : ExactTime());
                if (p.timed && p.to - p.from <= allowed) continue;   // within the rounding of nothing
                if (p.continued && shownTo[p.sample] && *shownTo[p.sample] + allowed >= p.whole) continue;
                found_.add(p.from, held ? missesText(i, m, p) : lacksText(i, m, p));
                break;
            }
        }
        if (cues) return;
        // Every packet is in a part.
        for (size_t s = 0; s < track.samples.size(); ++s) {
            if (track.samples[s].empty || times[s] > 0) continue;
            const ExactTime a = timeOf(track, track.samples[s].at);
            const int i = home(a);
            Piece p{s, track.samples[s].bytes, std::max(a, offset(i)), a, a, false, false};
            found_.add(p.from, holder_[m][size_t(i)] >= 0 ? missesText(i, m, p) : lacksText(i, m, p));
            break;
        }
    }

    // The movie's piece a part's cue or packet is: its bytes, at its time (a cue to its end or the
    // part's), not yet held by this part nor, a packet, by another.
    static Piece* pieceAt(std::vector<Piece>& expected, const ExactTime& at, const std::optional<ExactTime>& to, uint64_t bytes,
                          const ExactTime& allowed, const std::vector<int>& times)
    {
        auto it = std::lower_bound(expected.begin(), expected.end(), at - allowed, [](const Piece& p, const ExactTime& t) { return p.from < t; });
        for (; it != expected.end() && it->from <= at + allowed; ++it) {
            if (it->taken || it->bytes != bytes) continue;
            if (!it->timed && times[it->sample] > 0) continue;   // a packet another part holds
            if (!media::sameTime(at, allowed, it->from, ExactTime())) continue;
            if (to && it->timed && !media::sameTime(*to, allowed, it->to, ExactTime()) && !media::sameTime(*to, allowed, it->whole, ExactTime()))
                continue;
            return &*it;
        }
        return nullptr;
    }

    QString span(const Piece& p) const
    {
        if (!p.timed) return QStringLiteral("at ") + clock(p.from - origin_);
        return QStringLiteral("from %1 to %2").arg(clock(p.from - origin_), clock(p.to - origin_));
    }
    QString missesText(int i, size_t m, const Piece& p) const
    {
        const bool cue = movie_.otherTracks[m].subtitles;
        return QStringLiteral("The part \"%1\" misses the %2 the movie's %3 %4 %5.")
            .arg(name(i), cue ? QStringLiteral("cue") : QStringLiteral("packet"), movieTrack(m), cue ? QStringLiteral("shows") : QStringLiteral("holds"), span(p));
    }
    QString lacksText(int i, size_t m, const Piece& p) const
    {
        const bool cue = movie_.otherTracks[m].subtitles;
        return QStringLiteral("The part \"%1\" lacks the movie's %2, which %3 %4 there.")
            .arg(name(i), movieTrack(m), cue ? QStringLiteral("shows a cue") : QStringLiteral("holds a packet"), span(p));
    }
    // A part's cue or packet that is not the movie's where the part holds it: one of the movie's, moved
    // (the piece it is, told as moved), or none (nullptr).
    const Piece* strayFault(int i, size_t m, const Other& held, std::vector<Piece>& expected, const ExactTime& at, const Sample& sample)
    {
        const bool cue = movie_.otherTracks[m].subtitles;
        const QString where = cue && sample.length >= 0
                                  ? QStringLiteral("from %1 to %2").arg(clock(at - origin_), clock(offset(i) + timeOf(held, sample.at + sample.length) - origin_))
                                  : QStringLiteral("at ") + clock(at - origin_);
        for (Piece& p : expected) {
            if (p.taken || p.bytes != sample.bytes) continue;
            p.taken = true;
            found_.add(std::min(at, p.from), QStringLiteral("The part \"%1\" %2 of the movie's %3 %4, which the movie %5 %6.")
                                                 .arg(name(i), cue ? QStringLiteral("shows a cue") : QStringLiteral("holds a packet"), movieTrack(m), where,
                                                      cue ? QStringLiteral("shows") : QStringLiteral("holds"), span(p)));
            return &p;
        }
        found_.add(at, QStringLiteral("The part \"%1\" %2 on its %3 %4 that the movie does not %5 there.")
                           .arg(name(i), cue ? QStringLiteral("shows a cue") : QStringLiteral("holds a packet"), movieTrack(m), where,
                                cue ? QStringLiteral("show") : QStringLiteral("hold")));
        return nullptr;
    }

    // ---- Timecode ----

    // Each part's timecode counts, at its first sample, the movie's count there.
    void timecodes(size_t m)
    {
        const Other& movie = movie_.otherTracks[m];
        if (movie.frame < 0 || movie.samples.empty()) return;
        const ExactTime start = timeOf(movie, movie.samples.front().at);
        const auto reads = [](const Other& t, int64_t count) { return timecodeText(count, t.framesPerSecond, t.dropFrame); };
        for (int i = 0; i < count(); ++i) {
            const int k = holder_[m][size_t(i)];
            const Other* held = k >= 0 ? &parts_.at(i).otherTracks[size_t(k)] : nullptr;
            const ExactTime at = held && !held->samples.empty() ? offset(i) + timeOf(*held, held->samples.front().at) : offset(i);
            // The frames from the movie's count to there, to the nearest one; within the rounding of
            // both files' times, either of two.
            const ExactTime since = at - start;
            const ExactTime allowed = halfTickOf(movie) + (held ? halfTickOf(*held) : ExactTime());
            // A part placed past any movie's length gives a count that saturates: held within reach
            // of the arithmetic below, it matches no count of the movie's.
            constexpr int64_t kFar = int64_t(1) << 62;
            const int64_t nearest = std::clamp<int64_t>(
                (since + ExactTime::ofTicks(1, movie.rateDen, 2 * movie.rateNum)).floorTicks(movie.rateDen, movie.rateNum), -kFar, kFar);
            std::vector<int64_t> counts;
            for (int64_t n = nearest - 1; n <= nearest + 1; ++n)
                if ((ExactTime::ofTicks(n, movie.rateDen, movie.rateNum) - since).abs() <= ExactTime::ofTicks(1, movie.rateDen, 2 * movie.rateNum) + allowed)
                    counts.push_back(movie.frame + n);
            const QString expected = reads(movie, counts.empty() ? movie.frame + nearest : counts.front());
            const QString there = QStringLiteral(" at the part's first picture (%1)").arg(clock(at - origin_));
            if (!held) {
                found_.add(at, QStringLiteral("The part \"%1\" lacks the movie's %2, which counts %3%4.").arg(name(i), movieTrack(m), expected, there));
                continue;
            }
            if (held->frame < 0) {
                found_.add(at, QStringLiteral("The part \"%1\" holds a %2 that counts nothing, where the movie's counts %3%4.")
                                   .arg(name(i), movieTrack(m), expected, there));
                continue;
            }
            if (held->rateNum * movie.rateDen != movie.rateNum * held->rateDen || held->framesPerSecond != movie.framesPerSecond
                || held->dropFrame != movie.dropFrame) {
                found_.add(at, QStringLiteral("The part \"%1\" counts its %2 from %3 at %4 frames a second%5, the movie at %6%7.")
                                   .arg(name(i), movieTrack(m), clock(at - origin_), rate(*held),
                                        held->dropFrame ? QStringLiteral(" drop-frame") : QString(), rate(movie),
                                        movie.dropFrame ? QStringLiteral(" drop-frame") : QString()));
                continue;
            }
            const QString reading = reads(*held, held->frame);
            if (std::none_of(counts.begin(), counts.end(), [&](int64_t c) { return reads(movie, c) == reading; }))
                found_.add(at, QStringLiteral("The part \"%1\" starts its %2 at %3, where the movie's counts %4%5.")
                                   .arg(name(i), movieTrack(m), reading, expected, there));
        }
    }
    static QString rate(const Other& t)
    {
        return t.rateDen == 1 || t.rateDen == 0 ? QString::number(t.rateNum) : QString::number(double(t.rateNum) / double(t.rateDen), 'f', 3);
    }

    const media::Shown& movie_;
    const QList<media::Shown>& parts_;
    const QStringList& names_;
    const std::vector<ExactTime>& offsets_;
    const std::atomic_bool* stop_;
    ExactTime origin_;
    // For each of the movie's tracks and each part: the part's track that holds it, -1 for none.
    std::vector<std::vector<int>> holder_;
    Earliest found_;
};

} // namespace

QString othersFault(const media::Shown& movie, const QList<media::Shown>& parts, const QStringList& names,
                    const std::vector<media::ExactTime>& offsets, const std::atomic_bool* stop)
{
    return Check(movie, parts, names, offsets, stop).fault();
}

} // namespace tools
