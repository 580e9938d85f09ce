#include "media/Media.h"
#include "media/MediaInternal.h"
#include "media/Turn.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <cstring>
#include <memory>

namespace media {
using namespace internal;

QImage frameAt(const QString& path, double seconds)
{
    Input in;
    if (!in.open(path)) return {};
    const int vs = av_find_best_stream(in.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vs < 0) return {};
    AVStream* st = in.fmt->streams[vs];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return {};
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(codec),
                                                                     [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return {};
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return {};

    const int64_t target = seconds <= 0 ? 0 : int64_t(seconds / av_q2d(st->time_base));
    const int64_t startPts = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    if (seconds > 0) av_seek_frame(in.fmt, vs, startPts + target, AVSEEK_FLAG_BACKWARD);

    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* last = av_frame_alloc();   // the newest frame decoded: the answer for a second at or past the end
    bool haveLast = false;
    AVFrame* chosen = nullptr;
    bool draining = false;
    while (!chosen) {
        if (!draining) {
            const int rc = av_read_frame(in.fmt, pkt);
            if (rc < 0) { draining = true; avcodec_send_packet(ctx.get(), nullptr); }
            else if (pkt->stream_index != vs) { av_packet_unref(pkt); continue; }
            else { avcodec_send_packet(ctx.get(), pkt); av_packet_unref(pkt); }
        }
        bool gotAny = false;
        while (!chosen && avcodec_receive_frame(ctx.get(), frame) == 0) {
            gotAny = true;
            if (frame->width <= 0 || frame->height <= 0) { av_frame_unref(frame); continue; }
            const int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame->best_effort_timestamp;
            if (pts - startPts + 1 < target && seconds > 0) {
                av_frame_unref(last);
                av_frame_move_ref(last, frame);
                haveLast = true;
                continue;
            }
            chosen = frame;
        }
        if (draining && !gotAny) break;
    }
    if (!chosen && haveLast) chosen = last;
    QImage result;
    if (chosen) {
        // Players show the picture with square pixels: the stored height kept, the width scaled by
        // the pixels' shape (a 320 x 240 picture of 2:1 pixels is shown 640 x 240), then turned.
        const QSize wide = pixelShapeOf(in.fmt, st).widened(QSize(chosen->width, chosen->height));
        SwsContext* sws = sws_getContext(chosen->width, chosen->height, AVPixelFormat(chosen->format), wide.width(),
                                         wide.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // swscale's fast paths write whole vectors, past the end of a row whose width is no multiple
        // of theirs: it writes into a frame of the library's own, whose rows are aligned and padded,
        // and the rows are copied into the picture from there.
        AVFrame* rgb = av_frame_alloc();
        if (sws && rgb) {
            rgb->format = AV_PIX_FMT_RGB32;
            rgb->width = wide.width();
            rgb->height = wide.height();
            if (av_frame_get_buffer(rgb, 64) >= 0
                && sws_scale(sws, chosen->data, chosen->linesize, 0, chosen->height, rgb->data, rgb->linesize) == wide.height()) {
                QImage img(wide, QImage::Format_RGB32);
                for (int y = 0; y < wide.height(); ++y)
                    std::memcpy(img.scanLine(y), rgb->data[0] + std::ptrdiff_t(y) * rgb->linesize[0], size_t(wide.width()) * 4);
                result = turnOf(st).upright(img);
            }
        }
        av_frame_free(&rgb);
        sws_freeContext(sws);
    }
    av_frame_free(&last);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return result;
}

} // namespace media
