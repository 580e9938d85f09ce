#pragma once
// The parts of a split laid out on the movie's time line: placed (Match.cpp), then judged against
// the movie track by track (Judge.cpp), each fault worded as Words.h says.
#include "tools/common/OutputCheck.h"
#include "tools/common/parts/Match.h"

#include <climits>
#include <optional>

namespace tools::parts {

// The check was asked to stop: thrown from within, caught where it was asked for.
struct Stopped {};

// tools::partsProblem's answer; throws Stopped once `stop` is true.
QString judged(const media::Shown& source, const QList<media::Shown>& parts, const QStringList& names, CutLoss loss, const std::atomic_bool* stop);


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
// alike (lookFault()); its subtitles, data and timecode are the movie's (othersFault(), parts/Others.h).
class Layout {
public:
    // `stop`, when given, is looked at as the check goes: once it is true, the check throws Stopped.
    // `loss`: what the split's program loses at a cut (PictureLine::lostAtCut where it loses leading
    // pictures; nothing where it keeps them).
    Layout(const media::Shown& movie, const QList<media::Shown>& parts, const QStringList& names, CutLoss loss,
           const std::atomic_bool* stop = nullptr)
        : movie_(movie), parts_(parts), names_(names), loss_(loss), stop_(stop)
    {
        origin_ = firstShown(movie);
        if (!std::isfinite(origin_)) origin_ = 0;
        // A movie without a track of a kind is looked at as one with an empty track.
        const std::vector<Pictures>& pictures = movie.pictureTracks.empty() ? noPictures_ : movie.pictureTracks;
        const std::vector<Sound>& sounds = movie.soundTracks.empty() ? noSound_ : movie.soundTracks;
        pictures_.reserve(pictures.size());
        sounds_.reserve(sounds.size());
        const std::function<void()> polled = [this] { stopIfAsked(); };
        for (size_t t = 0; t < pictures.size(); ++t) pictures_.emplace_back(pictures[t], TrackName{true, int(t), int(pictures.size())}, polled);
        for (size_t t = 0; t < sounds.size(); ++t) sounds_.emplace_back(sounds[t], TrackName{false, int(t), int(sounds.size())}, polled);
        place();
        for (const SoundLine& line : sounds_) {
            stopIfAsked();
            PacketFaults found = packetFaults(line);
            packets_.moved = earlier(packets_.moved, found.moved);
            packets_.other = earlier(packets_.other, found.other);
            inSync_.push_back(std::move(found.inSync));
        }
    }

