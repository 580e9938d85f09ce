#include "media/Shown.h"
#include "media/KeyFrames.h"
#include "media/NalUnits.h"

#include "media/ClipExtras.h"
#include "media/MediaInternal.h"
#include "media/MovieClock.h"
#include "media/MovieDecoding.h"
#include "media/Proofs.h"
#include "media/Turn.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include <QFile>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace media {

// Every byte of a packet is hashed (xxHash's XXH3, which hashes faster than the file is read): a
// packet found in a part holds the very bytes of the movie's.
uint64_t bytesOf(const uint8_t* data, int size)
{
    const size_t n = data && size > 0 ? size_t(size) : 0;
    const uint64_t h = XXH3_64bits(n ? data : nullptr, n);
    // The size in the top bits (up to 16 MB), so that packets of other sizes never share a number.
    return (uint64_t(n) << 40) ^ (h & ((uint64_t(1) << 40) - 1));
}

namespace {

// How far the reading lets a time be off where it places packets against its track's edit and joins
// them into stretches: a millisecond, the coarsest rounding of the times it meets (Matroska's, and a
// MOV edit's end carried into its track's time base). The parts check does not place pictures or
// packets by it: it takes their times exactly (Packet::at, Pictures::times), each with its half tick.
constexpr double kTick = 0.001;

// Half a tick of a stream's time base: the most a time stamp the file wrote in it is off by. An AVI
// writes no time stamps: each stream's times are counts in its own clock (scale/rate) of its chunks,
// or of its bytes or samples where its header counts them, and are exact: no rounding.
ExactTime halfTickOf(const AVFormatContext* fmt, const AVStream* st)
{
    if (fmt && fmt->iformat && av_match_name("avi", fmt->iformat->name)) return {};
    return ExactTime::halfTick(st->time_base.num, st->time_base.den);
}

// How a player is told to show the stream (Look).
Look lookOf(const AVStream* st)
{
    Look look;
    look.marked = st->disposition & AV_DISPOSITION_DEFAULT;
    // The container's, else the codec's (an H.263 picture's 12:11): the shape a player shows.
    const AVRational sar = av_guess_sample_aspect_ratio(nullptr, const_cast<AVStream*>(st), nullptr);
    if (sar.num > 0 && sar.den > 0) look.pixelAspect = av_q2d(sar);
    // The display matrix as Turn reads it: a mirror first, then a right angle clockwise; the look
    // keeps it anticlockwise.
    const Turn turn = turnOf(st);
    look.mirrored = turn.mirrored();
    look.turn = (360 - turn.degrees()) % 360;
    return look;
}

// Where an edit list shows a MOV track, in its own time base: from its start to the end of its edit
// (the libraries' stream start and length). Other containers show every packet as it comes.
struct Window {
    int64_t from = INT64_MIN, to = INT64_MAX;
};
Window windowOf(const AVFormatContext* fmt, const AVStream* st)
{
    Window w;
    if (!isMov(fmt) || st->start_time == AV_NOPTS_VALUE || st->duration == AV_NOPTS_VALUE || st->duration <= 0) return w;
    w.from = st->start_time;
    // A crafted file's length may run past the times a packet can have: the track then shows to its end.
    if (__builtin_add_overflow(st->start_time, st->duration, &w.to)) w.to = INT64_MAX;
    return w;
}

// The same for a stream as the reading places it: a track placed by its edit list shows from where the
// list starts it to where the list ends it; any other, as the libraries place it.
Window windowOn(const ClockedReading& reading, const AVFormatContext* fmt, int stream)
{
    if (reading.end(stream) != INT64_MAX) return {reading.start(stream), reading.end(stream)};
    return windowOf(fmt, fmt->streams[stream]);
}

// The median of some lengths; 0 for none.
int64_t median(std::vector<int64_t> v)
{
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The median step from one time to the next of times in order; 0 for fewer than two.
int64_t usualStep(const std::vector<int64_t>& times)
{
    std::vector<int64_t> steps;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1]) steps.push_back(times[i] - times[i - 1]);
    return median(std::move(steps));
}

// Whether a reading was asked to stop, looked at every 1024 steps of a long loop (`step`): what a
// file's packets make once read takes a while for a long movie too.
inline bool stopAsked(const std::atomic_bool* stop, size_t step) { return (step & 1023) == 0 && stop && stop->load(); }

// ---- A picture track ----

// The NAL units of an H.264 or HEVC track held as length-prefixed units, as its description (avcC,
// hvcC) holds them: its parameter sets and any SEI it carries; and the width of the length before
// each unit in its packets (0: a track of another kind, or a description that cannot be read), and
// whether the track is HEVC (else H.264 or another kind).
struct Description {
    int lengthSize = 0;
    bool hevc = false;
    std::vector<std::string> units;
};
Description descriptionOf(const AVCodecParameters* c)
{
    Description found;
    found.hevc = c->codec_id == AV_CODEC_ID_HEVC;
    const uint8_t* d = c->extradata;
    const int size = c->extradata_size;
    if (c->codec_id == AV_CODEC_ID_H264 || found.hevc) found.lengthSize = nal::lengthSizeOf(d, size, found.hevc);
    if (!d || size < 7 || d[0] != 1) return found;
    int at = 0;
    const auto unit = [&]() {
        if (at + 2 > size) return false;
        const int n = d[at] << 8 | d[at + 1];
        if (at + 2 + n > size) return false;
        found.units.emplace_back(reinterpret_cast<const char*>(d + at + 2), size_t(n));
        at += 2 + n;
        return true;
    };
    if (c->codec_id == AV_CODEC_ID_H264) {
        at = 6;
        for (int k = d[5] & 0x1f; k > 0; --k)
            if (!unit()) return found;
        if (at >= size) return found;
        for (int k = d[at++]; k > 0; --k)
            if (!unit()) return found;
    } else if (found.hevc && size >= 23) {
        at = 23;
        for (int arrays = d[22]; arrays > 0 && at + 3 <= size; --arrays) {
            int count = d[at + 1] << 8 | d[at + 2];
            at += 3;
            for (; count > 0; --count)
                if (!unit()) return found;
        }
    }
    return found;
}

