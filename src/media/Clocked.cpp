#include "media/Clocked.h"

#include <algorithm>

namespace media::internal {
namespace {

// How many of a picture track's first packets tell whether its packets carry a showing order of their
// own: a track with composition offsets shows one (a B picture, or the shift that puts the first
// picture after its decoding) within its first group.
constexpr int kPacketsLooked = 32;

} // namespace

std::vector<int> withoutOwnOrder(const QString& path, const std::vector<int>& candidates, const std::atomic_bool* stop)
{
    // (Its streams not probed: the packets' times are all that is looked at.)
    Input peek;
    if (!peek.open(path, stop, false, false)) return {};
    std::vector<int> looked(peek.fmt->nb_streams, -1);   // -1: not a candidate
    for (const int k : candidates)
        if (unsigned(k) < looked.size()) looked[unsigned(k)] = 0;
    for (unsigned k = 0; k < looked.size(); ++k)
        if (looked[k] < 0) peek.fmt->streams[k]->discard = AVDISCARD_ALL;
    std::vector<bool> ordered(looked.size(), false);
    PacketOwner p = newPacket();
    for (int reads = 0; reads < kPacketsLooked * int(candidates.size()) * 4; ++reads) {
        const int rc = av_read_frame(peek.fmt, p.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) break;
        const unsigned k = unsigned(p->stream_index);
        if (k < looked.size() && looked[k] >= 0 && looked[k] < kPacketsLooked) {
            ++looked[k];
            ordered[k] = ordered[k] || (p->pts != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE && p->pts != p->dts);
        }
        av_packet_unref(p.get());
        if (std::none_of(candidates.begin(), candidates.end(), [&](int c) { return looked[unsigned(c)] < kPacketsLooked; })) break;
    }
    std::vector<int> without;
    for (const int k : candidates)
        if (unsigned(k) < looked.size() && looked[unsigned(k)] > 0 && !ordered[unsigned(k)]) without.push_back(k);
    return without;
}

bool Clocked::open(const QString& path, const std::atomic_bool* stop, bool byLists)
{
    this->stop = stop;
    edits.clear();
    decoded.clear();
    // Read by its lists, a file is opened with them unapplied at once (other files than MOV and MP4
    // ignore that); where they turn out not to be plain, it is opened again with them applied.
    if (!in.open(path, stop, byLists)) return false;
    edits.assign(in.fmt->nb_streams, Edit{});
    decoded.assign(in.fmt->nb_streams, nullptr);
    if (!isMov(in.fmt)) return true;
    if (byDecoding && !placeByDecoding(path, stop)) return false;
    bool placed = false;
    if (!placeByLists(path, stop, byLists, &placed)) return false;
    if (!byLists || placed) return true;
    edits.assign(edits.size(), Edit{});
    return in.open(path, stop) && in.fmt->nb_streams == edits.size();
}

// The picture tracks whose decoder holds pictures back to reorder them, and whose packets carry no
// showing order: decoded (once a file), their pictures' times as the decoder gives them.
bool Clocked::placeByDecoding(const QString& path, const std::atomic_bool* stop)
{
    std::vector<int> candidates;
    for (unsigned k = 0; k < in.fmt->nb_streams; ++k)
        if (isPictureTrack(in.fmt->streams[k]) && in.fmt->streams[k]->codecpar->video_delay > 0) candidates.push_back(int(k));
    if (candidates.empty()) return true;
    for (const int k : withoutOwnOrder(path, candidates, stop)) {
        // Each packet is read once the decoding has passed it (a track that cannot be decoded is
        // placed by the times the file gives).
        std::shared_ptr<const MovieDecoding> d = movieDecoding(path, k);
        if (d && d->begun(stop)) decoded[unsigned(k)] = std::move(d);
        if (stop && stop->load()) return false;
    }
    return !(stop && stop->load());
}

bool Clocked::placeByLists(const QString& path, const std::atomic_bool* stop, bool byLists, bool* placed)
{
    const EditLists lists = editListsOf(path);
    if (!lists.plain || lists.tracks.empty()) return true;
    // Where each edited track's media starts, and the first picture an edit shows from its
    // start, from the media's own times (an opening that leaves the edit lists unapplied; the
    // packets' times are all that is read).
    Input media;
    if (!media.open(path, stop, true, false)) return !(stop && stop->load());
    if (media.fmt->nb_streams != in.fmt->nb_streams) return true;
    std::vector<const TrackEdit*> edit(in.fmt->nb_streams, nullptr);
    std::vector<int64_t> earliest(edit.size(), INT64_MAX), whole(edit.size(), INT64_MAX);
    std::vector<bool> known(edit.size(), true);
    for (unsigned k = 0; k < edit.size(); ++k) {
        const auto found = lists.tracks.find(in.fmt->streams[k]->id);
        if (found != lists.tracks.end() && in.fmt->streams[k]->id == media.fmt->streams[k]->id) {
            edit[k] = &found->second;
            known[k] = false;
        } else {
            media.fmt->streams[k]->discard = AVDISCARD_ALL;
        }
    }
    PacketOwner p = newPacket();
    while (std::find(known.begin(), known.end(), false) != known.end()) {
        const int rc = av_read_frame(media.fmt, p.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) break;
        const unsigned k = unsigned(p->stream_index);
        if (k < edit.size() && edit[k] && shownAt(p.get()) != AV_NOPTS_VALUE) {
            const int64_t at = shownAt(p.get());
            earliest[k] = std::min(earliest[k], at);
            if (at >= edit[k]->media) whole[k] = std::min(whole[k], at);
            // Later pictures are decoded later, so shown later than this one is decoded; sound is in
            // its order.
            const bool pictures = in.fmt->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
            known[k] = known[k] || !pictures || decodedAt(p.get()) >= whole[k];
        }
        av_packet_unref(p.get());
    }
    if (stop && stop->load()) return false;
    const AVRational movie{1, int(lists.scale)};
    for (unsigned k = 0; k < edit.size(); ++k) {
        if (!edit[k] || earliest[k] == INT64_MAX) continue;
        const AVStream* st = in.fmt->streams[k];
        const TrackEdit& e = *edit[k];
        // (A rescaled time that does not fit comes as INT64_MIN; a crafted file's times may add up
        // past 64 bits: its tracks are then placed as the libraries place them.)
        const int64_t empty = av_rescale_q(e.empty, movie, st->time_base);
        const int64_t lasts = e.duration > 0 ? av_rescale_q(e.duration, movie, st->time_base) : 0;
        Edit placed;
        int64_t late = 0;
        bool fits = empty != INT64_MIN && lasts != INT64_MIN && !__builtin_sub_overflow(earliest[k], e.media, &late)
                    && !__builtin_add_overflow(empty, std::max<int64_t>(0, late), &placed.start)
                    && (e.duration <= 0 || !__builtin_add_overflow(empty, lasts, &placed.end));
        // The libraries move the pictures so that the first one the edit shows whole starts where
        // the edit does: they are moved back by as much.
        if (byLists) fits = fits && !__builtin_sub_overflow(empty, e.media, &placed.offset);
        else if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && whole[k] != INT64_MAX)
            fits = fits && !__builtin_sub_overflow(whole[k], e.media, &placed.offset);
        if (!fits) {
            edits.assign(edits.size(), Edit{});
            return true;
        }
        edits[k] = placed;
    }
    // Read by its lists, the file was opened with them unapplied: the packets as the media holds them.
    *placed = true;
    return true;
}

