// The readers that tell where decoding may begin (media/NalUnits.h, media/Mpeg4Vop.h and
// media/KeyFrames.h), held to byte strings made here by hand, one table a reader: H.264 sequence
// parameter sets short and long (scaling lists of a kilobyte), cut short, and the slice headers read
// through them; SEI units with several messages and recovery points; emulation prevention bytes in
// the middle of a field; units after 3- and 4-byte start codes and after lengths of 1, 2 and 4
// bytes (avcC, hvcC); HEVC's picture types; MPEG-4 part 2's I, P, B and S pictures, a picture that
// is not coded and a packed chunk of two. The whole movies that use them are in test_key_frames.
// Free of Qt and of the program's library, so that it builds alone under the sanitizers:
//   g++ -std=c++20 -fsanitize=address,undefined -Isrc tests/test_start_readers.cpp $(pkg-config --cflags --libs
//       libavcodec libavutil) -lgtest_main -lgtest -pthread
#include "media/KeyFrames.h"
#include "media/Mpeg4Vop.h"
#include "media/NalUnits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace media;

// Bits written first to last, each byte from its top bit, as the streams' headers are.
class BitWriter {
public:
    BitWriter& bit(unsigned b)
    {
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (b & 1) bytes_.back() |= uint8_t(0x80 >> (count_ % 8));
        ++count_;
        return *this;
    }
    BitWriter& bits(uint64_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i) bit(unsigned(v >> i));
        return *this;
    }
    BitWriter& byte(unsigned v) { return bits(v, 8); }
    BitWriter& raw(const Bytes& b)
    {
        for (const uint8_t v : b) byte(v);
        return *this;
    }
    // Exp-Golomb: as many zeros as v + 1 has bits after its first, then v + 1.
    BitWriter& ue(uint64_t v)
    {
        int width = 0;
        while ((v + 1) >> (width + 1)) ++width;
        return bits(0, width).bits(v + 1, width + 1);
    }
    BitWriter& se(int64_t v) { return ue(v > 0 ? uint64_t(2 * v - 1) : uint64_t(-2 * v)); }
    // rbsp_trailing_bits: a one, then zeros to the byte's end.
    BitWriter& trailing()
    {
        bit(1);
        while (count_ % 8) bit(0);
        return *this;
    }
    // MPEG-4's stuffing before a start code: a zero, then ones to the byte's end.
    BitWriter& stuffing()
    {
        bit(0);
        while (count_ % 8) bit(1);
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    size_t count_ = 0;
};