// A picture packet's bytes (bytesOf) without the NAL units of its track's description that it may
// carry in front of its picture, and without access unit delimiters: mkvmerge puts the description's
// units into the first key frame of each part of an HEVC movie, and drops the delimiters that a
// transport stream's H.264 or HEVC brings along into a movie remuxed by a stream copy; the picture is
// the movie's all the same. A packet that carries none, or that cannot be read as NAL units, is taken
// whole.
uint64_t pictureBytesOf(const AVPacket* pkt, const Description& description)
{
    const int lengthSize = description.lengthSize;
    if (lengthSize == 0 || !pkt->data) return bytesOf(pkt->data, pkt->size);
    const auto delimiter = [&](uint8_t header) { return description.hevc ? ((header >> 1) & 0x3f) == 35 : (header & 0x1f) == 9; };
    std::vector<uint8_t> kept;
    bool dropped = false;
    for (int at = 0; at < pkt->size;) {
        if (pkt->size - at < lengthSize) return bytesOf(pkt->data, pkt->size);
        uint64_t n = 0;
        for (int i = 0; i < lengthSize; ++i) n = n << 8 | pkt->data[at + i];
        if (n == 0 || n > uint64_t(pkt->size - at - lengthSize)) return bytesOf(pkt->data, pkt->size);
        const int end = at + lengthSize + int(n);
        const std::string_view body(reinterpret_cast<const char*>(pkt->data + at + lengthSize), size_t(n));
        if (delimiter(uint8_t(body.front())) || std::find(description.units.begin(), description.units.end(), body) != description.units.end())
            dropped = true;
        else kept.insert(kept.end(), pkt->data + at, pkt->data + end);
        at = end;
    }
    return dropped ? bytesOf(kept.data(), int(kept.size())) : bytesOf(pkt->data, pkt->size);
}

class PictureTrack {
public:
    PictureTrack(const ClockedReading& reading, AVFormatContext* fmt, int stream)
        : reading_(reading), fmt_(fmt), stream_(stream), st_(fmt->streams[stream]),
          from_(isMov(fmt) ? reading.start(stream) : INT64_MIN), step_(frameStep(fmt, fmt->streams[stream])),
          description_(descriptionOf(fmt->streams[stream]->codecpar)), mpeg4_(fmt->streams[stream]->codecpar->codec_id == AV_CODEC_ID_MPEG4),
          starts_(st_->codecpar), edited_(reading.startsByEdit(stream))
    {
    }

    void take(const AVPacket* pkt)
    {
        const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const uint64_t bytes = bytesOf(pkt);
        // Every packet in decoding order, as the decoder is given it: the hidden ones and those
        // without a time too.
        const bool marked = markedAsKey(pkt);
        const StartReader::Packet start = starts_.read(pkt->data, pkt->size, marked);
        // How many frames decoding begun here must pass before its pictures are whole (0: a key frame).
        const int recovery = start.frames;
        const int k = int(coded_.size());
        Shown::Pictures::Coded c;
        c.bytes = bytes;
        // A key frame proves itself (StartReader::Packet::key), or is a recovery point of its own
        // picture whose picture leans on none (x264's open-group I pictures); a count of 0 on a
        // picture that leans on others proves nothing (proveOpenings).
        c.key = start.key || (recovery == 0 && start.read && start.intra);
        c.marked = marked;
        coded_.push_back(c);
        recovery_.push_back(recovery);
        references_.push_back(start.reference);
        codedAt_.push_back(t);
        vops_.push_back(int8_t(start.vop));
        if (t == AV_NOPTS_VALUE) return;
        if (edited_ && t <= from_) {
            // Where a player may begin decoding (Pictures::decodedFrom).
            if (marked) lastMarked_ = k;
            lastShownBy_ = k;
        }
        if (t < from_) {
            if (t > onScreen_.t) onScreen_ = {t, bytes, k};
        } else if (!(pkt->flags & AV_PKT_FLAG_DISCARD)) {
            met({t, bytes, k}, pkt->duration > 0 ? pkt->duration : step_);
        }
    }

