#include "media/Openings.h"

#include "media/MediaInternal.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <memory>

namespace media::internal {

uint64_t pixelsOf(const AVFrame* f)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!d || (d->flags & AV_PIX_FMT_FLAG_HWACCEL)) return 0;
    int linesizes[4] = {};
    if (av_image_fill_linesizes(linesizes, AVPixelFormat(f->format), f->width) < 0) return 0;
    XXH3_state_t* state = XXH3_createState();
    if (!state) return 0;
    XXH3_64bits_reset(state);
    for (int plane = 0; plane < 4 && f->data[plane] && linesizes[plane] > 0; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int rows = chroma ? AV_CEIL_RSHIFT(f->height, d->log2_chroma_h) : f->height;
        for (int y = 0; y < rows; ++y) XXH3_64bits_update(state, f->data[plane] + ptrdiff_t(y) * f->linesize[plane], size_t(linesizes[plane]));
    }
    const uint64_t h = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return h ^ (uint64_t(uint32_t(f->width)) << 32 | uint32_t(f->height));
}

DecoderOwner openedDecoder(const AVStream* st, int threads)
{
    DecoderOwner none(nullptr, [](AVCodecContext* c) { avcodec_free_context(&c); });
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return none;
    DecoderOwner ctx(avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return none;
    ctx->pkt_timebase = st->time_base;
    // As players open it: the decoder's own threads (frame threads give the same pictures).
    AVDictionary* options = nullptr;
    if (threads > 0) av_dict_set_int(&options, "threads", threads, 0);
    else av_dict_set(&options, "threads", "auto", 0);
    const int opened = avcodec_open2(ctx.get(), codec, &options);
    av_dict_free(&options);
    return opened < 0 ? std::move(none) : std::move(ctx);
}

bool picturesShown(const AVStream* st, const std::function<int(AVPacket*)>& read, int64_t from, int64_t until, size_t most,
                   const std::atomic_bool* stop, std::vector<ShownPicture>* shown)
{
    shown->clear();
    // A stretch of a hundred pictures or so, decoded on one thread (the same pictures whatever the
    // count): the decoder's threads, each a picture ahead, cost more in starting and handing pictures
    // on than they save (100 1080p pictures: 1.16 CPU seconds on 9 threads, 0.88 on one), and the
    // proofs run several at once beside the movie's own decoding.
    const DecoderOwner ctx = openedDecoder(st, 1);
    if (!ctx) return false;

    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    PacketOwner pkt = newPacket();
    // The last picture shown before `from`: its pixels are counted only where it is shown (a clip's
    // lead-in holds many such pictures).
    int64_t onScreenAt = INT64_MIN;
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> onScreen(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!frame || !onScreen) return false;
    const auto showOnScreen = [&] { shown->push_back({from, pixelsOf(onScreen.get())}); };
    int64_t latest = INT64_MIN;            // the time of the picture given before
    bool done = false;
    const auto takeFrames = [&] {
        while (!done && avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
            // A picture is shown after the one the decoder gave before it, whatever time it is given
            // (FFmpeg's guess for the last picture of a track placed by the decoder's delay goes back).
            const int64_t at = frame->best_effort_timestamp == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : std::max(latest, frame->best_effort_timestamp);
            if (at != AV_NOPTS_VALUE) {
                latest = at;
                if (at < from) {
                    if (at >= onScreenAt) {
                        onScreenAt = at;
                        av_frame_unref(onScreen.get());
                        av_frame_move_ref(onScreen.get(), frame.get());
                    }
                } else if (at >= until) {
                    done = true;
                } else {
                    if (shown->empty() && at > from && onScreenAt != INT64_MIN) showOnScreen();
                    shown->push_back({at, pixelsOf(frame.get())});
                    done = shown->size() >= most;
                }
            }
            av_frame_unref(frame.get());
        }
    };
    bool ended = false;
    while (!done) {
        if (stop && stop->load()) return false;
        const int rc = read(pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) {
            ended = true;
            break;
        }
        if (pkt->stream_index == st->index) {
            // A packet the decoder refuses (damaged) is passed over, as players pass it.
            avcodec_send_packet(ctx.get(), pkt.get());
            takeFrames();
        }
        av_packet_unref(pkt.get());
    }
    if (ended) {
        avcodec_send_packet(ctx.get(), nullptr);
        takeFrames();
    }
    if (shown->empty() && onScreenAt != INT64_MIN && from < until) showOnScreen();
    if (shown->size() > most) shown->resize(most);
    return !(stop && stop->load());
}

} // namespace media::internal
