#include "platform/Media.h"
#include "platform/MovieClock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>
#include <sys/stat.h>

namespace media {
namespace {

// Lets a long read or write give up as soon as the caller's stop flag is set.
int stopRequested(void* flag)
{
    const auto* stop = static_cast<const std::atomic_bool*>(flag);
    return stop && stop->load() ? 1 : 0;
}

// The libraries say nothing on our standard error. Set once: the output checks read files on other
// threads while the window reads pictures.
void quietLibraries()
{
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
}

struct Input {
    AVFormatContext* fmt = nullptr;
    ~Input() { close(); }
    // With `editsIgnored`, a MOV or MP4 file's packets keep the times of its tracks' own media, its
    // edit lists unapplied (other files ignore it).
    bool open(const QString& path, const std::atomic_bool* stop = nullptr, bool editsIgnored = false)
    {
        close();
        quietLibraries();
        const QByteArray p = path.toUtf8();
        if (stop) {
            fmt = avformat_alloc_context();
            if (!fmt) return false;
            fmt->interrupt_callback = {stopRequested, const_cast<std::atomic_bool*>(stop)};
        }
        AVDictionary* options = nullptr;
        if (editsIgnored) av_dict_set_int(&options, "ignore_editlist", 1, 0);
        const int opened = avformat_open_input(&fmt, p.constData(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) { fmt = nullptr; return false; }
        return avformat_find_stream_info(fmt, nullptr) >= 0;
    }
    void close()
    {
        if (fmt) avformat_close_input(&fmt);
        fmt = nullptr;
    }
};

// A MOV file being written under a temporary name; removed unless commit() moved it into place.
// The process's umask, read without changing it (umask() would race with other threads).
mode_t processUmask()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Umask:")) return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

struct ClipOutput {
    AVFormatContext* fmt = nullptr;
    QString temporary;
    bool committed = false;
    ~ClipOutput()
    {
        close();
        if (!committed && !temporary.isEmpty()) QFile::remove(temporary);
    }
    bool open(const QString& target, const std::atomic_bool* stop)
    {
        QTemporaryFile t(QFileInfo(target).absolutePath() + QStringLiteral("/.vistrelle_clip_XXXXXX.mov"));
        t.setAutoRemove(false);
        if (!t.open()) return false;
        temporary = t.fileName();
        t.close();
        const QByteArray p = QFile::encodeName(temporary);
        if (avformat_alloc_output_context2(&fmt, nullptr, "mov", p.constData()) < 0 || !fmt) return false;
        fmt->interrupt_callback = {stopRequested, const_cast<std::atomic_bool*>(stop)};
        return true;
    }
    void close()
    {
        if (!fmt) return;
        if (fmt->pb) avio_closep(&fmt->pb);
        avformat_free_context(fmt);
        fmt = nullptr;
    }
    bool commit(const QString& target)
    {
        close();
        // The temporary was made private (0600); the clip gets the modes a new file of the user gets.
        ::chmod(QFile::encodeName(temporary).constData(), 0666 & ~processUmask());
        committed = ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
        return committed;
    }
};

bool sameExistingFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

bool available()
{
    if (qEnvironmentVariable("VISTRELLE_NO_MEDIA") == QLatin1String("1")) return false;
    return avformat_version() > 0 && av_find_input_format("mov") != nullptr
        && avcodec_find_decoder(AV_CODEC_ID_H264) != nullptr;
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
FormatOwner openStreams(const QString& path, Span& e, const std::atomic_bool* stop)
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
    e.index[0] = std::max(e.index[0], -1);
    e.index[1] = std::max(e.index[1], -1);
    return fmt;
}
} // namespace

Facts streams(const QString& path, Lengths lengths, const std::atomic_bool* stop)
{
    Facts facts;
    quietLibraries();
    auto stopped = [stop] { return stop && stop->load(); };
    Span e;
    FormatOwner owner = openStreams(path, e, stop);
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
            if (av_seek_frame(fmt, -1, start + duration - span, AVSEEK_FLAG_BACKWARD) < 0) break;
            moved = true;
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
            owner = openStreams(path, e, stop);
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
        SwsContext* sws = sws_getContext(chosen->width, chosen->height, AVPixelFormat(chosen->format), chosen->width,
                                         chosen->height, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (sws) {
            QImage img(chosen->width, chosen->height, QImage::Format_RGB32);
            uint8_t* dst[4] = {img.bits(), nullptr, nullptr, nullptr};
            int dstStride[4] = {int(img.bytesPerLine()), 0, 0, 0};
            sws_scale(sws, chosen->data, chosen->linesize, 0, chosen->height, dst, dstStride);
            sws_freeContext(sws);
            result = img;
        }
    }
    av_frame_free(&last);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return result;
}

namespace {
using PacketOwner = std::unique_ptr<AVPacket, void (*)(AVPacket*)>;
PacketOwner newPacket() { return PacketOwner(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); }); }
// The packet read into `pkt`, moved into a packet of its own (`pkt` is left empty for the next read).
PacketOwner taken(AVPacket* pkt)
{
    PacketOwner p = newPacket();
    av_packet_move_ref(p.get(), pkt);
    return p;
}

// A packet's presentation time, and its length where the container gives none.
int64_t shownAt(const AVPacket* pkt) { return pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts; }
int64_t decodedAt(const AVPacket* pkt) { return pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts; }

// A time rescaled from one time base to another; an open end (INT64_MAX, INT64_MIN) stays open.
int64_t rescaled(int64_t t, AVRational from, AVRational to, AVRounding round)
{
    return av_rescale_q_rnd(t, from, to, AVRounding(round | AV_ROUND_PASS_MINMAX));
}

// The streams a clip takes: pictures (not a cover picture) and sound. Time codes and the like stay out.
bool copiedStream(const AVStream* st)
{
    const AVMediaType type = st->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) || type == AVMEDIA_TYPE_AUDIO;
}

