#pragma once
// The parts check's first step: the movie's tracks looked up by time and by their packets' bytes, so
// that each of a part's packets is matched to the movie's it is, in order.
#include "media/ExactTime.h"
#include "media/Shown.h"
#include "tools/common/parts/Words.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace tools::parts {

using Pictures = media::Shown::Pictures;
using Sound = media::Shown::Sound;

// What the parts may differ by from the movie (README, "What it does"), beside the containers'
// rounding (half a tick of its time base for each time stamp). The pictures a cut may lose are the
// movie's stream's to say, never a count: the leading pictures of the key frame the part after the
// cut starts at, which lean on pictures of both sides (README, "What it does not do";
// PictureLine::lostAtCut).
// The sound a cut may lose or repeat: one frame of its codec (Vorbis in Matroska), at most this.
constexpr double kMostSoundAtCut = 0.1;
// A part's sound may sit off its pictures by half a frame of its codec (Sound::frame), and half a
// tick of its time base for each of the two time stamps compared (`half`; none in an AVI, whose
// times are exact counts), and a microsecond, as seconds in doubles are compared.
inline double syncAllowance(double soundFrame, double half) { return soundFrame / 2 + 2 * half + 1e-6; }
// How far a part's pixel shape may be from the movie's: a track header's width is kept to 1/65536.
constexpr double kShapeSlack = 0.002;

// How many of a part's first pictures tell where it lies in the movie.
constexpr int kTelling = 16;

using media::ExactTime;

// A time given in seconds only (a made-up file's), to the microsecond, and the half of that.
inline ExactTime exactOf(double seconds) { return ExactTime::ofTicks(std::llround(seconds * 1e6), 1, 1000000); }
inline ExactTime microHalf() { return ExactTime::halfTick(1, 1000000); }
// A picture track's start k exactly, and how far each may be off.
inline ExactTime timeOf(const Pictures& p, size_t k) { return p.times.empty() ? exactOf(p.starts[k]) : p.times[k]; }
inline ExactTime halfOf(const Pictures& p) { return p.times.empty() ? microHalf() : p.half; }
// A sound packet's time stamp exactly, and how far it may be off.
inline ExactTime timeOf(const Sound& s, const media::Packet& p) { return s.stamped ? p.at : exactOf(p.from); }
inline ExactTime halfOf(const Sound& s) { return s.stamped ? s.half : microHalf(); }
// One frame of a sound track's codec exactly (a made-up file's to the microsecond).
inline ExactTime frameOf(const Sound& s) { return s.frameTime == ExactTime() ? exactOf(s.frame) : s.frameTime; }

// An exact stretch of time, both ends in.
struct Span {
    ExactTime lo, hi;
    bool holds(const ExactTime& t) const { return lo <= t && t <= hi; }
};
// One time given in seconds (to the microsecond), as a stretch.
inline Span exactly(double seconds)
{
    const ExactTime t = exactOf(seconds);
    return {t, t};
}

// The movie's packets of a track by their bytes (media::bytesOf): where each comes in the track, in
// order, so that a part's packet is looked up at the place the part has reached (a binary search
// among the packets alike: silence, or a still picture, costs no more than packets all different).
class PacketIndex {
public:
    // `poll` is called every 1024 packets (a 2-hour PCM track holds a million places).
    template <class Bytes, class Poll> void fill(size_t count, Bytes bytes, Poll poll)
    {
        places_.reserve(count);
        for (size_t k = 0; k < count; ++k) {
            if ((k & 0x3ff) == 0) poll();
            places_[bytes(k)].push_back(int(k));
        }
    }
    bool holds(uint64_t bytes) const { return places_.count(bytes) > 0; }
    // The first packet with these bytes at `from` or after it (-1: none).
    int firstFrom(uint64_t bytes, int from) const
    {
        const std::vector<int>* v = of(bytes);
        if (!v) return -1;
        const auto it = std::lower_bound(v->begin(), v->end(), from);
        return it == v->end() ? -1 : *it;
    }
    // The last packet with these bytes before `before` (-1: none).
    int lastBefore(uint64_t bytes, int before) const
    {
        const std::vector<int>* v = of(bytes);
        if (!v) return -1;
        const auto it = std::lower_bound(v->begin(), v->end(), before);
        return it == v->begin() ? -1 : *std::prev(it);
    }
    // Of the packets with these bytes, those around where `below(k)` turns false (the packets' times
    // in order: the first at or after a time, and its neighbours), each given to `visit`.
    template <class Below, class Visit> void around(uint64_t bytes, Below below, Visit visit) const
    {
        const std::vector<int>* v = of(bytes);
        if (!v) return;
        const auto it = std::partition_point(v->begin(), v->end(), below);
        for (auto k = it - std::min<std::ptrdiff_t>(2, it - v->begin()); k != v->end() && k < it + 2; ++k) visit(*k);
    }

private:
    const std::vector<int>* of(uint64_t bytes) const
    {
        const auto it = places_.find(bytes);
        return it == places_.end() ? nullptr : &it->second;
    }
    std::unordered_map<uint64_t, std::vector<int>> places_;
};

