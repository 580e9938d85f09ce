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

// Two clips cut one after the other whose decoding begins at the same packet of the movie (short
// clips: a lead-in of a few seconds spans the clip before), proved with one decoding where that
// gives each what its own would. The later clip is decoded as players decode it, every picture
// given (the earlier clip shows some that the later one's edit list hides; the decoder only looks
// at that mark to give a picture or not, and each clip's own marks choose among those given). The
// earlier one's pictures are the ones that decoder gives while it has been sent only packets the
// earlier clip holds the same (bytes, side data, marks, and times moved by the distance between the
// clips' zeros), so its own decoder, given those, gives them too; each at the time its own packet
// has, as the decoder chose every picture's own time (no time it was given went back). Where the
// earlier clip shows the movie's pictures, so does the later one from its later start (the same
// decoding further on, given the movie's packets, which the split's check of its parts makes sure
// of), and the decoding ends there; else the later clip's own stretch is decoded and compared.
// *together: false where any of that does not hold or the earlier clip's stretch compared is not
// decoded by then: the caller proves them one by one. False when a clip or the movie cannot be read or *stop
// became true.
bool proveOpeningsTogether(const ClipOpening& a, const ClipOpening& b, const MovieDecoding& movie, AVRational base, const std::atomic_bool* stop,
                           Proof* pa, Proof* pb, bool* together);

} // namespace media::internal