// The boxes of a MOV or MP4 file between `from` and `to`: each one's type and where its contents lie.
struct Box {
    QByteArray type;
    qint64 begin = 0, end = 0;
};
std::vector<Box> boxesIn(QFile& f, qint64 from, qint64 to)
{
    std::vector<Box> found;
    while (from + 8 <= to && f.seek(from)) {
        const QByteArray h = f.read(16);
        if (h.size() < 8) break;
        quint64 size = qFromBigEndian<quint32>(h.constData());
        qint64 header = 8;
        if (size == 1 && h.size() == 16) {
            size = qFromBigEndian<quint64>(h.constData() + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(to - from);
        }
        if (size < quint64(header) || size > quint64(to - from)) break;
        found.push_back({h.mid(4, 4), from + header, from + qint64(size)});
        from += qint64(size);
    }
    return found;
}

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
EditLists editListsOf(const QString& path)
{
    EditLists lists;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return lists;
    const auto contents = [&f](const Box& b, qint64 most) {
        f.seek(b.begin);
        return f.read(std::min(b.end - b.begin, most));
    };
    // A field of a full box (its version picks the field's place and width).
    const auto field = [](const QByteArray& d, int at32, int at64) -> int64_t {
        const bool wide = !d.isEmpty() && d[0] == 1;
        const int at = wide ? at64 : at32;
        if (d.size() < at + 4) return -1;
        return int64_t(qFromBigEndian<quint32>(d.constData() + at));
    };
    for (const Box& moov : boxesIn(f, 0, f.size())) {
        if (moov.type != "moov") continue;
        for (const Box& b : boxesIn(f, moov.begin, moov.end)) {
            if (b.type == "mvhd") lists.scale = field(contents(b, 32), 12, 20);
            if (b.type != "trak") continue;
            int64_t id = -1;
            bool edited = false;
            TrackEdit edit;
            for (const Box& t : boxesIn(f, b.begin, b.end)) {
                if (t.type == "tkhd") id = field(contents(t, 32), 12, 20);
                if (t.type != "edts") continue;
                for (const Box& e : boxesIn(f, t.begin, t.end)) {
                    if (e.type != "elst") continue;
                    const QByteArray d = contents(e, 1 << 20);
                    const bool wide = !d.isEmpty() && d[0] == 1;
                    const int size = wide ? 20 : 12;
                    const qint64 count = d.size() >= 8 ? qFromBigEndian<quint32>(d.constData() + 4) : 0;
                    if (8 + count * size > d.size()) {
                        lists.plain = false;
                        continue;
                    }
                    edited = true;
                    bool media = false;
                    for (qint64 k = 0; k < count; ++k) {
                        const char* at = d.constData() + 8 + k * size;
                        const int64_t lasts = wide ? int64_t(qFromBigEndian<quint64>(at)) : int64_t(qFromBigEndian<quint32>(at));
                        const int64_t from = wide ? qFromBigEndian<qint64>(at + 8) : int64_t(qFromBigEndian<qint32>(at + 4));
                        const int rate = qFromBigEndian<qint32>(at + (wide ? 16 : 8));
                        if (from == -1) {
                            // Nothing shown: before the media it delays it; after, the track has ended.
                            if (!media) edit.empty += lasts;
                            continue;
                        }
                        if (media || rate != 0x10000) lists.plain = false;
                        media = true;
                        edit.media = from;
                        edit.duration = lasts;
                    }
                }
            }
            if (id >= 0 && edited) lists.tracks[int(id)] = edit;
        }
        break;
    }
    if (lists.scale <= 0 || lists.scale > INT32_MAX) lists.plain = lists.tracks.empty();
    return lists;
}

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
// than start and end each track (several pieces of media, another rate) is read as the libraries
// place it, and so is every other kind of file.
// With `byLists`, a file whose edit lists are plain is read with them unapplied and each track placed by
// its list alone (its media from the edit's start on, at the edit's place), nothing marked but what
// lies past an edit's end: the packets before a track's start are left to the caller, who knows which
// picture is on screen there (the libraries mistake a clip whose edit starts within its last picture,
// one held across the clip's start, and hide all of its pictures).
struct Clocked {
    Input in;
    std::vector<Edit> edits;   // one a stream

    bool open(const QString& path, const std::atomic_bool* stop, bool byLists = false)
    {
        edits.clear();
        if (!in.open(path, stop)) return false;
        edits.assign(in.fmt->nb_streams, Edit{});
        if (!isMov(in.fmt)) return true;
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
            const int64_t empty = av_rescale_q(e.empty, movie, st->time_base);
            Edit& placed = edits[k];
            // The libraries move the pictures so that the first one the edit shows whole starts where
            // the edit does: they are moved back by as much.
            if (byLists) placed.offset = empty - e.media;
            else if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && whole[k] != INT64_MAX) placed.offset = whole[k] - e.media;
            placed.start = empty + std::max<int64_t>(0, earliest[k] - e.media);
            if (e.duration > 0) placed.end = empty + av_rescale_q(e.duration, movie, st->time_base);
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
        const int rc = av_read_frame(in.fmt, p);
        if (rc < 0 || unsigned(p->stream_index) >= edits.size()) return rc;
        const Edit& e = edits[unsigned(p->stream_index)];
        if (p->pts != AV_NOPTS_VALUE) p->pts += e.offset;
        if (p->dts != AV_NOPTS_VALUE) p->dts += e.offset;
        if (shownAt(p) != AV_NOPTS_VALUE && shownAt(p) >= e.end) p->flags |= AV_PKT_FLAG_DISCARD;
        return rc;
    }
    // To the last key frame decoded at or before `at`, on the movie's clock (AVSEEK_FLAG_BACKWARD).
    int seekBack(int stream, int64_t at)
    {
        return av_seek_frame(in.fmt, stream, at - edits[unsigned(stream)].offset, AVSEEK_FLAG_BACKWARD);
    }
    // Where the stream starts being shown, in its own time base: after an empty edit or a start
    // offset; where its edit list begins within a packet, from there.
    int64_t start(int stream) const
    {
        const Edit& e = edits[unsigned(stream)];
        if (e.start != INT64_MIN) return e.start;
        const AVStream* st = in.fmt->streams[stream];
        if (st->start_time != AV_NOPTS_VALUE) return st->start_time;
        if (in.fmt->start_time != AV_NOPTS_VALUE) return av_rescale_q(in.fmt->start_time, AV_TIME_BASE_Q, st->time_base);
        return 0;
    }
    // Where its edit list stops showing it; INT64_MAX: at the end of its last packet.
    int64_t end(int stream) const { return edits[unsigned(stream)].end; }
};
} // namespace