int Clocked::read(AVPacket* p)
{
    const int rc = av_read_frame(in.fmt, p);
    if (rc < 0) {
        // The end of the file, told from a read that failed: some containers' readers answer a
        // failed read as the end, but the file's reading keeps the failure.
        const bool stopped = rc == AVERROR_EXIT || (stop && stop->load());
        const int error = rc == AVERROR_EOF && in.fmt->pb && in.fmt->pb->error < 0 ? in.fmt->pb->error : rc;
        if (!failure_ && !stopped && error != AVERROR_EOF && error != AVERROR(EAGAIN) && error != AVERROR_EXIT) failure_ = error;
        return rc;
    }
    if (unsigned(p->stream_index) >= edits.size()) return rc;
    const unsigned k = unsigned(p->stream_index);
    if (decoded[k] && p->dts != AV_NOPTS_VALUE && !decoded[k]->shownAt(p->pos, p->dts, stop, &p->pts)) {
        if (!failure_ && !(stop && stop->load())) failure_ = decoded[k]->failure();
        av_packet_unref(p);
        return AVERROR_EXIT;
    }
    const Edit& e = edits[k];
    if (p->pts != AV_NOPTS_VALUE) p->pts = heldNear(movedBy(p->pts, e.offset));
    if (p->dts != AV_NOPTS_VALUE) p->dts = heldNear(movedBy(p->dts, e.offset));
    p->duration = heldNear(p->duration);
    if (shownAt(p) != AV_NOPTS_VALUE && shownAt(p) >= e.end) p->flags |= AV_PKT_FLAG_DISCARD;
    return rc;
}

int Clocked::seekBack(int stream, int64_t at)
{
    const int64_t offset = edits[unsigned(stream)].offset;
    return av_seek_frame(in.fmt, stream, offset == INT64_MIN ? INT64_MAX : movedBy(at, -offset), AVSEEK_FLAG_BACKWARD);
}

int64_t Clocked::start(int stream) const
{
    const Edit& e = edits[unsigned(stream)];
    if (e.start != INT64_MIN) return heldNear(e.start);
    const AVStream* st = in.fmt->streams[stream];
    if (st->start_time != AV_NOPTS_VALUE) return heldNear(st->start_time);
    if (in.fmt->start_time != AV_NOPTS_VALUE) return heldNear(av_rescale_q(in.fmt->start_time, AV_TIME_BASE_Q, st->time_base));
    return 0;
}

int64_t Clocked::end(int stream) const
{
    const int64_t end = edits[unsigned(stream)].end;
    return end == INT64_MAX ? end : heldNear(end);
}

} // namespace media::internal
