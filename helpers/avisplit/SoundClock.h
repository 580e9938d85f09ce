#pragma once
// Sound whose chunks FFmpeg's AVI reader times otherwise than its stream header does. A sound's
// stream header with a sample size of 0 counts its chunks, each one unit of its clock (scale over
// rate: a codec frame); but FFmpeg's reader counts such a chunk as so many units as its format's
// block align goes into it, rounded up. Where a chunk is longer than the block align (DTS as
// FFmpeg's AVI writer stores it: chunks of 1,024 bytes or more, a block align of 4, a clock of
// 512 samples), the reader times the chunks hundreds of units apart, and a split by those times puts
// the sound seconds away from its pictures. Such a stream is timed as its decoder plays it: each
// chunk after the ones before, by the samples they decode to, from the start the reader gives its
// first; and its parts take a block align no chunk of theirs is longer than, so that their readers
// count each chunk one unit of the movie's clock. So is a stream whose chunks hold several frames
// each, which the reader counts one unit (or a block) a chunk: from the first frame after a chunk's
// first on (Splitter's frameOfChunk), and its parts hold a frame a chunk.
// A clock of bytes is none of these: mencoder's stream copy of AC-3 and DTS (scale 1, rate the bytes a
// second, a block align of 1, a sample size of 0) has each chunk counted as its bytes, and the reader
// times every chunk as it plays, whatever its length or the frames it holds.
#include "PartHeaders.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>

namespace avisplit {

// The block align of a sound's format (0 where it has none).
uint32_t blockAlignOf(const MovieHeader& movie);

// Whether the sound of the movie header `movie`, counted by the chunk (sample size 0), has a clock
// of bytes, or of anything shorter than a codec frame: its tick is no whole number of samples at
// `sampleRate`, or fewer than 64 (the parts check takes a tick of 64 samples or more for a frame).
// Its reader counts each chunk as the block aligns it holds, which is when the chunk plays.
bool byteClock(const MovieHeader& movie, int sampleRate);

// Whether FFmpeg's reader counts the sound of the movie header `movie` (of the codec `par`), whose
// longest chunk holds `longest` bytes, by blocks of its format's block align rather than by the
// chunk, on a clock of codec frames, and so times its chunks otherwise than they play.
bool countedByBlocks(const MovieHeader& movie, const AVCodecParameters* par, uint32_t longest);

// A sound stream's packets, timed by the samples its decoder gives them.
class DecodedClock {
public:
    explicit DecodedClock(const AVStream* stream);
    ~DecodedClock();
    DecodedClock(const DecodedClock&) = delete;
    DecodedClock& operator=(const DecodedClock&) = delete;

    // Gives the packet, the stream's next, the time the samples before it put it at, and the
    // length of its own; a packet that decodes to nothing lasts one unit of the stream's clock.
    void retime(AVPacket* p);

private:
    // The samples the packet decodes to.
    int64_t samplesOf(const AVPacket* p);

    AVRational base_;
    int rate_ = 0;
    const AVCodecParameters* par_;
    AVCodecContext* decoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    int64_t start_ = AV_NOPTS_VALUE;   // the first packet's time as the reader gives it
    int64_t samples_ = 0;              // the samples of the packets before
};

} // namespace avisplit