bool isMov(const AVFormatContext* fmt) { return fmt && fmt->iformat && av_match_name("mov", fmt->iformat->name); }

int64_t frameStep(AVFormatContext* fmt, AVStream* st)
{
    const AVRational rate = av_guess_frame_rate(fmt, st, nullptr);
    return rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), st->time_base) : 0;
}

struct ClockedReading::Impl {
    Clocked movie;
};
ClockedReading::ClockedReading() : impl_(std::make_unique<Impl>()) {}
ClockedReading::~ClockedReading() = default;
bool ClockedReading::open(const QString& path, const std::atomic_bool* stop) { return impl_->movie.open(path, stop, true); }
AVFormatContext* ClockedReading::fmt() const { return impl_->movie.fmt(); }
int ClockedReading::read(AVPacket* p) { return impl_->movie.read(p); }
int64_t ClockedReading::start(int stream) const { return impl_->movie.start(stream); }
int64_t ClockedReading::end(int stream) const { return impl_->movie.end(stream); }

namespace {

// The first time at or after `seconds` past `origin`, in ticks of `base`.
int64_t lineAt(int64_t origin, AVRational base, double seconds)
{
    const double micro = std::round(seconds * AV_TIME_BASE);
    if (!(micro < 9e18)) return INT64_MAX;
    return origin + av_rescale_q_rnd(int64_t(micro), AV_TIME_BASE_Q, base, AV_ROUND_UP);
}

// The time line the cutter cuts on (see cutFacts): the stream that gives it, the first picture stream
// or, without one, the first sound stream, and where it starts, in that stream's time base. The same
// file opened twice gives the same.
struct TimeLine {
    int stream = -1;
    int64_t origin = 0;
    AVRational base{1, 1};
    // The first time of the stream at or after the given second of the line.
    int64_t at(double seconds) const { return lineAt(origin, base, seconds); }
};
TimeLine timeLine(const Clocked& movie)
{
    TimeLine line;
    const AVFormatContext* fmt = movie.fmt();
    for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO})
        for (unsigned i = 0; i < fmt->nb_streams && line.stream < 0; ++i)
            if (fmt->streams[i]->codecpar->codec_type == type && copiedStream(fmt->streams[i])) line.stream = int(i);
    if (line.stream >= 0) {
        line.origin = movie.start(line.stream);
        line.base = fmt->streams[line.stream]->time_base;
    }
    return line;
}

// One frame of a stream: one step of its frame rate, or the samples of one sound frame of a codec
// whose frames hold a fixed number (0 when unknown).
int64_t frameLength(AVFormatContext* fmt, AVStream* st)
{
    const AVCodecParameters* c = st->codecpar;
    if (c->codec_type == AVMEDIA_TYPE_AUDIO)
        return c->frame_size > 0 && c->sample_rate > 0 ? av_rescale_q(c->frame_size, AVRational{1, c->sample_rate}, st->time_base) : 0;
    return c->codec_type == AVMEDIA_TYPE_VIDEO ? frameStep(fmt, st) : 0;
}

// A stream's packets' lengths where a packet gives none: one frame of the stream (frameLength()), else,
// where the header does not tell it (AAC read without probing), as long as the stream's packet before.
// A movie's last sound packet often has no length, and a clip's edit list must not end where it starts.
struct PacketLength {
    int64_t frame = 0;
    int64_t last = 0;   // the length of the latest packet that gave one
    int64_t of(const AVPacket* p)
    {
        if (p->duration > 0) return last = p->duration;
        return frame > 0 ? frame : last;
    }
};

// Where a stream's packets end: the packet shown last, and its own length (a picture shown last lasts
// as long as its packet does, not as long as one decoded later).
struct StreamEnd {
    int64_t lastStart = INT64_MIN;   // INT64_MIN: no packet was met
    int64_t end = INT64_MIN;
    void met(int64_t at, int64_t length)
    {
        if (at < lastStart) return;
        lastStart = at;
        end = at + length;
    }
};

// Reads from where the reading is to the file's end; where the shown packets of the stream met end.
// The other streams are not read.
StreamEnd readEnd(Clocked& movie, int index)
{
    AVFormatContext* fmt = movie.fmt();
    AVStream* st = fmt->streams[index];
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;
    PacketLength length{frameLength(fmt, st)};
    StreamEnd end;
    PacketOwner pkt = newPacket();
    for (;;) {
        const int rc = movie.read(pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) return end;   // the end, or a damaged tail: what was read stands
        if (pkt->stream_index == index && !(pkt->flags & AV_PKT_FLAG_DISCARD) && shownAt(pkt.get()) != AV_NOPTS_VALUE)
            end.met(shownAt(pkt.get()), length.of(pkt.get()));
        av_packet_unref(pkt.get());
    }
}

// How many sound frames before a clip's first one the decoder must see to give that frame's samples
// as the movie's own: one where each frame overlaps the one before (AAC and most others); four for
// MP3, whose frame may take its data from the frames before it (the bit reservoir) and whose decoder
// gives its samples about half a frame late, so that the first samples of three frames decoded without
// their past are still wrong; none for PCM and the other lossless codecs, whose frames stand alone. (Every
// sound codec is "intra only" to the libraries: any packet may start a decoding, not decode right.)
int primingFrames(const AVCodecParameters* c)
{
    if (c->codec_type != AVMEDIA_TYPE_AUDIO) return 0;
    const AVCodecDescriptor* d = avcodec_descriptor_get(c->codec_id);
    if (d && (d->props & AV_CODEC_PROP_LOSSLESS)) return 0;
    return c->codec_id == AV_CODEC_ID_MP3 ? 4 : 1;
}

