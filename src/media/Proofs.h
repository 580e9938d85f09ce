#pragma once
// The proof of a clip's opening by decoding, for sQTime's cutter: where the stream's own marks cannot
// prove that decoding begun at the clip's first packet gives the movie's pictures (a recovery point,
// pictures reordered without composition offsets, headers that cannot be read), the clip's first
// pictures as players show it (FFmpeg's decoder, its edit list applied) are compared, times and
// pixels, with the movie's own pictures there, decoded once from the movie's beginning
// (media/MovieDecoding.h). Not for use outside src/media.
extern "C" {
#include <libavutil/rational.h>
}

#include "media/MovieDecoding.h"

#include <QString>

#include <atomic>
#include <cstdint>

namespace media::internal {

// What the proof of a clip's opening needs.
struct ClipOpening {
    QString clip;             // the clip as written, not yet in place
    int movieStream = -1, clipStream = -1;
    int64_t from = 0, to = 0, shift = 0;   // the stretch and the clip's 0, in the picture's time base
    int64_t decodedFrom = 0;  // where the clip's decoding begins, likewise
    int64_t origin = 0;       // where the cutter's time line starts, likewise
    int64_t clipFrom = 0;     // where the clip's pictures compared start, in its own time base
};

struct Proof {
    bool whole = false;   // the clip shows the movie's pictures, each at its time
    // Where it does not: the movie's pictures players would not see as the movie shows them, from
    // the first that differs to the last, in seconds on the time line; and how long after the clip's
    // decoding begins the last of them is shown, in the picture's time base.
    double wrongFrom = 0, wrongTo = 0;
    int64_t wrongFor = 0;
};

// Decodes the clip's opening as players decode it, as far as proves it (its first pictures, more than
// a decoder keeps to lean on, or all of them where it holds fewer), and compares it with the movie's
// pictures once the movie's decoding has reached them. False when the clip or the movie cannot be
// read or *stop became true.
bool proveOpening(const ClipOpening& o, const MovieDecoding& movie, AVRational base, const std::atomic_bool* stop, Proof* proof);

} // namespace media::internal
