#pragma once
// What FFmpeg's decoder shows of a picture track, opened as players open it: the pictures a reading
// gives over a stretch, each with its time and its pixels as one number. sQTime's proofs read a clip's
// opening so (media/Proofs.h), and the movie's decoding hashes its pictures the same way
// (media/MovieDecoding.h). Not for use outside src/media.
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace media::internal {

// One picture as a player shows it: where it starts (its stream's time base, on the caller's
// clock) and its pixels as one number.
struct ShownPicture {
    int64_t at = 0;
    uint64_t pixels = 0;
};

// FFmpeg's decoder for the stream, opened as players open it (its own threads), else null.
using DecoderOwner = std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)>;
// With `threads`, that many of them (0: as many as it chooses).
DecoderOwner openedDecoder(const AVStream* st, int threads = 0);
// A decoded picture's pixels as one number: every plane, without the padding at the end of its rows.
uint64_t pixelsOf(const AVFrame* f);

// The pictures that FFmpeg's decoder shows of stream `st`, its packets read by `read` (an
// av_read_frame of the file, each packet's times on the caller's clock; packets of other streams are
// passed over): those shown at or after `from` and before `until`, at most `most` of them. The
// picture on screen at `from` (the last one shown before it, where none starts there) counts as
// shown at `from`, as a clip whose stretch starts within it shows it from its 0. False when the
// decoder cannot be opened or *stop became true.
bool picturesShown(const AVStream* st, const std::function<int(AVPacket*)>& read, int64_t from, int64_t until, size_t most,
                   const std::atomic_bool* stop, std::vector<ShownPicture>* shown);

// The same rule, picture by picture as a decoder gives them: for a reading that decodes itself.
class ShownFrom {
public:
    ShownFrom(int64_t from, int64_t until, size_t most);
    ~ShownFrom();
    ShownFrom(const ShownFrom&) = delete;
    ShownFrom& operator=(const ShownFrom&) = delete;
    // A picture the decoder gave, shown at `at` (its best-effort time, on the caller's clock;
    // AV_NOPTS_VALUE: none). True once no later picture counts.
    bool take(int64_t at, const AVFrame* frame);
    bool done() const { return done_; }
    // The pictures shown, once the reading has ended or is done.
    std::vector<ShownPicture> finish();

private:
    const int64_t from_, until_;
    const size_t most_;
    std::vector<ShownPicture> shown_;
    AVFrame* onScreen_;                  // the last picture shown before `from`
    int64_t onScreenAt_ = INT64_MIN;
    int64_t latest_ = INT64_MIN;         // the time of the picture given before
    bool done_ = false;
};

} // namespace media::internal