// One stream of the movie as it goes into a clip. Its stretch is [from, to) in the stream's own time
// base; `shift` is the time that becomes the clip's 0.
struct ClipTrack {
    int out = -1;
    bool video = false, done = false;
    int64_t from = 0, to = INT64_MAX, shift = 0;
    PacketLength length;         // a picture's or a sound packet's length where it gives none
    // Sound: how many packets before the stretch's first the decoder needs, the latest of those read
    // so far, and whether the stretch's first has been written.
    int priming = 0;
    std::vector<PacketOwner> before;
    bool begun = false;
};

// The end of a clip's pictures, all in one place: the picture of the stretch shown last (its time and
// its own length) and the first one shown at or after the stretch's end met so far; `settling`: every
// picture of the stretch has been read, and the reading goes on until no later one can be shown
// before `next`. The pictures shown after the end are held (`tail`) until it is known which of them
// the clip needs, and the latest picture taken (`held`) is written one behind the reading, so that
// the last one written can carry the end.
struct PictureEnd {
    int64_t lastShown = INT64_MIN, lastLength = 0, next = INT64_MAX;
    bool settling = false;
    std::vector<PacketOwner> tail;
    PacketOwner held{nullptr, [](AVPacket* p) { av_packet_free(&p); }};

    // A picture of the stretch: it may be the one shown last.
    void shown(int64_t at, int64_t length)
    {
        if (at < lastShown) return;
        lastShown = at;
        lastLength = length;
    }
    // Where the clip stops showing its last picture, for a stretch that ends at `to`: where the next
    // picture starts, or at `to` where that comes first (a picture held across the end, or an edit
    // list that ends the movie there); with no picture after it, at the end of the last one.
    int64_t until(int64_t to) const
    {
        if (next != INT64_MAX) return std::min(next, to);
        return lastShown == INT64_MIN ? INT64_MIN : std::min(lastShown + lastLength, to);
    }
};
} // namespace

CutFacts cutFacts(const QString& path)
{
    CutFacts facts;
    Clocked movie;
    if (!movie.open(path, nullptr)) return facts;
    const TimeLine line = timeLine(movie);
    if (line.stream < 0) return facts;
    AVFormatContext* fmt = movie.fmt();
    AVStream* st = fmt->streams[line.stream];
    // Where the stream ends, as its edit list or the header puts it: the packets of the last seconds
    // before it are read, a longer stretch when the stream has none there.
    int64_t claimed = movie.end(line.stream);
    if (claimed == INT64_MAX) {
        claimed = AV_NOPTS_VALUE;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) claimed = line.origin + st->duration;
        else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
            claimed = av_rescale_q((fmt->start_time == AV_NOPTS_VALUE ? 0 : fmt->start_time) + fmt->duration, AV_TIME_BASE_Q,
                                   st->time_base);
    }
    StreamEnd end;
    for (const int64_t seconds : {int64_t(2), int64_t(30)}) {
        if (claimed == AV_NOPTS_VALUE) break;
        const int64_t back = av_rescale_q(seconds * AV_TIME_BASE, AV_TIME_BASE_Q, st->time_base);
        if (claimed - back <= line.origin || movie.seekBack(line.stream, claimed - back) < 0) break;
        end = readEnd(movie, line.stream);
        if (end.lastStart != INT64_MIN) break;
    }
    if (end.lastStart == INT64_MIN) {
        // The whole file, opened afresh: a seek back to the start is not one on every container.
        Clocked again;
        if (!again.open(path, nullptr)) return facts;
        end = readEnd(again, line.stream);
    }
    if (end.lastStart == INT64_MIN) {
        facts.length = facts.lastStart = 0;
        return facts;
    }
    // The time line ends where the last picture does, or where the edit list stops showing it.
    const int64_t stops = std::max(line.origin, std::min(end.end, movie.end(line.stream)));
    const double tick = av_q2d(st->time_base);
    facts.num = st->time_base.num;
    facts.den = st->time_base.den;
    facts.origin = line.origin;
    facts.endAt = stops;
    facts.lastStartAt = std::clamp(end.lastStart, line.origin, stops);
    facts.length = double(stops - line.origin) * tick;
    facts.lastStart = double(facts.lastStartAt - line.origin) * tick;
    return facts;
}

CutFacts lineOfLength(double seconds)
{
    CutFacts facts;
    if (!(seconds > 0) || !(seconds < 9e12)) return facts;   // (no time line: no clip)
    facts.num = 1;
    facts.den = AV_TIME_BASE;
    facts.endAt = std::max<qint64>(1, std::llround(seconds * AV_TIME_BASE));
    facts.lastStartAt = facts.endAt - 1;
    facts.length = double(facts.endAt) / AV_TIME_BASE;
    facts.lastStart = double(facts.lastStartAt) / AV_TIME_BASE;
    return facts;
}

