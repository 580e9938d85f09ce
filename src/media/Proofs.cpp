#include "media/Proofs.h"

#include "media/MediaInternal.h"

#include <algorithm>

namespace media::internal {
namespace {

// How many of a clip's first pictures decoding compares with the movie's: twice what a decoder keeps
// to lean on (its reference pictures and those it holds to reorder them), so that once they all
// agree the decoders hold the same pictures and every later one agrees too; never fewer than 16, nor
// more than 64 (16 reference pictures, and as many held for reordering).
size_t picturesCompared(int leanedOn) { return size_t(std::clamp(2 * leanedOn + 4, 16, 64)); }

// Whether the two pictures are the same, shown at the same time (within `slack` ticks).
bool samePicture(const ShownPicture& a, const ShownPicture& b, int64_t slack)
{
    return a.pixels == b.pixels && std::llabs(a.at - b.at) <= slack;
}

} // namespace

bool proveOpening(const ClipOpening& o, const MovieDecoding& movie, AVRational base, const std::atomic_bool* stop, Proof* proof)
{
    *proof = {};
    Input clip;
    if (!clip.open(o.clip, stop) || o.clipStream < 0 || unsigned(o.clipStream) >= clip.fmt->nb_streams) return false;
    const AVStream* st = clip.fmt->streams[o.clipStream];
    // The clip is decoded while the movie's decoding goes on; they are compared once it has reached
    // the stretch compared. Where the movie's decoder came to keep more pictures by then than the
    // clip's first were decoded for, more of them are.
    size_t most = picturesCompared(movie.leanedOn());
    std::vector<ShownPicture> shown;
    int64_t until = 0;
    for (;;) {
        if (!picturesShown(st, [&](AVPacket* p) { return av_read_frame(clip.fmt, p); }, o.clipFrom, INT64_MAX, most, stop, &shown)) return false;
        for (ShownPicture& p : shown) p.at = av_rescale_q(p.at, st->time_base, base) + o.shift;
        // The stretch compared: the clip's first pictures, or all of it where it holds fewer.
        until = shown.size() < most ? o.to : shown.back().at + 1;
        if (!movie.reach(until, stop)) return false;
        const size_t wanted = picturesCompared(movie.leanedOn());
        if (wanted <= most) break;
        most = wanted;
        if (!clip.open(o.clip, stop) || unsigned(o.clipStream) >= clip.fmt->nb_streams) return false;
        st = clip.fmt->streams[o.clipStream];
    }
    const std::vector<ShownPicture> truth = movie.over(o.from, until);
    const int64_t slack = std::max<int64_t>(1, av_rescale_q(1000, AVRational{1, 1000000}, base));
    size_t first = truth.size(), last = 0;
    bool differ = shown.size() != truth.size();
    for (size_t k = 0; k < std::max(truth.size(), shown.size()); ++k) {
        if (k < truth.size() && k < shown.size() && samePicture(truth[k], shown[k], slack)) continue;
        differ = true;
        first = std::min(first, k);
        last = k;
    }
    proof->whole = !differ;
    if (proof->whole) return true;
    const double tick = av_q2d(base);
    const auto secondsAt = [&](size_t k, bool end) {
        if (truth.empty()) return double(o.from - o.origin) * tick;
        if (k >= truth.size()) return double((end ? until : truth.back().at) - o.origin) * tick;
        const int64_t at = end ? (k + 1 < truth.size() ? truth[k + 1].at : until) : truth[k].at;
        return double(std::min(at, until) - o.origin) * tick;
    };
    proof->wrongFrom = secondsAt(std::min(first, truth.size()), false);
    proof->wrongTo = secondsAt(last, true);
    const int64_t lastWrong = last < truth.size() ? truth[last].at : last < shown.size() ? shown[last].at : until;
    proof->wrongFor = std::max<int64_t>(0, lastWrong - o.decodedFrom);
    return true;
}

} // namespace media::internal
