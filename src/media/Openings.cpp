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

ShownFrom::ShownFrom(int64_t from, int64_t until, size_t most) : from_(from), until_(until), most_(most), onScreen_(av_frame_alloc()) {}

ShownFrom::~ShownFrom() { av_frame_free(&onScreen_); }

bool ShownFrom::take(int64_t given, const AVFrame* frame)
{
    if (done_) return true;
    // A picture is shown after the one the decoder gave before it, whatever time it is given
    // (FFmpeg's guess for the last picture of a track placed by the decoder's delay goes back).
    const int64_t at = given == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : std::max(latest_, given);
    if (at == AV_NOPTS_VALUE) return false;
    latest_ = at;
    if (at < from_) {
        // The last picture shown before `from`: its pixels are counted only where it is shown (a
        // clip's lead-in holds many such pictures).
        if (at >= onScreenAt_ && onScreen_) {
            onScreenAt_ = at;
            av_frame_unref(onScreen_);
            if (av_frame_ref(onScreen_, frame) < 0) onScreenAt_ = INT64_MIN;
        }
    } else if (at >= until_) {
        done_ = true;
    } else {
        if (shown_.empty() && at > from_ && onScreenAt_ != INT64_MIN) shown_.push_back({from_, pixelsOf(onScreen_)});
        shown_.push_back({at, pixelsOf(frame)});
        done_ = shown_.size() >= most_;
    }
    return done_;
}

std::vector<ShownPicture> ShownFrom::finish()
{
    if (shown_.empty() && onScreenAt_ != INT64_MIN && from_ < until_) shown_.push_back({from_, pixelsOf(onScreen_)});
    if (shown_.size() > most_) shown_.resize(most_);
    return shown_;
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
    if (!frame) return false;
    ShownFrom seen(from, until, most);
    const auto takeFrames = [&] {
        while (!seen.done() && avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
            seen.take(frame->best_effort_timestamp, frame.get());
            av_frame_unref(frame.get());
        }
    };
    bool ended = false;
    while (!seen.done()) {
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
    *shown = seen.finish();
    return !(stop && stop->load());
}

} // namespace media::internal