    // A part that lacks one of the movie's tracks where the movie shows or plays it within the
    // part's stretch for more than one frame of its pictures, or one usual packet of its sound (a cut
    // within a packet gives it whole to one side, and PCM in an AVI comes in chunks of many frames),
    // beside the rounding of the stretch's ends (Placed::fromRounding, toRounding) and of the movie's times there
    // (half a tick of its track's time base). A part that shows nothing at all lacks every track
    // (Kind::HoldsNo).
    Fault lacking() const;
    // A part whose track is shown otherwise than the movie's that it holds: turned or mirrored
    // otherwise, with pixels of another shape, or marked to be played where the movie's is not (or
    // not where it is).
    Fault lookFault() const;
    // A part whose sound sits against its pictures otherwise than the movie's does: placed by its
    // pictures, one of its sound tracks starts off where the parts' goes on, and ends off where the
    // next part's starts (or the movie's stops), both by the same time, more than the track's sync
    // allowance. Told only where the pictures and the sound disagree: not where the track's packets
    // sat where the movie plays them (packetFaults()), nor where its pictures are off as far at both
    // ends (a part that repeats or lost a stretch of both: a renamed copy of the part before).
    Fault shift() const;
    // The first fault of the movie's picture tracks, of its sound tracks, and of its sound packets,
    // on its time line.
    Fault pictureFault() const;
    Fault soundFault() const;
    Fault packetFault() const { return packets_.other; }
    // A part whose sound track, packet by packet, sits off its pictures from its first packets on
    // (packetFaults()).
    Fault movedFault() const { return packets_.moved; }
    // The movie's time of each part's time 0: the middle of what its pictures allow.
    std::vector<ExactTime> offsets() const
    {
        std::vector<ExactTime> out;
        for (const Placed& p : placed_) out.push_back(p.middle());
        return out;
    }
    // How long the fault's track and the first of the other kind play in the parts, added up, and in
    // the movie (Words.h: inAll).
    Totals inAll(const Fault& f) const;
    // The sentence that tells a fault (Words.h).
    QString told(const Fault& f) const { return sentence(f, names_, origin_); }
    // Throws Stopped once the check is asked to stop; looked at every so many packets (poll()).
    void stopIfAsked() const
    {
        if (stop_ && stop_->load(std::memory_order_relaxed)) throw Stopped{};
    }
    void poll() const
    {
        if ((++polls_ & 0x3ff) == 0) stopIfAsked();
    }

private:
    // Where a part lies on the movie's time line, exactly: every offset its pictures allow (the movie's
    // time of the part's time 0, a tick of rounding each side), and its stretch, from the earliest
    // start of its tracks to the latest end, at the middle of those offsets, each end with how far it
    // may be off (half of what its offsets allow, and half a tick of the time base of the track that
    // gives it). The seconds the sentences and the sound's stretches go by are read from these.
    struct Placed {
        Span offsets;
        ExactTime fromTime, toTime, fromRounding, toRounding;
        // The movie's time of the part's time 0: the middle of what its offsets allow.
        ExactTime middle() const { return (offsets.lo + offsets.hi).halved(); }
        double offset() const { return middle().toSeconds(); }
        // Its stretch of the movie's time line, in seconds.
        double from() const { return fromTime.toSeconds(); }
        double to() const { return toTime.toSeconds(); }
        // Where it lies about t (a time of the movie's, off by up to `half`): starts at t or before it,
        // stops after it, to the rounding of each.
        bool holds(const ExactTime& t, const ExactTime& half) const
        {
            return fromTime - fromRounding <= t + half && t + half < toTime - toRounding;
        }
        // How far a time of one of its tracks may be off on the movie's time line: half of what its
        // offsets allow, and `half` (the track's half tick).
        ExactTime roundingOf(const ExactTime& half) const { return (offsets.hi - offsets.lo).halved() + half + microHalf(); }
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
    bool placeByPictures(int index, const Pictures& part, const Cursor& cursor, Placed& placed) const;
    double offsetBySound(const Pictures& part, const Lead& lead, const Cursor& cursor) const;
    bool placeBySound(const Lead& lead, Placed& placed) const;
    // Whether the part's first picture (where its track starts showing) is the movie's picture before
    // `next` going on across the cut: at no picture's time, within that one, with its bytes.
    bool goesOn(const PictureLine& line, const Pictures& part, const Placed& placed, int next) const;
    // The movie's times where a part's picture k may lie, placed as `placed`.
    Span at(const PictureLine& line, const Pictures& part, size_t k, const Span& offsets) const
    {
        const ExactTime t = timeOf(part, k), h = line.half + halfOf(part);
        return {t + offsets.lo - h, t + offsets.hi + h};
    }
    // The movie's picture at a part's picture k: of those that start where it may lie, the one that
    // best agrees with the offsets (a time base as coarse as an AVI's frames lets a tick's rounding
    // reach the pictures next to it); -1: none.
    int pictureAt(const PictureLine& line, const Pictures& part, size_t k, const Span& offsets) const
    {
        const Span span = at(line, part, k, offsets);
        int best = line.within(span);
        if (best < 0) return -1;
        const ExactTime t = timeOf(part, k);
        const auto offCentre = [&](int j) { return ((line.time(j) - t - offsets.lo) - (offsets.hi - (line.time(j) - t))).abs(); };
        ExactTime bestOff = offCentre(best);
        for (int j = best + 1; j < line.count() && line.time(j) <= span.hi; ++j)
            if (const ExactTime off = offCentre(j); off < bestOff) {
                best = j;
                bestOff = off;
            }
        return best;
    }
    Fault strayPicture(const PictureLine& line, const Pictures& part, size_t k, int at, int index) const;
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
    // Where a part before stopped showing a picture track, where its edit list says: exactly, and how
    // far it may be off.
    struct Stop {
        bool told = false;
        ExactTime time, rounding;
    };
    Fault heldFault(const PictureLine& line, const Pictures& part, int index, const Stop& stopped) const;
    // The stretch of the movie's packets of a picture track, in decoding order, that a part holds
    // one after the other from its first packet on: from the movie's key frame `from` (-1: the part
    // starts at none, or its packets are not told) up to `to` (not in), where it first holds another.
    struct Run {
        int from = -1, to = -1;
    };
    // The part's packets of the movie's picture track in decoding order, which are what a decoder
    // makes its pictures of (those its edit list hides too): they must be a run of the movie's, byte
    // for byte, that starts at one of the movie's key frames with a packet the part marks as one.
    // Where they leave the movie's run, the pictures decoded from there up to the part's next key
    // frame are not the movie's (a fault, where the part shows one of them). `run` gets the stretch.
    struct RunFault {
        Fault fault;
        bool atStart = false;   // the part starts where no decoder can
    };
    RunFault runFault(const PictureLine& line, const Pictures& part, int index, Run& run) const;
    // Where the part's run lies among the movie's packets: the movie's packet at the part's first,
    // found by the part's first picture that is the movie's at its time, with its bytes. None: its
    // pictures are judged alone (the walk tells them).
    std::optional<int64_t> runAnchor(const PictureLine& line, const Pictures& part, int index) const;
    // The part's packets from `begin` (where a player begins decoding it) against the movie's from its
    // packet `from`, as far as they go on alike and, where they part, from the part's next key frame
    // on; the first of the part's pictures that no decoder gives whole is the fault.
    RunFault followRun(const PictureLine& line, const Pictures& part, int index, int64_t from, size_t begin, Run& run) const;
    // The first and the last of a part's pictures (by its showing order) that some of its packets show.
    struct ShownSpan {
        int first = INT_MAX, last = -1;
        void add(int shown)
        {
            if (shown < 0) return;
            first = std::min(first, shown);
            last = std::max(last, shown);
        }
        bool any() const { return last >= 0; }
    };
    // The pictures the part's packets from `from` up to `to` (not in) show.
    static ShownSpan shownBy(const std::vector<Pictures::Coded>& held, size_t from, size_t to);
    // Of the part's packets from c on that are the movie's from m on, the pictures it shows that the
    // movie's decoding begun at a recovery point does not give whole yet (before its picture `whole`).
    static ShownSpan shownBeforeWhole(const std::vector<Pictures::Coded>& movie, const std::vector<Pictures::Coded>& held, size_t c, size_t m,
                                      int whole);
    // Where decoding may start: a key frame, or a recovery point (Coded::recovers).
    static bool opens(const Pictures::Coded& p) { return p.key || p.recovers > 0; }
    // Whether a run may start at the movie's packet m with the part's packet `held`: the movie's first
    // packet, where the movie itself starts; else a place where decoding may start, that the part
    // marks as one too.
    static bool startsAt(const std::vector<Pictures::Coded>& movie, int64_t m, const Pictures::Coded& held);
    // The first of the movie's pictures in showing order that decoding begun at its packet m gives
    // whole: a recovery point's from its recovery picture on (INT_MAX: none); any after a key frame (-1).
    static int wholeFrom(const std::vector<Pictures::Coded>& movie, int64_t m);
    // The fault of the part's pictures `shown`, which no decoder gives whole: `atStart`, where the
    // part starts; told as begun past the part's first packets where a player begins after `begin` 0.
    RunFault undecodable(const PictureLine& line, const Pictures& part, int index, const ShownSpan& shown, bool atStart, size_t begin) const;
    // The walk along a part's pictures; `run`, the part's, and `before`, where the run of the part
    // before stopped, say what the cut before it may lose (PictureLine::lostAtCut).
    Walked walk(const PictureLine& line, const Pictures& part, int index, Walked from, const Run& run, int before) const;
    Fault soundFault(const SoundLine& line) const;
    // The first faults the movie's sound packets tell: a part's track moved against its pictures, and
    // any other; and for each part, whether its track's packets sat where the movie plays them, against
    // its pictures (the packets then say that its sound and pictures agree).
    struct PacketFaults {
        Fault moved, other;
        std::vector<bool> inSync;
    };
    PacketFaults packetFaults(const SoundLine& line) const;
    // For each of the movie's packets of a sound track, how many parts play it, and the last that does.
    struct Counted {
        std::vector<int> found, lastIn;
    };
    // What one part's packets of the movie's sound track tell: the first fault of each kind (a stretch
    // played elsewhere apart), and whether one of them sat where the movie plays it; each packet found
    // is counted. `slack`: how far a packet may lie within a cut.
    struct PartPackets {
        Fault other, elsewhere, moved;
        bool inSync = false;
    };
    PartPackets partPackets(const SoundLine& line, int index, double slack, Counted& counted) const;
    // A part's sound track against the movie's that it holds, placed as the part is: how far its
    // packet p sits from the movie's j, exactly (every offset its pictures allow), and whether that
    // is beyond the sync allowance.
    struct PartSound {
        const SoundLine& line;
        const Sound& part;
        const Placed& placed;
        ExactTime allow;
        Span delta(size_t p, int j) const;
        bool beyond(const Span& d) const { return d.lo > allow || d.hi < -allow; }
        static double seconds(const Span& d) { return (d.lo + d.hi).halved().toSeconds(); }
    };
    // The movie's packet with the bytes of each of the part's, in order (inOrder(); -1: none).
    std::vector<int> soundMatches(const PartSound& sound) const;
    // The part's packet nth, none of the movie's packets of the track: one of another of its tracks
    // (the part holds that one in its place), or none of the movie's away from the part's ends; at
    // its ends (a packet a cut goes through), no fault.
    Fault foreignPacket(const PartSound& sound, int index, size_t nth, double lastTo, double slack) const;
    // The part's packet nth, played elsewhere than the movie plays it (`playedBefore`: a part has
    // played it already, so that later is a stretch played twice), over the packets after it that
    // sit off alike.
    Fault playedElsewhere(const PartSound& sound, int index, const std::vector<int>& matches, size_t nth, bool playedBefore) const;
    Fault countFault(const SoundLine& line, const Counted& counted, double frame, double slack) const;
    // Whether the stretch from a to b lies within a frame of a cut between two parts.
    bool atACut(double a, double b, double frame) const;
    // The part whose stretch holds t, a time of the movie's track `track`, else `fallback`.
    int partAt(double t, const TrackName& track, int fallback) const
    {
        const ExactTime at = exactOf(t), half = microHalf() + (track.pictures ? pictures_[size_t(track.track)].half : sounds_[size_t(track.track)].half);
        for (int index = 0; index < int(placed_.size()); ++index)
            if (placed_[size_t(index)].holds(at, half)) return index;
        return fallback;
    }
    // A fault over the movie's stretch from `from` to `to`, and one at a time of it (Words.h).
    static Fault over(Kind kind, double from, double to, int part, const TrackName& track)
    {
        Fault f;
        f.kind = kind;
        f.at = f.from = from;
        f.to = to;
        f.part = part;
        f.track = track;
        return f;
    }
    static Fault atTime(Kind kind, double when, int part, const TrackName& track)
    {
        Fault f;
        f.kind = kind;
        f.at = f.when = when;
        f.part = part;
        f.track = track;
        return f;
    }
    // The movie's `track` missed from `from` to `to`: told of the part whose stretch holds `from`
    // (else `fallback`); where no part reaches into the stretch, as nothing playing there, between the
    // parts around it.
    Fault missed(double from, double to, const TrackName& track, int fallback) const;

