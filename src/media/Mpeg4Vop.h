#pragma once
// MPEG-4 part 2 picture headers, read as far as telling a coded intra picture from the rest. Shared by
// the parts check's reading (media/Shown.cpp) and avisplit, which must agree on where a part may start.
// Header-only and free of Qt, for avisplit.
#include <cstdint>   // first: FFmpeg's headers want its constant macros in C++
extern "C" {
#include <libavutil/common.h>
}

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace media::mpeg4 {

// Bits read one by one; past the end they read as zeros.
class Bits {
public:
    Bits(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    unsigned get(int count)
    {
        unsigned v = 0;
        for (int i = 0; i < count; ++i, ++at_) v = (v << 1) | (at_ / 8 < n_ ? (p_[at_ / 8] >> (7 - at_ % 8)) & 1 : 0);
        return v;
    }
    bool more() const { return at_ / 8 < n_; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
};

// The width of vop_time_increment that a video object layer header gives (the bytes after its start
// code); 0 for a header of a shape not read here.
inline int vopTimeBits(const uint8_t* p, size_t n)
{
    Bits b(p, n);
    b.get(1);   // random_accessible_vol
    b.get(8);   // video_object_type_indication
    unsigned verid = 1;
    if (b.get(1)) {
        verid = b.get(4);
        b.get(3);
    }
    if (b.get(4) == 15) b.get(16);   // an extended pixel aspect ratio
    if (b.get(1)) {                  // vol_control_parameters
        b.get(3);                    // chroma_format, low_delay
        if (b.get(1)) b.get(15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1);
    }
    const unsigned shape = b.get(2);
    if (shape == 3 && verid != 1) b.get(4);
    if (!b.get(1)) return 0;   // marker
    const unsigned resolution = b.get(16);
    if (!b.get(1) || resolution == 0 || !b.more()) return 0;
    return std::max(1, av_log2(resolution - 1) + 1);
}

// The first picture (VOP) of MPEG-4 part 2 bytes: its coding type (0 intra, 1 predicted, 2
// bidirectional, 3 sprite; -1: the bytes hold none) and whether it is coded. Xvid and DivX store
// B-frames packed, and the few bytes that stand in for a picture shown later are a picture of the
// type held that is not coded (an AVI index marks the one after a key frame as a key frame too). Only
// the first picture of a packet decodes first, so it alone decides. A video object layer header on
// the way (or in the track's description) gives the width of the time field before the mark
// (`timeBits`); where it is not known, a stand-in is told by its size.
struct Vop {
    int type = -1;
    bool coded = true;
    bool codedIntra() const { return type == 0 && coded; }
};
inline Vop firstVop(const uint8_t* p, size_t n, int* timeBits)
{
    for (size_t i = 0; p && i + 4 < n; ++i) {
        if (p[i + 2] > 1) {   // no start code begins at i, i + 1 or i + 2
            i += 2;
            continue;
        }
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
        const uint8_t code = p[i + 3];
        if (code >= 0x20 && code <= 0x2f) {
            if (const int bits = vopTimeBits(p + i + 4, n - i - 4)) *timeBits = bits;
        } else if (code == 0xb6) {
            Bits b(p + i + 4, n - i - 4);
            Vop vop;
            vop.type = int(b.get(2));
            if (*timeBits == 0) {
                vop.coded = n > 19;   // unknown layout: the stand-ins are tiny
                return vop;
            }
            while (b.get(1) && b.more()) {}   // modulo_time_base
            b.get(1);
            b.get(*timeBits);
            b.get(1);
            vop.coded = b.get(1);
            return vop;
        }
        i += 3;
    }
    return {};
}

} // namespace media::mpeg4
