#include "PartHeaders.h"

#include "SoundClock.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace avisplit {

namespace {


// The sample size that FFmpeg and mplayer both count a sound's bytes by. Where the stream header's
// sample size (not 0) and the format's block align differ, FFmpeg counts the bytes by the block
// align and mplayer always does; but FFmpeg counts the start (dwStart, in the header's clock) in
// units of the header's sample size, and mplayer in the clock alone. 16-bit stereo PCM with a
// sample size of 1 starts a quarter as late for FFmpeg as for mplayer. With the block align as its
// sample size, both read a part's start as the one start the movie's clock gives. AAC and MP3
// whose block align is a frame's samples FFmpeg counts by the chunk instead: their header's own
// size stays, as does every other stream's.
uint32_t countedSampleSize(const MovieHeader& m, AVCodecID codec)
{
    const uint32_t header = m.field(kSampleSizeAt);
    if (!m.isSound() || header == 0 || m.format.size() < kBlockAlignEnd) return header;
    const uint32_t align = uint32_t(m.format[kBlockAlignAt]) | uint32_t(m.format[kBlockAlignAt + 1]) << 8;
    if (align == 0 || align == header) return header;
    if ((codec == AV_CODEC_ID_AAC && (align == 1024 || align == 4096)) || (codec == AV_CODEC_ID_MP3 && align == 1152))
        return header;
    return align;
}


// A written part, open to change its stream headers in place. The first failure is kept, and
// every read or write after it does nothing.
class PartFile {
public:
    explicit PartFile(const std::string& path) : f_(std::fopen(path.c_str(), "r+b"))
    {
        if (!f_) rc_ = AVERROR(errno);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() { close(); }

    bool ok() const { return rc_ == 0; }
    FILE* file() const { return f_; }
    void fail(int rc)
    {
        if (rc_ == 0) rc_ = rc;
    }
    void put(int64_t at, const unsigned char* bytes, size_t n)
    {
        errno = 0;
        if (ok() && (::fseeko(f_, off_t(at), SEEK_SET) != 0 || std::fwrite(bytes, 1, n, f_) != n)) fail(AVERROR(errno ? errno : EIO));
    }
    void put32(int64_t at, uint32_t v)
    {
        unsigned char bytes[4];
        putLe32(bytes, v);
        put(at, bytes, sizeof bytes);
    }
    uint32_t get32(int64_t at)
    {
        unsigned char bytes[4] = {};
        if (ok() && readAt(f_, at, bytes, sizeof bytes) != sizeof bytes) fail(AVERROR_INVALIDDATA);
        return le32(bytes);
    }
    // The first failure, or the closing's own: 0 when all went well.
    int close()
    {
        if (f_ && std::fclose(f_) != 0) fail(AVERROR(errno));
        f_ = nullptr;
        return rc_;
    }

private:
    FILE* f_;
    int rc_ = 0;
};

// The movie's clock (dwScale, dwRate, which lie together) and the sample size its readers count it
// by (dwSampleSize) into the part's stream header at `header`.
void copyClock(PartFile& part, int64_t header, const MovieHeader& movie)
{
    part.put(header + kScaleAt, movie.stream.data() + kScaleAt, 8);
    part.put32(header + kSampleSizeAt, movie.sampleSize);
}

// A sound's format: the movie's whole where the writer's is as long (MP3's own fields too), else
// its sample rate, bytes a second and block align. Sound counted by the chunk whose chunks are
// longer than the movie's block align takes the part's longest chunk for it, where that is longer.
void copyFormat(PartFile& part, const media::avi::StreamHeaders& at, const MovieHeader& movie, uint32_t longestChunk)
{
    if (at.format < 0) return;
    if (at.formatBytes == movie.format.size())
        part.put(at.format, movie.format.data(), movie.format.size());
    else if (at.formatBytes >= kBlockAlignEnd && movie.format.size() >= kBlockAlignEnd)
        part.put(at.format + kSampleRateAt, movie.format.data() + kSampleRateAt, kBlockAlignEnd - kSampleRateAt);
    if (longestChunk > blockAlignOf(movie) && at.formatBytes >= kBlockAlignEnd) {
        const uint32_t align = std::min<uint32_t>(longestChunk, UINT16_MAX);
        const unsigned char bytes[2] = {uint8_t(align), uint8_t(align >> 8)};
        part.put(at.format + kBlockAlignAt, bytes, sizeof bytes);
    }
}

// Why a stream's start cannot be written: it starts `seconds` after the part, and `units` of the
// clock `scale`/`rate` are more than the stream header's 32 bits hold, or the header has no clock.
std::string startUnheld(const std::string& path, size_t stream, double seconds, bool counted, int64_t units, uint32_t scale,
                        uint32_t rate)
{
    return "cannot write " + path + ": its stream " + std::to_string(stream) + " starts " + std::to_string(seconds) +
           " s after the part, more than its stream header can say (" +
           (counted ? std::to_string(units) + " units of " + std::to_string(scale) + "/" + std::to_string(rate) + " s" : "it has no clock") +
           ").";
}

// The stream's start (dwStart) into its header at `header`, counted in the units of the clock that
// header holds by now. A start that the header cannot say fails the part, `why` saying so.
void writeStart(PartFile& part, const std::string& path, int64_t header, size_t stream, const StreamTimes& t, std::string* why)
{
    const uint32_t scale = part.get32(header + kScaleAt), rate = part.get32(header + kRateAt);
    if (!part.ok()) return;
    const bool counted = scale > 0 && rate > 0 && scale <= INT_MAX && rate <= INT_MAX;
    const int64_t units = counted ? av_rescale_q_rnd(t.start, t.clock, AVRational{int(scale), int(rate)}, AV_ROUND_NEAR_INF) : 0;
    if (!counted || units > UINT32_MAX) {
        *why = startUnheld(path, stream, av_q2d(t.clock) * double(t.start), counted, units, scale, rate);
        part.fail(AVERROR(ERANGE));
        return;
    }
    part.put32(header + kStartAt, uint32_t(units));
}

} // namespace

std::vector<MovieHeader> readMovieHeaders(const AVFormatContext* in, const MovieLayout& layout)
{
    std::vector<MovieHeader> headers;
    FILE* f = std::fopen(in->url, "rb");
    if (!f) return headers;
    for (const media::avi::StreamHeaders& c : layout.streams) {
        MovieHeader m;
        if (c.header >= 0) {
            m.stream.resize(kStreamHeaderBytes);
            if (readAt(f, c.header, m.stream.data(), m.stream.size()) != m.stream.size()) m.stream.clear();
        }
        if (c.format >= 0 && !m.stream.empty()) {
            m.format.resize(c.formatBytes);
            if (readAt(f, c.format, m.format.data(), m.format.size()) != m.format.size()) m.format.clear();
        }
        if (!m.stream.empty()) {
            const size_t i = headers.size();
            m.sampleSize = countedSampleSize(m, i < in->nb_streams ? in->streams[i]->codecpar->codec_id : AV_CODEC_ID_NONE);
        }
        headers.push_back(std::move(m));
    }
    std::fclose(f);
    return headers;
}

int writeStreamHeaders(const std::string& path, const std::vector<StreamTimes>& streams, const std::vector<MovieHeader>& movie,
                       std::string* why)
{
    PartFile part(path);
    const std::vector<media::avi::StreamHeaders> headers = part.ok() ? movieLayout(part.file()).streams : std::vector<media::avi::StreamHeaders>{};
    if (headers.size() < streams.size()) part.fail(AVERROR_INVALIDDATA);
    for (size_t stream = 0; part.ok() && stream < streams.size(); ++stream) {
        const media::avi::StreamHeaders& at = headers[stream];
        const StreamTimes& t = streams[stream];
        if (at.header < 0) continue;
        if (t.movieHeader && stream < movie.size() && !movie[stream].stream.empty()) {
            copyClock(part, at.header, movie[stream]);
            if (movie[stream].isSound()) copyFormat(part, at, movie[stream], t.longestChunk);
        }
        if (t.start > 0) writeStart(part, path, at.header, stream, t, why);
    }
    return part.close();
}

} // namespace avisplit
