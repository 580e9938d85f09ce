#include "Splitter.h"

#include "Index.h"
#include "PartHeaders.h"
#include "SoundClock.h"
#include "media/Mpeg4Vop.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/codec_desc.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <deque>
#include <memory>
#include <vector>

#include <unistd.h>

namespace avisplit {

namespace {

// What a packet costs in the file beside its bytes: chunk header, padding to an even size and its
// entries in the two kinds of index an AVI may carry.
constexpr int64_t kPacketOverhead = 8 + 1 + 16 + 8;
// The index headers and the extra RIFF lists of a large part.
constexpr int64_t kTrailerReserve = 4096;
// How far the video may run ahead of a sound stream that has gone quiet before a key-frame interval
// counts as complete without it (microseconds).
constexpr int64_t kQuietStreamSlack = 10 * AV_TIME_BASE;

// Whether an MPEG-4 part 2 packet starts with a coded intra picture (media::mpeg4::firstVop); -1 when
// the packet holds no picture header at all. A video object layer header on the way tells the width
// of the time field for the pictures after it.
int mpeg4Intra(const uint8_t* p, size_t n, int* timeBits)
{
    const media::mpeg4::Vop vop = media::mpeg4::firstVop(p, n, timeBits);
    return vop.type < 0 ? -1 : int(vop.codedIntra());
}

// Whether FFmpeg's reader may hand the stream's packets over as the frames a parser makes of its
// chunks rather than as the chunks read: sound of a codec that has a parser (MP3, AC-3, DTS, AAC
// and the like), or any stream with a parser at work. The parser at hand cannot tell for each
// packet: it is closed once the last frame is flushed out of it after the movie's last chunk, and
// that frame comes without it (a frame that, in chunks shorter than a frame, runs on over the
// chunks after the one it starts in: the pictures' among them).
bool framedByParser(const AVStream* st)
{
    if (av_stream_get_parser(st)) return true;
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return false;
    AVCodecParserContext* parser = av_parser_init(st->codecpar->codec_id);
    const bool found = parser != nullptr;
    av_parser_close(parser);
    return found;
}

// One key-frame interval of the video with the packets of the other streams whose time falls in it.
struct Interval {
    int64_t start = INT64_MIN;      // time of its key frame (microseconds); the first one takes all before
    int64_t startDts = 0;           // the same in the video's time base
    std::vector<AVPacket*> packets;
    int64_t bytes = 0;
    bool streamed = false;          // written as it comes: it makes a part of its own
};

class Splitter {
public:
    Splitter(AVFormatContext* in, std::string base, int64_t limit, MovieLayout layout)
        : in_(in), base_(std::move(base)), limit_(limit), layout_(std::move(layout))
    {
        video_ = av_find_best_stream(in_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        movieHeaders_ = readMovieHeaders(in_, layout_);
        heard_.assign(in_->nb_streams, INT64_MIN);
        chunkRead_.assign(in_->nb_streams, -1);
        for (unsigned i = 0; i < in_->nb_streams; ++i) framed_.push_back(framedByParser(in_->streams[i]));
        fileBytes_ = in_->pb ? std::max<int64_t>(avio_size(in_->pb), 0) : 0;
        decodedClocks();
        lastDts_.assign(in_->nb_streams, AV_NOPTS_VALUE);
        if (video_ >= 0) {
            const AVCodecParameters* par = in_->streams[video_]->codecpar;
            mpeg4_ = par->codec_id == AV_CODEC_ID_MPEG4;
            if (mpeg4_ && par->extradata) mpeg4Intra(par->extradata, size_t(par->extradata_size), &timeBits_);
        }
    }
    ~Splitter()
    {
        for (OwnReading& r : own_) {
            av_packet_free(&r.next);
            avformat_close_input(&r.fmt);
        }
        for (Interval& g : open_)
            for (AVPacket* p : g.packets) av_packet_free(&p);
        for (Pending& p : pending_) av_packet_free(&p.packet);
        if (out_) abandon();
    }

    int run()
    {
        if (int rc = openOwnReadings()) return rc;
        AVPacket* pkt = av_packet_alloc();
        int rc = 0;
        int64_t before = INT64_MIN;   // the time of the last packet read that had one
        for (;;) {
            rc = av_read_frame(in_, pkt);
            if (rc == AVERROR_EOF) { rc = 0; break; }
            if (rc < 0) { av_packet_free(&pkt); return fail(1, "cannot read " + std::string(in_->url) + ": " + errorText(rc)); }
            // A stream read on its own comes from that reading alone, its packets taken among
            // these by their times.
            if (ownReading(pkt->stream_index)) {
                av_packet_unref(pkt);
                continue;
            }
            const int64_t at = timeOf(pkt);
            if (at != AV_NOPTS_VALUE) before = std::max(before, at);
            rc = takeOwnReadings(before);
            if (rc == 0) rc = takeRead(pkt, false);
            av_packet_unref(pkt);
            if (rc != 0) break;
        }
        av_packet_free(&pkt);
        if (rc == 0) rc = takeOwnReadings(INT64_MAX);
        if (rc != 0) return rc;
        // The end: whatever still waits goes where its time puts it.
        for (Pending& p : pending_) {
            if (rc == 0) rc = assign(p);
            else av_packet_free(&p.packet);
        }
        pending_.clear();
        if (rc != 0) return rc;
        while (!open_.empty())
            if ((rc = place()) != 0) return rc;
        if (!out_ && parts_ == 0) return fail(1, std::string(in_->url) + " holds no frames.");
        if ((rc = closePart()) != 0) return rc;
        // The parts are named only now that they all stand: a failure on the way removes every one,
        // and names printed before it would tell of files that are gone.
        for (const std::string& p : written_) std::printf("%s\n", p.c_str());
        std::fflush(stdout);
        return 0;
    }

private:
    struct Pending { AVPacket* packet; int64_t at; };

    // A packet read, of the movie's own (`misread`, `withinFile`), timed as it plays and taken.
    // `timed`: its stream's decoded clock timed it already.
    int takeRead(AVPacket* pkt, bool timed)
    {
        const std::string fault = misread(pkt);
        if (!fault.empty()) return fail(1, "cannot read " + std::string(in_->url) + ": " + fault);
        if (!withinFile(pkt))
            return fail(1, "cannot read " + std::string(in_->url) + ": its index names more than the file's " + std::to_string(fileBytes_) +
                               " bytes hold.");
        frameOfChunk(pkt);
        if (const auto& clock = clocks_[size_t(pkt->stream_index)]; clock && !timed) clock->retime(pkt);
        return take(pkt);
    }

    // A sound stream that FFmpeg's reader counts by blocks (SoundClock.h) is timed hundreds of
    // units a chunk; the reader, finding the movie's streams so far apart by their times that it
    // takes the file for one not interleaved, then hands its chunks over by those times rather than
    // in the file's order (DTS as FFmpeg's AVI writer stores it: the 100th chunk after the 330th
    // picture, seconds of pictures later than it plays). Such a stream is read on its own, in the
    // order its index lists its chunks (another opening of the movie, its other streams
    // discarded), timed as it decodes, and each of its packets is taken among the others' where
    // its time falls.
    struct OwnReading {
        int stream = -1;
        AVFormatContext* fmt = nullptr;
        AVPacket* next = nullptr;   // its next packet, timed; null once it has none
    };

    bool ownReading(int stream) const
    {
        return std::any_of(own_.begin(), own_.end(), [stream](const OwnReading& r) { return r.stream == stream; });
    }

    int openOwnReadings()
    {
        for (unsigned s = 0; s < in_->nb_streams; ++s) {
            if (!clocks_[s]) continue;
            OwnReading r;
            r.stream = int(s);
            int rc = avformat_open_input(&r.fmt, in_->url, nullptr, nullptr);
            if (rc >= 0 && r.fmt->nb_streams != in_->nb_streams) rc = AVERROR_INVALIDDATA;
            if (rc >= 0)
                for (unsigned i = 0; i < r.fmt->nb_streams; ++i)
                    if (i != s) r.fmt->streams[i]->discard = AVDISCARD_ALL;
            if (rc >= 0) rc = avformat_find_stream_info(r.fmt, nullptr);
            own_.push_back(r);
            if (rc >= 0) rc = readOwn(own_.back());
            if (rc < 0) return fail(1, "cannot read " + std::string(in_->url) + ": " + errorText(rc));
        }
        return 0;
    }

    // The reading's next packet of its stream, timed as it decodes, into `next` (null at its end).
    int readOwn(OwnReading& r)
    {
        AVPacket* p = av_packet_alloc();
        if (!p) return AVERROR(ENOMEM);
        for (;;) {
            const int rc = av_read_frame(r.fmt, p);
            if (rc == AVERROR_EOF) break;
            if (rc < 0) {
                av_packet_free(&p);
                return rc;
            }
            if (p->stream_index == r.stream) {
                clocks_[size_t(r.stream)]->retime(p);
                r.next = p;
                return 0;
            }
            av_packet_unref(p);
        }
        av_packet_free(&p);
        r.next = nullptr;
        return 0;
    }

    // Takes the packets of the streams read on their own that play before `until` (microseconds),
    // earliest first.
    int takeOwnReadings(int64_t until)
    {
        for (;;) {
            OwnReading* first = nullptr;
            int64_t firstAt = INT64_MAX;
            for (OwnReading& r : own_) {
                if (!r.next) continue;
                const int64_t at = timeOf(r.next);
                if (!first || (at != AV_NOPTS_VALUE && at < firstAt)) {
                    first = &r;
                    firstAt = at == AV_NOPTS_VALUE ? INT64_MIN : at;
                }
            }
            if (!first || (firstAt > until && until != INT64_MAX)) return 0;
            AVPacket* p = first->next;
            first->next = nullptr;
            int rc = takeRead(p, true);
            av_packet_free(&p);
            if (rc == 0 && (rc = readOwn(*first)) < 0) rc = fail(1, "cannot read " + std::string(in_->url) + ": " + errorText(rc));
            if (rc != 0) return rc;
        }
    }

    // The sound streams that FFmpeg's reader counts by blocks rather than by the chunk are timed as
    // they decode (SoundClock.h), judged by the longest of the movie data's first chunks.
    void decodedClocks()
    {
        clocks_.resize(in_->nb_streams);
        byteClock_.assign(in_->nb_streams, false);
        for (unsigned i = 0; i < in_->nb_streams && i < movieHeaders_.size(); ++i)
            byteClock_[i] = byteClock(movieHeaders_[i], in_->streams[i]->codecpar->sample_rate);
        FILE* f = std::fopen(in_->url, "rb");
        if (!f) return;
        const std::vector<uint32_t> longest = media::avi::longestChunks(f, layout_);
        std::fclose(f);
        for (unsigned i = 0; i < in_->nb_streams && i < movieHeaders_.size() && i < longest.size(); ++i)
            if (countedByBlocks(movieHeaders_[i], in_->streams[i]->codecpar, longest[i])) clocks_[i] = std::make_unique<DecodedClock>(in_->streams[i]);
    }

    // Sound counted by the chunk whose chunks hold several frames each (MP3 or AC-3 muxed two or more
    // to a chunk): FFmpeg's reader times each chunk as one unit of the clock, or as the blocks of its
    // block align it holds, whatever the frames, and its parser gives the frames one by one; its
    // decoder plays them one after another. From the second frame of the first such chunk on (the
    // parser gives it without a place in the file), the stream is timed as it decodes (SoundClock.h).
    // A clock of bytes times each chunk as it plays, and the parser each frame after its chunk's
    // first by the frames before: such a stream keeps the reader's times.
    void frameOfChunk(const AVPacket* p)
    {
        const size_t s = size_t(p->stream_index);
        if (p->pos >= 0 || s >= clocks_.size() || clocks_[s] || s >= movieHeaders_.size() || !av_stream_get_parser(in_->streams[s])) return;
        if (s < byteClock_.size() && byteClock_[s]) return;
        const MovieHeader& m = movieHeaders_[s];
        if (m.isSound() && m.field(kSampleSizeAt) == 0) clocks_[s] = std::make_unique<DecodedClock>(in_->streams[s]);
    }

    // Why the packet is none of the movie's own (see `indexFault`), or "": the chunk it was read
    // from lies in the headers, or came before. A packet is a chunk as read, or a part of one
    // (sound counted by the byte is read a block at a time), and takes its bytes; but the frames a
    // parser makes of a stream's chunks (MP3 and AC-3 stored by the byte in chunks of any length)
    // may start in one chunk and run into the next, and each comes with the place of the chunk it
    // starts in: that chunk is taken once, by the last byte of its header, and the frames after
    // the first that start in it are passed. The packets that are no bytes of the file are
    // passed: text subtitles (the cues of the subtitle file a chunk holds, read from it in memory),
    // and the sound of a DV stream that carries it in its pictures' chunks (taken from the chunk
    // just read).
    std::string misread(const AVPacket* p)
    {
        const AVStream* st = in_->streams[p->stream_index];
        const AVCodecDescriptor* codec = avcodec_descriptor_get(st->codecpar->codec_id);
        noBytesOfFile_ = codec && (codec->props & AV_CODEC_PROP_TEXT_SUB);
        if (noBytesOfFile_ || p->pos < 0) return {};
        noBytesOfFile_ = layout_.soundInPictures && p->pos == lastPos_ && p->stream_index != lastStream_;
        lastPos_ = p->pos;
        lastStream_ = p->stream_index;
        if (noBytesOfFile_ || layout_.movieData < 0) return {};
        if (av_stream_get_parser(st)) framed_[size_t(p->stream_index)] = true;
        const bool framed = framed_[size_t(p->stream_index)];
        if (framed) {
            if (p->pos == chunkRead_[size_t(p->stream_index)]) return {};
            chunkRead_[size_t(p->stream_index)] = p->pos;
        }
        const int64_t begin = p->size > 0 && !framed ? p->pos : p->pos - 1;
        const int64_t end = p->size > 0 && !framed ? p->pos + p->size : p->pos;
        if (begin < layout_.movieData)
            return "its index points into its headers (at byte " + std::to_string(p->pos) + "), before its movie data.";
        const int64_t taken = taken_.take(begin, end);
        if (taken >= 0) return "its index names the movie data at byte " + std::to_string(taken) + " more than once.";
        return {};
    }

    // Whether all that the movie's packets have brought so far, each a byte at least, is no more
    // than the file holds. Whatever its headers and indexes say, what avisplit writes of the movie
    // is bounded by its bytes: a reading that brings more than the file (a chunk read twice where the
    // walks above were led astray) ends the split, before the packet that passes the bound is
    // written. The packets that are no bytes of the file (`misread`) do not count.
    bool withinFile(const AVPacket* p)
    {
        if (noBytesOfFile_) return true;
        broughtBytes_ += std::max(p->size, 1);
        return broughtBytes_ <= fileBytes_;
    }

    // The packet's time in microseconds: when it starts (for video, when it is decoded).
    int64_t timeOf(const AVPacket* p) const
    {
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
        return av_rescale_q(ts, in_->streams[p->stream_index]->time_base, AV_TIME_BASE_Q);
    }

    bool startsInterval(const AVPacket* p)
    {
        if (mpeg4_) {
            const int intra = mpeg4Intra(p->data, size_t(p->size), &timeBits_);
            if (intra >= 0) return intra == 1;
        }
        return (p->flags & AV_PKT_FLAG_KEY) && p->size > 0;
    }

    int take(AVPacket* pkt)
    {
        AVPacket* own = av_packet_clone(pkt);
        if (!own) return fail(1, "out of memory");
        const int s = own->stream_index;
        if (video_ < 0) {
            // No picture to cut at: any packet may start a part.
            Interval g;
            const int64_t ts = own->dts != AV_NOPTS_VALUE ? own->dts : own->pts;
            if (parts_ > 0 || out_) g.start = ts == AV_NOPTS_VALUE ? 0 : av_rescale_q(ts, in_->streams[s]->time_base, AV_TIME_BASE_Q);
            g.packets.push_back(own);
            g.bytes = own->size + kPacketOverhead;
            open_.push_back(std::move(g));
            return place();
        }
        if (s != video_) {
            const int64_t at = timeOf(own);
            if (at != AV_NOPTS_VALUE) heard_[s] = std::max(heard_[s], at);
            if (at == AV_NOPTS_VALUE || at < lastVideo_) {
                if (int rc = assign({own, at})) return rc;
            } else {
                pending_.push_back({own, at});
            }
            return settle(false);
        }
        return video(own, timeOf(own) != AV_NOPTS_VALUE && startsInterval(own));
    }

    int video(AVPacket* own, bool key)
    {
        const int64_t t = timeOf(own);
        if (t != AV_NOPTS_VALUE) lastVideo_ = std::max(lastVideo_, t);
        // Packets before the first key frame go with the first key-frame interval.
        if (open_.empty()) {
            open_.emplace_back();
        } else if (key && seenKey_) {
            Interval g;
            g.start = t;
            g.startDts = own->dts != AV_NOPTS_VALUE ? own->dts : own->pts;
            open_.push_back(std::move(g));
        }
        if (key) seenKey_ = true;
        if (int rc = add(open_.back(), own)) return rc;
        return settle(true);
    }

    // Puts a packet into an interval: written at once when that interval is being streamed.
    int add(Interval& g, AVPacket* p)
    {
        g.bytes += p->size + kPacketOverhead;
        if (!g.streamed) {
            g.packets.push_back(p);
            return 0;
        }
        partBytes_ += p->size + kPacketOverhead;
        const int rc = write(p);
        av_packet_free(&p);
        return rc;
    }

    // The interval a sound packet belongs to: the last one that starts at or before its time.
    int assign(const Pending& p)
    {
        if (open_.empty()) open_.emplace_back();
        auto it = open_.end();
        while (it != open_.begin()) {
            --it;
            if (p.at == AV_NOPTS_VALUE || it->start <= p.at) break;
        }
        return add(*it, p.packet);
    }

    // Hands sound packets to their intervals once the video has passed them (after a video packet),
    // and intervals whose sound is complete to the parts.
    int settle(bool videoMoved)
    {
        if (videoMoved) {
            size_t kept = 0;
            int rc = 0;
            for (size_t i = 0; i < pending_.size(); ++i) {
                if (rc == 0 && (pending_[i].at == AV_NOPTS_VALUE || pending_[i].at < lastVideo_)) rc = assign(pending_[i]);
                else pending_[kept++] = pending_[i];
            }
            pending_.resize(kept);
            if (rc != 0) return rc;
        }
        while (open_.size() > 1 && complete(open_[1].start))
            if (int rc = place()) return rc;
        // A key-frame interval larger than a part starts a part of its own and the rest of it goes
        // there as it comes, instead of being held back whole.
        if (!open_.empty() && !open_.front().streamed && headerBytes_ + kTrailerReserve + open_.front().bytes > limit_) {
            if (out_ && partPackets_ > 0)
                if (int rc = closePart()) return rc;
            Interval& g = open_.front();
            if (int rc = placeInto(g)) return rc;
            g.streamed = true;
        }
        return 0;
    }

    // Whether every other stream has reached the time `end`, or gone quiet long before it.
    bool complete(int64_t end) const
    {
        for (unsigned s = 0; s < in_->nb_streams; ++s) {
            if (int(s) == video_ || in_->streams[s]->discard >= AVDISCARD_ALL) continue;
            if (heard_[s] < end && lastVideo_ - end < kQuietStreamSlack) return false;
        }
        return true;
    }

    // Writes the first open interval into the current part, or into a new one when it does not fit.
    int place()
    {
        Interval g = std::move(open_.front());
        open_.pop_front();
        int rc = 0;
        if (!g.streamed) {
            if (out_ && partPackets_ > 0 && partBytes_ + g.bytes > limit_) rc = closePart();
            if (rc == 0) rc = placeInto(g);
        }
        for (AVPacket*& p : g.packets) av_packet_free(&p);
        return rc;
    }

    int placeInto(Interval& g)
    {
        if (!out_)
            if (int rc = openPart(g)) return rc;
        partBytes_ += g.bytes;
        int rc = 0;
        for (AVPacket*& p : g.packets) {
            if (rc == 0) rc = write(p);
            av_packet_free(&p);
        }
        g.packets.clear();
        return rc;
    }

    int openPart(const Interval& first)
    {
        char number[32];
        std::snprintf(number, sizeof number, "-%03d.avi", parts_ + 1);
        path_ = base_ + number;
        int rc = avformat_alloc_output_context2(&out_, nullptr, "avi", path_.c_str());
        if (rc < 0 || !out_) { out_ = nullptr; return fail(1, "cannot write " + path_ + ": " + errorText(rc)); }
        for (unsigned i = 0; i < in_->nb_streams; ++i) {
            const AVStream* is = in_->streams[i];
            AVStream* os = avformat_new_stream(out_, nullptr);
            if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0) return fail(1, "cannot write " + path_ + ": out of memory");
            // Keep the source's four-character code when the AVI writer knows it for this codec.
            const unsigned tag = os->codecpar->codec_tag;
            if (tag && av_codec_get_id(out_->oformat->codec_tag, tag) != os->codecpar->codec_id) os->codecpar->codec_tag = 0;
            // Sound is stored as the movie stores it: by the chunk (one codec frame a chunk, sample
            // size 0 in its stream header) or by the byte, in blocks of the sample size its readers
            // count by. The AVI writer takes the block align for that sample size: the format's
            // own (AC-3's 3840 bytes, MP3's 1152) would make the part's times wrong. Sound counted
            // by the chunk on a clock of bytes takes the movie's block align: its times are the
            // bytes before it, and the writer, given none, would fill the bytes' units between its
            // chunks with empty ones (some 24,000 a second).
            if (os->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && i < movieHeaders_.size() && !movieHeaders_[i].stream.empty())
                os->codecpar->block_align = int(std::min<uint32_t>(byteClock_[i] ? blockAlignOf(movieHeaders_[i]) : movieHeaders_[i].sampleSize, INT_MAX));
            os->time_base = is->time_base;
            os->avg_frame_rate = is->avg_frame_rate;
            os->r_frame_rate = is->r_frame_rate;
            // The shape of the pixels is the movie's stream header's (its video properties, vprp)
            // wherever it gives one, as FFmpeg's stream copy takes it: the codec's own, which may
            // differ (DV made from square pixels, mencoder's forced aspect), stays in the pictures.
            // The writer refuses a stream whose two differ.
            os->sample_aspect_ratio = is->sample_aspect_ratio;
            if (is->sample_aspect_ratio.num > 0 && is->sample_aspect_ratio.den > 0) os->codecpar->sample_aspect_ratio = is->sample_aspect_ratio;
            os->disposition = is->disposition;
        }
        rc = avio_open(&out_->pb, path_.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            avformat_free_context(out_);
            out_ = nullptr;
            return fail(1, "cannot write " + path_ + ": " + errorText(rc));
        }
        // The AVI writer leaves room in each stream's header for an index of the part's 1 GiB
        // pieces, as many as it guesses from the streams' bit rates over ten hours, and at least
        // 256. A format's byte rate may be no measure at all (mencoder's stream copy of PCM or DTS
        // gives 300 to 800 MB a second): the writer then reserved 158 KB a stream, more than a
        // small part holds. A part never holds more than the movie, so the room that the movie's
        // size needs, and at least the writer's usual 256 entries, is enough.
        const int64_t pieces = std::max<int64_t>(256, int64_t(std::ceil(double(fileBytes_) * 1.1 / double(1u << 30))) + 1);
        AVDictionary* options = nullptr;
        av_dict_set_int(&options, "reserve_index_space", 32 + 16 * pieces, 0);
        rc = avformat_write_header(out_, &options);
        av_dict_free(&options);
        if (rc < 0) return writeFailure(rc);
        headerBytes_ = avio_tell(out_->pb);
        // Each stream's times count in the clock of the movie's stream header (its scale and rate,
        // the units the movie's packets are timed in), and the part's header says what the movie's
        // says once written. The AVI writer sets its own clock from the codec's frame and rate: for
        // sound stored by the byte that is no unit of the stream at all, and a chunk may be counted
        // shorter or longer than it plays. Only a stream whose header gives no clock that the
        // movie's times are counted in keeps the writer's.
        times_.assign(in_->nb_streams, StreamTimes{});
        for (unsigned i = 0; i < in_->nb_streams; ++i) {
            const AVRational movie = in_->streams[i]->time_base;
            StreamTimes& t = times_[i];
            if (i < movieHeaders_.size() && !movieHeaders_[i].stream.empty()) {
                const uint32_t scale = movieHeaders_[i].field(kScaleAt), rate = movieHeaders_[i].field(kRateAt);
                t.movieHeader = scale > 0 && rate > 0 && scale <= INT_MAX && rate <= INT_MAX &&
                                av_cmp_q(movie, AVRational{int(scale), int(rate)}) == 0;
            }
            t.clock = t.movieHeader ? movie : out_->streams[i]->time_base;
            t.start = AV_NOPTS_VALUE;
        }
        lastWritten_.assign(in_->nb_streams, AV_NOPTS_VALUE);
        partBytes_ = headerBytes_ + kTrailerReserve;
        partPackets_ = 0;
        // Every stream's times count from the part's first key frame, so that sound and picture
        // keep the distance they have in the movie. The first part keeps the movie's own times.
        origin_ = first.start == INT64_MIN ? 0 : first.start;
        originDts_ = first.start == INT64_MIN ? 0 : first.startDts;
        lastDts_.assign(in_->nb_streams, AV_NOPTS_VALUE);
        return 0;
    }