// The clip that begins at cut i (at i clip lengths) is written where a picture starts at or after the
// cut (it starts with that picture, or, where that one starts only after the next cut, with the
// picture on screen at the cut, held across it), or where no picture does but the whole stretch up to
// the next cut lies within the time line (the last picture held across the cut). Both hold for every
// cut up to some number, so the clips are one more than the last cut for which either does. Cuts
// are counted in doubles, whole while below kMostCuts: a clip length that gives more (one below the
// time line's length over 2^50) has no count, and gets infinity, which no split takes.
double clipCount(const CutFacts& facts, double seconds)
{
    static constexpr double kMostCuts = 1125899906842624.0;   // 2^50
    if (facts.length <= 0 || !(seconds > 0) || !std::isfinite(seconds) || facts.den <= 0) return 0;
    if (!(facts.length / seconds < kMostCuts)) return HUGE_VAL;
    const AVRational base{facts.num, facts.den};
    const auto cut = [&](double i) { return lineAt(facts.origin, base, seconds * i); };
    // The last i (0 when none) for which `holds` does, `holds` holding from 0 up to some i and no
    // further, found from `guess` in steps that double, then by halves: a few dozen looks, also where
    // many cuts fall within one tick of the stream's clock.
    const auto lastCut = [](double guess, const auto& holds) {
        double yes = 0, no = kMostCuts * 2;   // holds(yes), and not holds(no)
        const double from = std::min(std::max(0.0, guess), kMostCuts);
        if (holds(from)) {
            yes = from;
            for (double step = 1; yes + step < no; step *= 2) {
                if (!holds(yes + step)) {
                    no = yes + step;
                    break;
                }
                yes += step;
            }
        } else {
            no = from;
            for (double step = 1; no - step > 0; step *= 2) {
                if (holds(no - step)) {
                    yes = no - step;
                    break;
                }
                no -= step;
            }
        }
        while (no - yes > 1) {
            const double mid = std::floor((yes + no) / 2);
            (holds(mid) ? yes : no) = mid;
        }
        return yes;
    };
    const double startsAPicture = lastCut(std::floor(facts.lastStart / seconds),
                                          [&](double i) { return i == 0 || cut(i) <= facts.lastStartAt; });
    const double holdsTheLast = lastCut(std::floor(facts.length / seconds) - 1,
                                        [&](double i) { return i == 0 || cut(i + 1) <= facts.endAt; });
    return 1 + std::max(startsAPicture, holdsTheLast);
}

struct Cutter::Movie {
    QString path;
    const std::atomic_bool* stop = nullptr;
    std::unique_ptr<Clocked> input;
    TimeLine line;
    bool read = false;   // the reading has moved from the start
    // The movie opened afresh (a seek to the start is not one on every container).
    bool reopen()
    {
        input = std::make_unique<Clocked>();
        read = false;
        if (input->open(path, stop)) {
            line = timeLine(*input);
            if (line.stream >= 0) return true;
        }
        input.reset();
        return false;
    }
    bool stopped() const { return stop && stop->load(); }

    // Where a picture is first shown at or after `t` (the picture stream's time base), INT64_MAX when
    // none is. The clips' bounds are moved to these times where they come before the next cut, so that
    // a picture is shown by one clip from its start to its end, and a clip's sound starts and ends with
    // its pictures. Read with an opening of its own, so that the cut's reading is never moved;
    // remembered, as a clip's end is the next clip's start.
    int64_t firstShownFrom(int picture, int64_t t)
    {
        if (const auto known = firstShown.find(t); known != firstShown.end()) return known->second;
        const auto opened = [this] {
            probe = std::make_unique<Clocked>();
            if (probe->open(path, stop)) return true;
            probe.reset();
            return false;
        };
        if (!probe && !opened()) return INT64_MAX;
        // From a key frame well before t: a picture shown from t on may be decoded a few pictures
        // earlier (B pictures), never seconds earlier. Where the seek fails, a fresh opening reads
        // from the start.
        const int64_t back = av_rescale_q(2 * int64_t(AV_TIME_BASE), AV_TIME_BASE_Q, probe->fmt()->streams[picture]->time_base);
        if (probe->seekBack(picture, t - back) < 0 && !opened()) return INT64_MAX;
        int64_t first = INT64_MAX;
        PacketOwner p = newPacket();
        while (!stopped()) {
            const int rc = probe->read(p.get());
            if (rc == AVERROR(EAGAIN)) continue;
            if (rc < 0) break;
            if (p->stream_index == picture && !(p->flags & AV_PKT_FLAG_DISCARD)) {
                const int64_t decoded = decodedAt(p.get()), shown = shownAt(p.get());
                // Later pictures are decoded later, so shown later than this one is decoded.
                if (decoded != AV_NOPTS_VALUE && decoded >= first) {
                    av_packet_unref(p.get());
                    break;
                }
                if (shown != AV_NOPTS_VALUE && shown >= t) first = std::min(first, shown);
            }
            av_packet_unref(p.get());
        }
        if (stopped()) return INT64_MAX;
        firstShown[t] = first;
        return first;
    }

private:
    std::unique_ptr<Clocked> probe;
    std::unordered_map<int64_t, int64_t> firstShown;
};

// One clip being cut, step by step: the output and its tracks, where the pictures start, the copy to
// the end, the held tail of pictures, the finish.
struct Cutter::Cut {
    Cut(Movie& m, double start, double length)
        : movie(m), start(start), toTheEnd(!std::isfinite(length) || length >= double(INT64_MAX / 2) / AV_TIME_BASE),
          length(length)
    {
    }
    bool openOutput(const QString& outPath);
    bool findStart();
    bool copyToEnd();
    bool finish(const QString& outPath);

private:
    enum class Pass { Found, Again, Failed };
    AVFormatContext* in() const { return movie.input->fmt(); }
    ClipTrack* trackOf(const AVPacket* p);
    void placeStretches();
    int64_t primingLead() const;
    Pass readLead();
    void dropHeldPictures();
    bool tracksOpen() const;
    bool take(PacketOwner& p);
    bool takeOther(PacketOwner& p, ClipTrack& t);
    bool endStreamsLeftBehind(unsigned read, int64_t reached);
    bool settleTail(ClipTrack& t);
    bool write(AVPacket* p, ClipTrack& t);
    bool writeNow(AVPacket* p, ClipTrack& t);

    Movie& movie;
    const double start;
    const bool toTheEnd;
    const double length;
    ClipOutput out;
    std::vector<ClipTrack> tracks;
    int picture = -1;                  // the picture stream the clip is cut to; -1: sound alone
    std::vector<PacketOwner> lead;     // what the reading met while it looked for the start, in file order
    PictureEnd ending;                 // where the clip's pictures end
    PacketOwner pkt = newPacket();
    bool haveKey = false, atEnd = false;
    // Where the next seek for the start goes, in the picture's time base, and where the last one landed.
    int64_t target = 0, lastLanding = INT64_MIN;
    bool fromBeginning = false;
    int written = 0;
};

ClipTrack* Cutter::Cut::trackOf(const AVPacket* p)
{
    const unsigned si = unsigned(p->stream_index);
    if (si >= tracks.size() || tracks[si].out < 0 || shownAt(p) == AV_NOPTS_VALUE) return nullptr;
    return &tracks[si];
}