// A payload as a NAL unit holds it: a 3 after two zeros that a byte of 3 or less follows.
Bytes escaped(const Bytes& rbsp)
{
    Bytes out;
    int zeros = 0;
    for (const uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One NAL unit: its header (one byte in H.264, two in HEVC), then its payload escaped.
Bytes unit(Bytes header, const BitWriter& payload)
{
    return cat({header, escaped(payload.bytes())});
}

// Units as a packet holds them: after start codes (3 or 4 bytes: -3, -4) or after lengths of 1, 2
// or 4 bytes.
Bytes packed(const std::vector<Bytes>& units, int form)
{
    Bytes out;
    for (const Bytes& u : units) {
        if (form == -4) out.push_back(0);
        if (form < 0) out.insert(out.end(), {0, 0, 1});
        for (int i = form - 1; i >= 0; --i) out.push_back(uint8_t(u.size() >> (8 * i)));
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// ---- H.264

// A sequence parameter set's fields as far as the readers go, with its scaling lists: for each list
// present the deltas written, up to the one that makes the next scale 0 (the rest then repeat).
struct Sps {
    unsigned profile = 66;
    int id = 0;
    int chroma = 1;
    bool separatePlanes = false;
    std::vector<std::vector<int>> lists;   // none: no scaling matrix
    int frameNumBits = 4;                  // log2_max_frame_num
};

// A list that keeps every step large: 8, 128, 8, 128, ...
std::vector<int> steep(int size)
{
    std::vector<int> d;
    for (int j = 0; j < size; ++j) d.push_back(j % 2 ? -120 : 120);
    return d;
}

Bytes spsUnit(const Sps& s)
{
    BitWriter w;
    w.byte(s.profile).byte(0).byte(40).ue(unsigned(s.id));
    if (s.profile != 66 && s.profile != 77 && s.profile != 88) {
        w.ue(unsigned(s.chroma));
        if (s.chroma == 3) w.bit(s.separatePlanes);
        w.ue(0).ue(0).bit(0).bit(!s.lists.empty());
        if (!s.lists.empty()) {
            for (size_t i = 0; i < size_t(s.chroma != 3 ? 8 : 12); ++i) {
                const bool present = i < s.lists.size() && !s.lists[i].empty();
                w.bit(present);
                if (present)
                    for (const int d : s.lists[i]) w.se(d);
            }
        }
    }
    w.ue(unsigned(s.frameNumBits - 4));
    // pic_order_cnt_type 0 and its width, reference frames, no gaps, 320x240, frames, no VUI.
    w.ue(0).ue(0).ue(1).bit(0).ue(19).ue(14).bit(1).bit(1).bit(0).bit(0).trailing();
    return unit({0x67}, w);
}

Bytes ppsUnit(int pps, int sps)
{
    BitWriter w;
    w.ue(unsigned(pps)).ue(unsigned(sps)).bit(0).bit(0).ue(0).ue(0).ue(0).bit(0).bits(0, 2).se(0).se(0).se(0).bit(1).bit(0).bit(0).trailing();
    return unit({0x68}, w);
}

// A slice: its NAL type (1, 5), nal_ref_idc, slice_type and frame_num (of `bits` bits); the colour
// plane's number before it where the sequence has separate planes.
struct Slice {
    int type = 1;
    int refIdc = 2;
    int sliceType = 5;
    int frameNum = 0;
    int bits = 4;
    int pps = 0;
    bool plane = false;
    uint64_t firstMb = 0;
};

Bytes sliceUnit(const Slice& s)
{
    BitWriter w;
    w.ue(s.firstMb).ue(unsigned(s.sliceType)).ue(unsigned(s.pps));
    if (s.plane) w.bits(2, 2);
    w.bits(unsigned(s.frameNum), s.bits);
    if (s.type == 5) w.ue(0);   // idr_pic_id
    w.bits(0, 4).bits(0xa5, 8).bits(0x5a, 8).trailing();   // the rest, as far as the readers care
    return unit({uint8_t(s.refIdc << 5 | s.type)}, w);
}

// A slice unit of the first picture parameter set.
Bytes sliceOf(int type, int refIdc, int sliceType, int frameNum, int bits = 4)
{
    Slice s;
    s.type = type;
    s.refIdc = refIdc;
    s.sliceType = sliceType;
    s.frameNum = frameNum;
    s.bits = bits;
    return sliceUnit(s);
}

// An SEI message: its type and size, each in bytes of 255 and a last one, then its payload.
Bytes seiMessage(unsigned type, const Bytes& payload)
{
    Bytes out;
    for (; type >= 255; type -= 255) out.push_back(0xff);
    out.push_back(uint8_t(type));
    size_t size = payload.size();
    for (; size >= 255; size -= 255) out.push_back(0xff);
    out.push_back(uint8_t(size));
    return cat({out, payload});
}

// A recovery point message's payload: recovery_frame_cnt, exact_match, broken_link, the slice
// group's change; a one and zeros fill its last byte.
Bytes recoveryPayload(uint64_t count)
{
    return BitWriter().ue(count).bit(1).bit(0).bits(0, 2).trailing().bytes();
}

// Whether a unit holds an emulation prevention byte.
bool hasEscape(const Bytes& u)
{
    for (size_t i = 0; i + 2 < u.size(); ++i)
        if (u[i] == 0 && u[i + 1] == 0 && u[i + 2] == 3) return true;
    return false;
}

// An SEI unit holding the messages given, in their order.
Bytes seiUnit(std::initializer_list<Bytes> messages)
{
    BitWriter w;
    w.raw(cat(messages)).trailing();
    return unit({0x06}, w);
}

Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

TEST(StartReaders, RbspTakesOutEmulationPrevention)
{
    struct Row {
        const char* name;
        Bytes in, out;
    };
    const Row rows[] = {
        {"three after two zeros", {0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}},
        {"two in a row", {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x02}, {0x00, 0x00, 0x00, 0x00, 0x02}},
        {"at the end", {0x12, 0x00, 0x00, 0x03}, {0x12, 0x00, 0x00}},
        {"after one zero", {0x00, 0x03, 0x00, 0x03}, {0x00, 0x03, 0x00, 0x03}},
        {"a three kept after a removed one", {0x00, 0x00, 0x03, 0x03}, {0x00, 0x00, 0x03}},
        {"zeros broken by a byte", {0x00, 0x07, 0x00, 0x03}, {0x00, 0x07, 0x00, 0x03}},
    };
    for (const Row& r : rows) {
        nal::Rbsp b(r.in.data(), r.in.size());
        Bytes got;
        while (b.more()) got.push_back(uint8_t(b.byte()));
        EXPECT_EQ(got, r.out) << r.name;
        EXPECT_EQ(b.bits(16), 0u) << r.name << ": past the end the bits read as zeros";
    }
}

TEST(StartReaders, ExpGolomb)
{
    const uint64_t unsignedValues[] = {0, 1, 2, 3, 6, 7, 8, 254, 255, 256, 65535, 1u << 20, (uint64_t(1) << 31) - 2, (uint64_t(1) << 32) - 2};
    const int64_t signedValues[] = {0, 1, -1, 2, -2, 120, -120, 127, -128, 65535};
    BitWriter w;
    for (const uint64_t v : unsignedValues) w.ue(v);
    for (const int64_t v : signedValues) w.se(v);
    w.bits(0x2a, 6).trailing();
    const Bytes stream = escaped(w.bytes());
    nal::Rbsp b(stream.data(), stream.size());
    for (const uint64_t v : unsignedValues) EXPECT_EQ(b.ue(), int64_t(v));
    for (const int64_t v : signedValues) EXPECT_EQ(b.se(), v);
    EXPECT_EQ(b.bits(6), 0x2au);

    // Damaged: more than 31 zeros, or zeros up to the end.
    struct Damaged {
        const char* name;
        Bytes bytes;
    };
    const Damaged damaged[] = {
        {"32 zeros", {0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}},
        {"zeros to the end", {0x00, 0x00}},
        {"nothing", {}},
    };
    for (const Damaged& d : damaged) {
        nal::Rbsp u(d.bytes.data(), d.bytes.size());
        EXPECT_EQ(u.ue(), -1) << d.name;
        nal::Rbsp s(d.bytes.data(), d.bytes.size());
        EXPECT_EQ(s.se(), 0) << d.name;
    }
}

// Each sequence parameter set (after a picture parameter set naming it) against the frame_num a
// slice header read through it gives: the width of frame_num, and a colour plane's number before
// it, are what it tells. -1: the set is not taken (cut short, out of range).
TEST(StartReaders, SequenceParameterSets)
{
    struct Row {
        const char* name;
        Sps sps;
        size_t cutTo = 0;   // the unit's bytes kept; 0: all
        int expected;       // the frame_num read, -1 none
    };
    const auto withLists = [](unsigned profile, int chroma, std::vector<std::vector<int>> lists) {
        Sps s;
        s.profile = profile;
        s.chroma = chroma;
        s.separatePlanes = chroma == 3;
        s.lists = std::move(lists);
        s.frameNumBits = 9;
        return s;
    };
    std::vector<std::vector<int>> all8, all12;
    for (int i = 0; i < 8; ++i) all8.push_back(steep(i < 6 ? 16 : 64));
    for (int i = 0; i < 12; ++i) all12.push_back(steep(i < 6 ? 16 : 64));
    const Sps longest = withLists(244, 3, all12);
    ASSERT_GT(spsUnit(longest).size(), 850u) << "twelve lists with large steps take about a kilobyte";
    Sps baseline16;
    baseline16.frameNumBits = 16;
    Sps tooWide;
    tooWide.frameNumBits = 17;
    Sps id31, id32;
    id31.id = 31;
    id32.id = 32;
    const Row rows[] = {
        {"baseline, 4 bits", Sps{}, 0, 0x9},
        {"baseline, 16 bits", baseline16, 0, 0x9},
        {"high without matrices", withLists(100, 1, {}), 0, 0x9},
        {"high, eight long lists", withLists(100, 1, all8), 0, 0x9},
        {"4:4:4, twelve long lists, colour planes", longest, 0, 0x9},
        // A list whose first delta asks for the default matrix (next scale 0), and one whose scale
        // reaches 0 on its second step: neither reads a delta more.
        {"lists that stop early", withLists(100, 1, {{-8}, {5, -13}, {}, steep(16), {}, {}, {0, 0, -8}, steep(64)}), 0, 0x9},
        {"4:2:2 high (profile 122)", withLists(122, 2, {steep(16)}), 0, 0x9},
        {"sequence id 31", id31, 0, 0x9},
        {"sequence id 32", id32, 0, -1},
        {"frame_num wider than 16 bits", tooWide, 0, -1},
        {"cut in the scaling lists", longest, 400, -1},
        {"cut after the level", Sps{}, 4, -1},
        {"cut to its header", Sps{}, 1, -1},
    };
    for (const Row& r : rows) {
        Bytes sps = spsUnit(r.sps);
        if (r.cutTo) sps.resize(r.cutTo);
        nal::ParameterSets sets;
        sets.take(sps.data(), sps.size());
        const Bytes pps = ppsUnit(3, r.sps.id);
        sets.take(pps.data(), pps.size());
        Slice s;
        s.pps = 3;
        s.frameNum = 0x9;
        s.bits = std::min(r.sps.frameNumBits, 16);
        s.plane = r.sps.separatePlanes;
        const Bytes slice = sliceUnit(s);
        bool intra = false;
        EXPECT_EQ(sets.frameNum(slice.data() + 1, slice.size() - 1, &intra), r.expected) << r.name;
    }
}

// The slice header through known parameter sets: frame_num at its width, whether the slice is
// intra by its slice_type, an escape in the middle of a field, a picture parameter set not known.
TEST(StartReaders, SliceHeaders)
{
    Sps wide;
    wide.frameNumBits = 16;
    nal::ParameterSets sets;
    for (const Bytes& u : {spsUnit(wide), ppsUnit(0, 0), ppsUnit(200, 0)}) sets.take(u.data(), u.size());
    struct Row {
        const char* name;
        Slice slice;
        int frameNum;
        bool intra;
    };
    const auto slice = [](int sliceType, int frameNum, int pps = 0, uint64_t firstMb = 0) {
        Slice s;
        s.sliceType = sliceType;
        s.frameNum = frameNum;
        s.bits = 16;
        s.pps = pps;
        s.firstMb = firstMb;
        return s;
    };
    const Row rows[] = {
        {"P", slice(0, 1), 1, false},       {"B", slice(1, 2), 2, false},           {"I", slice(2, 3), 3, true},
        {"SP", slice(3, 4), 4, false},      {"SI", slice(4, 5), 5, true},           {"P, all alike", slice(5, 0xffff), 0xffff, false},
        {"I, all alike", slice(7, 0x8000), 0x8000, true},                           {"SI, all alike", slice(9, 7), 7, true},
        {"picture set 200", slice(2, 0x1234, 200), 0x1234, true},
        // first_mb_in_slice of 2^23 - 1: 23 zeros, a one and 23 zeros, which escapes split.
        {"escapes in first_mb_in_slice", slice(2, 0x0102, 0, (1u << 23) - 1), 0x0102, true},
        {"picture set not known", slice(2, 3, 7), -1, false},
    };
    for (const Row& r : rows) {
        const Bytes u = sliceUnit(r.slice);
        if (r.slice.firstMb) { ASSERT_TRUE(hasEscape(u)) << r.name; }
        bool intra = false;
        EXPECT_EQ(sets.frameNum(u.data() + 1, u.size() - 1, &intra), r.frameNum) << r.name;
        if (r.frameNum >= 0) { EXPECT_EQ(intra, r.intra) << r.name; }
    }
}

// A recovery point among an SEI unit's messages, however their types and sizes are written.
TEST(StartReaders, RecoveryPointSei)
{
    const Bytes userData = seiMessage(5, cat({Bytes(16, 0x11), bytesOf("x264 core")}));
    // Payload bytes that need escaping: the payload's size counts them unescaped.
    const Bytes zerosData = seiMessage(5, cat({Bytes(16, 0x22), Bytes{0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x44, 0x45}}));
    const Bytes bufferingPeriod = seiMessage(0, {0x80, 0x00, 0x10, 0x00, 0x40});
    struct Row {
        const char* name;
        Bytes unit;
        int expected;
    };
    const Row rows[] = {
        {"count 0", seiUnit({seiMessage(6, recoveryPayload(0))}), 0},
        {"count 5", seiUnit({seiMessage(6, recoveryPayload(5))}), 5},
        {"count 65535", seiUnit({seiMessage(6, recoveryPayload(65535))}), 65535},
        {"after two other messages", seiUnit({bufferingPeriod, userData, seiMessage(6, recoveryPayload(9))}), 9},
        {"after a message with escapes", seiUnit({zerosData, seiMessage(6, recoveryPayload(3))}), 3},
        {"after a message of 300 bytes", seiUnit({seiMessage(5, Bytes(300, 0x5a)), seiMessage(6, recoveryPayload(12))}), 12},
        {"after a type past 255", seiUnit({seiMessage(300, {0x01, 0x02}), seiMessage(6, recoveryPayload(4))}), 4},
        {"before other messages", seiUnit({seiMessage(6, recoveryPayload(2)), userData}), 2},
        {"none", seiUnit({bufferingPeriod, userData}), -1},
        {"a type 6 past 255 is not one", seiUnit({seiMessage(255 + 6, recoveryPayload(2))}), -1},
        {"empty", seiUnit({}), -1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(nal::recoveryOf(r.unit.data() + 1, r.unit.size() - 1), r.expected) << r.name;
        nal::Picture p;
        nal::readUnit(r.unit.data(), r.unit.size(), false, p);
        EXPECT_EQ(p.recovery, r.expected) << r.name;
        EXPECT_FALSE(p.read) << r.name;
    }
    ASSERT_TRUE(hasEscape(seiUnit({zerosData})));
    // Cut anywhere, an SEI unit reads as no recovery point or as its own, never past its end.
    const Bytes full = seiUnit({bufferingPeriod, userData, seiMessage(6, recoveryPayload(9))});
    for (size_t n = 1; n < full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        const int got = nal::recoveryOf(cut.data() + 1, cut.size() - 1);
        EXPECT_TRUE(got == -1 || got == 9) << n << " bytes: " << got;
    }
}

// One packet of an H.264 track as each form holds its units, read through the parameter sets it
// brings along: what its first slice and the units before it tell.
TEST(StartReaders, H264Packets)
{
    Sps sps;
    sps.frameNumBits = 6;
    const Bytes aud = unit({0x09}, BitWriter().bits(7, 3).trailing());
    const auto slice = [](int type, int refIdc, int sliceType, int frameNum) { return sliceOf(type, refIdc, sliceType, frameNum, 6); };
    const Bytes recovery3 = seiUnit({seiMessage(6, recoveryPayload(3))});
    struct Row {
        const char* name;
        std::vector<Bytes> units;
        nal::Picture expected;
    };
    const auto picture = [](bool idr, bool reference, int recovery, int frameNum, bool intra) {
        nal::Picture p;
        p.read = true;
        p.idr = idr;
        p.reference = reference;
        p.recovery = recovery;
        p.frameNum = frameNum;
        p.intra = intra;
        return p;
    };
    const Row rows[] = {
        {"IDR", {aud, spsUnit(sps), ppsUnit(0, 0), slice(5, 3, 7, 0)}, picture(true, true, -1, 0, true)},
        {"recovery point, P", {aud, spsUnit(sps), ppsUnit(0, 0), recovery3, slice(1, 2, 5, 33)}, picture(false, true, 3, 33, false)},
        {"recovery point, I", {spsUnit(sps), ppsUnit(0, 0), seiUnit({seiMessage(6, recoveryPayload(0))}), slice(1, 1, 2, 7)},
         picture(false, true, 0, 7, true)},
        {"B, not a reference", {spsUnit(sps), ppsUnit(0, 0), slice(1, 0, 1, 12)}, picture(false, false, -1, 12, false)},
        // Only the first slice is read: the units after it are not looked at.
        {"second slice passed", {spsUnit(sps), ppsUnit(0, 0), slice(1, 0, 0, 4), slice(5, 3, 2, 0), recovery3}, picture(false, false, -1, 4, false)},
        {"no parameter sets", {recovery3, slice(1, 2, 0, 5)}, picture(false, true, 3, -1, false)},
        {"no slice", {aud, spsUnit(sps), ppsUnit(0, 0), recovery3}, [] {
             nal::Picture p;
             p.recovery = 3;
             return p;
         }()},
    };
    for (const int form : {-4, -3, 1, 2, 4}) {
        for (const Row& r : rows) {
            const Bytes packet = packed(r.units, form);
            nal::ParameterSets known;
            const nal::Picture p = nal::pictureOf(packet.data(), packet.size(), std::max(form, 0), false, &known);
            const std::string name = std::string(r.name) + ", form " + std::to_string(form);
            EXPECT_EQ(p.read, r.expected.read) << name;
            EXPECT_EQ(p.idr, r.expected.idr) << name;
            EXPECT_EQ(p.reference, r.expected.reference) << name;
            EXPECT_EQ(p.recovery, r.expected.recovery) << name;
            EXPECT_EQ(p.frameNum, r.expected.frameNum) << name;
            if (p.frameNum >= 0) { EXPECT_EQ(p.intra, r.expected.intra) << name; }
        }
    }
    // Start codes in a stream that begins elsewhere, and 4-byte ones among 3-byte ones.
    const Bytes mixed = cat({Bytes{0x00, 0x00}, packed({spsUnit(sps)}, -4), packed({ppsUnit(0, 0), recovery3}, -3), packed({slice(1, 2, 5, 9)}, -4)});
    nal::ParameterSets known;
    const nal::Picture p = nal::pictureOf(mixed.data(), mixed.size(), 0, false, &known);
    EXPECT_TRUE(p.read);
    EXPECT_EQ(p.recovery, 3);
    EXPECT_EQ(p.frameNum, 9);
}

// Packets whose bytes end too soon, or hold lengths past their end: nothing read past them.
TEST(StartReaders, BrokenPackets)
{
    Sps sps;
    const Bytes slice = sliceUnit(Slice{});
    for (const int form : {-4, -3, 1, 2, 4}) {
        const Bytes packet = packed({spsUnit(sps), ppsUnit(0, 0), slice}, form);
        for (size_t n = 0; n <= packet.size(); ++n) {
            const Bytes cut(packet.begin(), packet.begin() + std::ptrdiff_t(n));
            nal::ParameterSets known;
            const nal::Picture p = nal::pictureOf(n ? cut.data() : nullptr, n, std::max(form, 0), false, &known);
            // A length form reads the slice only where it is whole; start codes from its header on.
            if (form > 0 && n < packet.size()) { EXPECT_FALSE(p.read) << form << ", " << n; }
            nal::pictureOf(cut.data(), n, std::max(form, 0), true);
        }
    }
    struct Row {
        const char* name;
        Bytes packet;
        int lengthSize;
    };
    const Row rows[] = {
        {"length past the end", {0x00, 0x00, 0x10, 0x00, 0x65, 0x88}, 4},
        {"length of all ones", {0xff, 0xff, 0xff, 0xff, 0x65, 0x88}, 4},
        {"lengths of 0", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 4},
        {"a start code at the end", {0x00, 0x00, 0x01}, 0},
        {"a start code and a header byte", {0x00, 0x00, 0x01, 0x65}, 0},
        {"no start code", {0x65, 0x88, 0x84, 0x00}, 0},
    };
    for (const Row& r : rows)
        for (const bool hevc : {false, true}) {
            nal::ParameterSets known;
            EXPECT_FALSE(nal::pictureOf(r.packet.data(), r.packet.size(), r.lengthSize, hevc, &known).read) << r.name;
        }
}

// HEVC's NAL types: an IRAP picture (BLA, IDR, CRA) is where decoding may begin, no other.
TEST(StartReaders, HevcPictureTypes)
{
    const auto hevcUnit = [](int type, size_t size = 8) {
        Bytes u{uint8_t(type << 1), 0x01};
        for (size_t i = 2; i < size; ++i) u.push_back(uint8_t(0x40 + i));
        return u;
    };
    const std::vector<Bytes> before{hevcUnit(35, 3) /* AUD */, hevcUnit(32) /* VPS */, hevcUnit(33, 40) /* SPS */, hevcUnit(34) /* PPS */,
                                    hevcUnit(39, 12) /* prefix SEI */};
    struct Row {
        const char* name;
        int type;
        bool read, irap;
    };
    const Row rows[] = {
        {"TRAIL_N", 0, true, false},    {"TRAIL_R", 1, true, false},     {"RASL_N", 8, true, false},     {"RADL_R", 7, true, false},
        {"BLA_W_LP", 16, true, true},   {"BLA_W_RADL", 17, true, true},  {"BLA_N_LP", 18, true, true},   {"IDR_W_RADL", 19, true, true},
        {"IDR_N_LP", 20, true, true},   {"CRA_NUT", 21, true, true},     {"reserved IRAP", 23, true, true},
        {"reserved non-IRAP", 24, true, false},                          {"suffix SEI alone", 40, false, false},
    };
    for (const int form : {-4, -3, 2, 4}) {
        for (const Row& r : rows) {
            std::vector<Bytes> units = before;
            units.push_back(hevcUnit(r.type, 30));
            // A picture's later slices are of its kind: a trailing picture's slice after it changes nothing.
            if (r.read) units.push_back(hevcUnit(1, 30));
            const Bytes packet = packed(units, form);
            const nal::Picture p = nal::pictureOf(packet.data(), packet.size(), std::max(form, 0), true);
            EXPECT_EQ(p.read, r.read) << r.name << ", form " << form;
            EXPECT_EQ(p.idr, r.irap) << r.name << ", form " << form;
            EXPECT_EQ(nal::recoveryFrames(p, true), r.irap || !r.read ? 0 : -1) << r.name;
        }
    }
}

// The width of each unit's length, from the track's description; and the parameter sets an avcC or
// a description after start codes brings, read before the packets.
TEST(StartReaders, Descriptions)
{
    Sps sps;
    sps.frameNumBits = 8;
    const Bytes spsU = spsUnit(sps), ppsU = ppsUnit(0, 0);
    const auto avcC = [&](uint8_t lengthByte) {
        Bytes d{0x01, 0x42, 0x00, 0x28, lengthByte, 0xe1, uint8_t(spsU.size() >> 8), uint8_t(spsU.size())};
        d.insert(d.end(), spsU.begin(), spsU.end());
        d.insert(d.end(), {0x01, uint8_t(ppsU.size() >> 8), uint8_t(ppsU.size())});
        d.insert(d.end(), ppsU.begin(), ppsU.end());
        return d;
    };
    Bytes hvcC(23, 0);
    hvcC[0] = 1;
    hvcC[21] = 0x0f;   // length 4
    Bytes hvcC2 = hvcC;
    hvcC2[21] = 0x01;
    struct Width {
        const char* name;
        Bytes description;
        size_t size;   // of the description, as the track says
        bool hevc;
        int expected;
    };
    const Bytes annexB = packed({spsU, ppsU}, -4);
    const Width widths[] = {
        {"avcC, 4", avcC(0xff), avcC(0xff).size(), false, 4},
        {"avcC, 2", avcC(0xfd), avcC(0xfd).size(), false, 2},
        {"avcC, 1", avcC(0xfc), avcC(0xfc).size(), false, 1},
        {"avcC too short", avcC(0xff), 6, false, 0},
        {"start codes", annexB, annexB.size(), false, 0},
        {"hvcC, 4", hvcC, 23, true, 4},
        {"hvcC, 2", hvcC2, 23, true, 2},
        {"hvcC too short", hvcC, 22, true, 0},
        {"HEVC start codes", annexB, annexB.size(), true, 0},
        {"empty", Bytes{0x01}, 0, false, 0},
        {"empty, HEVC", Bytes{0x01}, 0, true, 0},
    };
    for (const Width& w : widths) EXPECT_EQ(nal::lengthSizeOf(w.description.data(), int(w.size), w.hevc), w.expected) << w.name;
    EXPECT_EQ(nal::lengthSizeOf(nullptr, 0, false), 0);

    Slice s;
    s.frameNum = 0xab;
    s.bits = 8;
    const Bytes slice = sliceUnit(s);
    struct Reader {
        const char* name;
        Bytes description;
        int form;
        int frameNum;
    };
    const Bytes full = avcC(0xfd);
    const Reader readers[] = {
        {"avcC", full, 2, 0xab},
        {"start codes", annexB, -3, 0xab},
        {"avcC cut in its sequence set", Bytes(full.begin(), full.begin() + 12), 2, -1},
        {"avcC cut before its picture sets", Bytes(full.begin(), full.begin() + std::ptrdiff_t(8 + spsU.size())), 2, -1},
        {"no description", {}, -3, -1},
    };
    for (const Reader& r : readers) {
        nal::PictureReader reader(r.description.empty() ? nullptr : r.description.data(), int(r.description.size()), false);
        const Bytes packet = packed({slice}, r.form);
        EXPECT_EQ(reader.read(packet.data(), packet.size()).frameNum, r.frameNum) << r.name;
        // Parameter sets the packets bring along are taken too.
        const Bytes withSets = packed({spsU, ppsU, slice}, r.form);
        EXPECT_EQ(reader.read(withSets.data(), withSets.size()).frameNum, 0xab) << r.name;
    }
}

// Where decoding may begin, as a packet's picture tells it.
TEST(StartReaders, RecoveryFrames)
{
    struct Row {
        const char* name;
        bool read, idr;
        int recovery, frameNum;
        bool intra, hevc;
        int expected;
    };
    const Row rows[] = {
        {"IDR", true, true, -1, 0, true, false, 0},
        {"IRAP", true, true, -1, -1, false, true, 0},
        {"no slice", false, false, -1, -1, false, false, 0},
        {"P, no recovery point", true, false, -1, 5, false, false, -1},
        {"I, no recovery point", true, false, -1, 5, true, false, -1},
        {"recovery point of its own picture", true, false, 0, 5, true, false, 0},
        {"recovery point, 6 on", true, false, 6, 5, false, false, 6},
        {"recovery point, P at frame_num 0", true, false, 6, 0, false, false, -1},
        {"recovery point, I at frame_num 0", true, false, 0, 0, true, false, 0},
        {"recovery point, frame_num not read", true, false, 6, -1, false, false, -1},
        {"HEVC, not IRAP", true, false, 3, 5, true, true, -1},
    };
    for (const Row& r : rows) {
        nal::Picture p;
        p.read = r.read;
        p.idr = r.idr;
        p.recovery = r.recovery;
        p.frameNum = r.frameNum;
        p.intra = r.intra;
        EXPECT_EQ(nal::recoveryFrames(p, r.hevc), r.expected) << r.name;
    }
}

// Recovery points followed to their recovery pictures: the reference picture as many on as the
// point says, the point counted first where it is a reference; non-reference pictures pass.
TEST(StartReaders, RecoveryPointsFollowed)
{
    struct Packet {
        int frames;
        bool reference;
    };
    // 0: an IDR; 1: a point 3 on; 2, 4: not references; 3: a point 2 on, not a reference itself.
    const std::vector<Packet> packets{{0, true}, {3, true}, {-1, false}, {2, false}, {-1, true}, {-1, false}, {-1, true}, {-1, true}, {-1, true}};
    nal::RecoveryPoints points;
    std::vector<std::pair<int64_t, int64_t>> recovered;   // (point, its recovery picture)
    for (size_t at = 0; at < packets.size(); ++at) {
        points.next(int64_t(at), packets[at].frames, packets[at].reference, [&](int64_t point) { recovered.push_back({point, int64_t(at)}); });
        if (at == 3) {
            std::vector<int64_t> followed;
            points.visit([&](int64_t p) { followed.push_back(p); });
            EXPECT_EQ(followed, (std::vector<int64_t>{1, 3}));
        }
    }
    // Point 1 counts itself first: 1, 4, 6, then 7. Point 3, no reference itself, has the frame_num
    // of the reference after it (4): two on is 7 too.
    EXPECT_EQ(recovered, (std::vector<std::pair<int64_t, int64_t>>{{1, 7}, {3, 7}}));
    EXPECT_FALSE(points.following());

    points.clear();
    recovered.clear();
    for (int64_t at = 0; at < 4; ++at) points.next(at, at == 1 || at == 2 ? 5 : -1, true, [&](int64_t point) { recovered.push_back({point, at}); });
    points.forgetBefore(2);
    std::vector<int64_t> followed;
    points.visit([&](int64_t p) { followed.push_back(p); });
    EXPECT_EQ(followed, (std::vector<int64_t>{2}));
    points.forget(2);
    points.forget(9);
    EXPECT_FALSE(points.following());
    for (int64_t at = 4; at < 12; ++at) points.next(at, -1, true, [&](int64_t point) { recovered.push_back({point, at}); });
    EXPECT_TRUE(recovered.empty());
}

// ---- MPEG-4 part 2

// A video object layer header (the bytes after its start code 00 00 01 2x) with the given time
// resolution; `verid`: an object layer identifier with that version, `par`: an extended pixel aspect
// ratio, `vbv`: buffer parameters, `shape`: the layer's shape.
struct Vol {
    unsigned resolution = 25;
    unsigned verid = 0;
    bool par = false, vbv = false;
    unsigned shape = 0;
    bool marker = true;
};

Bytes volHeader(const Vol& v)
{
    BitWriter w;
    w.bit(0).byte(1);
    w.bit(v.verid != 0);
    if (v.verid) w.bits(v.verid, 4).bits(1, 3);
    w.bits(v.par ? 15 : 1, 4);
    if (v.par) w.byte(16).byte(11);
    w.bit(1).bits(1, 2).bit(0).bit(v.vbv);
    if (v.vbv) w.bits(0x7fff, 15).bit(1).bits(0x1234, 15).bit(1).bits(0x4321, 15).bit(1).bits(5, 3).bits(0x3ff, 11).bit(1).bits(0x2222, 15).bit(1);
    w.bits(v.shape, 2);
    if (v.shape == 3 && v.verid > 1) w.bits(0, 4);
    w.bit(v.marker).bits(v.resolution, 16).bit(1);
    w.bit(0).bit(1).bits(320, 13).bit(1).bits(240, 13).bit(1).bit(0).bit(1).bits(0x1f, 5);
    return cat({Bytes{0x00, 0x00, 0x01, 0x20}, w.bytes()});
}

// A VOP: its type, time (seconds passed and the increment) and whether it is coded, then bytes of
// picture.
Bytes vop(int type, bool coded, int timeBits, unsigned increment = 1, int seconds = 0, size_t body = 30)
{
    BitWriter w;
    w.bits(unsigned(type), 2);
    for (int i = 0; i < seconds; ++i) w.bit(1);
    w.bit(0).bit(1).bits(increment, timeBits).bit(1).bit(coded);
    if (coded)
        for (size_t i = 0; i < body; ++i) w.byte(0x55);
    return cat({Bytes{0x00, 0x00, 0x01, 0xb6}, w.stuffing().bytes()});
}

TEST(StartReaders, VopTimeBits)
{
    struct Row {
        const char* name;
        Vol vol;
        int expected;
    };
    const auto vol = [](unsigned resolution, unsigned verid = 0, bool par = false, bool vbv = false, unsigned shape = 0, bool marker = true) {
        return Vol{resolution, verid, par, vbv, shape, marker};
    };
    const Row rows[] = {
        {"25", vol(25), 5},
        {"24", vol(24), 5},
        {"16", vol(16), 4},
        {"17", vol(17), 5},
        {"30000", vol(30000), 15},
        {"65535", vol(65535), 16},
        {"1", vol(1), 1},
        {"2", vol(2), 1},
        {"layer identifier", vol(25, 2), 5},
        {"extended pixel aspect", vol(30000, 0, true), 15},
        {"buffer parameters", vol(1000, 1, true, true), 10},
        {"grey scale, version 2", vol(25, 2, false, false, 3), 5},
        {"grey scale, version 1", vol(25, 1, false, false, 3), 5},
        {"resolution 0", vol(0), 0},
        {"marker missing", vol(25, 0, false, false, 0, false), 0},
    };
    for (const Row& r : rows) {
        const Bytes h = volHeader(r.vol);
        EXPECT_EQ(mpeg4::vopTimeBits(h.data() + 4, h.size() - 4), r.expected) << r.name;
        int bits = 0;
        mpeg4::firstVop(h.data(), h.size(), &bits);
        EXPECT_EQ(bits, r.expected) << r.name;
    }
    const Bytes h = volHeader(Vol{});
    for (size_t n = 0; n < 5; ++n) EXPECT_EQ(mpeg4::vopTimeBits(h.data() + 4, n), 0) << "cut to " << n << " bytes";
}

// The first VOP of a packet: its type and whether it is coded; the layer header before it (in the
// packet or the description) gives the width of its time, else a stand-in is told by its size.
TEST(StartReaders, Vops)
{
    const Bytes vol25 = volHeader(Vol{}), vol30000 = volHeader(Vol{30000});
    struct Row {
        const char* name;
        int timeBits;   // known from the description before; 0: not known
        Bytes packet;
        int type;
        bool coded;
        bool codedIntra;
    };
    const Bytes visualObject{0x00, 0x00, 0x01, 0xb0, 0xf5, 0x00, 0x00, 0x01, 0xb5, 0x09};
    const Row rows[] = {
        {"I", 5, vop(0, true, 5), 0, true, true},
        {"P", 5, vop(1, true, 5, 24), 1, true, false},
        {"B", 5, vop(2, true, 5, 3), 2, true, false},
        {"S (sprite)", 5, vop(3, true, 5), 3, true, false},
        {"I a second on", 5, vop(0, true, 5, 0, 2), 0, true, true},
        {"wide time field", 15, vop(0, true, 15, 29999), 0, true, true},
        {"not coded P", 5, vop(1, false, 5, 7), 1, false, false},
        {"not coded I", 5, vop(0, false, 5, 7), 0, false, false},
        // The width from a layer header in the packet itself, before its VOP.
        {"after headers", 0, cat({visualObject, vol25, Bytes{0x00, 0x00, 0x01, 0xb3, 0x00, 0x10, 0x07}, vop(0, true, 5)}), 0, true, true},
        {"not coded, after headers", 0, cat({vol30000, vop(1, false, 15, 1200)}), 1, false, false},
        // Packed B-frames: a chunk holding a P and a B VOP, and the stand-in that follows it.
        {"packed P and B", 5, cat({vop(1, true, 5, 2), vop(2, true, 5, 1)}), 1, true, false},
        {"packed I and B", 5, cat({vop(0, true, 5, 2), vop(2, true, 5, 1)}), 0, true, true},
        {"stand-in", 5, vop(1, false, 5, 2), 1, false, false},
        // Without a layer header: a stand-in is a few bytes, a picture more.
        {"small, width not known", 0, vop(0, false, 5), 0, false, false},
        {"large, width not known", 0, vop(0, true, 5), 0, true, true},
        {"no VOP", 5, cat({visualObject, Bytes(40, 0x11)}), -1, true, false},
        {"nothing", 5, {}, -1, true, false},
        {"a start code at the end", 5, {0x12, 0x00, 0x00, 0x01, 0xb6}, -1, true, false},
    };
    for (const Row& r : rows) {
        int bits = r.timeBits;
        const mpeg4::Vop v = mpeg4::firstVop(r.packet.empty() ? nullptr : r.packet.data(), r.packet.size(), &bits);
        EXPECT_EQ(v.type, r.type) << r.name;
        EXPECT_EQ(v.coded, r.coded) << r.name;
        EXPECT_EQ(v.codedIntra(), r.codedIntra) << r.name;
    }
    // Cut anywhere, a packet reads without reading past its end.
    const Bytes packet = cat({vol25, vop(0, true, 5), vop(2, true, 5)});
    for (size_t n = 0; n <= packet.size(); ++n) {
        const Bytes cut(packet.begin(), packet.begin() + std::ptrdiff_t(n));
        int bits = 0;
        mpeg4::firstVop(cut.data(), n, &bits);
    }
}

// ---- The rule for the cutter and the parts check

struct Codec {
    AVCodecParameters* c = avcodec_parameters_alloc();
    Codec(AVCodecID id, const Bytes& description)
    {
        c->codec_id = id;
        if (description.empty()) return;
        c->extradata = static_cast<uint8_t*>(av_mallocz(description.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::copy(description.begin(), description.end(), c->extradata);
        c->extradata_size = int(description.size());
    }
    ~Codec() { avcodec_parameters_free(&c); }
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;
};

TEST(StartReaders, StartReader)
{
    Sps sps;
    const Bytes h264Sets = packed({spsUnit(sps), ppsUnit(0, 0)}, -4);
    const auto h264 = [](int type, int refIdc, int sliceType, int frameNum, const Bytes& sei = {}) {
        const Bytes slice = sliceOf(type, refIdc, sliceType, frameNum);
        return sei.empty() ? packed({slice}, -4) : packed({sei, slice}, -4);
    };
    const Bytes recovery2 = seiUnit({seiMessage(6, recoveryPayload(2))});
    const auto hevc = [](int type) { return packed({Bytes{uint8_t(type << 1), 0x01, 0xaf, 0x12, 0x34}}, -4); };
    const Bytes vol = volHeader(Vol{});
    struct Row {
        const char* name;
        AVCodecID codec;
        Bytes description, packet;
        bool marked;
        StartReader::Packet expected;
    };
    const auto packet = [](int frames, bool reference = false, int vopType = -1, bool read = true) {
        StartReader::Packet p;
        p.frames = frames;
        p.reference = reference;
        p.vop = vopType;
        p.read = read;
        return p;
    };
    const Row rows[] = {
        {"H.264 IDR", AV_CODEC_ID_H264, h264Sets, h264(5, 3, 7, 0), true, packet(0, true)},
        {"H.264 IDR not marked", AV_CODEC_ID_H264, h264Sets, h264(5, 3, 7, 0), false, packet(-1, true)},
        {"H.264 marked P", AV_CODEC_ID_H264, h264Sets, h264(1, 2, 5, 3), true, packet(-1, true)},
        {"H.264 recovery point", AV_CODEC_ID_H264, h264Sets, h264(1, 2, 5, 3, recovery2), true, packet(2, true)},
        {"H.264 recovery point at frame_num 0", AV_CODEC_ID_H264, h264Sets, h264(1, 2, 5, 0, recovery2), true, packet(-1, true)},
        {"H.264 recovery point, no parameter sets", AV_CODEC_ID_H264, {}, h264(1, 2, 5, 3, recovery2), true, packet(-1, true)},
        {"H.264 no slice", AV_CODEC_ID_H264, h264Sets, packed({recovery2}, -4), true, packet(0, false, -1, false)},
        {"HEVC CRA", AV_CODEC_ID_HEVC, {}, hevc(21), true, packet(0)},
        {"HEVC trailing", AV_CODEC_ID_HEVC, {}, hevc(1), true, packet(-1)},
        {"MPEG-4 I", AV_CODEC_ID_MPEG4, vol, vop(0, true, 5), true, packet(0, false, 0)},
        {"MPEG-4 I not marked", AV_CODEC_ID_MPEG4, vol, vop(0, true, 5), false, packet(-1, false, 0)},
        {"MPEG-4 marked P", AV_CODEC_ID_MPEG4, vol, vop(1, true, 5), true, packet(-1, false, 1)},
        {"MPEG-4 marked stand-in", AV_CODEC_ID_MPEG4, vol, vop(0, false, 5), true, packet(-1, false, 0)},
        {"MPEG-4 no VOP", AV_CODEC_ID_MPEG4, vol, Bytes(20, 0x33), true, packet(0, false, -1, false)},
        {"MPEG-2 marked", AV_CODEC_ID_MPEG2VIDEO, {}, Bytes(20, 0x33), true, packet(0)},
        {"MPEG-2 not marked", AV_CODEC_ID_MPEG2VIDEO, {}, Bytes(20, 0x33), false, packet(-1)},
    };
    for (const Row& r : rows) {
        const Codec codec(r.codec, r.description);
        StartReader reader(codec.c);
        const StartReader::Packet p = reader.read(r.packet.data(), int(r.packet.size()), r.marked);
        EXPECT_EQ(p.frames, r.expected.frames) << r.name;
        EXPECT_EQ(p.reference, r.expected.reference) << r.name;
        EXPECT_EQ(p.vop, r.expected.vop) << r.name;
        EXPECT_EQ(p.read, r.expected.read) << r.name;
    }
}

} // namespace
