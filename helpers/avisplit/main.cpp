// avisplit -s MB -i MOVIE -o BASE
//
// Cuts the AVI movie MOVIE into parts BASE-001.avi, BASE-002.avi, ... by stream copy. Each part
// starts at a key frame of the video and holds at most MB MiB (1024 x 1024 bytes), unless a single
// key-frame interval is larger: that interval then makes a part of its own. Each stream's times
// start again at 0 in every part. One line per finished part (its path) on standard output; exit
// 0. On failure one line on standard error that says why, and a non-zero exit: 2 for wrong
// arguments, 1 for everything else (not an AVI, unreadable, a write error); the part being written
// is removed.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

int fail(int code, const std::string& why)
{
    std::fprintf(stderr, "avisplit: %s\n", why.c_str());
    return code;
}

std::string errorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// A positive decimal number of megabytes: digits with at most one point ("0100", "1.5").
bool parseSize(const char* text, double* mb)
{
    int digits = 0, points = 0;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') ++digits;
        else if (*p == '.' && points == 0) ++points;
        else return false;
    }
    if (digits == 0) return false;
    const double v = std::strtod(text, nullptr);
    if (!std::isfinite(v) || v <= 0) return false;
    *mb = v;
    return true;
}

// What a packet costs in the file beside its bytes: chunk header, padding to an even size and its
// entries in the two kinds of index an AVI may carry.
constexpr int64_t kPacketOverhead = 8 + 1 + 16 + 8;
// The index headers and the extra RIFF lists of a large part.
constexpr int64_t kTrailerReserve = 4096;

class Splitter {
public:
    Splitter(AVFormatContext* in, std::string base, int64_t limit) : in_(in), base_(std::move(base)), limit_(limit)
    {
        video_ = av_find_best_stream(in_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        offsets_.assign(in_->nb_streams, AV_NOPTS_VALUE);
    }
    ~Splitter()
    {
        for (AVPacket* p : gop_) av_packet_free(&p);
        if (out_) abandon();
    }

    int run()
    {
        AVPacket* pkt = av_packet_alloc();
        int rc = 0;
        for (;;) {
            rc = av_read_frame(in_, pkt);
            if (rc == AVERROR_EOF) { rc = 0; break; }
            if (rc < 0) { av_packet_free(&pkt); return fail(1, "cannot read " + std::string(in_->url) + ": " + errorText(rc)); }
            rc = take(pkt);
            av_packet_unref(pkt);
            if (rc != 0) break;
        }
        av_packet_free(&pkt);
        if (rc != 0) return rc;
        if ((rc = flushGop()) != 0) return rc;
        if (!out_ && parts_ == 0) return fail(1, std::string(in_->url) + " holds no frames.");
        return closePart();
    }

private:
    int take(AVPacket* pkt)
    {
        const bool boundary = video_ < 0 || (pkt->stream_index == video_ && (pkt->flags & AV_PKT_FLAG_KEY));
        // Packets before the first key frame go with the first key-frame interval.
        if (boundary && (startedGop_ || video_ < 0)) {
            if (int rc = flushGop()) return rc;
            streaming_ = false;
        }
        if (boundary) startedGop_ = true;
        const int64_t cost = pkt->size + kPacketOverhead;
        if (streaming_) {
            partBytes_ += cost;
            return write(pkt);
        }
        gop_.push_back(av_packet_clone(pkt));
        gopBytes_ += cost;
        const int64_t used = out_ ? partBytes_ : headerBytes_ + kTrailerReserve;
        if (used + gopBytes_ <= limit_) return 0;
        // This key-frame interval does not fit: it starts a part of its own and the rest of it
        // goes there as it comes.
        if (out_ && partPackets_ > 0)
            if (int rc = closePart()) return rc;
        if (int rc = flushGop()) return rc;
        streaming_ = true;
        return 0;
    }

    int flushGop()
    {
        if (gop_.empty()) return 0;
        if (!out_)
            if (int rc = openPart()) return rc;
        partBytes_ += gopBytes_;
        int rc = 0;
        for (AVPacket*& p : gop_) {
            if (rc == 0) rc = write(p);
            av_packet_free(&p);
        }
        gop_.clear();
        gopBytes_ = 0;
        return rc;
    }

    int openPart()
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
            os->time_base = is->time_base;
            os->avg_frame_rate = is->avg_frame_rate;
            os->r_frame_rate = is->r_frame_rate;
            os->sample_aspect_ratio = is->sample_aspect_ratio;
            os->disposition = is->disposition;
        }
        rc = avio_open(&out_->pb, path_.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            avformat_free_context(out_);
            out_ = nullptr;
            return fail(1, "cannot write " + path_ + ": " + errorText(rc));
        }
        rc = avformat_write_header(out_, nullptr);
        if (rc < 0) { abandon(); return fail(1, "cannot write " + path_ + ": " + errorText(rc)); }
        headerBytes_ = avio_tell(out_->pb);
        partBytes_ = headerBytes_ + kTrailerReserve;
        partPackets_ = 0;
        offsets_.assign(in_->nb_streams, AV_NOPTS_VALUE);
        return 0;
    }

    int write(AVPacket* p)
    {
        const int s = p->stream_index;
        int64_t& off = offsets_[s];
        if (off == AV_NOPTS_VALUE) off = p->dts != AV_NOPTS_VALUE ? p->dts : (p->pts != AV_NOPTS_VALUE ? p->pts : 0);
        if (p->dts != AV_NOPTS_VALUE) p->dts -= off;
        if (p->pts != AV_NOPTS_VALUE) p->pts -= off;
        av_packet_rescale_ts(p, in_->streams[s]->time_base, out_->streams[s]->time_base);
        p->pos = -1;
        ++partPackets_;
        const int rc = av_interleaved_write_frame(out_, p);
        if (rc < 0) { abandon(); return fail(1, "cannot write " + path_ + ": " + errorText(rc)); }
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
        if (rc < 0) {
            ::unlink(path_.c_str());
            return fail(1, "cannot write " + path_ + ": " + errorText(rc));
        }
        ++parts_;
        std::printf("%s\n", path_.c_str());
        std::fflush(stdout);
        return 0;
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
    int video_ = -1;
    AVFormatContext* out_ = nullptr;
    std::string path_;
    int parts_ = 0;
    int64_t headerBytes_ = 16384;   // until the first part tells the real size
    int64_t partBytes_ = 0;
    int64_t partPackets_ = 0;
    std::vector<AVPacket*> gop_;
    int64_t gopBytes_ = 0;
    bool streaming_ = false;
    bool startedGop_ = false;
    std::vector<int64_t> offsets_;
};

} // namespace

