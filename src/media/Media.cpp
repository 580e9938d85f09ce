#include "media/Media.h"
#include "media/Cores.h"
#include "media/MediaInternal.h"
#include "media/MovieClock.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <thread>
#include <vector>
#include <sched.h>

namespace media {
namespace internal {
namespace {

struct ReadFault {
    std::mutex guard;
    QString path;
    int64_t offset = 0;
};
ReadFault& readFault()
{
    static ReadFault fault;
    return fault;
}

// A file read through its own reading up to the faulty byte, which no read gets past.
struct FaultyFile {
    AVIOContext* file = nullptr;
    int64_t offset = 0;
};

int faultyRead(void* opaque, uint8_t* buffer, int size)
{
    auto* f = static_cast<FaultyFile*>(opaque);
    const int64_t at = avio_tell(f->file);
    if (at >= f->offset) return AVERROR(EIO);
    const int got = avio_read_partial(f->file, buffer, int(std::min<int64_t>(size, f->offset - at)));
    return got == 0 ? AVERROR_EOF : got;
}

int64_t faultySeek(void* opaque, int64_t offset, int whence)
{
    auto* f = static_cast<FaultyFile*>(opaque);
    if (whence & AVSEEK_SIZE) return avio_size(f->file);
    return avio_seek(f->file, offset, whence & ~AVSEEK_FORCE);
}

} // namespace

bool readFaultFor(const QString& path, AVFormatContext** fmt, AVIOContext** faulty)
{
    auto f = std::make_unique<FaultyFile>();
    {
        const std::lock_guard<std::mutex> lock(readFault().guard);
        if (readFault().path.isEmpty() || readFault().path != path) return true;
        f->offset = readFault().offset;
    }
    if (!*fmt) *fmt = avformat_alloc_context();
    if (!*fmt) return false;
    const QByteArray name = QFile::encodeName(path);
    if (avio_open2(&f->file, name.constData(), AVIO_FLAG_READ, &(*fmt)->interrupt_callback, nullptr) < 0) return false;
    constexpr int kBuffer = 32768;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    *faulty = buffer ? avio_alloc_context(buffer, kBuffer, 0, f.get(), faultyRead, nullptr, faultySeek) : nullptr;
    if (!*faulty) {
        av_free(buffer);
        avio_closep(&f->file);
        return false;
    }
    (*faulty)->seekable = f->file->seekable;
    (*fmt)->pb = *faulty;
    f.release();
    return true;
}

void closeFaulty(AVIOContext** faulty)
{
    if (!*faulty) return;
    auto* f = static_cast<FaultyFile*>((*faulty)->opaque);
    avio_closep(&f->file);
    delete f;
    av_freep(&(*faulty)->buffer);
    avio_context_free(faulty);
}

} // namespace internal

using namespace internal;

void setReadFaultForTests(const QString& path, qint64 offset)
{
    const std::lock_guard<std::mutex> lock(readFault().guard);
    readFault().path = path;
    readFault().offset = offset;
}

bool available()
{
    if (qEnvironmentVariable("VISTRELLE_NO_MEDIA") == QLatin1String("1")) return false;
    return avformat_version() > 0 && av_find_input_format("mov") != nullptr
        && avcodec_find_decoder(AV_CODEC_ID_H264) != nullptr;
}

unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    // More CPUs than a cpu_set_t holds: the machine's count.
    return std::max(1u, std::thread::hardware_concurrency());
}

double duration(const QString& path)
{
    Input in;
    if (!in.open(path)) return -1;
    if (in.fmt->duration == AV_NOPTS_VALUE) return -1;
    return double(in.fmt->duration) / AV_TIME_BASE;
}

namespace {
using FormatOwner = std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)>;

// The first and the last time of the picture and the sound stream, in each stream's own time
// base, from the packets read.
struct Span {
    int index[2] = {-1, -1};          // picture, sound
    int64_t end[2] = {INT64_MIN, INT64_MIN};
    int64_t first[2] = {INT64_MAX, INT64_MAX};
    int seen[2] = {0, 0};
    // A packet's length where the container gives none: the step between the last two packets
    // read one after the other (AAC in Matroska, pictures in ASF).
    int64_t step[2] = {0, 0};
    int64_t longest[2] = {0, 0};   // the longest packet read
    // Where in the file the packets read from the start were, and their times (-1: a place that
    // held more than one packet).
    std::unordered_map<int64_t, int64_t> at[2];
};

// How a reading begins: at the file's start (its times are the ones to go by, and its places are
// kept), after a seek, or where the last one stopped or at the start again (nothing kept).
enum class Reading { Start, AfterSeek, Rest };