    Shown::Pictures shown(const std::atomic_bool* stop)
    {
        Shown::Pictures s;
        s.look = lookOf(st_);
        const double base = av_q2d(st_->time_base);
        // The picture on screen where the track starts, unless one starts there.
        const bool startsThere = std::any_of(pictures_.begin(), pictures_.end(), [&](const Met& p) { return p.t == from_; });
        if (onScreen_.t != INT64_MIN && !startsThere) met({from_, onScreen_.bytes, onScreen_.coded}, step_);
        // A picture that starts where its track's edit ends (within a tick) is not shown: a last
        // picture without length.
        const Window w = windowOn(reading_, fmt_, stream_);
        const int64_t tick = av_rescale_q(std::llround(kTick * AV_TIME_BASE), AV_TIME_BASE_Q, st_->time_base);
        pictures_.erase(std::remove_if(pictures_.begin(), pictures_.end(), [&](const Met& p) { return w.to != INT64_MAX && p.t >= w.to - tick; }),
                        pictures_.end());
        const auto earlier = [](const Met& a, const Met& b) { return a.t < b.t; };
        if (!std::is_sorted(pictures_.begin(), pictures_.end(), earlier)) std::stable_sort(pictures_.begin(), pictures_.end(), earlier);
        // A picture the next one starts with is shown for no time (the decoder gives a track's last
        // pictures so where their times would go back): the later one is shown.
        size_t kept = 0;
        for (size_t k = 0; k < pictures_.size(); ++k)
            if (k + 1 == pictures_.size() || pictures_[k + 1].t != pictures_[k].t) pictures_[kept++] = pictures_[k];
        pictures_.resize(kept);
        if (stop && stop->load()) return s;
        std::vector<int64_t> starts;
        starts.reserve(pictures_.size());
        s.starts.reserve(pictures_.size());
        s.bytes.reserve(pictures_.size());
        s.times.reserve(pictures_.size());
        const AVRational tb = st_->time_base;
        s.half = halfTickOf(fmt_, st_);
        for (const Met& p : pictures_) {
            if (stopAsked(stop, starts.size())) return s;
            coded_[size_t(p.coded)].shown = int(starts.size());
            starts.push_back(p.t);
            s.starts.push_back(double(p.t) * base);
            s.times.push_back(ExactTime::ofTicks(p.t, tb.num, tb.den));
            s.bytes.push_back(p.bytes);
        }
        if (!pictures_.empty()) s.end = double(w.to != INT64_MAX ? w.to : lastStart_ + lastLength_) * base;
        s.edited = w.to != INT64_MAX;
        const int64_t usual = usualStep(starts);
        s.frame = double(usual > 0 ? usual : lastLength_) * base;
        markLeading(stop);
        markRecovery();
        s.coded = std::move(coded_);
        s.decodedFrom = lastMarked_ >= 0 ? lastMarked_ : std::max(0, lastShownBy_);
        s.stream = stream_;
        return s;
    }

private:
    struct Met {
        int64_t t;
        uint64_t bytes;
        int coded;   // its packet in coded_
    };
    // Whether the file marks the packet as a key frame. A MOV or MP4 track's marks are its sync
    // samples (its index, read in the order its packets come), where a player begins decoding: the
    // libraries' reading of an H.264 track marks its recovery points as well, which the file may not.
    bool markedAsKey(const AVPacket* pkt) const
    {
        if (isMov(fmt_)) {
            const AVIndexEntry* e = avformat_index_get_entry(fmt_->streams[stream_], int(coded_.size()));
            if (e && e->pos == pkt->pos) return e->flags & AVINDEX_KEYFRAME;
        }
        return pkt->flags & AV_PKT_FLAG_KEY;
    }
    void met(const Met& m, int64_t length)
    {
        pictures_.push_back(m);
        if (m.t >= lastStart_) {
            lastStart_ = m.t;
            lastLength_ = length;
        }
    }

    // The leading pictures of each key frame (and of each place the file says decoding gives whole
    // pictures at once, which only decoding may prove): those after it in decoding order, before the
    // next, that are shown before it. Where the times are in decoding order (MPEG-4 part 2 in an
    // AVI, which stores no showing times: each chunk's time is its place), its B-VOPs just after the
    // key frame, which a decoder shows before the I-VOP it was given first.
    void markLeading(const std::atomic_bool* stop)
    {
        bool reordered = false;
        int64_t last = INT64_MIN;
        for (const int64_t t : codedAt_) {
            if (t == AV_NOPTS_VALUE) continue;
            reordered = reordered || t < last;
            last = std::max(last, t);
        }
        const bool byVops = mpeg4_ && !reordered;
        int64_t keyAt = AV_NOPTS_VALUE;
        bool leading = false;   // (byVops) still in the run of B-VOPs after a key frame
        for (size_t k = 0; k < coded_.size(); ++k) {
            if (stopAsked(stop, k)) return;
            Shown::Pictures::Coded& c = coded_[k];
            if (recovery_[k] == 0) {
                keyAt = codedAt_[k];
                leading = true;
                continue;
            }
            if (byVops) {
                leading = leading && vops_[k] == 2;
                c.leads = leading;
            } else {
                c.leads = keyAt != AV_NOPTS_VALUE && codedAt_[k] != AV_NOPTS_VALUE && codedAt_[k] < keyAt;
            }
        }
    }

    // Where decoding begun at each recovery point gives the movie's pictures: from its recovery
    // picture on, in showing order (nal::RecoveryPoints). A track whose pictures never get there
    // leaves it no place to start.
    void markRecovery()
    {
        nal::RecoveryPoints points;
        for (size_t k = 0; k < coded_.size(); ++k) {
            coded_[k].recovers = recovery_[k] > 0 ? -1 : recovery_[k];
            points.next(int64_t(k), recovery_[k], references_[k],
                        [&](int64_t point) { coded_[size_t(point)].recovers = int(std::min<int64_t>(int64_t(k) - point, INT_MAX)); });
        }
    }

    const ClockedReading& reading_;
    AVFormatContext* fmt_;
    const int stream_;
    const AVStream* st_;
    const int64_t from_;   // where the track starts to be shown (a MOV's edit list), else INT64_MIN
    const int64_t step_;   // one frame of its guessed rate
    const Description description_;   // the NAL units its description holds (pictureBytesOf)
    const bool mpeg4_;                // MPEG-4 part 2, whose key frames are told by their VOPs
    uint64_t bytesOf(const AVPacket* pkt) const { return pictureBytesOf(pkt, description_); }
    std::vector<Met> pictures_;
    Met onScreen_{INT64_MIN, 0, -1};
    int64_t lastStart_ = INT64_MIN, lastLength_ = 0;
    std::vector<Shown::Pictures::Coded> coded_;   // every packet, in decoding order
    std::vector<int64_t> codedAt_;                // and its time (AV_NOPTS_VALUE: none)
    std::vector<int8_t> vops_;                    // and, for MPEG-4 part 2, its first VOP's coding type
    std::vector<int> recovery_;                   // and, where marked, its recovery frames (-1: no start)
    std::vector<bool> references_;                // and, for H.264, whether it moves frame_num on
    StartReader starts_;                          // where decoding may begin, read in decoding order
    const bool edited_;                           // its start is its edit list's
    int lastMarked_ = -1, lastShownBy_ = -1;      // the last packet marked, and any, shown by that start
};

