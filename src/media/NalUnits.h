#pragma once
// H.264 and HEVC pictures, read from their NAL units as far as telling where decoding may start: a
// true key frame, after which every picture comes out whole, from a recovery point, from which they
// come out whole only some pictures later (x264's intra refresh: P pictures that FFmpeg and the
// containers it writes mark as key frames all the same), and where such a point's pictures are
// whole. The one reading of it, for the parts check (media/Shown.cpp) and sQTime's cutter
// (media/Cutter.cpp), which must agree on where a clip may start. Header-only and free of Qt, as
// media/Mpeg4Vop.h.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace media::nal {

// The width of the length before each NAL unit in a track's packets, as its description (avcC, hvcC)
// gives it; 0: the packets hold start codes (Annex B: a transport stream, an AVI, a raw stream), or the
// description cannot be read.
inline int lengthSizeOf(const uint8_t* d, int size, bool hevc)
{
    if (!d || d[0] != 1) return 0;
    if (!hevc) return size >= 7 ? (d[4] & 3) + 1 : 0;
    return size >= 23 ? (d[21] & 3) + 1 : 0;
}

// Bits of a NAL unit's payload, its emulation prevention bytes (the 3 of 00 00 03) taken out; past the
// end they read as zeros.
class Rbsp {
public:
    Rbsp(const uint8_t* p, size_t n)
    {
        bytes_.reserve(n);
        int zeros = 0;
        for (size_t i = 0; i < n; ++i) {
            if (zeros >= 2 && p[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = p[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(p[i]);
        }
    }
    unsigned bit()
    {
        const size_t at = at_++;
        return at / 8 < bytes_.size() ? (bytes_[at / 8] >> (7 - at % 8)) & 1 : 0;
    }
    unsigned byte()
    {
        unsigned v = 0;
        for (int i = 0; i < 8; ++i) v = v << 1 | bit();
        return v;
    }
    // An Exp-Golomb number (ue(v)); -1 where it runs past 31 bits (damaged).
    int64_t ue()
    {
        int zeros = 0;
        while (!bit()) {
            if (++zeros > 31 || !more()) return -1;
        }
        uint64_t v = 0;
        for (int i = 0; i < zeros; ++i) v = v << 1 | bit();
        return int64_t((uint64_t(1) << zeros) - 1 + v);
    }
    // A signed Exp-Golomb number (se(v)); 0 where damaged.
    int64_t se()
    {
        const int64_t k = ue();
        if (k < 0) return 0;
        return k % 2 ? (k + 1) / 2 : -(k / 2);
    }
    // `n` bits (up to 32) as a number.
    uint32_t bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 1 | bit();
        return v;
    }
    bool more() const { return at_ / 8 < bytes_.size(); }
    size_t bytesLeft() const { return at_ / 8 < bytes_.size() ? bytes_.size() - at_ / 8 : 0; }
    void skipBytes(size_t n) { at_ += 8 * n; }

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

// What a packet's NAL units tell of its picture.
struct Picture {
    bool read = false;        // it holds a slice of a picture
    bool idr = false;         // H.264: an IDR picture; HEVC: an IRAP picture (NAL types 16 to 23)
    bool reference = false;   // (H.264) other pictures may lean on it (nal_ref_idc): it moves frame_num on
    int recovery = -1;        // (H.264) a recovery point's recovery_frame_cnt; -1: none
    int frameNum = -1;        // (H.264) its slice header's frame_num; -1: not read (no parameter sets)
    bool intra = false;       // (H.264) its first slice is an intra slice (I or SI): it leans on no picture
};

// What a track's parameter sets tell of its H.264 slice headers: for each sequence parameter set
// the width of frame_num (and whether a colour plane's number comes before it), for each picture
// parameter set its sequence parameter set. Read from the track's description and from the units
// the packets bring along (a transport stream repeats them).
class ParameterSets {
public:
    // One unit (its header first): a sequence or picture parameter set is taken, any other passed.
    void take(const uint8_t* p, size_t n)
    {
        if (n < 2) return;
        const int type = p[0] & 0x1f;
        if (type == 7) takeSequence(p + 1, n - 1);
        if (type == 8) {
            Rbsp b(p + 1, std::min<size_t>(n - 1, 16));
            const int64_t pps = b.ue(), sps = b.ue();
            if (pps >= 0 && pps < 256 && sps >= 0 && sps < 32) sequenceOf_[size_t(pps)] = int8_t(sps);
        }
    }
    // The frame_num of a slice (its header after the unit's first byte); -1 where the parameter sets
    // it names are not known. `intra`: whether the slice is an intra slice.
    int frameNum(const uint8_t* p, size_t n, bool* intra) const
    {
        Rbsp b(p, std::min<size_t>(n, 24));
        if (b.ue() < 0) return -1;   // first_mb_in_slice
        const int64_t type = b.ue();
        const int64_t pps = b.ue();
        if (type < 0 || pps < 0 || pps >= 256 || sequenceOf_[size_t(pps)] < 0) return -1;
        const Sequence& sps = sequences_[size_t(sequenceOf_[size_t(pps)])];
        if (sps.frameNumBits == 0) return -1;
        *intra = type % 5 == 2 || type % 5 == 4;
        if (sps.colourPlanes) b.bits(2);
        return int(b.bits(sps.frameNumBits));
    }

private:
    struct Sequence {
        int frameNumBits = 0;   // 0: not known
        bool colourPlanes = false;
    };
    // A sequence parameter set's payload, as far as log2_max_frame_num, read whole however long its
    // scaling lists make it (twelve lists with large steps take about a kilobyte).
    void takeSequence(const uint8_t* p, size_t n)
    {
        Rbsp b(p, n);
        const unsigned profile = b.byte();
        b.byte();   // constraint flags
        b.byte();   // level
        const int64_t id = b.ue();
        if (id < 0 || id >= 32) return;
        Sequence sps;
        static constexpr unsigned kHigh[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
        if (std::find(std::begin(kHigh), std::end(kHigh), profile) != std::end(kHigh)) {
            const int64_t chroma = b.ue();
            if (chroma == 3) sps.colourPlanes = b.bit();
            b.ue();   // bit depths
            b.ue();
            b.bit();
            if (b.bit()) {   // scaling matrices: skipped list by list
                for (int i = 0; i < (chroma != 3 ? 8 : 12); ++i) {
                    if (!b.bit()) continue;
                    for (int j = 0, last = 8, next = 8; j < (i < 6 ? 16 : 64); ++j) {
                        if (next != 0) next = int((last + b.se() + 256) % 256);
                        last = next == 0 ? last : next;
                    }
                }
            }
        }
        const int64_t bits = b.ue();
        if (bits < 0 || bits > 12 || !b.more()) return;
        sps.frameNumBits = int(bits) + 4;
        sequences_[size_t(id)] = sps;
    }
    std::array<Sequence, 32> sequences_{};
    std::array<int8_t, 256> sequenceOf_ = [] {
        std::array<int8_t, 256> a{};
        a.fill(-1);
        return a;
    }();
};

// The recovery_frame_cnt of an H.264 SEI unit's recovery point message (its payload after the unit's
// header), -1 where it holds none.
inline int recoveryOf(const uint8_t* p, size_t n)
{
    Rbsp b(p, n);
    while (b.bytesLeft() > 1) {
        unsigned type = 0, size = 0, v;
        do type += (v = b.byte());
        while (v == 0xff && b.more());
        do size += (v = b.byte());
        while (v == 0xff && b.more());
        if (type == 6) {
            const int64_t count = b.ue();
            return count >= 0 && count < 65536 ? int(count) : -1;
        }
        b.skipBytes(size);
    }
    return -1;
}

// One NAL unit (its header first) into what the packet tells; H.264's parameter sets are taken
// into `sets`, which reads the slice's frame_num.
inline void readUnit(const uint8_t* p, size_t n, bool hevc, Picture& picture, ParameterSets* sets = nullptr)
{
    if (n < 2) return;
    if (hevc) {
        const int type = (p[0] >> 1) & 0x3f;
        if (type > 31) return;   // no slice
        if (!picture.read) picture.idr = type >= 16 && type <= 23;
        picture.read = true;
        return;
    }
    const int type = p[0] & 0x1f;
    if (type == 6) {
        if (const int count = recoveryOf(p + 1, n - 1); count >= 0) picture.recovery = count;
        return;
    }
    if ((type == 7 || type == 8) && sets) sets->take(p, n);
    if (type != 1 && type != 5) return;
    if (!picture.read && sets) picture.frameNum = sets->frameNum(p + 1, n - 1, &picture.intra);
    picture.read = true;
    picture.idr = picture.idr || type == 5;
    picture.reference = picture.reference || (p[0] & 0x60) != 0;
}

// The picture of one packet of an H.264 or HEVC track: its NAL units each after a length of
// `lengthSize` bytes, or (0) after start codes. Read up to its first slice: the units that tell of
// the picture (SEI) come before it, and every slice of a picture is of its kind; so the packet's
// bytes past that slice's start are never looked at.
inline Picture pictureOf(const uint8_t* p, size_t n, int lengthSize, bool hevc, ParameterSets* sets = nullptr)
{
    Picture picture;
    if (!p) return picture;
    if (lengthSize > 0) {
        for (size_t at = 0; at + size_t(lengthSize) <= n && !picture.read;) {
            size_t size = 0;
            for (int i = 0; i < lengthSize; ++i) size = size << 8 | p[at + size_t(i)];
            at += size_t(lengthSize);
            if (size > n - at) break;
            readUnit(p + at, size, hevc, picture, sets);
            at += size;
        }
        return picture;
    }
    // Each unit runs from after its start code (00 00 01) to the next one.
    const auto next = [&](size_t from) {
        for (size_t i = from; i + 3 <= n; ++i)
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return i;
        return n;
    };
    for (size_t code = next(0); code < n && !picture.read;) {
        // A slice is read by its header alone: where it ends is not looked for.
        const size_t from = code + 3;
        const int type = from < n ? (hevc ? (p[from] >> 1) & 0x3f : p[from] & 0x1f) : -1;
        const bool slice = hevc ? type >= 0 && type <= 31 : type == 1 || type == 5;
        const size_t to = slice ? n : next(from);
        readUnit(p + from, to - from, hevc, picture, sets);
        code = to;
    }
    return picture;
}

// The pictures of one H.264 or HEVC track, packet after packet in decoding order: its description
// (avcC, hvcC, or units after start codes) tells the width of each unit's length and the parameter
// sets, which the packets may bring along anew.
class PictureReader {
public:
    PictureReader() = default;
    PictureReader(const uint8_t* description, int size, bool hevc) : hevc_(hevc), lengthSize_(lengthSizeOf(description, size, hevc))
    {
        if (hevc || !description || size < 7) return;
        const uint8_t* d = description;
        if (d[0] == 1) {
            // avcC: its sequence parameter sets, then its picture parameter sets, each after its length.
            size_t at = 5;
            for (int list = 0; list < 2 && at < size_t(size); ++list) {
                for (int k = list == 0 ? d[at++] & 0x1f : d[at++]; k > 0 && at + 2 <= size_t(size); --k) {
                    const size_t n = size_t(d[at] << 8 | d[at + 1]);
                    if (at + 2 + n > size_t(size)) return;
                    sets_.take(d + at + 2, n);
                    at += 2 + n;
                }
            }
            return;
        }
        pictureOf(d, size_t(size), 0, false, &sets_);   // units after start codes (no slice among them)
    }
    Picture read(const uint8_t* p, size_t n) { return pictureOf(p, n, lengthSize_, hevc_, &sets_); }

private:
    bool hevc_ = false;
    int lengthSize_ = 0;
    ParameterSets sets_;
};

// For a packet the file marks as a key frame: how many pictures decoding begun there must pass, in
// frame_num (H.264's count of the reference pictures decoded), before the picture from which on (in
// showing order) every one comes out whole. 0: a true key frame (an IDR or IRAP picture, or a
// recovery point of its own picture, as x264's open-group I pictures); -1: no decoder can start there
// (a P picture with no recovery point, HEVC's other pictures). An intra picture that is neither is no
// place to start either: the pictures after it may lean on those before it (x264 with several
// reference frames), and FFmpeg's decoder, begun there, gives no picture until an IDR picture or a
// recovery point. Nor is a recovery point whose slices lean on other pictures and whose frame_num is
// 0: FFmpeg's decoder begun at a picture makes up the reference pictures that the gap in frame_num
// before it leaves, and before frame_num 0 it sees no gap, so it has no picture to lean on and drops
// the recovery point's own picture; the pictures after it come out wrong where it would have
// refreshed them (x264's intra refresh wraps frame_num to 0 every 16 or 32 reference pictures, so
// that some of its recovery points fall there). A recovery point whose slice header cannot be read
// (its parameter sets are not known, or not read whole) is no place to begin either: its frame_num
// is not known. A packet in which no slice can be found is taken at the file's word (the cutter then
// proves the start by decoding it).
inline int recoveryFrames(const Picture& p, bool hevc)
{
    if (!p.read || p.idr) return 0;
    if (hevc || p.recovery < 0) return -1;
    if (p.frameNum < 0 || (p.frameNum == 0 && !p.intra)) return -1;
    return p.recovery;
}

// The recovery points of a track followed, in decoding order, each to its recovery picture: the
// reference picture its recovery frames on (the point itself counted first where it is one), whose
// frame_num is the point's moved on by as many. FFmpeg's decoder, begun at a recovery point, shows
// no picture before that one in showing order, not even the B pictures decoded after it; every one
// from it on is whole. Each packet is told in turn, numbered by the caller in increasing order.
class RecoveryPoints {
public:
    // The next packet: `at` its number, `frames` where decoding may start at it (recoveryFrames();
    // more than 0: a recovery point to follow), whether other pictures may lean on it. Calls
    // recovered(point) for each recovery point followed whose recovery picture it is, the earliest
    // points first.
    template <class Recovered> void next(int64_t at, int frames, bool reference, Recovered&& recovered)
    {
        if (frames > 0) {
            byTarget_.insert({references_ + frames, at});
            targetOf_[at] = references_ + frames;
        }
        if (!reference) return;
        while (!byTarget_.empty() && byTarget_.begin()->first <= references_) {
            const int64_t point = byTarget_.begin()->second;
            byTarget_.erase(byTarget_.begin());
            targetOf_.erase(point);
            recovered(point);
        }
        ++references_;
    }
    // The recovery points before `at` are no longer followed.
    void forgetBefore(int64_t at)
    {
        for (auto it = targetOf_.begin(); it != targetOf_.end() && it->first < at; it = targetOf_.erase(it))
            byTarget_.erase({it->second, it->first});
    }
    void forget(int64_t point)
    {
        const auto it = targetOf_.find(point);
        if (it == targetOf_.end()) return;
        byTarget_.erase({it->second, point});
        targetOf_.erase(it);
    }
    // Whether a recovery point is followed whose recovery picture has not come yet.
    bool following() const { return !targetOf_.empty(); }
    // Those followed: their numbers, in order.
    template <class Visit> void visit(Visit&& v) const
    {
        for (const auto& [point, target] : targetOf_) v(point);
    }
    void clear()
    {
        byTarget_.clear();
        targetOf_.clear();
        references_ = 0;
    }

private:
    int64_t references_ = 0;                           // the reference pictures told so far
    std::set<std::pair<int64_t, int64_t>> byTarget_;   // (the count its recovery picture comes at, the point)
    std::map<int64_t, int64_t> targetOf_;              // the same by the point
};

} // namespace media::nal