// Reads packets until the end, or until `enough` says so; false at the end of the file. A stream's
// first time is taken only from readings that go on from the file's start: one after a seek sees
// the end of a stream that may have begun long before. After a seek, a
// demuxer that counts its times may count wrong: AVI's counts again the empty chunks (repeated
// pictures) between where the seek puts the reading and the picture it found, so that every later
// picture seems one late. Where such a reading passes a place the reading from the start saw, that
// stream's times of the whole reading are moved by the difference found there.
// A reading that `stop` ends gives up between two packets as well as within the library's reads.
bool readPackets(AVFormatContext* fmt, Span& e, const std::function<bool()>& enough, Reading reading,
                 const std::atomic_bool* stop)
{
    int64_t end[2] = {INT64_MIN, INT64_MIN}, earliest[2] = {INT64_MAX, INT64_MAX}, shift[2] = {0, 0};
    int64_t previous[2] = {INT64_MIN, INT64_MIN};
    bool anchored[2] = {reading != Reading::AfterSeek, reading != Reading::AfterSeek};
    auto done = [&](bool more) {
        for (int k = 0; k < 2; ++k) {
            if (end[k] != INT64_MIN) e.end[k] = std::max(e.end[k], end[k] + shift[k]);
            if (earliest[k] != INT64_MAX && reading != Reading::AfterSeek) e.first[k] = std::min(e.first[k], earliest[k] + shift[k]);
        }
        return more;
    };
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    for (;;) {
        if (stop && stop->load()) return done(false);
        if (enough && enough()) return done(true);
        const int rc = av_read_frame(fmt, pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) return done(false);   // the end, or a damaged tail: what was read stands
        for (int k = 0; k < 2; ++k) {
            if (pkt->stream_index != e.index[k] || (pkt->flags & AV_PKT_FLAG_DISCARD)) continue;
            const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (t == AV_NOPTS_VALUE) continue;
            if (pkt->pos >= 0 && reading == Reading::Start) {
                const auto [place, fresh] = e.at[k].emplace(pkt->pos, t);
                if (!fresh) place->second = -1;
            } else if (pkt->pos >= 0 && !anchored[k]) {
                const auto place = e.at[k].find(pkt->pos);
                if (place != e.at[k].end() && place->second >= 0) {
                    shift[k] = place->second - t;
                    anchored[k] = true;
                }
            }
            // The packets' order in the file is their decoding order.
            const int64_t order = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            if (previous[k] != INT64_MIN && order > previous[k]) e.step[k] = order - previous[k];
            previous[k] = order;
            int64_t d = pkt->duration;
            AVStream* st = fmt->streams[pkt->stream_index];
            if (d <= 0 && k == 0) d = frameStep(fmt, st);
            if (d <= 0) d = e.step[k];
            e.longest[k] = std::max(e.longest[k], d);
            end[k] = std::max(end[k], t + std::max<int64_t>(d, 0));
            earliest[k] = std::min(earliest[k], t);
            ++e.seen[k];
        }
        av_packet_unref(pkt.get());
    }
}

// True when the header gave what the packets need no decoding for: every stream known, sound with
// its rate and channels, pictures with their size.
bool headerComplete(const AVFormatContext* fmt)
{
    if ((fmt->ctx_flags & AVFMTCTX_NOHEADER) || fmt->nb_streams == 0) return false;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* c = fmt->streams[i]->codecpar;
        if (c->codec_id == AV_CODEC_ID_NONE) return false;
        if (c->codec_type == AVMEDIA_TYPE_AUDIO && (c->sample_rate <= 0 || c->ch_layout.nb_channels <= 0)) return false;
        if (c->codec_type == AVMEDIA_TYPE_VIDEO && (c->width <= 0 || c->height <= 0)) return false;
    }
    return true;
}

// Opens the file with its streams known, and finds its picture and its sound; null when it is no
// movie or sound file, or when `stop` ended the opening. The same file opened twice gives the same
// streams. Every read of the opened file looks at `stop` (the libraries' interrupt callback).
// The stream that is the `place`-th of its kind (cover pictures not counted), or -1.
int nthStream(const AVFormatContext* fmt, AVMediaType type, int place)
{
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type != type || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        if (place-- == 0) return int(i);
    }
    return -1;
}

