#include "media/MovieDecoding.h"

#include "media/Clocked.h"

#include <QFile>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <sys/stat.h>

namespace media::internal {
namespace {

// A file as it is now: its name, its place on the disk, its size and its last change.
std::string identity(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return path.toStdString() + '|' + std::to_string(st.st_dev) + '|' + std::to_string(st.st_ino) + '|' + std::to_string(st.st_size)
           + '|' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
}

std::shared_ptr<const MovieDecoding> decode(const QString& path, int stream, const std::atomic_bool* stop)
{
    Clocked reading;
    reading.byDecoding = false;   // the times the file gives: the decoding finds the others
    if (!reading.open(path, stop) || unsigned(stream) >= reading.fmt()->nb_streams) return nullptr;
    AVFormatContext* fmt = reading.fmt();
    for (unsigned k = 0; k < fmt->nb_streams; ++k)
        if (int(k) != stream) fmt->streams[k]->discard = AVDISCARD_ALL;
    const DecoderOwner ctx = openedDecoder(fmt->streams[stream]);
    if (!ctx) return nullptr;
    auto d = std::make_shared<MovieDecoding>();
    std::unordered_map<int64_t, int64_t> decodedAtPos;   // the packets sent whose picture has not come
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    int64_t latest = INT64_MIN;
    const auto takeFrames = [&] {
        while (avcodec_receive_frame(ctx.get(), frame.get()) >= 0) {
            const int64_t at = frame->best_effort_timestamp == AV_NOPTS_VALUE ? latest : std::max(latest, frame->best_effort_timestamp);
            if (at != INT64_MIN) {
                latest = at;
                d->pictures.push_back({at, pixelsOf(frame.get())});
                if (const auto sent = decodedAtPos.find(frame->pkt_pos); sent != decodedAtPos.end()) {
                    d->shownAfter[frame->pkt_pos] = at - sent->second;
                    decodedAtPos.erase(sent);
                }
            }
            av_frame_unref(frame.get());
        }
    };
    PacketOwner pkt = newPacket();
    for (;;) {
        if (stop && stop->load()) return nullptr;
        const int rc = reading.read(pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) break;
        if (pkt->stream_index == stream) {
            // Every picture, those an edit list hides too: each packet's time is wanted.
            pkt->flags &= ~AV_PKT_FLAG_DISCARD;
            if (pkt->pos >= 0 && pkt->dts != AV_NOPTS_VALUE) decodedAtPos[pkt->pos] = pkt->dts;
            // A packet the decoder refuses (damaged) is passed over, as players pass it.
            avcodec_send_packet(ctx.get(), pkt.get());
            takeFrames();
        }
        av_packet_unref(pkt.get());
    }
    avcodec_send_packet(ctx.get(), nullptr);
    takeFrames();
    d->leanedOn = std::max(1, ctx->refs) + std::max(0, ctx->has_b_frames);
    return d;
}

} // namespace

std::vector<ShownPicture> MovieDecoding::over(int64_t from, int64_t until) const
{
    std::vector<ShownPicture> shown;
    // The pictures' times never go back: the first shown at or after `from`, and the one before it.
    const auto first = std::lower_bound(pictures.begin(), pictures.end(), from, [](const ShownPicture& p, int64_t t) { return p.at < t; });
    if (first != pictures.begin() && from < until && (first == pictures.end() || first->at > from)) shown.push_back({from, std::prev(first)->pixels});
    for (auto p = first; p != pictures.end() && p->at < until; ++p) shown.push_back(*p);
    return shown;
}

std::shared_ptr<const MovieDecoding> movieDecoding(const QString& path, int stream, const std::atomic_bool* stop)
{
    // The last few files' decodings: a split's cutter and its check read the same movie.
    static std::mutex guard;
    static std::deque<std::pair<std::string, std::shared_ptr<const MovieDecoding>>> kept;
    const std::string key = identity(path) + '#' + std::to_string(stream);
    {
        const std::lock_guard<std::mutex> lock(guard);
        for (const auto& [k, d] : kept)
            if (k == key) return d;
    }
    std::shared_ptr<const MovieDecoding> d = decode(path, stream, stop);   // (outside the lock: it takes a while)
    if (!d || identity(path) + '#' + std::to_string(stream) != key) return d;
    const std::lock_guard<std::mutex> lock(guard);
    kept.emplace_back(key, d);
    if (kept.size() > 4) kept.pop_front();
    return d;
}

} // namespace media::internal
