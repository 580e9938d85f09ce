#pragma once
// A movie read on its own clock: every stream placed where the movie shows it. For src/media alone
// (the parts check reads it through media::ClockedReading, media/MovieClock.h).
#include "media/MediaInternal.h"
#include "media/Mpeg4Vop.h"

#include <deque>
#include <vector>

namespace media::internal {

// Where one stream is shown on the movie's clock, in its own time base: its times as the libraries
// give them plus `offset`, from `start` (INT64_MIN: as its packets say) to `end` (INT64_MAX: to the
// end of its last packet).
struct Edit {
    int64_t offset = 0, start = INT64_MIN, end = INT64_MAX;
};

// A movie read on its own clock, every stream placed where the movie shows it. A MOV or MP4 file's
// tracks are placed as their edit lists place them for QuickTime. The libraries (FFmpeg 5.1) apply the
// edit lists themselves, but move a picture track whose edit starts between two pictures so that it
// starts with the later one, early against its sound by the rest of the earlier one, which they hide
// although the movie shows it first (a movie cut out of a longer one with `-ss ... -c copy`): here the
// pictures are moved back, and the track starts where its edit does, with the earlier picture. The
// pictures an edit list hides past its end are marked as discarded. A file whose edit lists do more
// than start and end each track (several pieces of media, another rate), or whose lists' times pass
// any movie's, is read as the libraries place it, and so is every other kind of file. Times and
// lengths past any movie's (kFarthest) are held there.
// With `byLists`, a file whose edit lists are plain is read with them unapplied and each track placed by
// its list alone (its media from the edit's start on, at the edit's place), nothing marked but what
// lies past an edit's end: the packets before a track's start are left to the caller, who knows which
// picture is on screen there (the libraries mistake a clip whose edit starts within its last picture,
// one held across the clip's start, and hide all of its pictures).
//
// MPEG-4 part 2 pictures with B-frames in a MOV or MP4 file that stores no composition offsets
// (libxvid through ffmpeg) carry their decoding times alone, and players place them by the decoder's
// delay: a reference picture (I, P) comes out, and is shown, where the next one is decoded, a B
// picture where it is decoded itself. Such a track is read with those times (`delayedPlacing`): its
// packets are held from one reference picture to the next, and each reference picture is given the
// next one's decoding time as its showing time, the last one a tick after the last packet's.
struct Clocked {
    Input in;
    std::vector<Edit> edits;   // one a stream
    // Whether tracks whose pictures the decoder's delay places are read with those times (see above);
    // off: as the file gives them, as players read it.
    bool delayedPlacing = true;