    int write(AVPacket* p)
    {
        const int s = p->stream_index;
        const AVRational tb = in_->streams[s]->time_base;
        StreamTimes& times = times_[s];
        const AVRational ob = times.clock;
        const int64_t off = s == video_ ? originDts_ : av_rescale_q(origin_, AV_TIME_BASE_Q, tb);
        if (p->dts != AV_NOPTS_VALUE) p->dts -= off;
        if (p->pts != AV_NOPTS_VALUE) p->pts -= off;
        av_packet_rescale_ts(p, tb, ob);
        // No time goes below 0 or back, counted in the part's own units: times that collide in the
        // movie (several sound frames in one chunk, a chunk counted shorter than it plays) or that
        // a coarser clock in the part makes collide follow the packet before. A packet without a
        // time comes right after the one before.
        const int64_t floor = lastDts_[s] == AV_NOPTS_VALUE ? 0 : lastDts_[s] + 1;
        if (p->dts == AV_NOPTS_VALUE) p->dts = s != video_ && p->pts != AV_NOPTS_VALUE ? p->pts : floor;
        if (p->dts < floor) {
            if (p->pts != AV_NOPTS_VALUE) p->pts += floor - p->dts;
            p->dts = floor;
        }
        if (p->pts != AV_NOPTS_VALUE && p->pts < p->dts) p->pts = p->dts;
        lastDts_[s] = p->dts;
        // The stream starts in the part where its first packet does, and its chunks count from
        // there: the header says where once the part is written, and the writer, which puts a
        // stream's first chunk at 0 whatever its time and fills a gap after it with empty chunks,
        // adds no start of its own. A late start (pictures or sound, from a start in the movie's
        // stream header or from empty chunks before the first) is so kept once.
        if (times.start == AV_NOPTS_VALUE) times.start = p->dts;
        p->dts -= times.start;
        if (p->pts != AV_NOPTS_VALUE) p->pts -= times.start;
        // Sound stored by the byte is timed by its bytes alone: its times only tell the writer how
        // to interleave its chunks with the pictures', and go to it in the writer's own units.
        const AVStream* os = out_->streams[s];
        if (os->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && os->codecpar->block_align > 0 && av_cmp_q(ob, os->time_base) != 0) {
            av_packet_rescale_ts(p, ob, os->time_base);
            if (lastWritten_[s] != AV_NOPTS_VALUE && p->dts <= lastWritten_[s]) {
                if (p->pts != AV_NOPTS_VALUE) p->pts += lastWritten_[s] + 1 - p->dts;
                p->dts = lastWritten_[s] + 1;
            }
        }
        lastWritten_[s] = p->dts;
        if (clocks_[size_t(s)]) times.longestChunk = std::max(times.longestChunk, uint32_t(std::max(p->size, 0)));
        p->pos = -1;
        ++partPackets_;
        const int rc = av_interleaved_write_frame(out_, p);
        if (rc < 0) return writeFailure(rc);
        return 0;
    }

