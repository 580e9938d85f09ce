#pragma once
// H.264 and HEVC pictures, read from their NAL units as far as telling where decoding may start: a
// true key frame, after which every picture comes out whole, from a recovery point, from which they
// come out whole only some pictures later (x264's intra refresh: P pictures that FFmpeg and the
// containers it writes mark as key frames all the same). Shared by the parts check's reading
// (media/Shown.cpp) and sQTime's cutter (media/Cutter.cpp), which must agree on where a clip may
// start. Header-only and free of Qt, as media/Mpeg4Vop.h.
#include <cstddef>
#include <cstdint>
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

// One NAL unit (its header first) into what the packet tells.
inline void readUnit(const uint8_t* p, size_t n, bool hevc, Picture& picture)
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
    if (type != 1 && type != 5) return;
    picture.read = true;
    picture.idr = picture.idr || type == 5;
    picture.reference = picture.reference || (p[0] & 0x60) != 0;
}

// The picture of one packet of an H.264 or HEVC track: its NAL units each after a length of
// `lengthSize` bytes, or (0) after start codes. Read up to its first slice: the units that tell of
// the picture (SEI) come before it, and every slice of a picture is of its kind; so the packet's
// bytes past that slice's start are never looked at.
inline Picture pictureOf(const uint8_t* p, size_t n, int lengthSize, bool hevc)
{
    Picture picture;
    if (!p) return picture;
    if (lengthSize > 0) {
        for (size_t at = 0; at + size_t(lengthSize) <= n && !picture.read;) {
            size_t size = 0;
            for (int i = 0; i < lengthSize; ++i) size = size << 8 | p[at + size_t(i)];
            at += size_t(lengthSize);
            if (size > n - at) break;
            readUnit(p + at, size, hevc, picture);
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
        readUnit(p + from, to - from, hevc, picture);
        code = to;
    }
    return picture;
}

// For a packet the file marks as a key frame: how many pictures decoding begun there must pass, in
// frame_num (H.264's count of the reference pictures decoded), before the picture from which on (in
// showing order) every one comes out whole. 0: a true key frame (an IDR or IRAP picture, or a
// recovery point of its own picture, as x264's open-group I pictures); -1: no decoder can start there
// (a P picture with no recovery point, HEVC's other pictures). An intra picture that is neither is no
// place to start either: the pictures after it may lean on those before it (x264 with several
// reference frames), and FFmpeg's decoder, begun there, gives no picture until an IDR picture or a
// recovery point. A packet whose NAL units cannot be read is taken at the file's word.
inline int recoveryFrames(const Picture& p, bool hevc)
{
    if (!p.read || p.idr) return 0;
    if (hevc) return -1;
    return p.recovery;
}

} // namespace media::nal
