#pragma once
// The stream headers of the parts: each stream's header chunks as the movie has them, and, once
// the AVI writer is done with a part, the clock, sample size, format and start that time its
// packets as the movie's do, written over the writer's own.
#include "Basics.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace avisplit {

// strh: fccType, fccHandler, dwFlags, wPriority, wLanguage, dwInitialFrames, dwScale, dwRate,
// dwStart, dwLength, dwSuggestedBufferSize, dwQuality, dwSampleSize (offsets from the chunk's body)
constexpr int64_t kScaleAt = 20, kRateAt = 24, kStartAt = 28, kSampleSizeAt = 44;
using media::avi::kStreamHeaderBytes;
// strf of a sound stream (WAVEFORMAT): wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec,
// nBlockAlign, wBitsPerSample (offsets from the chunk's body). The sample rate, the bytes a second
// and the block align lie together.
constexpr int64_t kSampleRateAt = 4, kBlockAlignAt = 12, kBlockAlignEnd = 14;

// A stream's header chunks as the movie has them, whole: its stream header and its format (empty
// where the movie has none); and for sound the sample size that its readers count its bytes by.
struct MovieHeader {
    std::vector<unsigned char> stream;
    std::vector<unsigned char> format;
    uint32_t sampleSize = 0;
    uint32_t field(int64_t at) const { return le32(stream.data() + at); }
    bool isSound() const { return stream.size() >= 4 && std::memcmp(stream.data(), "auds", 4) == 0; }
};

// Each stream's header chunks as the movie `in` has them, where `layout` finds them, by FFmpeg's numbers.
std::vector<MovieHeader> readMovieHeaders(const AVFormatContext* in, const MovieLayout& layout);

// A part's stream: the clock its times are counted in and where it starts, in that clock's units
// (AV_NOPTS_VALUE while the part holds none of its packets). `movieHeader`: that clock is the one of
// the movie's stream header, and the part's header takes the movie's back once the writer is done.
struct StreamTimes {
    AVRational clock{0, 1};
    bool movieHeader = false;
    int64_t start = 0;
    // Sound that FFmpeg's reader would count by blocks of the movie's block align (SoundClock.h):
    // the longest chunk of the part, its block align.
    uint32_t longestChunk = 0;
};

// Once the AVI writer is done with the part at `path`: every stream counted in the movie's clock
// takes back from the movie's headers all that readers time its packets by, since the writer
// computes its own from the codec (for MP3 at 22.05 kHz stored by the byte: scale 32, rate 1225 and
// a block align of 576, and FFmpeg then takes 576 bytes, 72 ms of it at 64 kb/s, for 26 ms). In the
// stream header the clock (dwScale, dwRate) and the sample size (dwSampleSize: counted by the chunk
// or by the byte, by the size both FFmpeg and mplayer count by); in a sound's format (strf) the
// sample rate, the bytes a second and the block align (nBlockAlign: mplayer counts a chunk's blocks
// by it), or the whole format where the writer's is as long. The length (dwLength) stays the writer's: it counts the part's
// chunks, or its bytes by that sample size, which the writer was given. Then each stream's start
// (dwStart), in the units of the clock its header holds. The part's streams are numbered as the
// movie's, both by FFmpeg's count.
int writeStreamHeaders(const std::string& path, const std::vector<StreamTimes>& streams, const std::vector<MovieHeader>& movie,
                       std::string* why);

} // namespace avisplit