    int closePart()
    {
        if (!out_) return 0;
        int rc = av_write_trailer(out_);
        if (rc >= 0 && out_->pb->error < 0) rc = out_->pb->error;
        const int closed = avio_closep(&out_->pb);
        if (rc >= 0 && closed < 0) rc = closed;
        avformat_free_context(out_);
        out_ = nullptr;
        std::string why;
        if (rc >= 0) rc = writeStreamHeaders(path_, times_, movieHeaders_, &why);
        if (rc < 0) {
            ::unlink(path_.c_str());
            return fail(1, why.empty() ? "cannot write " + path_ + ": " + errorText(rc) : why);
        }
        ++parts_;
        written_.push_back(path_);
        return 0;
    }

public:
    // After a failure: the parts finished before it go too (the one being written went already).
    void removeWritten()
    {
        for (const std::string& p : written_) ::unlink(p.c_str());
        written_.clear();
    }

private:
    // The part being written is given up after `rc`: where its file failed (the system's reason:
    // a full drive, a folder at its name), the line names it; where the AVI writer refused what
    // it was given of the movie, no file of the split's is to blame, and the line names the movie.
    int writeFailure(int rc)
    {
        const bool fileFailed = (out_->pb && out_->pb->error < 0) || rc == AVERROR(ENOSPC) || rc == AVERROR(EIO) ||
                                rc == AVERROR(EDQUOT) || rc == AVERROR(EFBIG) || rc == AVERROR(EROFS) || rc == AVERROR(EACCES);
        if (out_->pb && out_->pb->error < 0) rc = out_->pb->error;
        abandon();
        if (fileFailed) return fail(1, "cannot write " + path_ + ": " + errorText(rc));
        return fail(1, "cannot split " + std::string(in_->url) + ": the AVI writer refuses its streams as they are (" + errorText(rc) + ").");
    }