    const media::Shown& movie_;
    const QList<media::Shown>& parts_;
    const QStringList& names_;
    const CutLoss loss_;
    const std::atomic_bool* stop_;
    mutable unsigned polls_ = 0;
    const std::vector<Pictures> noPictures_{Pictures{}};
    const std::vector<Sound> noSound_{Sound{}};
    std::vector<PictureLine> pictures_;   // the movie's picture tracks (at least one, maybe empty)
    std::vector<SoundLine> sounds_;       // and its sound tracks
    double origin_ = 0;   // where the movie starts: 0:00.0 in what the check says
    std::vector<Placed> placed_;
    PacketFaults packets_;   // of all the movie's sound tracks, the earliest of each
    std::vector<std::vector<bool>> inSync_;   // for each of the movie's sound tracks, PacketFaults::inSync
    // Whether part `index`'s track that holds the movie's sound track t sat where the movie plays it,
    // packet by packet.
    bool inSyncByPackets(int t, int index) const
    {
        return size_t(t) < inSync_.size() && size_t(index) < inSync_[size_t(t)].size() && inSync_[size_t(t)][size_t(index)];
    }
    // The stretch of the movie's time line a part holds, as far as a track it lacks goes: its own,
    // reaching back to where the part before ends (the first: to the movie's start) and on to where
    // the next one starts (the last, where its pictures reach the movie's end: to the movie's end), so
    // that a clip whose sound starts before its pictures is told from where its sound started.
    std::pair<double, double> heldStretch(int index) const;
    // How far a part's first picture track starts off where the parts' pictures go on (where the part
    // before stopped showing them, else where the movie's start), and ends off where the next part's
    // start (else where the movie's end), on the movie's time line.
    std::pair<double, double> picturesOff(int index) const;
};


} // namespace tools::parts