// Each track's stretch in its own time base. The time line's stream gives it exactly (a time base as
// coarse as a frame, as DV's, must not take a picture before it); the others follow, rounded up. The
// stretch's start becomes the clip's 0, except in the first clip: it takes each stream from where the
// movie starts showing it (sound that begins before the first picture is the movie's too), and starts
// with the earliest. The last clip takes each stream to where the movie stops showing it.
void Cutter::Cut::placeStretches()
{
    const TimeLine& line = movie.line;
    const Clocked& clock = *movie.input;
    int64_t from = line.at(start), to = toTheEnd ? clock.end(line.stream) : line.at(start + length);
    if (picture >= 0) {
        // A bound moves to the first picture shown at or after it where that picture starts before the
        // following cut (one clip length on): the clip before shows the picture on screen to its end.
        // Where none does, the picture on screen is held across the bound, and the clips on both sides
        // show it, each over its own stretch.
        const auto bound = [this](int64_t cut, int64_t following) {
            const int64_t first = movie.firstShownFrom(picture, cut);
            return first < following ? first : cut;
        };
        if (start > 0) from = bound(from, toTheEnd ? INT64_MAX : to);
        if (!toTheEnd) to = bound(to, line.at(start + 2 * length));
    }
    int zero = line.stream;
    for (unsigned k = 0; k < tracks.size(); ++k) {
        ClipTrack& t = tracks[k];
        if (t.out < 0) continue;
        const AVStream* st = in()->streams[k];
        const bool own = int(k) == line.stream;
        // Past the first clip, sound takes the sample nearest to a bound (a picture's start seldom falls
        // on one); a clip's end and the next one's start round alike, so no sample is lost or played
        // twice, and the clip's 0 is its first picture's start.
        const AVRounding round = t.video ? AV_ROUND_UP : AV_ROUND_NEAR_INF;
        t.from = own ? from : rescaled(from, line.base, st->time_base, start <= 0 ? AV_ROUND_UP : round);
        t.to = own ? to : toTheEnd ? clock.end(int(k)) : rescaled(to, line.base, st->time_base, round);
        if (start > 0) continue;
        if (!own) t.from = std::min(t.from, clock.start(int(k)));
        if (av_compare_ts(t.from, st->time_base, tracks[zero].from, in()->streams[zero]->time_base) < 0) zero = int(k);
    }
    const AVRational zeroBase = in()->streams[zero]->time_base;
    for (unsigned k = 0; k < tracks.size(); ++k)
        if (tracks[k].out >= 0)
            tracks[k].shift = int(k) == zero ? tracks[k].from
                                             : rescaled(tracks[zero].from, zeroBase, in()->streams[k]->time_base,
                                                        tracks[k].video || start <= 0 ? AV_ROUND_UP : AV_ROUND_NEAR_INF);
}

bool Cutter::Cut::openOutput(const QString& outPath)
{
    if (!out.open(outPath, movie.stop)) return false;
    // Video and sound are copied as they are; other streams (time codes, cover pictures) are left.
    tracks.resize(in()->nb_streams);
    for (unsigned i = 0; i < in()->nb_streams; ++i) {
        AVStream* is = in()->streams[i];
        if (!copiedStream(is)) continue;
        AVStream* os = avformat_new_stream(out.fmt, nullptr);
        if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0) return false;
        os->codecpar->codec_tag = 0;
        os->time_base = is->time_base;
        ClipTrack& t = tracks[i];
        t.out = os->index;
        t.video = is->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        t.length.frame = frameLength(in(), is);
        t.priming = primingFrames(is->codecpar);
    }
    if (movie.line.stream >= 0 && tracks[movie.line.stream].video) picture = movie.line.stream;
    placeStretches();
    const QByteArray tmp = QFile::encodeName(out.temporary);
    if (avio_open2(&out.fmt->pb, tmp.constData(), AVIO_FLAG_WRITE, &out.fmt->interrupt_callback, nullptr) < 0) return false;
    // The edit lists that cut the clip to its stretch are written in the movie's time scale: the
    // picture track's own, so that the picture's edit ends exactly where its last picture does
    // (the default, milliseconds, rounds up and shows a hidden picture that falls in the rounding).
    AVDictionary* options = nullptr;
    if (picture >= 0) {
        int scale = in()->streams[picture]->time_base.den;
        while (scale > 0 && scale < 10000) scale *= 2;
        if (scale > 0) {
            av_dict_set_int(&options, "video_track_timescale", scale, 0);
            av_dict_set_int(&options, "movie_timescale", scale, 0);
        }
    }
    const int header = avformat_write_header(out.fmt, &options);
    av_dict_free(&options);
    return header >= 0;
}

// How far before the stretch's start the reading begins so that the sound's priming frames are met,
// in the time base of the stream the start is sought on (a seek puts the sound where the picture
// it lands on is decoded, which may be the start itself).
int64_t Cutter::Cut::primingLead() const
{
    const AVRational base = movie.line.base;
    int64_t lead = 0;
    for (unsigned k = 0; k < tracks.size(); ++k) {
        const AVCodecParameters* c = in()->streams[k]->codecpar;
        if (tracks[k].out < 0 || tracks[k].priming == 0 || c->sample_rate <= 0) continue;
        const int64_t samples = int64_t(tracks[k].priming + 1) * (c->frame_size > 0 ? c->frame_size : 2048);
        lead = std::max(lead, av_rescale_q_rnd(samples, AVRational{1, c->sample_rate}, base, AV_ROUND_UP));
    }
    return lead;
}

