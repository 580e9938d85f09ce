#pragma once
// The walk of an AVI's headers: its RIFF lists chunk by chunk, the stream headers and formats
// numbered as FFmpeg's AVI reader numbers the streams, and where the movie data and its indexes lie.
#include "Basics.h"
#include "media/AviChunks.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace avisplit {

// One chunk of a RIFF list: where it begins, its id, its size and, for a LIST, the list's type.
struct Chunk {
    int64_t at = 0;
    uint32_t size = 0;
    char id[4] = {};
    char type[4] = {};
    bool is(const char* tag) const { return std::memcmp(id, tag, 4) == 0; }
    bool isList(const char* kind) const { return is("LIST") && size >= 4 && std::memcmp(type, kind, 4) == 0; }
    int64_t body() const { return at + 8; }
    int64_t end() const { return at + 8 + int64_t(size); }
};

// The chunks between `begin` and `end` (a list's body). Each size is followed, with the pad byte
// after an odd size; a chunk that claims more than the list holds ends the walk (and is given in
// `cut`, when asked for: a writer that was stopped leaves its movie list so).
std::vector<Chunk> chunksIn(FILE* f, int64_t begin, int64_t end, Chunk* cut = nullptr);

constexpr int64_t kNoHeader = -1;
// strh: fccType, fccHandler, dwFlags, wPriority, wLanguage, dwInitialFrames, dwScale, dwRate,
// dwStart, dwLength, dwSuggestedBufferSize, dwQuality, dwSampleSize (offsets from the chunk's body)
constexpr int64_t kScaleAt = 20, kRateAt = 24, kStartAt = 28, kSampleSizeAt = 44;
constexpr uint32_t kStreamHeaderBytes = 48;
// strf of a sound stream (WAVEFORMAT): wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec,
// nBlockAlign, wBitsPerSample (offsets from the chunk's body). The sample rate, the bytes a second
// and the block align lie together.
constexpr int64_t kSampleRateAt = 4, kBlockAlignAt = 12, kBlockAlignEnd = 14;

// Where a stream's header chunks lie in an AVI, by the start of their bodies: its stream header
// (strh, kNoHeader unless whole) and its format (strf, kNoHeader where there is none).
struct StreamChunks {
    int64_t header = kNoHeader;
    int64_t format = kNoHeader;
    uint32_t formatBytes = 0;
};

// An AVI's headers nest lists three deep (the form, hdrl, strl); a few more are tolerated, but not
// lists within lists by the thousand, which no reader needs to follow.
constexpr int kDeepestList = 16;

// Where an AVI's movie data and its indexes lie, as FFmpeg's AVI reader finds them, whatever the
// headers' sizes and form type say (media::avi::layout, which the parts check reads a movie by too).
using MovieLayout = media::avi::Layout;
inline MovieLayout movieLayout(FILE* f) { return media::avi::layout(f); }

// The header chunks of each stream of an AVI, numbered as FFmpeg's AVI reader numbers the streams
// whose packets avisplit reads and writes. It reads the RIFF "AVI " form chunk by chunk up to the
// movie data (LIST movi), going into every other list on the way (the header list hdrl and its
// stream lists strl). Each stream header (strh) makes a stream, but for one of the type "pads" (a
// padding stream, which has no packets); a list without a stream header makes none, whatever it is
// called. A format (strf) belongs to the stream whose header came last before it, and only the
// first that is not empty counts. The same four letters elsewhere (in other chunks' data, in the
// movie itself) are never taken for a chunk. (mplayer counts a padding stream too: the streams
// after one get the next number, and the packets written with FFmpeg's numbers go unplayed.)
// Empty for a file that is no AVI, and for one whose lists nest too deep (then `tooDeep` is set).
std::vector<StreamChunks> streamHeaders(FILE* f, bool* tooDeep);

} // namespace avisplit