// ---- A sound track ----

// One sound packet's time, in the stream's time base, and its bytes; `to` kUnknown: not told by the
// codec or the container.
struct Span {
    int64_t from, to;
    uint64_t bytes;
};
constexpr int64_t kUnknown = INT64_MIN;

// One frame of a sound codec: its fixed frame, one sample of PCM, else `usualTicks` of the stream's
// time base (its usual packet).
ExactTime exactFrame(const AVCodecParameters* c, int64_t usualTicks, AVRational base)
{
    if (c->sample_rate > 0 && c->frame_size > 0) return ExactTime::ofTicks(c->frame_size, 1, c->sample_rate);
    if (c->sample_rate > 0 && av_get_bits_per_sample(c->codec_id) > 0) return ExactTime::ofTicks(1, 1, c->sample_rate);
    return ExactTime::ofTicks(usualTicks, base.num, base.den);
}

// Sound that a DV stream carries in its pictures (an AVI's "iavs" stream, a DV file): each DV frame
// holds its picture's own samples (NTSC's 1,600 or 1,602 at 48 kHz, 1,601.6 on average), so the sound
// goes with its pictures frame by frame, up to a sample and a half off each picture's time, and no
// split can move it against them by less than a frame. Its codec's frame is a DV frame's samples: its
// usual packet. An AVI's own sound stream (type 2 DV) has its format's tag.
bool carriedInDvFrames(const AVFormatContext* fmt, const AVStream* st)
{
    if (!fmt || !fmt->iformat || av_get_bits_per_sample(st->codecpar->codec_id) <= 0 || st->codecpar->codec_tag != 0) return false;
    if (av_match_name("dv", fmt->iformat->name)) return true;
    if (!av_match_name("avi", fmt->iformat->name)) return false;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_id == AV_CODEC_ID_DVVIDEO) return true;
    return false;
}

// ---- Places in a PCM track's samples ----

// PCM's packets are runs of samples that each file groups its own way (a MOV's chunks, an AVI's, a
// cut that shortens the packet it goes through), so the movie's packets are not a part's. Its
// samples are: the places that the samples themselves choose, in the track's samples read as one
// run across its packets, are the same in the movie and in any part that holds the same samples,
// wherever their packets start and end. A place is where a hash of the kChoosing samples from there
// on (each sample's bytes digested to a byte, the window rolling on as one word) meets a condition
// (about one sample in 256) and their digests are not all alike (a silence chooses none); it is told
// by a hash of the kTelling samples from there on, and it lasts as long as they play.
class SamplePlaces {
public:
    static constexpr int kChoosing = 8, kTelling = 64;
    static_assert(kChoosing == 8, "the window is a word of a byte a sample");

    // `sampleBytes`: one sample of all channels; `rate`: samples a second; `base`: the stream's time
    // base.
    SamplePlaces(int sampleBytes, int rate, AVRational base)
        : step_(size_t(sampleBytes)), rate_(rate), base_(av_q2d(base)), tb_(base), mask_(sampleBytes >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * sampleBytes)) - 1),
          jump_(kJump + base_)
    {
    }

    // A packet's samples, at `t` in the stream's time base (AV_NOPTS_VALUE: not told); where they
    // play on the samples' count, in seconds (NaN: no count yet).
    Stretch take(const uint8_t* data, int size, int64_t t)
    {
        if (!data || size <= 0) return {std::nan(""), std::nan("")};
        const int64_t first = bufferFrom_ + int64_t(buffer_.size() / step_);
        // The samples' own clock: a packet's time starts a new count only where it leaves the count
        // (a gap, a jump), not where the container rounded it (Matroska's milliseconds, and its laced
        // frames, which the libraries place a whole millisecond apart).
        if (t != AV_NOPTS_VALUE) {
            const double at = double(t) * base_;
            if (starts_.empty() || std::fabs(at - timeOf(first, starts_.back())) > jump_) {
                starts_.push_back({first, at});
                startTicks_.push_back(t);
            }
        }
        if (starts_.empty()) return {std::nan(""), std::nan("")};   // no time yet
        const Stretch played{timeOf(first, starts_.back()), timeOf(first + int64_t(size_t(size) / step_), starts_.back())};
        buffer_.insert(buffer_.end(), data, data + size);
        const int64_t have = bufferFrom_ + int64_t(buffer_.size() / step_);
        // On locals: the loop runs once a sample.
        const uint8_t* const samples = buffer_.data();
        const int64_t from = bufferFrom_;
        int64_t at = at_;
        uint64_t window = window_;
        for (; at + kTelling <= have; ++at) {
            const uint8_t* sample = samples + size_t(at - from) * step_;
            if (!rolling_) {
                // The first window, sample by sample.
                for (int k = 0; k < kChoosing; ++k) window = window << 8 | digestOf(sample + size_t(k) * step_);
                rolling_ = true;
            }
            // Where its samples' digests are not all alike, and a hash of them meets the condition.
            if (((window * 0x9E3779B97F4A7C15ull) >> 56) == 0 && window != (window & 0xff) * 0x0101010101010101ull) place(at, sample);
            // The window moves on by a sample.
            window = window << 8 | digestOf(sample + size_t(kChoosing) * step_);
        }
        at_ = at;
        window_ = window;
        // Keep the samples from the next place on.
        const size_t done = size_t(at_ - bufferFrom_) * step_;
        if (done > 0 && done <= buffer_.size()) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(done));
            bufferFrom_ = at_;
        }
        return played;
    }

    // The places found, each within [from, to) of the stream's time line (seconds).
    std::vector<Packet> within(double from, double to) const
    {
        const double half = 0.5 / rate_, length = double(kTelling) / rate_;
        std::vector<Packet> out;
        out.reserve(places_.size());
        for (const Packet& p : places_)
            if (p.from >= from - half && p.from + length <= to + half) out.push_back({p.from, p.from + length, p.bytes, p.at});
        return out;
    }