// The start. The clip's pictures begin at the last key frame shown at or before the stretch's start:
// every picture of the stretch comes after it in decoding order and needs nothing before it (the
// pictures an open group shows before its key frame fall before the start, where the clip's edit
// list hides them). The packets from there on are held until the reading passes the start, when no
// later key frame can be shown earlier. A seek lands on a key frame by its decoding time, which may
// be shown after the start: then the reading goes back further, and at worst reads from the movie's
// beginning. Sound alone starts anywhere. A stretch that starts within a held picture (a pause) or
// within the movie's first one (an edit list that starts between two pictures) takes that picture
// as the others before its start: the clip's edit list shows it from the start on.
bool Cutter::Cut::findStart()
{
    const int64_t before = primingLead();
    if (picture < 0) {
        const int line = movie.line.stream;
        if (start > 0) movie.input->seekBack(line, tracks[line].from - before);
        haveKey = true;
        return true;
    }
    target = tracks[picture].from - before;
    fromBeginning = start <= 0;
    for (;;) {
        lead.clear();
        haveKey = false;
        if (!fromBeginning && movie.input->seekBack(picture, target) < 0) fromBeginning = true;
        if (fromBeginning && start > 0) {
            if (!movie.reopen()) return false;
            movie.read = true;
        }
        const Pass pass = readLead();
        if (pass != Pass::Again) return pass == Pass::Found;
    }
}

// One reading from where the seek put it, until it passes the stretch's start with a key frame held
// (or reaches the movie's end: a stretch within its last picture, held).
Cutter::Cut::Pass Cutter::Cut::readLead()
{
    const ClipTrack& pt = tracks[picture];
    atEnd = false;
    for (;;) {
        if (movie.stopped()) return Pass::Failed;
        const int rc = movie.input->read(pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) {
            atEnd = true;
            return Pass::Found;
        }
        if (!trackOf(pkt.get())) {
            av_packet_unref(pkt.get());
            continue;
        }
        if (pkt->stream_index != picture) {
            // Sound (and any further picture stream), in order: take() keeps what the stretch needs.
            lead.push_back(taken(pkt.get()));
            continue;
        }
        const bool key = pkt->flags & AV_PKT_FLAG_KEY;
        const int64_t at = shownAt(pkt.get());
        if (!haveKey && key && at > pt.from && !fromBeginning) {
            // The seek's key frame is shown after the start: go back before it.
            const int64_t landing = decodedAt(pkt.get());
            if (landing == lastLanding || landing == AV_NOPTS_VALUE) fromBeginning = true;
            else target = std::min(target, landing) - 1;
            lastLanding = landing;
            av_packet_unref(pkt.get());
            return Pass::Again;
        }
        if (key && at <= pt.from) {
            // A later key frame shown before the start: the clip can begin there.
            dropHeldPictures();
            haveKey = true;
        }
        const bool passed = decodedAt(pkt.get()) >= pt.from;
        if (haveKey || (key && fromBeginning)) {
            haveKey = true;
            lead.push_back(taken(pkt.get()));
        }
        av_packet_unref(pkt.get());
        if (passed && haveKey) return Pass::Found;   // later pictures are decoded later, so shown later
    }
}

void Cutter::Cut::dropHeldPictures()
{
    std::vector<PacketOwner> kept;
    for (PacketOwner& p : lead)
        if (p->stream_index != picture) kept.push_back(std::move(p));
    lead = std::move(kept);
}

// The end. A picture belongs to the clip when it is shown before the stretch's end. In decoding
// order a picture shown after the end can come before the last one shown before it (a B picture
// needs the picture after it): such a picture is kept, and shown at the clip's end with no length,
// where the edit list hides it. The packets from the first picture shown after the end are held
// until one is decoded after the end; then it is known which of them the clip needs.
bool Cutter::Cut::copyToEnd()
{
    for (PacketOwner& p : lead)
        if (!take(p)) return false;
    lead.clear();
    while (!atEnd && tracksOpen()) {
        if (movie.stopped()) return false;
        const int rc = movie.input->read(pkt.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc < 0) break;   // the end, or a damaged tail: keep what was read
        if (!trackOf(pkt.get()) || (pkt->stream_index == picture && !haveKey)) {
            av_packet_unref(pkt.get());
            continue;
        }
        const unsigned si = unsigned(pkt->stream_index);
        const int64_t reached = av_rescale_q(decodedAt(pkt.get()), in()->streams[si]->time_base, AV_TIME_BASE_Q);
        PacketOwner p = taken(pkt.get());
        if (!take(p) || !endStreamsLeftBehind(si, reached)) return false;
    }
    return true;
}

bool Cutter::Cut::tracksOpen() const
{
    for (const ClipTrack& t : tracks)
        if (t.out >= 0 && !t.done) return true;
    return false;
}

bool Cutter::Cut::take(PacketOwner& p)
{
    ClipTrack& t = tracks[unsigned(p->stream_index)];
    if (t.done) return true;
    if (p->stream_index != picture) return takeOther(p, t);
    if (shownAt(p.get()) >= t.to) ending.next = std::min(ending.next, shownAt(p.get()));
    if (ending.settling || decodedAt(p.get()) >= t.to) {
        // No picture of the stretch comes later. A picture is decoded before it is shown, so once one is
        // decoded at or after the first picture shown after the stretch, none can be shown before that.
        ending.settling = true;
        if (decodedAt(p.get()) < ending.next && shownAt(p.get()) >= decodedAt(p.get())) return true;
        t.done = true;
        return settleTail(t);
    }
    if (shownAt(p.get()) >= t.to || !ending.tail.empty()) {
        ending.tail.push_back(std::move(p));
        return true;
    }
    ending.shown(shownAt(p.get()), t.length.of(p.get()));
    return write(p.get(), t);
}

// Sound (and any further picture stream): from the packet that holds the stretch's start, after the
// ones before it that the decoder needs (they lie before the clip's 0, where the track's edit list
// hides them), to the one that holds the end.
bool Cutter::Cut::takeOther(PacketOwner& p, ClipTrack& t)
{
    const int64_t at = shownAt(p.get());
    if (at >= t.to) {
        t.done = true;
        return true;
    }
    if (!t.begun) {
        const int64_t d = t.length.of(p.get());
        if (at + d <= t.from && !(d == 0 && at >= t.from)) {
            t.before.push_back(std::move(p));
            if (int(t.before.size()) > t.priming) t.before.erase(t.before.begin());
            return true;
        }
        t.begun = true;
        for (PacketOwner& b : t.before)
            if (!write(b.get(), t)) return false;
        t.before.clear();
    }
    return write(p.get(), t);
}