FormatOwner openStreams(const QString& path, Span& e, const std::atomic_bool* stop, Tracks tracks)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return FormatOwner(nullptr, [](AVFormatContext*) {});
    if (stop) raw->interrupt_callback = {stopRequested, const_cast<std::atomic_bool*>(stop)};
    // On failure the library frees the context itself.
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return FormatOwner(nullptr, [](AVFormatContext*) {});
    FormatOwner fmt(raw, [](AVFormatContext* f) { avformat_close_input(&f); });
    // Finding the stream facts decodes a few pictures; most containers' headers make it needless.
    if (!headerComplete(raw) && avformat_find_stream_info(raw, nullptr) < 0) fmt.reset();
    if (!fmt) return fmt;
    e.index[0] = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (e.index[0] >= 0 && (raw->streams[e.index[0]]->disposition & AV_DISPOSITION_ATTACHED_PIC)) e.index[0] = -1;
    e.index[1] = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (tracks.picture >= 0) e.index[0] = nthStream(raw, AVMEDIA_TYPE_VIDEO, tracks.picture);
    if (tracks.sound >= 0) e.index[1] = nthStream(raw, AVMEDIA_TYPE_AUDIO, tracks.sound);
    e.index[0] = std::max(e.index[0], -1);
    e.index[1] = std::max(e.index[1], -1);
    return fmt;
}
} // namespace

PictureClock pictureClock(const QString& path, int track)
{
    PictureClock clock;
    Input in;   // probed as ffmpeg probes it: the file's start is where ffmpeg counts from
    if (!in.open(path)) return clock;
    const int index = nthStream(in.fmt, AVMEDIA_TYPE_VIDEO, track);
    if (index < 0) return clock;
    AVStream* st = in.fmt->streams[index];
    const AVRational rate = av_guess_frame_rate(in.fmt, st, nullptr);
    if (rate.num > 0 && rate.den > 0) {
        clock.rateNum = rate.num;
        clock.rateDen = rate.den;
    }
    clock.tickNum = st->time_base.num;
    clock.tickDen = st->time_base.den;
    // The first picture shown is the earliest of the first packets (stored in decoding order), but
    // for those an edit list hides.
    for (unsigned i = 0; i < in.fmt->nb_streams; ++i)
        if (int(i) != index) in.fmt->streams[i]->discard = AVDISCARD_ALL;
    constexpr int kFirstPackets = 16;
    int64_t earliest = INT64_MAX;
    int seen = 0, read = 0;
    PacketOwner pkt = newPacket();
    while (seen < kFirstPackets && ++read < 2000 && av_read_frame(in.fmt, pkt.get()) >= 0) {
        if (pkt->stream_index == index && !(pkt->flags & AV_PKT_FLAG_DISCARD)) {
            const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (t != AV_NOPTS_VALUE) {
                earliest = std::min(earliest, t);
                ++seen;
            }
        }
        av_packet_unref(pkt.get());
    }
    if (earliest == INT64_MAX) earliest = st->start_time;
    if (earliest == INT64_MAX || earliest == AV_NOPTS_VALUE) return clock;
    const double fileStart = in.fmt->start_time == AV_NOPTS_VALUE ? 0 : double(in.fmt->start_time) / AV_TIME_BASE;
    clock.first = std::max(0.0, double(earliest) * av_q2d(st->time_base) - fileStart);
    return clock;
}