private:
    // How far a packet's time may lie from the samples' count before it starts a new count.
    static constexpr double kJump = 0.005;

    // One sample's bytes (all channels) as one byte. The window's samples are read 8 bytes at a time:
    // the samples kept after it (kTelling) hold more than that.
    uint64_t digestOf(const uint8_t* sample) const
    {
        uint64_t word;
        if (step_ <= 8) {
            std::memcpy(&word, sample, 8);
            return ((word & mask_) * 0xC2B2AE3D27D4EB4Full) >> 56;
        }
        uint64_t v = 0;
        for (size_t k = 0; k < step_; k += 8) {
            std::memcpy(&word, sample + k, 8);
            if (step_ - k < 8) word &= (uint64_t(1) << (8 * (step_ - k))) - 1;
            v = (v ^ word) * 0xC2B2AE3D27D4EB4Full;
        }
        return v >> 56;
    }

    double timeOf(int64_t sample, const std::pair<int64_t, double>& start) const { return start.second + double(sample - start.first) / rate_; }

    // A place at the sample `at`: its time on the count it belongs to.
    void place(int64_t at, const uint8_t* sample)
    {
        while (start_ + 1 < starts_.size() && starts_[start_ + 1].first <= at) ++start_;
        // Exactly: the count's first time stamp, and the samples from there.
        const ExactTime exact = ExactTime::ofTicks(startTicks_[start_], tb_.num, tb_.den) + ExactTime::ofTicks(at - starts_[start_].first, 1, rate_);
        places_.push_back({timeOf(at, starts_[start_]), 0, bytesOf(sample, int(step_) * kTelling), exact});
    }

    const size_t step_;
    const int rate_;
    const double base_;
    const AVRational tb_;
    const uint64_t mask_;                            // a sample's bytes in a word (up to 8)
    const double jump_;
    std::vector<uint8_t> buffer_;                    // the samples from `bufferFrom_` on
    int64_t bufferFrom_ = 0;
    std::vector<std::pair<int64_t, double>> starts_;   // where each count starts: its first sample, its time
    std::vector<int64_t> startTicks_;                  // and that time as the file wrote it
    size_t start_ = 0;                               // the count of the sample at `at_`
    int64_t at_ = 0;                                 // the next sample that may be a place
    bool rolling_ = false;
    uint64_t window_ = 0;                            // the digests of the kChoosing samples from `at_` on, a byte each
    std::vector<Packet> places_;
};

// The PCM samples' size of all channels, in bytes (0: not PCM, or not whole bytes).
int pcmSampleBytes(const AVCodecParameters* c)
{
    if (c->codec_id < AV_CODEC_ID_FIRST_AUDIO || c->codec_id >= AV_CODEC_ID_ADPCM_IMA_QT) return 0;
    // Planar PCM lays each packet out channel by channel: its bytes are not one run of samples.
    switch (c->codec_id) {
    case AV_CODEC_ID_PCM_S8_PLANAR:
    case AV_CODEC_ID_PCM_S16LE_PLANAR:
    case AV_CODEC_ID_PCM_S16BE_PLANAR:
    case AV_CODEC_ID_PCM_S24LE_PLANAR:
    case AV_CODEC_ID_PCM_S32LE_PLANAR:
        return 0;
    default:
        break;
    }
    const int bits = av_get_bits_per_sample(c->codec_id);
    if (bits <= 0 || bits % 8 != 0 || c->ch_layout.nb_channels <= 0 || c->sample_rate <= 0) return 0;
    return bits / 8 * c->ch_layout.nb_channels;
}

// Its packets' spans as they are read, and where an edit list's start cuts into its first ones.
class SoundTrack {
public:
    SoundTrack(const ClockedReading& reading, AVFormatContext* fmt, int stream)
        : reading_(reading), fmt_(fmt), stream_(stream), st_(fmt->streams[stream]),
          perSample_{1, std::max(1, st_->codecpar->sample_rate)}
    {
        if (const int bytes = pcmSampleBytes(st_->codecpar))
            places_ = std::make_unique<SamplePlaces>(bytes, st_->codecpar->sample_rate, st_->time_base);
    }