int main(int argc, char** argv)
{
    // A key-frame interval of large packets is held back before it is written. Keep freed packet
    // memory in the heap for the next interval instead of mapping fresh pages for every packet.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    const char* size = nullptr;
    const char* movie = nullptr;
    const char* base = nullptr;
    const char* usage = "usage: avisplit -s MB -i MOVIE -o BASE";
    for (int i = 1; i < argc; ++i) {
        const char** slot = nullptr;
        if (std::strcmp(argv[i], "-s") == 0) slot = &size;
        else if (std::strcmp(argv[i], "-i") == 0) slot = &movie;
        else if (std::strcmp(argv[i], "-o") == 0) slot = &base;
        if (!slot || *slot || i + 1 >= argc) return fail(2, usage);
        *slot = argv[++i];
    }
    if (!size || !movie || !base || !*movie || !*base) return fail(2, usage);
    double mb = 0;
    if (!parseSize(size, &mb)) return fail(2, std::string("the part size \"") + size + "\" is no positive number of megabytes.");
    const double bytes = mb * 1024.0 * 1024.0;
    const int64_t limit = bytes >= 9e18 ? INT64_MAX : int64_t(bytes);

    av_log_set_level(AV_LOG_ERROR);
    if (::access(movie, R_OK) != 0) return fail(1, std::string("cannot read ") + movie + ": " + std::strerror(errno));
    AVFormatContext* in = nullptr;
    int rc = avformat_open_input(&in, movie, nullptr, nullptr);
    if (rc < 0) return fail(1, std::string(movie) + " is not an AVI movie.");
    if (std::strcmp(in->iformat->name, "avi") != 0) {
        avformat_close_input(&in);
        return fail(1, std::string(movie) + " is not an AVI movie.");
    }
    rc = avformat_find_stream_info(in, nullptr);
    if (rc < 0) {
        avformat_close_input(&in);
        return fail(1, std::string("cannot read ") + movie + ": " + errorText(rc));
    }
    int result;
    {
        Splitter s(in, base, limit);
        result = s.run();
    }
    avformat_close_input(&in);
    return result;
}