    void abandon()
    {
        if (out_->pb) avio_closep(&out_->pb);
        avformat_free_context(out_);
        out_ = nullptr;
        ::unlink(path_.c_str());
    }

    AVFormatContext* in_;
    std::string base_;
    int64_t limit_;
    MovieLayout layout_;            // where the movie data lies
    TakenBytes taken_;              // the bytes of it that packets have taken
    int64_t lastPos_ = -1;          // the place and stream of the packet read last
    int lastStream_ = -1;
    bool noBytesOfFile_ = false;    // the packet read last is no bytes of the file (`misread`)
    std::vector<bool> framed_;          // per stream: its packets may be a parser's frames (`framedByParser`)
    std::vector<int64_t> chunkRead_;    // per stream whose frames a parser makes: the place of the chunk its last frame started in
    int64_t fileBytes_ = 0;         // the movie file's size
    int64_t broughtBytes_ = 0;      // what its packets have brought so far
    int video_ = -1;
    std::vector<MovieHeader> movieHeaders_;  // per stream: the movie's stream header and format
    bool mpeg4_ = false;
    int timeBits_ = 0;              // width of the MPEG-4 picture time field, once a layer header told it
    bool seenKey_ = false;
    AVFormatContext* out_ = nullptr;
    std::string path_;
    int parts_ = 0;
    std::vector<std::string> written_;  // the parts finished so far
    int64_t headerBytes_ = 16384;   // until the first part tells the real size
    int64_t partBytes_ = 0;
    int64_t partPackets_ = 0;
    int64_t origin_ = 0;            // the part's start (microseconds) and the same in video time
    int64_t originDts_ = 0;
    std::deque<Interval> open_;     // key-frame intervals not yet written, oldest first
    std::vector<Pending> pending_;  // sound ahead of the video, not yet given an interval
    std::vector<int64_t> heard_;    // per stream: the latest time read
    std::vector<int64_t> lastDts_;  // per stream: the last time written into the part
    std::vector<int64_t> lastWritten_;  // per stream: the same as handed to the writer
    std::vector<StreamTimes> times_;    // per stream: its clock in the part and its start there
    std::vector<std::unique_ptr<DecodedClock>> clocks_;   // per stream: its decoded times, where the reader's are not its header's
    std::vector<bool> byteClock_;       // per stream: sound counted by the chunk on a clock of bytes (`byteClock`)
    std::vector<OwnReading> own_;       // the streams read on their own, each from another opening of the movie
    int64_t lastVideo_ = INT64_MIN;
};

} // namespace

int split(AVFormatContext* in, const std::string& base, int64_t limit, const MovieLayout& layout)
{
    Splitter s(in, base, limit, layout);
    const int result = s.run();
    if (result != 0) s.removeWritten();
    return result;
}

} // namespace avisplit