    void take(AVPacket* pkt)
    {
        const int64_t t = playedAt(pkt);
        // PCM's samples, hidden ones and those of a packet without a time too: the places are found
        // in the samples as one run, then kept where the track is shown.
        const Stretch counted = places_ ? places_->take(pkt->data, pkt->size, t) : Stretch{std::nan(""), std::nan("")};
        if (t == AV_NOPTS_VALUE) return;
        // Samples skipped at a packet's start (from an edit list's start on, which may lie packets
        // later) or dropped at its end.
        size_t n = 0;
        const uint8_t* skip = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &n);
        int64_t dropped = 0;
        if (skip && n >= 8) {
            if (AV_RL32(skip) > 0) from_ = std::max(from_, t + av_rescale_q(AV_RL32(skip), perSample_, st_->time_base));
            dropped = av_rescale_q(AV_RL32(skip + 4), perSample_, st_->time_base);
        }
        if (pkt->flags & AV_PKT_FLAG_DISCARD) return;
        // A packet's length: its codec's frame or PCM's bytes, else the container's. A container may
        // stretch a packet over a gap in the sound that follows it (an MP4 sample as long as the
        // silence after it): that sound is not played, and a packet lost there is not hidden.
        const int64_t ofCodec = av_rescale_q(av_get_audio_frame_duration2(st_->codecpar, pkt->size), perSample_, st_->time_base);
        const int64_t length = ofCodec > 0 ? ofCodec : pkt->duration;
        if (!std::isnan(counted.from)) {
            // PCM where its samples' count places it (a Matroska block's laced frames each a whole
            // millisecond apart in the libraries' times, their samples a third more). Its packets are
            // not told by their bytes: its places are.
            const double base = av_q2d(st_->time_base);
            const int64_t from = int64_t(std::llround(counted.from / base));
            spans_.push_back({from, std::max(from, int64_t(std::llround(counted.to / base)) - dropped), 0});
            return;
        }
        spans_.push_back({t, length > 0 ? std::max(t, t + length - dropped) : kUnknown, bytesOf(pkt->data, pkt->size)});
    }

    Shown::Sound shown(const std::atomic_bool* stop)
    {
        Window w = windowOn(reading_, fmt_, stream_);
        w.from = std::max(w.from, from_);
        Shown::Sound s;
        s.stretches = stretches(w, s.packets, stop);
        if (stop && stop->load()) return s;
        s.packet = packet_;
        s.frameTime = carriedInDvFrames(fmt_, st_) && packetTicks_ > 0 ? ExactTime::ofTicks(packetTicks_, st_->time_base.num, st_->time_base.den)
                                                                        : exactFrame(st_->codecpar, packetTicks_, st_->time_base);
        s.frame = s.frameTime.toSeconds();
        s.framed = av_get_bits_per_sample(st_->codecpar->codec_id) == 0;
        if (places_) {
            const double base = av_q2d(st_->time_base);
            s.packets = places_->within(w.from == INT64_MIN ? -HUGE_VAL : double(w.from) * base, w.to == INT64_MAX ? HUGE_VAL : double(w.to) * base);
            s.placed = true;
        }
        s.half = halfTickOf(fmt_, st_);
        s.stamped = true;
        s.look = lookOf(st_);
        return s;
    }

private:
    // Joins the packets' spans into stretches (each span cut to the window first), in seconds, and
    // gives each packet the window shows, in `packets`; and finds the usual packet's length. A packet of unknown length (AAC read without probing) lasts as
    // long as the packets' usual step; none lasts past the start of the next. Packets join where one
    // starts within a quarter of the usual step (or a tick) of where the one before ended: Matroska
    // rounds each time to the millisecond, and a packet lost leaves a whole step.
    std::vector<Stretch> stretches(Window w, std::vector<Packet>& packets, const std::atomic_bool* stop)
    {
        const double base = av_q2d(st_->time_base);
        const auto earlier = [](const Span& a, const Span& b) { return a.from < b.from; };
        if (!std::is_sorted(spans_.begin(), spans_.end(), earlier)) std::stable_sort(spans_.begin(), spans_.end(), earlier);
        if (stop && stop->load()) return {};
        std::vector<int64_t> starts, lengths;
        starts.reserve(spans_.size());
        lengths.reserve(spans_.size());
        for (const Span& s : spans_) starts.push_back(s.from);
        const int64_t usual = usualStep(starts);
        const double join = std::max(kTick, double(usual) * base / 4);
        std::vector<Stretch> out;
        for (size_t i = 0; i < spans_.size(); ++i) {
            if (stopAsked(stop, i)) return {};
            Span& s = spans_[i];
            if (s.to == kUnknown) s.to = s.from + usual;
            // A packet plays until the next one starts at the latest: a file whose times say that its
            // packets overlap (a sound header whose clock runs at twice the codec's) plays each of them
            // for their step.
            if (i + 1 < spans_.size()) s.to = std::min(s.to, spans_[i + 1].from);
            if (s.to > s.from) lengths.push_back(s.to - s.from);
            const double from = double(std::max(s.from, w.from)) * base, to = double(std::min(s.to, w.to)) * base;
            if (to <= from) continue;
            packets.push_back({from, to, s.bytes, ExactTime::ofTicks(s.from, st_->time_base.num, st_->time_base.den)});
            if (!out.empty() && std::fabs(from - out.back().to) <= join)
                out.back().to = std::max(out.back().to, to);
            else
                out.push_back({from, to});
        }
        packetTicks_ = median(std::move(lengths));
        packet_ = double(packetTicks_) * base;
        return out;
    }

    // When the packet plays. An AVI's sound counted by the chunk, each chunk a frame of its clock (a
    // tick of 64 samples or more), the libraries time as so many frames as blocks of its format's
    // block align go into each chunk, at least one: chunks longer than the block align (DTS as
    // FFmpeg's AVI writer stores it, MP3 at low rates in chunks longer than 576 bytes) run ahead of
    // the sound, and chunks that hold several frames (MP3, AC-3 muxed two or more to a chunk; the
    // libraries' parser gives them one by one, the first at the chunk's time) fall behind it. Its
    // decoder plays the frames one after another: from the first such packet on, each plays a frame
    // after the one before, from that one's time.
    int64_t playedAt(const AVPacket* pkt)
    {
        const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        // A frame after the first of its chunk: the parser gives it without a place in the file.
        const bool laterFrame = pkt->pos < 0 && av_stream_get_parser(st_);
        const AVRational tick = av_mul_q(st_->time_base, AVRational{std::max(1, st_->codecpar->sample_rate), 1});
        const bool frameTick = tick.den == 1 && tick.num >= 64;
        if (byBlocksNext_ == AV_NOPTS_VALUE && t != AV_NOPTS_VALUE && frameTick && st_->codecpar->block_align > 0 &&
            (pkt->size > st_->codecpar->block_align || laterFrame) && fmt_->iformat && av_match_name("avi", fmt_->iformat->name))
            byBlocksNext_ = t;
        if (byBlocksNext_ == AV_NOPTS_VALUE) return t;
        return byBlocksNext_++;
    }

    const ClockedReading& reading_;
    AVFormatContext* fmt_;
    const int stream_;
    const AVStream* st_;
    const AVRational perSample_;
    int64_t byBlocksNext_ = AV_NOPTS_VALUE;   // sound counted by blocks: where its next packet plays
    std::vector<Span> spans_;
    int64_t from_ = INT64_MIN;   // where an edit list's start cuts into the first packets
    double packet_ = 0;
    int64_t packetTicks_ = 0;   // the same in the stream's ticks
    std::unique_ptr<SamplePlaces> places_;   // PCM's
};
// ---- A subtitle, timecode or data track ----

