#include "media/Proofs.h"

#include "media/MediaInternal.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_map>

namespace media::internal {
namespace {

// Whether the two pictures are the same, shown at the same time (within `slack` ticks).
bool samePicture(const ShownPicture& a, const ShownPicture& b, int64_t slack)
{
    return a.pixels == b.pixels && std::llabs(a.at - b.at) <= slack;
}

} // namespace

namespace {

// The clip's pictures `shown` (its time base `own`) on the movie's clock.
std::vector<ShownPicture> onMovieClock(const ClipOpening& o, std::vector<ShownPicture> shown, AVRational own, AVRational base)
{
    for (ShownPicture& p : shown) p.at = av_rescale_q(p.at, own, base) + o.shift;
    return shown;
}

// The end of the stretch compared (on the movie's clock): the clip's first `most` pictures, or all of
// it where it holds fewer.
int64_t comparedUntil(const ClipOpening& o, const std::vector<ShownPicture>& atMovie, size_t most)
{
    return atMovie.size() < most ? o.to : atMovie.back().at + 1;
}

// Compares the clip's pictures `clipShown` (decoded as players decode it, its time base `own`) with the
// movie's over the stretch compared, once the movie's decoding has reached it.
bool judge(const ClipOpening& o, const std::vector<ShownPicture>& clipShown, AVRational own, size_t most, const MovieDecoding& movie, AVRational base,
           const std::atomic_bool* stop, Proof* proof)
{
    *proof = {};
    const std::vector<ShownPicture> shown = onMovieClock(o, clipShown, own, base);
    const int64_t until = comparedUntil(o, shown, most);
    if (!movie.reach(until, stop)) return false;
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

// A clip's picture packets as its reading gives them, in decoding order, and each one's number by
// its place in the file.
struct PictureReading {
    Input file;
    const AVStream* st = nullptr;
    std::vector<PacketOwner> packets;
    std::unordered_map<int64_t, size_t> byPlace;
    bool read(const QString& path, int stream, size_t atMost, const std::atomic_bool* stop)
    {
        if (!file.open(path, stop) || stream < 0 || unsigned(stream) >= file.fmt->nb_streams) return false;
        st = file.fmt->streams[stream];
        PacketOwner pkt = newPacket();
        for (;;) {
            if (stop && stop->load()) return false;
            const int rc = av_read_frame(file.fmt, pkt.get());
            if (rc == AVERROR(EAGAIN)) continue;
            if (rc < 0) return true;
            if (pkt->stream_index != stream) {
                av_packet_unref(pkt.get());
                continue;
            }
            if (packets.size() >= atMost || pkt->pos < 0 || pkt->pts == AV_NOPTS_VALUE || pkt->dts == AV_NOPTS_VALUE
                || !byPlace.emplace(pkt->pos, packets.size()).second)
                return false;
            packets.push_back(taken(pkt.get()));
        }
    }
};

// Whether the decoder is given the same by the two packets, their times `by` apart: the same bytes,
// side data and marks (but the one that hides a picture, which the decoder only looks at to give
// the picture or not).
bool sameForTheDecoder(const AVPacket* a, const AVPacket* b, int64_t by)
{
    if (a->size != b->size || a->side_data_elems != b->side_data_elems || (a->flags & ~AV_PKT_FLAG_DISCARD) != (b->flags & ~AV_PKT_FLAG_DISCARD)
        || a->pts - b->pts != by || a->dts - b->dts != by || (a->size > 0 && std::memcmp(a->data, b->data, size_t(a->size)) != 0))
        return false;
    for (int k = 0; k < a->side_data_elems; ++k) {
        const AVPacketSideData &x = a->side_data[k], &y = b->side_data[k];
        if (x.type != y.type || x.size != y.size || (x.size > 0 && std::memcmp(x.data, y.data, x.size) != 0)) return false;
    }
    return true;
}

bool sameStreams(const AVStream* a, const AVStream* b)
{
    const AVCodecParameters *x = a->codecpar, *y = b->codecpar;
    return x->codec_id == y->codec_id && x->format == y->format && x->width == y->width && x->height == y->height
           && av_cmp_q(a->time_base, b->time_base) == 0 && x->extradata_size == y->extradata_size
           && (x->extradata_size == 0 || std::memcmp(x->extradata, y->extradata, size_t(x->extradata_size)) == 0);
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
    for (;;) {
        if (!picturesShown(st, [&](AVPacket* p) { return av_read_frame(clip.fmt, p); }, o.clipFrom, INT64_MAX, most, stop, &shown)) return false;
        if (!movie.reach(comparedUntil(o, onMovieClock(o, shown, st->time_base, base), most), stop)) return false;
        const size_t wanted = picturesCompared(movie.leanedOn());
        if (wanted <= most) break;
        most = wanted;
        if (!clip.open(o.clip, stop) || unsigned(o.clipStream) >= clip.fmt->nb_streams) return false;
        st = clip.fmt->streams[o.clipStream];
    }
    return judge(o, shown, st->time_base, most, movie, base, stop, proof);
}

bool proveOpeningsTogether(const ClipOpening& a, const ClipOpening& b, const MovieDecoding& movie, AVRational base, const std::atomic_bool* stop,
                           Proof* pa, Proof* pb, bool* together)
{
    *together = false;
    // Clips of a few seconds: a longer one seldom begins where the next one does.
    constexpr size_t kPackets = 2000;
    PictureReading first, later;
    if (!first.read(a.clip, a.clipStream, kPackets, stop) || !later.read(b.clip, b.clipStream, kPackets, stop)) return !(stop && stop->load());
    if (first.packets.empty() || first.packets.size() > later.packets.size() || !sameStreams(first.st, later.st)) return true;
    // How many of the first clip's packets the later one holds, the same for the decoder (its times
    // moved by the distance between the clips' zeros).
    const int64_t by = first.packets[0]->pts - later.packets[0]->pts;
    size_t same = 0;
    while (same < first.packets.size() && sameForTheDecoder(first.packets[same].get(), later.packets[same].get(), by)) ++same;
    if (same == 0) return true;

    const size_t most = picturesCompared(movie.leanedOn());
    const DecoderOwner ctx = openedDecoder(later.st, 1);
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!ctx || !frame) return true;
    ShownFrom seenFirst(a.clipFrom, INT64_MAX, most), seenLater(b.clipFrom, INT64_MAX, most);
    bool firstDone = false, sound = true;   // sound: every picture came as the decoder alone would give it
    const auto takeFrames = [&](size_t sent) {
        while (!seenLater.done() && avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
            const auto k = later.byPlace.find(frame->pkt_pos);
            if (k == later.byPlace.end() || frame->pts == AV_NOPTS_VALUE || frame->pts != later.packets[k->second]->pts
                || frame->best_effort_timestamp != frame->pts)
                sound = false;
            if (sound) {
                const size_t n = k->second;
                // Each clip's reading shows the picture or hides it as its own edit list says.
                if (!(later.packets[n]->flags & AV_PKT_FLAG_DISCARD)) seenLater.take(frame->pts, frame.get());
                // The first clip's decoder, given the same packets up to now, gives the same picture
                // at this point, with the time its own packet has.
                if (!firstDone && sent < same && n < same) {
                    if (!(first.packets[n]->flags & AV_PKT_FLAG_DISCARD)) seenFirst.take(first.packets[n]->pts, frame.get());
                    firstDone = seenFirst.done();
                }
            }
            av_frame_unref(frame.get());
        }
    };
    // The decoder chose each picture's own time (no time it was given went back), so a reading that
    // shows fewer of them chooses the same.
    const auto timesOwn = [&] { return ctx->pts_correction_num_faulty_pts == 0 && ctx->pts_correction_num_faulty_dts == 0; };
    // Judges a clip's pictures once the movie's decoding has reached them: false where it could not
    // be (*alone: where the movie's decoder came to keep more pictures than these were decoded for,
    // each clip is proved alone).
    const auto judged = [&](const ClipOpening& o, const std::vector<ShownPicture>& shown, const AVStream* st, Proof* proof, bool* alone) {
        if (!movie.reach(comparedUntil(o, onMovieClock(o, shown, st->time_base, base), most), stop)) return false;
        *alone = picturesCompared(movie.leanedOn()) > most;
        return *alone || judge(o, shown, st->time_base, most, movie, base, stop, proof);
    };
    // Once the earlier clip shows the movie's pictures from its start on, so does the later one from
    // its later start: the same decoding further on, while it is given the movie's packets (the
    // later clip's packets past the earlier one's are the movie's, as the split's check of its parts
    // makes sure). The later clip's own stretch is decoded only where the earlier one differs.
    bool firstJudged = false, alone = false;
    PacketOwner pkt = newPacket();
    for (size_t n = 0; n < later.packets.size() && !seenLater.done() && sound; ++n) {
        if (stop && stop->load()) return false;
        // Every picture is given, those the later clip hides too: the first clip shows some of them.
        av_packet_ref(pkt.get(), later.packets[n].get());
        pkt->flags &= ~AV_PKT_FLAG_DISCARD;
        avcodec_send_packet(ctx.get(), pkt.get());
        av_packet_unref(pkt.get());
        takeFrames(n);
        if (firstDone && !firstJudged && sound && timesOwn()) {
            if (!judged(a, seenFirst.finish(), first.st, pa, &alone)) return false;
            if (alone) return true;
            firstJudged = true;
            if (pa->whole) {
                *pb = Proof{};
                pb->whole = true;
                *together = true;
                return true;
            }
        }
    }
    if (sound && !seenLater.done()) {
        avcodec_send_packet(ctx.get(), nullptr);
        takeFrames(later.packets.size());
    }
    if (!sound || !firstDone || !timesOwn()) return true;
    if (!firstJudged) {
        if (!judged(a, seenFirst.finish(), first.st, pa, &alone)) return false;
        if (alone) return true;
    }
    if (!judged(b, seenLater.finish(), later.st, pb, &alone)) return false;
    *together = !alone;
    return true;
}

} // namespace media::internal