// One of the movie's picture tracks, looked up by time (exactly) and by packets.
class PictureLine {
public:
    PictureLine(const Pictures& t, TrackName name, std::function<void()> poll) : track(t), name(name), half(halfOf(t)), poll_(std::move(poll))
    {
        times_.reserve(t.starts.size());
        for (size_t k = 0; k < t.starts.size(); ++k) times_.push_back(timeOf(t, k));
        // Its packets in decoding order: the one that shows each picture, and the key frame each
        // comes after.
        codedOf_.assign(t.coded.empty() ? 0 : t.starts.size(), -1);
        keyOf_.reserve(t.coded.size());
        int key = -1;
        for (size_t c = 0; c < t.coded.size(); ++c) {
            if ((c & 0x3ff) == 0) poll_();
            if (t.coded[c].key) key = int(c);
            keyOf_.push_back(key);
            const int shown = t.coded[c].shown;
            if (shown >= 0 && size_t(shown) < codedOf_.size()) codedOf_[size_t(shown)] = int(c);
        }
        // The pictures shown before the first key frame's are decoded from packets before it, or lean
        // on them (its leading pictures): no decoder shows them whole, and no part owes them (a movie
        // cut from a longer one by a stream copy that kept the packets before the cut's key frame, a
        // capture that starts within a group). A key frame hidden by the edit list hides them too.
        const auto firstKey = std::find_if(t.coded.begin(), t.coded.end(), [](const Pictures::Coded& c) { return c.key; });
        if (firstKey != t.coded.end() && firstKey->shown > 0) owedFrom_ = firstKey->shown;
    }

    int count() const { return int(track.starts.size()); }
    // The first picture the parts owe: the first key frame's (0 where it is the first, or not told).
    int owedFrom() const { return owedFrom_; }
    double start(int k) const { return track.starts[size_t(k)]; }
    const ExactTime& time(int k) const { return times_[size_t(k)]; }
    // The picture that starts within `span` (the first), else -1.
    int within(const Span& span) const
    {
        const int k = int(std::lower_bound(times_.begin(), times_.end(), span.lo) - times_.begin());
        return k < count() && times_[size_t(k)] <= span.hi ? k : -1;
    }
    // The first picture that starts after t.
    int after(const ExactTime& t) const { return int(std::upper_bound(times_.begin(), times_.end(), t) - times_.begin()); }
    // How long the track shows pictures between a and b.
    double showing(double a, double b) const
    {
        return track.starts.empty() ? 0 : std::max(0.0, std::min(b, track.end) - std::max(a, track.starts.front()));
    }
    // Whether its packets in decoding order are told (Pictures::coded), the packet that shows
    // picture k (-1: none told), and the last key frame at or before packet c (-1: none).
    bool coded() const { return !track.coded.empty(); }
    int codedOf(int k) const { return k >= 0 && size_t(k) < codedOf_.size() ? codedOf_[size_t(k)] : -1; }
    int keyOf(int c) const { return c >= 0 && size_t(c) < keyOf_.size() ? keyOf_[size_t(c)] : -1; }
    // Whether its pictures from k up to `to` (not in) may all be lost at a cut: each a leading
    // picture of the key frame `key` (its packet) that the part after the cut starts at, whose
    // packet lies at or after `before` (where the part before the cut stops holding the movie's
    // packets; -1: not told), so that neither side can show it.
    bool lostAtCut(int k, int to, int key, int before) const
    {
        if (key < 0 || k >= to) return false;
        for (; k < to; ++k) {
            const int c = codedOf(k);
            if (c < 0 || !track.coded[size_t(c)].leads || keyOf(c) != key || c < before) return false;
        }
        return true;
    }
    // How many of its pictures from k on, one after the other, are leading pictures: the most a cut
    // there may lose.
    int leadingFrom(int k) const
    {
        int n = 0;
        for (int c = codedOf(k); c >= 0 && track.coded[size_t(c)].leads; c = codedOf(k + n)) ++n;
        return n;
    }
    // Whether one of the track's packets holds these bytes.
    bool holds(uint64_t bytes) const { return index().holds(bytes); }
    // The track's packets by their bytes.
    const PacketIndex& index() const
    {
        if (!indexed_) {
            packets_.fill(track.bytes.size(), [&](size_t k) { return track.bytes[k]; }, poll_);
            indexed_ = true;
        }
        return packets_;
    }