// Whether a subtitle sample shows nothing: a mov_text sample whose text is 0 bytes long (what the MOV
// writer fills the gaps between cues with), a text cue of blanks alone, or no bytes at all.
bool emptyCue(const AVCodecParameters* c, const uint8_t* data, int size)
{
    if (!data || size <= 0) return true;
    if (c->codec_id == AV_CODEC_ID_MOV_TEXT) return size < 2 || AV_RB16(data) == 0;
    const AVCodecDescriptor* d = avcodec_descriptor_get(c->codec_id);
    if (!d || !(d->props & AV_CODEC_PROP_TEXT_SUB)) return false;
    return std::all_of(data, data + size, [](uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == 0; });
}

class OtherTrack {
public:
    explicit OtherTrack(const AVStream* st) : st_(st) {}

    void take(const AVPacket* pkt)
    {
        const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (t == AV_NOPTS_VALUE || (pkt->flags & AV_PKT_FLAG_DISCARD)) return;
        const bool subtitles = st_->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
        samples_.push_back({t, pkt->duration > 0 ? pkt->duration : -1, bytesOf(pkt->data, pkt->size),
                            subtitles && emptyCue(st_->codecpar, pkt->data, pkt->size)});
        // A timecode sample: the frame it counts, 4 bytes big-endian.
        if (counted_ == INT64_MIN || t < first_) {
            first_ = t;
            counted_ = pkt->data && pkt->size >= 4 ? int64_t(AV_RB32(pkt->data)) : -1;
        }
    }

    Shown::Other shown()
    {
        Shown::Other s;
        const AVCodecParameters* c = st_->codecpar;
        s.subtitles = c->codec_type == AVMEDIA_TYPE_SUBTITLE;
        s.timecode = c->codec_tag == MKTAG('t', 'm', 'c', 'd');
        s.num = st_->time_base.num;
        s.den = st_->time_base.den;
        std::stable_sort(samples_.begin(), samples_.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
        s.samples = std::move(samples_);
        s.marked = st_->disposition & AV_DISPOSITION_DEFAULT;
        static const AVOutputFormat* const clips = av_guess_format("mov", nullptr, nullptr);
        s.carried = s.timecode || internal::extraKind(st_, clips) != internal::Extra::None;
        if (const AVDictionaryEntry* e = av_dict_get(st_->metadata, "language", nullptr, 0); e && std::strcmp(e->value, "und") != 0)
            s.language = QString::fromUtf8(e->value);
        // A timecode track's description (QuickTime's `tmcd` sample description, after its 8 bytes of
        // header): 4 reserved bytes, its flags, its timescale, a frame's length in it, and the frames
        // it counts a second.
        if (s.timecode && c->extradata && c->extradata_size >= 17) {
            const uint8_t* d = c->extradata;
            s.dropFrame = AV_RB32(d + 4) & 1;
            s.rateNum = AV_RB32(d + 8);
            s.rateDen = AV_RB32(d + 12);
            s.framesPerSecond = d[16];
            if (s.rateNum > 0 && s.rateDen > 0 && s.framesPerSecond > 0 && counted_ != INT64_MIN) s.frame = counted_;
        }
        return s;
    }

private:
    const AVStream* st_;
    std::vector<Shown::Other::Sample> samples_;
    int64_t first_ = INT64_MAX, counted_ = INT64_MIN;   // the first sample's time, and the frame it counts
};
} // namespace

Shown shown(const QString& path, const std::atomic_bool* stop)
{
    auto stopped = [stop] { return stop && stop->load(); };
    // On the movie's own clock, as the cutter reads it: a MOV track placed as its edit list places it.
    ClockedReading reading;
    if (!reading.open(path, stop) || stopped()) return {};
    AVFormatContext* fmt = reading.fmt();
    // Every picture track but cover pictures, every sound track, every subtitle and data track the
    // libraries read as packets (not a MOV's chapter track: its titles are the file's chapters), in
    // the file's order; the other streams are not read.
    std::vector<PictureTrack> pictures;
    std::vector<SoundTrack> sounds;
    std::vector<OtherTrack> others;
    std::vector<int> pictureOf(fmt->nb_streams, -1), soundOf(fmt->nb_streams, -1), otherOf(fmt->nb_streams, -1);
    pictures.reserve(fmt->nb_streams);
    sounds.reserve(fmt->nb_streams);
    others.reserve(fmt->nb_streams);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        if (internal::isPictureTrack(st)) {
            pictureOf[i] = int(pictures.size());
            pictures.emplace_back(reading, fmt, int(i));
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            soundOf[i] = int(sounds.size());
            sounds.emplace_back(reading, fmt, int(i));
        } else if ((st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE || st->codecpar->codec_type == AVMEDIA_TYPE_DATA)
                   && st->discard < AVDISCARD_ALL) {
            otherOf[i] = int(others.size());
            others.emplace_back(st);
        } else {
            st->discard = AVDISCARD_ALL;
        }
    }

    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    for (;;) {
        if (stopped()) return {};
        const int rc = reading.read(pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) break;   // the end, or a damaged tail: what was read stands
        const unsigned i = unsigned(pkt->stream_index);
        if (i < pictureOf.size() && pictureOf[i] >= 0) pictures[size_t(pictureOf[i])].take(pkt.get());
        else if (i < soundOf.size() && soundOf[i] >= 0) sounds[size_t(soundOf[i])].take(pkt.get());
        else if (i < otherOf.size() && otherOf[i] >= 0) others[size_t(otherOf[i])].take(pkt.get());
        av_packet_unref(pkt.get());
    }
    if (stopped()) return {};
    Shown s;
    s.readable = true;
    for (PictureTrack& p : pictures) s.pictureTracks.push_back(p.shown(stop));
    for (SoundTrack& t : sounds) s.soundTracks.push_back(t.shown(stop));
    for (OtherTrack& t : others) s.otherTracks.push_back(t.shown());
    if (stopped()) return {};
    return s;
}