// A stream that has ended before the clip's end (sound that stops early) ends the clip's track once
// the reading is well past the end: the movie's streams are read in time order, and the last clip
// alone reads to the movie's end.
bool Cutter::Cut::endStreamsLeftBehind(unsigned read, int64_t reached)
{
    for (unsigned k = 0; k < tracks.size(); ++k) {
        ClipTrack& t = tracks[k];
        if (t.out < 0 || t.done || t.to == INT64_MAX || k == read) continue;
        if (reached - av_rescale_q(t.to, in()->streams[k]->time_base, AV_TIME_BASE_Q) <= 5 * int64_t(AV_TIME_BASE)) continue;
        t.done = true;
        if (int(k) == picture && !settleTail(t)) return false;
    }
    return true;
}

// The held tail: the pictures up to the last one shown before the end are written, those among them
// shown after the end at the clip's end with no length. The clip shows its last picture to where the next
// one in showing order starts, or to the stretch's end where the picture is held past it (the movie's
// next picture, or the end of the movie's last), never for the length its packet has in decoding
// order: a picture's packet tells the step to the next one decoded, which with B pictures and a changing
// rate is not the time it is shown. Every picture but the last one written goes in with no length (a
// length shows only in where the track ends), and that last one carries the end.
bool Cutter::Cut::settleTail(ClipTrack& t)
{
    std::vector<PacketOwner>& tail = ending.tail;
    size_t last = tail.size();
    for (size_t k = 0; k < tail.size(); ++k)
        if (shownAt(tail[k].get()) < t.to) {
            last = k;
            ending.shown(shownAt(tail[k].get()), t.length.of(tail[k].get()));
        }
    const int64_t end = ending.until(t.to);
    for (size_t k = 0; last != tail.size() && k <= last; ++k) {
        AVPacket* p = tail[k].get();
        if (shownAt(p) >= t.to) p->pts = std::max(end, decodedAt(p));
        if (!write(p, t)) return false;
    }
    tail.clear();
    AVPacket* held = ending.held.get();
    if (!held) return true;
    if (end != INT64_MIN && shownAt(held) <= end) held->duration = end - shownAt(held);
    return writeNow(held, t);
}

// Packets of the clip's picture are written one behind the reading, with no length: the last one is
// written by settleTail(), with the length that ends the track where the clip's last picture ends.
bool Cutter::Cut::write(AVPacket* p, ClipTrack& t)
{
    if (p->stream_index != picture) return writeNow(p, t);
    PacketOwner now = newPacket();
    av_packet_move_ref(now.get(), p);
    std::swap(now, ending.held);
    if (!now) return true;
    now->duration = 0;
    return writeNow(now.get(), t);
}

bool Cutter::Cut::writeNow(AVPacket* p, ClipTrack& t)
{
    AVStream* is = in()->streams[p->stream_index];
    if (!t.video) {
        // A sound packet without a length (the movie's last, as a rule) lasts its frame; one that runs
        // past the clip's end lasts to the end, so that the track's edit list hides the rest of it (the
        // next clip plays it from there).
        const int64_t at = shownAt(p);
        p->duration = t.length.of(p);
        if (t.to != INT64_MAX && at != AV_NOPTS_VALUE && at < t.to && at + p->duration > t.to) {
            p->duration = t.to - at;
            // PCM samples stand alone: the rest is left out as well, for the readers that do not
            // apply the end of an edit list (FFmpeg's).
            const AVCodecParameters* c = is->codecpar;
            const int bits = av_get_exact_bits_per_sample(c->codec_id);
            const int64_t block = int64_t(bits / 8) * c->ch_layout.nb_channels;
            if (bits > 0 && bits % 8 == 0 && block > 0 && c->sample_rate > 0) {
                const int64_t keep = av_rescale_q(p->duration, is->time_base, AVRational{1, c->sample_rate}) * block;
                if (keep > 0 && keep < p->size) av_shrink_packet(p, int(keep));
            }
        }
    }
    if (p->pts != AV_NOPTS_VALUE) p->pts -= t.shift;
    if (p->dts != AV_NOPTS_VALUE) p->dts -= t.shift;
    av_packet_rescale_ts(p, is->time_base, out.fmt->streams[t.out]->time_base);
    p->stream_index = t.out;
    p->pos = -1;
    // What the clip hides, its edit list hides; the movie's own marks of hidden packets do not carry over.
    p->flags &= ~AV_PKT_FLAG_DISCARD;
    ++written;
    return av_interleaved_write_frame(out.fmt, p) >= 0;
}

// A track that got no packet (its stretch lies before the sound begins or after it ends) is left out of
// the clip, which then has no sound, as the movie has none there. An empty track instead would claim
// sound that lasts 0 s: players list a track that plays nothing, some readers refuse a track without
// samples, and the MOV writer writes none anyway. The parts check takes a clip without sound where the
// movie's sound has ended or not begun.
bool Cutter::Cut::finish(const QString& outPath)
{
    if (picture >= 0 && !tracks[picture].done && !settleTail(tracks[picture])) return false;
    if (movie.stopped() || written == 0) return false;
    if (av_write_trailer(out.fmt) < 0) return false;
    return out.commit(outPath);
}

Cutter::Cutter(const QString& path, const std::atomic_bool* stop) : movie_(std::make_unique<Movie>())
{
    movie_->path = path;
    movie_->stop = stop;
}

Cutter::~Cutter() = default;

bool Cutter::cut(double start, double length, const QString& outPath)
{
    Movie& movie = *movie_;
    if (start < 0 || !(length > 0) || sameExistingFile(movie.path, outPath)) return false;
    // A clip from the start reads from the start: the movie is opened afresh once the reading moved on.
    if ((!movie.input || (movie.read && start <= 0)) && !movie.reopen()) return false;
    movie.read = true;
    Cut clip(movie, start, length);
    return clip.openOutput(outPath) && clip.findStart() && clip.copyToEnd() && clip.finish(outPath);
}

} // namespace media