    const Pictures& track;
    const TrackName name;
    const ExactTime half;   // how far each of its times may be off

private:
    std::vector<ExactTime> times_;
    std::vector<int> codedOf_, keyOf_;
    int owedFrom_ = 0;
    std::function<void()> poll_;
    mutable PacketIndex packets_;
    mutable bool indexed_ = false;
};

// One of the movie's sound tracks, looked up by time and by packets, with what a part may differ by
// from it.
class SoundLine {
public:
    SoundLine(const Sound& t, TrackName name, const std::function<void()>& poll)
        : track(t), stretches(t.stretches), name(name), atCut(std::min(t.frame, kMostSoundAtCut)), sync(syncAllowance(t.frame, halfOf(t).toSeconds())),
          atEnds(exactOf(t.packet)), half(halfOf(t)), frameTime(frameOf(t))
    {
        if (byBytes()) packets_.fill(t.packets.size(), [&](size_t k) { return t.packets[k].bytes; }, poll);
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
    const double sync;     // how far a part's may sit off its pictures: half a frame of its codec and its stamps' rounding
    // How much of it a part may lack at its ends, beside the rounding of where they lie: a packet a cut
    // goes through is the next part's (PCM in an AVI comes in chunks of many frames).
    const ExactTime atEnds;
    const ExactTime half;        // how far each of its time stamps may be off
    const ExactTime frameTime;   // one frame of its codec, exactly
    // How far a part's packet may sit off the movie's against the part's pictures: half a frame of
    // its codec, and half a tick of each time stamp (the movie's packet's and the part's).
    ExactTime syncWith(const Sound& part) const { return frameTime.halved() + half + halfOf(part); }
    // What a cut may lose or repeat of it, beside the rounding of the stamps around it: a frame.
    double cutSlack() const { return frameTime.toSeconds() + 2 * (half + half).toSeconds(); }

private:
    // The first stretch that ends after t.
    std::vector<media::Stretch>::const_iterator endingAfter(double t) const
    {
        return std::upper_bound(stretches.begin(), stretches.end(), t, [](double v, const media::Stretch& s) { return v < s.to; });
    }

    PacketIndex packets_;
};

// Which of the movie's packets each of a part's packets is (-1: none of the movie's), by their
// bytes and their order: each the packet after the one before where its bytes are that one's; else
// the part lost the packets up to the next with its bytes, or plays again the packets just before
// (it goes on, after as many packets as those, with the packet it left off at), whichever is the
// shorter stretch of the movie; else it goes back to the last with its bytes. The first packet (and
// one after a run of the part's own) is the one `byTime` gives: of those with its bytes, the one
// nearest its time. Past kMostJumps leaps, the rest are taken by time alone (a part that is none of
// the movie's in order costs no more than one that is).
constexpr int kMostJumps = 64;
std::vector<int> inOrder(const std::vector<media::Packet>& movie, const PacketIndex& index, const std::vector<media::Packet>& part,
                         const std::function<int(size_t)>& byTime, const std::function<void()>& poll);

// Which of a part's tracks of a kind holds each of the movie's (-1: none): the one at the same place
// among the part's tracks of that kind. Where the part has fewer (a clip leaves out a track that has
// no packet in its stretch), its tracks are the movie's in the same order that hold the most of them
// (`together(t, k)`: how long the part's track k plays the movie's track t, once placed: by the
// movie's packets it holds, or where those do not tell, by time). Where two ways of matching hold
// as much, a part's track is taken as the earlier of the movie's tracks: going back from the last
// tracks, a later track of the movie's is left out wherever that costs nothing.
inline std::vector<int> matched(size_t movieTracks, size_t partTracks, const std::function<double(size_t, size_t)>& together)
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
inline double firstShown(const media::Shown& f)
{
    double first = HUGE_VAL;
    for (const Pictures& p : f.pictureTracks)
        if (!p.starts.empty()) first = std::min(first, p.starts.front());
    for (const Sound& s : f.soundTracks)
        if (!s.stretches.empty()) first = std::min(first, s.stretches.front().from);
    return first;
}

inline bool showsNothing(const media::Shown& f) { return !std::isfinite(firstShown(f)); }

} // namespace tools::parts