namespace {

// The movie's packet from which on its packets are the part's from `begin` on (that one and the one
// after agree, where the part holds one after), else the first with its bytes; -1 where none has them.
int64_t movieAt(const std::vector<Shown::Pictures::Coded>& movie, const std::vector<Shown::Pictures::Coded>& held, size_t begin)
{
    int64_t found = -1;
    for (size_t m = 0; m < movie.size(); ++m) {
        if (movie[m].bytes != held[begin].bytes) continue;
        if (begin + 1 >= held.size() || (m + 1 < movie.size() && movie[m + 1].bytes == held[begin + 1].bytes)) return int64_t(m);
        if (found < 0) found = int64_t(m);
    }
    return found;
}

// A file's stream's time base, read from its header; {0, 1} where it cannot be read.
AVRational timeBaseOf(const QString& path, int stream, const std::atomic_bool* stop)
{
    internal::Input in;
    if (stream < 0 || !in.open(path, stop) || unsigned(stream) >= in.fmt->nb_streams) return {0, 1};
    return in.fmt->streams[stream]->time_base;
}

int64_t ticksOf(double seconds, AVRational base) { return std::llround(seconds / av_q2d(base)); }

// Proves the part's opening of its picture track `held` (the movie's `track`), as proveOpenings tells.
void proveOpening(const QString& movie, Shown::Pictures& track, const QString& part, Shown::Pictures& held, const std::atomic_bool* stop)
{
    if (held.coded.empty() || held.starts.empty() || track.coded.empty() || held.stream < 0 || track.stream < 0) return;
    const size_t begin = size_t(std::clamp<int64_t>(held.decodedFrom, 0, int64_t(held.coded.size()) - 1));
    const Shown::Pictures::Coded& opening = held.coded[begin];
    if (opening.key || opening.recovers != 0) return;
    const int64_t m = movieAt(track.coded, held.coded, begin);
    if (m < 0) return;
    // The first picture decoded from there that the part shows, and the movie's same one: their
    // times set the part on the movie's time line.
    size_t c = begin;
    for (; c < held.coded.size() && size_t(m) + (c - begin) < track.coded.size(); ++c) {
        const Shown::Pictures::Coded& mine = held.coded[c];
        const Shown::Pictures::Coded& movies = track.coded[size_t(m) + (c - begin)];
        if (mine.bytes != movies.bytes) return;
        if (mine.shown >= 0 && movies.shown >= 0) break;
    }
    if (c >= held.coded.size() || size_t(m) + (c - begin) >= track.coded.size()) return;
    const int k = held.coded[c].shown, j = track.coded[size_t(m) + (c - begin)].shown;
    const AVRational base = timeBaseOf(movie, track.stream, stop), own = timeBaseOf(part, held.stream, stop);
    if (base.num <= 0 || own.num <= 0) return;
    const std::shared_ptr<const internal::MovieDecoding> decoding = internal::movieDecoding(movie, track.stream);
    if (!decoding) return;
    internal::ClipOpening o;
    o.clip = part;
    o.movieStream = track.stream;
    o.clipStream = held.stream;
    o.from = ticksOf(track.starts[size_t(j)], base);
    o.to = o.from + ticksOf(held.end - held.starts[size_t(k)], base);
    o.clipFrom = ticksOf(held.starts[size_t(k)], own);
    o.shift = o.from - av_rescale_q(o.clipFrom, own, base);
    o.decodedFrom = o.from;
    internal::Proof proof;
    if (!internal::proveOpening(o, *decoding, base, stop, &proof)) return;
    if (proof.whole) {
        track.coded[size_t(m)].key = held.coded[begin].key = true;
        return;
    }
    // Whole from the movie's first picture after the last that differs: as many packets on as the
    // one that shows it (past the movie's end where none does).
    const auto after = std::lower_bound(track.starts.begin(), track.starts.end(), proof.wrongTo - 1e-6);
    const int whole = int(after - track.starts.begin());
    int64_t r = int64_t(track.coded.size()) - m;
    for (size_t d = size_t(m); d < track.coded.size(); ++d)
        if (track.coded[d].shown == whole) {
            r = std::max<int64_t>(1, int64_t(d) - m);
            break;
        }
    track.coded[size_t(m)].recovers = held.coded[begin].recovers = int(std::min<int64_t>(r, INT_MAX));
}

} // namespace

void proveOpenings(const QString& movie, Shown& movieShown, const QStringList& parts, std::vector<Shown*> partsShown, const std::atomic_bool* stop)
{
    for (size_t p = 0; p < partsShown.size() && p < size_t(parts.size()); ++p) {
        if (!partsShown[p]) continue;
        std::vector<Shown::Pictures>& tracks = partsShown[p]->pictureTracks;
        for (size_t t = 0; t < tracks.size() && t < movieShown.pictureTracks.size(); ++t) {
            if (stop && stop->load()) return;
            proveOpening(movie, movieShown.pictureTracks[t], parts.at(qsizetype(p)), tracks[t], stop);
        }
    }
}

} // namespace media