Facts streams(const QString& path, Lengths lengths, const std::atomic_bool* stop, Tracks tracks)
{
    Facts facts;
    quietLibraries();
    auto stopped = [stop] { return stop && stop->load(); };
    Span e;
    FormatOwner owner = openStreams(path, e, stop, tracks);
    if (!owner || stopped()) return facts;
    AVFormatContext* fmt = owner.get();
    facts.readable = true;

    // The start: the first packets of each stream (a few, for pictures stored out of order).
    constexpr int kFirstPackets = 8;
    int packets = 0;
    const bool more = readPackets(fmt, e, [&] {
        bool all = true;
        for (int k = 0; k < 2; ++k)
            if (e.index[k] >= 0 && e.seen[k] < kFirstPackets) all = false;
        return all || ++packets > 2000;
    }, Reading::Start, stop);
    // A stream none of whose packets came among those starts later (or holds no packet at all).
    const bool startSeen[2] = {e.index[0] < 0 || e.seen[0] > 0, e.index[1] < 0 || e.seen[1] > 0};
    // The end: from a second (then a few) before the end the header gives, to the end of the file. A
    // stream with no packet in that tail (it ended early) sends the search further back, up to the
    // whole file; so do a header without an end and a file that cannot seek. A stream that began
    // after the first packets is then looked for from the start.
    if (more && lengths == Lengths::Measured) {
        const int64_t start = fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time;
        // The file's length as its header gives it, else as its streams' headers do.
        int64_t duration = fmt->duration;
        if (duration == AV_NOPTS_VALUE)
            for (int k = 0; k < 2; ++k) {
                const AVStream* st = e.index[k] >= 0 ? fmt->streams[e.index[k]] : nullptr;
                if (st && st->duration != AV_NOPTS_VALUE && st->duration > 0)
                    duration = std::max(duration, av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q));
            }
        const bool known = duration != AV_NOPTS_VALUE && duration > 0;
        bool done = false, moved = false;
        bool ended[2] = {e.index[0] < 0, e.index[1] < 0};
        for (const int64_t tail : {int64_t(1), int64_t(5), int64_t(60), int64_t(600)}) {
            const int64_t span = tail * AV_TIME_BASE;
            if (!known || duration <= 2 * span || stopped()) break;
            // A seek that fails may still have left the reading anywhere (a small DVD file's search for
            // the time reads its way to the end): what follows reads from a fresh opening.
            moved = true;
            if (av_seek_frame(fmt, -1, start + duration - span, AVSEEK_FLAG_BACKWARD) < 0) break;
            const int seen[2] = {e.seen[0], e.seen[1]};
            readPackets(fmt, e, nullptr, Reading::AfterSeek, stop);
            for (int k = 0; k < 2; ++k) ended[k] = ended[k] || e.seen[k] != seen[k];
            done = ended[0] && ended[1];
            if (done) break;
        }
        if (stopped()) return Facts{};
        // The streams still to be read from the start: for their end (the whole file), or for their
        // first packets.
        const bool wanted[2] = {!ended[0] || !startSeen[0], !ended[1] || !startSeen[1]};
        if (moved && (wanted[0] || wanted[1])) {
            // The file is opened again: a seek to the start is not one on every container (an FLV
            // whose picture starts after its sound has no index entry before the picture's first
            // packet, and the seek fails, leaving the reading at the end). The other streams are
            // skipped.
            const Span read = e;
            owner = openStreams(path, e, stop, tracks);
            if (!owner || e.index[0] != read.index[0] || e.index[1] != read.index[1]) return Facts{};
            fmt = owner.get();
            e = read;
            for (unsigned i = 0; i < fmt->nb_streams; ++i)
                if (!((int(i) == e.index[0] && wanted[0]) || (int(i) == e.index[1] && wanted[1])))
                    fmt->streams[i]->discard = AVDISCARD_ALL;
            const int before[2] = {e.seen[0], e.seen[1]};
            readPackets(fmt, e, [&] {
                for (int k = 0; k < 2; ++k)
                    if (!ended[k] || (wanted[k] && e.seen[k] < before[k] + kFirstPackets)) return false;
                return true;
            }, Reading::Rest, stop);
        } else if (!done && !moved) {
            // No seek was made: on from where the first packets left.
            readPackets(fmt, e, nullptr, Reading::Rest, stop);
        }
    }
    // A stopped reading tells nothing: what it read so far may be any part of the file.
    if (stopped()) return Facts{};

    // Both streams are measured from the file's start: the earlier of their starts, as the header
    // places them (AVI and MOV start at 0 even where the first picture was dropped), else as their
    // first packets do. Each stream's start and end lie on that time line: sound that a player
    // starts late has its start there, and its end counts from the file's start.
    double fileStart = HUGE_VAL;
    for (int k = 0; k < 2; ++k) {
        if (e.index[k] < 0) continue;
        const AVStream* st = fmt->streams[e.index[k]];
        const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : e.first[k];
        if (first != INT64_MAX) fileStart = std::min(fileStart, double(first) * av_q2d(st->time_base));
    }
    for (int k = 0; k < 2; ++k) {
        if (e.index[k] < 0) continue;
        AVStream* st = fmt->streams[e.index[k]];
        StreamFacts& s = k == 0 ? facts.picture : facts.sound;
        s.present = true;
        if (k == 1) s.sampleRate = st->codecpar->sample_rate;
        if (lengths == Lengths::Skipped) continue;
        if (e.end[k] == INT64_MIN) {
            // No packet at all: what the header says, and nothing of it plays.
            if (st->duration != AV_NOPTS_VALUE) s.seconds = st->duration * av_q2d(st->time_base);
            s.start = s.seconds;
            continue;
        }
        s.seconds = std::max(0.0, double(e.end[k]) * av_q2d(st->time_base) - fileStart);
        s.frame = double(e.longest[k]) * av_q2d(st->time_base);
        if (e.first[k] != INT64_MAX)
            s.start = std::clamp(double(e.first[k]) * av_q2d(st->time_base) - fileStart, 0.0, s.seconds);
    }
    return facts;
}

} // namespace media