    bool open(const QString& path, const std::atomic_bool* stop, bool byLists = false)
    {
        edits.clear();
        delayed.clear();
        ready.clear();
        if (!in.open(path, stop)) return false;
        edits.assign(in.fmt->nb_streams, Edit{});
        if (!isMov(in.fmt)) return true;
        delayed.resize(in.fmt->nb_streams);
        for (unsigned k = 0; k < in.fmt->nb_streams; ++k) {
            const AVCodecParameters* c = in.fmt->streams[k]->codecpar;
            delayed[k].candidate = delayedPlacing && c->codec_id == AV_CODEC_ID_MPEG4 && c->video_delay > 0;
            if (c->extradata) mpeg4::firstVop(c->extradata, size_t(std::max(0, c->extradata_size)), &delayed[k].timeBits);
        }
        const EditLists lists = editListsOf(path);
        if (!lists.plain || lists.tracks.empty()) return true;
        // Where each edited track's media starts, and the first picture an edit shows from its
        // start, from the media's own times (an opening that leaves the edit lists unapplied).
        Input media;
        if (!media.open(path, stop, true)) return !(stop && stop->load());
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
        if (byLists) {
            // The packets as the media holds them, read afresh from the start.
            media.close();
            if (!in.open(path, stop, true)) return false;
            if (in.fmt->nb_streams != edits.size()) return false;
        }
        return true;
    }
    AVFormatContext* fmt() const { return in.fmt; }
    int read(AVPacket* p)
    {
        for (;;) {
            if (!ready.empty()) {
                av_packet_move_ref(p, ready.front().get());
                ready.pop_front();
                return 0;
            }
            const int rc = av_read_frame(in.fmt, p);
            if (rc == AVERROR(EAGAIN)) return rc;
            if (rc < 0) {
                if (releaseAll()) continue;
                return rc;
            }
            if (unsigned(p->stream_index) >= edits.size()) return rc;
            const Edit& e = edits[unsigned(p->stream_index)];
            if (p->pts != AV_NOPTS_VALUE) p->pts = heldNear(movedBy(p->pts, e.offset));
            if (p->dts != AV_NOPTS_VALUE) p->dts = heldNear(movedBy(p->dts, e.offset));
            p->duration = heldNear(p->duration);
            if (!heldForDelay(p)) {
                if (shownAt(p) != AV_NOPTS_VALUE && shownAt(p) >= e.end) p->flags |= AV_PKT_FLAG_DISCARD;
                return rc;
            }
        }
    }
    // Whether the stream's pictures are read as the decoder's delay places them.
    bool placedByDelay(int stream) const { return unsigned(stream) < delayed.size() && delayed[unsigned(stream)].on; }
    // To the last key frame decoded at or before `at`, on the movie's clock (AVSEEK_FLAG_BACKWARD).
    int seekBack(int stream, int64_t at)
    {
        ready.clear();
        for (Delayed& d : delayed) d.held.clear();
        const int64_t offset = edits[unsigned(stream)].offset;
        return av_seek_frame(in.fmt, stream, offset == INT64_MIN ? INT64_MAX : movedBy(at, -offset), AVSEEK_FLAG_BACKWARD);
    }
    // Where the stream starts being shown, in its own time base: after an empty edit or a start
    // offset; where its edit list begins within a packet, from there.
    int64_t start(int stream) const
    {
        const Edit& e = edits[unsigned(stream)];
        if (e.start != INT64_MIN) return heldNear(e.start);
        const AVStream* st = in.fmt->streams[stream];
        if (st->start_time != AV_NOPTS_VALUE) return heldNear(st->start_time);
        if (in.fmt->start_time != AV_NOPTS_VALUE) return heldNear(av_rescale_q(in.fmt->start_time, AV_TIME_BASE_Q, st->time_base));
        return 0;
    }
    // Where its edit list stops showing it; INT64_MAX: at the end of its last packet.
    int64_t end(int stream) const
    {
        const int64_t end = edits[unsigned(stream)].end;
        return end == INT64_MAX ? end : heldNear(end);
    }

private:
    struct Delayed {
        bool candidate = false;   // MPEG-4 part 2 that the decoder delays, in a MOV
        bool decided = false, on = false;   // its first packet read tells whether it has composition offsets
        int timeBits = 0;
        std::vector<PacketOwner> held;   // from the latest reference picture on
    };
    std::vector<Delayed> delayed;
    std::deque<PacketOwner> ready;

    // The held packets go out, the reference picture first, shown at `at`.
    void release(Delayed& d, int64_t at)
    {
        if (d.held.empty()) return;
        AVPacket* ref = d.held.front().get();
        ref->pts = at;
        const Edit& e = edits[unsigned(ref->stream_index)];
        for (PacketOwner& h : d.held) {
            if (shownAt(h.get()) != AV_NOPTS_VALUE && shownAt(h.get()) >= e.end) h->flags |= AV_PKT_FLAG_DISCARD;
            ready.push_back(std::move(h));
        }
        d.held.clear();
    }
    // The packet into a track placed by the decoder's delay, held (true); false: the track is not one.
    bool heldForDelay(AVPacket* p)
    {
        if (unsigned(p->stream_index) >= delayed.size()) return false;
        Delayed& d = delayed[unsigned(p->stream_index)];
        if (!d.candidate) return false;
        if (!d.decided) {
            d.decided = true;
            d.on = p->dts != AV_NOPTS_VALUE && (p->pts == AV_NOPTS_VALUE || p->pts == p->dts);
        }
        if (!d.on) return false;
        if (p->dts == AV_NOPTS_VALUE) p->dts = p->pts;
        p->pts = p->dts;
        const bool reference = mpeg4::firstVop(p->data, size_t(std::max(0, p->size)), &d.timeBits).type != 2;
        if (reference) release(d, p->dts);
        d.held.push_back(taken(p));
        return true;
    }
    // At the end, the last reference picture comes out of the decoder last: players show it just after
    // the last packet's time (FFmpeg gives it no later one, and the movie's edit list ends a frame on),
    // here a tick after it.
    bool releaseAll()
    {
        bool any = false;
        for (Delayed& d : delayed) {
            if (d.held.empty()) continue;
            release(d, d.held.back()->dts + 1);
            any = true;
        }
        return any;
    }
};

} // namespace media::internal
