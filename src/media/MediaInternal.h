#pragma once
// What the movie layer's files share: the libraries opened quietly, a stop flag for their reads,
// packets and their times, a MOV file's boxes and edit lists.
// Not for use outside src/media.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
}

#include "media/Boxes.h"
#include "media/MovieClock.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace media::internal {

// Lets a long read or write give up as soon as the caller's stop flag is set.
inline int stopRequested(void* flag)
{
    const auto* stop = static_cast<const std::atomic_bool*>(flag);
    return stop && stop->load() ? 1 : 0;
}

// The libraries say nothing on our standard error. Set once: the output checks read files on other
// threads while the window reads pictures.
inline void quietLibraries()
{
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
}

// For tests (setReadFaultForTests): where the file at `path` is to fail its reads from a byte on,
// *fmt (allocated where it was not) reads it through *faulty, a reading that does so, which
// closeFaulty() closes once *fmt is closed. False where it could not be opened.
bool readFaultFor(const QString& path, AVFormatContext** fmt, AVIOContext** faulty);
void closeFaulty(AVIOContext** faulty);

struct Input {
    AVFormatContext* fmt = nullptr;
    ~Input() { close(); }
    // With `editsIgnored`, a MOV or MP4 file's packets keep the times of its tracks' own media, its
    // edit lists unapplied (other files ignore it). Without `probed`, its streams are not probed by
    // decoding their first packets (a millisecond a file): what its header says of them is all there
    // is, enough where only the packets and their times are read.
    bool open(const QString& path, const std::atomic_bool* stop = nullptr, bool editsIgnored = false, bool probed = true)
    {
        close();
        quietLibraries();
        const QByteArray p = path.toUtf8();
        if (stop) {
            fmt = avformat_alloc_context();
            if (!fmt) return false;
            fmt->interrupt_callback = {stopRequested, const_cast<std::atomic_bool*>(stop)};
        }
        if (!readFaultFor(path, &fmt, &faulty)) return false;
        AVDictionary* options = nullptr;
        if (editsIgnored) av_dict_set_int(&options, "ignore_editlist", 1, 0);
        const int opened = avformat_open_input(&fmt, p.constData(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) {
            fmt = nullptr;
            closeFaulty(&faulty);
            return false;
        }
        return !probed || avformat_find_stream_info(fmt, nullptr) >= 0;
    }
    void close()
    {
        if (fmt) avformat_close_input(&fmt);
        fmt = nullptr;
        closeFaulty(&faulty);
    }

private:
    AVIOContext* faulty = nullptr;   // tests: a reading that fails (readFaultFor())
};

using PacketOwner = std::unique_ptr<AVPacket, void (*)(AVPacket*)>;
inline PacketOwner newPacket() { return PacketOwner(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); }); }
// The packet read into `pkt`, moved into a packet of its own (`pkt` is left empty for the next read).
inline PacketOwner taken(AVPacket* pkt)
{
    PacketOwner p = newPacket();
    av_packet_move_ref(p.get(), pkt);
    return p;
}

// Whether a stream is a picture track, not a cover picture.
inline bool isPictureTrack(const AVStream* st)
{
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}
// The file's first picture track that is not a cover picture, else null.
inline AVStream* firstPictureTrack(const AVFormatContext* fmt)
{
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (isPictureTrack(fmt->streams[i])) return fmt->streams[i];
    return nullptr;
}

// A packet's presentation time, and its length where the container gives none.
inline int64_t shownAt(const AVPacket* pkt) { return pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts; }
inline int64_t decodedAt(const AVPacket* pkt) { return pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts; }

// A time rescaled from one time base to another; an open end (INT64_MAX, INT64_MIN) stays open.
inline int64_t rescaled(int64_t t, AVRational from, AVRational to, AVRounding round)
{
    return av_rescale_q_rnd(t, from, to, AVRounding(round | AV_ROUND_PASS_MINMAX));
}
// A time moved by `by`, kept within the times a packet may have (never AV_NOPTS_VALUE) where a
// crafted file would move it past them.
inline int64_t movedBy(int64_t t, int64_t by)
{
    int64_t r = 0;
    if (__builtin_add_overflow(t, by, &r)) return by > 0 ? INT64_MAX : INT64_MIN + 1;
    return r == AV_NOPTS_VALUE ? INT64_MIN + 1 : r;
}
// No movie's times or lengths come near 2^61 ticks of its time base (800,000 years at 90 kHz): a
// crafted file's are held there, so that two of them add up or differ within 64 bits.
constexpr int64_t kFarthest = int64_t(1) << 61;
inline int64_t heldNear(int64_t t) { return t == AV_NOPTS_VALUE ? t : std::clamp(t, -kFarthest, kFarthest); }



// What a MOV or MP4 file's edit lists do: each track's shows nothing for `empty` (in the movie's time
// scale), then its media from `media` (in the track's own time scale) for `duration` (the movie's scale;
// 0: to the media's end). `plain`: no list does more than that; one of several pieces of media, or one
// that plays at another rate, is not plain.
struct TrackEdit {
    int64_t empty = 0, media = 0, duration = 0;
};
struct EditLists {
    bool plain = true;
    int64_t scale = 0;                          // the movie's time scale
    std::unordered_map<int, TrackEdit> tracks;  // the tracks that have an edit list, by their id
};
EditLists editListsOf(const QString& path);

} // namespace media::internal
