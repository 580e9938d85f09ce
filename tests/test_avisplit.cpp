// avisplit on real AVI movies of the kinds people have: Xvid and DivX with packed B-frames, movies
// made by mencoder, MPEG-4 with B-frames, MJPEG, PCM, AC-3, two sound tracks, no sound, and one
// whose header holds the letters "strh" where no stream header is. Every part is decoded: it starts
// with an intra picture and shows the movie's own frames at the movie's own times, every packet
// lands in exactly one part, and sound keeps its place beside the picture. A second table holds
// movies whose sound or pictures start late, whose sound stops early or runs past the pictures, or
// whose sound times the part's clock would make collide, and sound of every kind and timing the
// stream headers say (MP3 at the MPEG-2 and 2.5 rates, stored by the byte or a frame a chunk, AC-3,
// PCM): each splits, its parts add up to the movie, and in each part pictures and sound sit against
// each other as in the movie. A third table holds movies whose index (idx1, or OpenDML's super and
// standard indexes) leads the reader astray, or whose headers lie: avisplit, watched while it
// writes, refuses them or splits them into parts that hold no more than the movie. Movies whose
// stream header gives the pixels another shape than the pictures do keep both in every part. Each
// movie is made once and shared by the cases.
#include "platform/Programs.h"
#include "support/AviHeaders.h"
#include "support/Decoding.h"
#include "support/SplitRun.h"
#include "support/TestSupport.h"
#include "tools/common/OutputCheck.h"
#include "tools/split/SplitRules.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hash.h>
}

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <initializer_list>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kSyncSeconds = 0.040;

// How the movies' key-frame intervals end, and what that costs at a cut.
enum class Cut {
    Closed,     // nothing leans across a key frame: every picture shows in its part
    // Open intervals, the B-frames packed behind the I-frame in its chunk (Xvid, DivX) or not: a
    // part starts with the I-frame's chunk whole, and the B pictures shown just before it, which
    // lean on it and on the pictures before, show in no part. No picture shows twice.
    Packed,
    Open,
};
constexpr int kOpenBs = 2;  // -bf 2 and vmax_b_frames=2: the most B pictures a cut may lose

// The most pictures a cut may lose.
int mayLose(Cut cut) { return cut == Cut::Closed ? 0 : kOpenBs; }

QString avisplitPath() { return programs::resourcesDir() + QStringLiteral("/avisplit"); }

// Problems the decoder reports while a part is decoded ("first frame is no keyframe" and the like).
std::atomic<int> g_decoderComplaints{0};
bool g_counting = false;

void countComplaints(void* avcl, int level, const char* fmt, va_list vl)
{
    if (g_counting && level <= AV_LOG_WARNING) ++g_decoderComplaints;
    av_log_default_callback(avcl, level, fmt, vl);
}

std::string digest(const uint8_t* data, size_t size)
{
    AVHashContext* h = nullptr;
    if (av_hash_alloc(&h, "md5") < 0) return {};
    av_hash_init(h);
    av_hash_update(h, data, size);
    char out[64] = {};
    av_hash_final_hex(h, reinterpret_cast<uint8_t*>(out), sizeof out);
    av_hash_freep(&h);
    return out;
}

struct Packet {
    std::string hash;
    double time = 0;    // seconds, as the demuxer gives it
    double length = 0;  // seconds, 0 when the container does not say
};

struct Picture {
    int64_t ts = 0;     // in the stream's time base
    std::string hash;
    bool intra = false;
    bool bidirectional = false;
};

// What one file holds: each stream's packets in order and the decoded pictures of the video.
struct Contents {
    bool opened = false;
    int streams = 0;
    int video = -1;
    AVRational videoBase{1, 1};
    std::vector<std::vector<Packet>> packets;
    std::vector<Picture> pictures;
    int decodeErrors = 0;
    std::string videoCodecData;   // the video's codec data (extradata) as the file's header holds it
    double soundFrame = 0;        // how long a codec frame of the first sound stream plays (seconds), one sample without frames
    double soundTick = 0;         // the first sound stream's unit of time (seconds): a chunk, or a sample size's bytes
};

Contents readMovie(const QString& path)
{
    Contents c;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0) return c;
    if (avformat_find_stream_info(fmt, nullptr) < 0) { avformat_close_input(&fmt); return c; }
    c.streams = int(fmt->nb_streams);
    c.packets.resize(fmt->nb_streams);
    c.video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int sound = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (sound >= 0) {
        AVCodecParameters* par = fmt->streams[sound]->codecpar;
        if (par->sample_rate > 0) c.soundFrame = double(std::max(1, av_get_audio_frame_duration2(par, 0))) / par->sample_rate;
        c.soundTick = av_q2d(fmt->streams[sound]->time_base);
    }
    AVCodecContext* dec = nullptr;
    if (c.video >= 0) {
        const AVStream* vs = fmt->streams[c.video];
        c.videoBase = vs->time_base;
        if (vs->codecpar->extradata)
            c.videoCodecData.assign(reinterpret_cast<const char*>(vs->codecpar->extradata), size_t(vs->codecpar->extradata_size));
        const AVCodec* codec = avcodec_find_decoder(vs->codecpar->codec_id);
        dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, vs->codecpar);
        dec->pkt_timebase = vs->time_base;
        dec->thread_count = 1;
        if (avcodec_open2(dec, codec, nullptr) < 0) avcodec_free_context(&dec);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            Picture p;
            p.ts = frame->best_effort_timestamp;
            p.intra = frame->pict_type == AV_PICTURE_TYPE_I;
            p.bidirectional = frame->pict_type == AV_PICTURE_TYPE_B;
            std::string all;
            for (int plane = 0; plane < 3 && frame->data[plane]; ++plane) {
                const int h = plane == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, 1);
                const int w = plane == 0 ? frame->width : AV_CEIL_RSHIFT(frame->width, 1);
                for (int y = 0; y < h; ++y) all.append(reinterpret_cast<const char*>(frame->data[plane] + y * frame->linesize[plane]), size_t(w));
            }
            p.hash = digest(reinterpret_cast<const uint8_t*>(all.data()), all.size());
            c.pictures.push_back(p);
            if (frame->decode_error_flags) ++c.decodeErrors;
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        const AVStream* st = fmt->streams[pkt->stream_index];
        if (pkt->size > 0) {
            Packet p;
            p.hash = digest(pkt->data, size_t(pkt->size));
            const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            p.time = ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(st->time_base);
            p.length = pkt->duration > 0 ? pkt->duration * av_q2d(st->time_base) : 0;
            c.packets[pkt->stream_index].push_back(p);
        }
        if (dec && pkt->stream_index == c.video) {
            if (avcodec_send_packet(dec, pkt) < 0) ++c.decodeErrors;
            drain();
        }
        av_packet_unref(pkt);
    }
    if (dec) {
        avcodec_send_packet(dec, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    c.opened = true;
    return c;
}

bool make(const QString& program, const QStringList& args)
{
    const programs::Result r = programs::run(program, args, 120000);
    EXPECT_TRUE(r.ok()) << program.toStdString() << " " << args.join(' ').toStdString() << "\n" << r.err.constData();
    return r.ok();
}

// The movie `name`, made once in this run by `maker` (given the path to make it at and a scratch
// path beside it) in a folder the cases share; "" when making it failed.
QString madeOnce(const char* name, const std::function<bool(const QString& out, const QString& scratch)>& maker)
{
    static QTemporaryDir folder;
    static std::map<std::string, QString> made;
    const auto found = made.find(name);
    if (found != made.end()) return found->second;
    const QString out = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".avi"));
    const QString scratch = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".first.avi"));
    const QString path = maker(out, scratch) ? out : QString();
    QFile::remove(scratch);
    made.emplace(name, path);
    return path;
}

// A source of a few seconds at a tiny frame size: testsrc2 pictures (they change every frame) and
// a tone that sweeps, so that no two sound packets are alike.
QStringList lavfiInputs(int seconds, bool sound, bool twoTracks = false)
{
    QStringList a{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=duration=%1:size=176x144:rate=25").arg(seconds)};
    if (sound) a << "-f" << "lavfi" << "-i" << QStringLiteral("aevalsrc=sin(200*t*t)|sin(300*t*t):d=%1:s=44100").arg(seconds);
    if (twoTracks) a << "-f" << "lavfi" << "-i" << QStringLiteral("aevalsrc=sin(500*t*t):d=%1:s=48000").arg(seconds);
    return a;
}

bool plantFalseHeaders(const QString& movie);

struct Kind {
    const char* name;
    // How to make it in the folder: ffmpeg arguments after the inputs, or a mencoder line from an
    // intermediate file (then ffmpegArgs make that file).
    QStringList ffmpegArgs;
    QStringList mencoderArgs;
    bool sound = true;
    bool twoTracks = false;
    Cut cut = Cut::Closed;
    const char* retag = nullptr;
    bool (*rework)(const QString& movie) = nullptr;   // run on the finished movie
};

QString makeKind(const Kind& k)
{
    return madeOnce(k.name, [&](const QString& out, const QString& scratch) {
        const QString first = k.mencoderArgs.isEmpty() && !k.retag ? out : scratch;
        QStringList a = lavfiInputs(6, k.sound, k.twoTracks);
        if (k.twoTracks) a << "-map" << "0:v" << "-map" << "1:a" << "-map" << "2:a";
        a << k.ffmpegArgs << first;
        if (!make(QStringLiteral("ffmpeg"), a)) return false;
        if (!k.mencoderArgs.isEmpty()) {
            if (!make(QStringLiteral("mencoder"), QStringList{"-really-quiet", first} << k.mencoderArgs << "-o" << out)) return false;
        } else if (k.retag) {
            if (!make(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", first, "-map", "0", "-c", "copy", "-vtag",
                                                 QString::fromLatin1(k.retag), out}))
                return false;
        }
        return !k.rework || k.rework(out);
    });
}

// ---- Four letters "strh" where no stream header is

// Bytes that read like an AVI stream header: 1 ms units, and a start that a part's own would
// overwrite. A sample size that is not 0 would make a part's MP3 sound be taken for fixed-size blocks.
QByteArray falseHeader()
{
    QByteArray b("notes: strh");
    const uint32_t fields[] = {48, 0x73647561 /* auds */, 0, 0, 0, 0, 1, 1000, 0x55555555, 0, 0, 0, 1152};
    for (uint32_t v : fields) b.append(reinterpret_cast<const char*>(&v), 4);
    return b + QByteArray(" end of notes.");
}

// A RIFF chunk found by walking the lists of an AVI's header: its id and where its body begins.
struct Found { QByteArray id; qsizetype body; quint32 size; };

// The chunks of each stream list (LIST strl) of the header list, in order.
std::vector<std::vector<Found>> streamLists(const QByteArray& avi)
{
    auto le32 = [&](qsizetype at) { quint32 v; std::memcpy(&v, avi.constData() + at, 4); return v; };
    auto chunks = [&](qsizetype begin, qsizetype end) {
        std::vector<Found> out;
        for (qsizetype at = begin; at + 8 <= end;) {
            const quint32 size = le32(at + 4);
            // mencoder leaves the pad byte after a list of odd size out of the size of the list
            // around it: a chunk may end a byte past the end its list claims.
            if (at + 8 + qsizetype(size) > end + 1) break;
            out.push_back({avi.mid(at, 4), at + 8, size});
            at += 8 + qsizetype(size) + (size & 1);
        }
        return out;
    };
    std::vector<std::vector<Found>> lists;
    for (const Found& top : chunks(12, avi.size()))
        if (top.id == "LIST" && avi.mid(top.body, 4) == "hdrl")
            for (const Found& l : chunks(top.body + 4, top.body + top.size))
                if (l.id == "LIST" && avi.mid(l.body, 4) == "strl") lists.push_back(chunks(l.body + 4, l.body + l.size));
    return lists;
}

// Copies the AVI movie in place through the AVI writer, stream by stream. `change` may alter each
// stream's parameters before the header is written, and gives how many empty chunks go before the
// stream's first (the writer puts a stream's first packet in its first chunk whatever its time, and
// fills with empty chunks up to the time of each packet after it).
bool rewrite(const QString& movie, const std::function<int(AVCodecParameters*)>& change)
{
    const QString from = movie + QStringLiteral(".plain.avi");
    if (!QFile::rename(movie, from)) return false;
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    if (avformat_open_input(&in, from.toUtf8().constData(), nullptr, nullptr) < 0) return false;
    bool ok = avformat_find_stream_info(in, nullptr) >= 0 &&
              avformat_alloc_output_context2(&out, nullptr, "avi", movie.toUtf8().constData()) >= 0;
    std::vector<int> lead;
    for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
        AVStream* os = avformat_new_stream(out, nullptr);
        ok = os && avcodec_parameters_copy(os->codecpar, in->streams[i]->codecpar) >= 0;
        if (!ok) break;
        os->time_base = in->streams[i]->time_base;
        // MP3 one frame a chunk, as the movie has it (else the writer takes 1152-byte blocks).
        if (os->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) os->codecpar->block_align = 0;
        lead.push_back(change(os->codecpar));
    }
    ok = ok && avio_open(&out->pb, movie.toUtf8().constData(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    AVPacket* pkt = av_packet_alloc();
    for (unsigned i = 0; ok && i < lead.size(); ++i) {
        if (lead[i] == 0) continue;
        pkt->stream_index = int(i);
        pkt->dts = pkt->pts = 0;
        ok = av_interleaved_write_frame(out, pkt) >= 0;
    }
    while (ok && av_read_frame(in, pkt) >= 0) {
        const int s = pkt->stream_index;
        av_packet_rescale_ts(pkt, in->streams[s]->time_base, out->streams[s]->time_base);
        if (lead[size_t(s)] > 0) {
            pkt->dts += lead[size_t(s)];
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += lead[size_t(s)];
        }
        pkt->pos = -1;
        ok = av_interleaved_write_frame(out, pkt) >= 0;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    ok = ok && av_write_trailer(out) >= 0;
    if (out && out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    QFile::remove(from);
    return ok;
}

// The movie gets the false header in its video's codec data and in the reserve (JUNK) of its
// first stream list, both before the sound's stream header; and its sound starts 0.39 s after the
// picture (dwStart of the sound's stream header), which each part's header must say again.
bool plantFalseHeaders(const QString& movie)
{
    const bool rewritten = rewrite(movie, [](AVCodecParameters* par) {
        if (par->codec_type != AVMEDIA_TYPE_VIDEO) return 0;
        // The AVI writer puts the video's codec data in its format chunk, and every part keeps it.
        const QByteArray codecData = falseHeader();
        av_freep(&par->extradata);
        par->extradata = static_cast<uint8_t*>(av_mallocz(size_t(codecData.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(par->extradata, codecData.constData(), size_t(codecData.size()));
        par->extradata_size = int(codecData.size());
        return 0;
    });
    if (!rewritten) return false;
    QFile f(movie);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray avi = f.readAll();
    const auto lists = streamLists(avi);
    if (lists.size() != 2) return false;
    bool planted = false, delayed = false;
    for (const Found& c : lists[0])
        if (c.id == "JUNK" && c.size >= quint32(falseHeader().size())) {
            avi.replace(c.body, falseHeader().size(), falseHeader());
            planted = true;
        }
    for (const Found& c : lists[1])
        if (c.id == "strh" && avi.mid(c.body, 4) == "auds") {
            quint32 scale, rate;
            std::memcpy(&scale, avi.constData() + c.body + 20, 4);
            std::memcpy(&rate, avi.constData() + c.body + 24, 4);
            const quint32 start = quint32(std::lround(0.39 * rate / scale));
            avi.replace(c.body + 28, 4, QByteArray(reinterpret_cast<const char*>(&start), 4));
            delayed = start > 0;
        }
    return planted && delayed && f.seek(0) && f.write(avi) == avi.size();
}

const QStringList kRaw{"-c:v", "mpeg4", "-q:v", "2", "-g", "25", "-c:a", "pcm_s16le"};

const Kind kKinds[] = {
    {"xvid_ffmpeg", {"-c:v", "libxvid", "-bf", "2", "-g", "24", "-b:v", "800k", "-c:a", "libmp3lame", "-b:a", "128k"}, {}, true, false, Cut::Packed},
    {"divx_packed", {"-c:v", "libxvid", "-bf", "2", "-g", "24", "-b:v", "800k", "-c:a", "libmp3lame"}, {}, true, false, Cut::Packed, "DX50"},
    {"divx_ffmpeg", {"-c:v", "mpeg4", "-vtag", "DX50", "-bf", "2", "-g", "25", "-b:v", "800k", "-c:a", "libmp3lame"}, {}, true, false, Cut::Open},
    {"xvid_mencoder", kRaw, {"-ovc", "xvid", "-xvidencopts", "bitrate=800:packed:max_bframes=2:max_key_interval=25", "-oac", "mp3lame"}},
    {"lavc_mencoder", kRaw, {"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vbitrate=800:vmax_b_frames=2:keyint=25", "-oac", "mp3lame"}, true, false, Cut::Open},
    {"mpeg4_bframes_ac3", {"-c:v", "mpeg4", "-bf", "2", "-g", "25", "-b:v", "800k", "-c:a", "ac3"}, {}, true, false, Cut::Open},
    {"mjpeg_pcm", {"-c:v", "mjpeg", "-q:v", "5", "-c:a", "pcm_s16le"}},
    {"two_tracks", {"-c:v", "mpeg4", "-g", "25", "-b:v", "800k", "-c:a", "libmp3lame"}, {}, true, true},
    {"no_sound", {"-c:v", "libxvid", "-bf", "2", "-g", "24", "-b:v", "800k"}, {}, false, false, Cut::Packed},
    {"strh_elsewhere", {"-c:v", "mjpeg", "-q:v", "5", "-c:a", "libmp3lame"}, {}, true, false, Cut::Closed, nullptr, plantFalseHeaders},
};

} // namespace

TEST(AvisplitKinds, EachPartPlaysFromItsFirstFrameInSync)
{
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(countComplaints);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const QString movie = makeKind(k);
        ASSERT_FALSE(movie.isEmpty());
        QTemporaryDir tmp;
        const Contents src = readMovie(movie);
        ASSERT_TRUE(src.opened);
        ASSERT_GE(src.video, 0);
        ASSERT_GT(src.pictures.size(), 100u);

        // Parts of about a third of the movie.
        const double mb = QFileInfo(movie).size() / 3.2 / (1024.0 * 1024.0);
        const QString base = tmp.filePath(QStringLiteral("part"));
        const programs::Result r = programs::run(avisplitPath(), {"-s", QString::number(mb, 'f', 4), "-i", movie, "-o", base});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QStringList parts = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(parts.size(), 3);

        std::vector<size_t> next(size_t(src.streams), 0);   // per stream: the source packet the next part goes on from
        size_t pictures = 0;
        int skipped = 0;
        for (int n = 0; n < parts.size(); ++n) {
            SCOPED_TRACE(parts[n].toStdString());
            EXPECT_LE(QFileInfo(parts[n]).size(), int64_t(mb * 1024 * 1024));
            g_decoderComplaints = 0;
            g_counting = true;
            const Contents part = readMovie(parts[n]);
            g_counting = false;
            ASSERT_TRUE(part.opened);
            ASSERT_EQ(part.streams, src.streams);
            EXPECT_EQ(part.videoCodecData, src.videoCodecData);
            EXPECT_EQ(g_decoderComplaints, 0);
            EXPECT_EQ(part.decodeErrors, 0);
            ASSERT_FALSE(part.pictures.empty());
            EXPECT_TRUE(part.pictures.front().intra);

            // The part's packets go on exactly where the last part's ended, stream by stream.
            std::vector<size_t> first(next);
            for (int s = 0; s < src.streams; ++s) {
                const auto& ps = part.packets[size_t(s)];
                ASSERT_LE(next[size_t(s)] + ps.size(), src.packets[size_t(s)].size()) << "stream " << s;
                for (size_t i = 0; i < ps.size(); ++i)
                    ASSERT_EQ(ps[i].hash, src.packets[size_t(s)][next[size_t(s)] + i].hash) << "stream " << s << " packet " << i;
                next[size_t(s)] += ps.size();
            }

            // Its pictures are the movie's pictures at the same times, counted from the part's start.
            const auto& vsrc = src.packets[size_t(src.video)];
            const double start = vsrc[first[size_t(src.video)]].time;
            const int64_t offset = std::llround(start / av_q2d(src.videoBase));
            size_t at = 0;
            while (at < src.pictures.size() && src.pictures[at].ts != part.pictures.front().ts + offset) ++at;
            ASSERT_LT(at, src.pictures.size()) << "no picture at " << part.pictures.front().ts + offset;
            EXPECT_EQ(part.pictures.front().hash, src.pictures[at].hash);
            ASSERT_LE(at + part.pictures.size(), src.pictures.size());
            for (size_t i = 0; i < part.pictures.size(); ++i)
                ASSERT_EQ(part.pictures[i].hash, src.pictures[at + i].hash) << "picture " << i;
            // Open intervals: the B pictures that lean both on the part's first I-frame and on the
            // pictures before it cannot be shown by either part; nothing else goes missing, and the
            // part before showed none of the part's pictures again.
            ASSERT_GE(at, pictures);
            EXPECT_LE(int(at - pictures), n > 0 ? mayLose(k.cut) : 0);
            for (size_t j = pictures; j < at; ++j) EXPECT_TRUE(src.pictures[j].bidirectional) << "picture " << j << " of the movie";
            skipped += int(at - pictures);
            pictures = at + part.pictures.size();

            // Sound starts where the picture starts, as in the movie, and ends where the next part begins.
            const auto& vpart = part.packets[size_t(src.video)];
            for (int s = 0; s < src.streams; ++s) {
                if (s == src.video || part.packets[size_t(s)].empty()) continue;
                const auto& apart = part.packets[size_t(s)];
                const auto& asrc = src.packets[size_t(s)];
                const double inMovie = asrc[first[size_t(s)]].time - start;
                const double inPart = apart.front().time - vpart.front().time;
                EXPECT_NEAR(inPart, inMovie, kSyncSeconds) << "stream " << s;
                if (n > 0) EXPECT_NEAR(inMovie, 0, kSyncSeconds) << "stream " << s;
                // Through the part every packet keeps its distance from the part's start.
                for (size_t i = 0; i < apart.size(); ++i)
                    ASSERT_NEAR(apart[i].time - vpart.front().time, asrc[first[size_t(s)] + i].time - start, kSyncSeconds)
                        << "stream " << s << " packet " << i;
                if (n + 1 < parts.size()) {
                    const double nextStart = vsrc[next[size_t(src.video)]].time;
                    const Packet& last = asrc[next[size_t(s)] - 1];
                    const double length = next[size_t(s)] < asrc.size() ? asrc[next[size_t(s)]].time - last.time : last.length;
                    EXPECT_NEAR(last.time + length, nextStart, kSyncSeconds) << "stream " << s;
                }
            }
        }
        for (int s = 0; s < src.streams; ++s) EXPECT_EQ(next[size_t(s)], src.packets[size_t(s)].size()) << "stream " << s;
        EXPECT_EQ(pictures, src.pictures.size());
        EXPECT_LE(skipped, mayLose(k.cut) * (int(parts.size()) - 1));
    }
    av_log_set_callback(av_log_default_callback);
}

// The old cut fell between an Xvid I-frame and the stand-in chunk after it, both flagged as key
// frames: with a size that holds only one key-frame interval each part still starts at a picture.
// Every cut falls before a packed I-frame chunk: the parts show the movie's pictures each once and
// in order, and lose only B pictures shown just before a cut (never an I picture shown twice, at
// the end of the part before and at the start of its own).
TEST(AvisplitKinds, OnePartPerIntervalAtThePackedStandIns)
{
    const QString movie = makeKind(kKinds[0]);
    ASSERT_FALSE(movie.isEmpty());
    QTemporaryDir tmp;
    const Contents src = readMovie(movie);
    ASSERT_TRUE(src.opened);
    const QString base = tmp.filePath(QStringLiteral("gop"));
    const programs::Result r = programs::run(avisplitPath(), {"-s", "0.001", "-i", movie, "-o", base});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList parts = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(parts.size(), 7);   // 150 pictures, an I-frame every 24
    size_t at = 0;   // the movie's picture the next part goes on from
    for (int n = 0; n < parts.size(); ++n) {
        SCOPED_TRACE(parts[n].toStdString());
        const Contents c = readMovie(parts[n]);
        ASSERT_FALSE(c.pictures.empty());
        EXPECT_TRUE(c.pictures.front().intra);
        size_t from = at;
        while (from < src.pictures.size() && src.pictures[from].hash != c.pictures.front().hash) ++from;
        ASSERT_LE(from + c.pictures.size(), src.pictures.size()) << "the part's first picture is not the movie's next";
        EXPECT_LE(from - at, size_t(n > 0 ? mayLose(Cut::Packed) : 0));
        for (size_t j = at; j < from; ++j) EXPECT_TRUE(src.pictures[j].bidirectional) << "picture " << j << " of the movie";
        for (size_t i = 0; i < c.pictures.size(); ++i) ASSERT_EQ(c.pictures[i].hash, src.pictures[from + i].hash) << "picture " << i;
        at = from + c.pictures.size();
    }
    EXPECT_EQ(at, src.pictures.size());
}

// A failure after some parts are finished (a folder stands at a later part's name) leaves no part
// behind: the finished ones go with the one being written; the folder stays. Its output names no
// part as written, since none is left: only the one it could not write, on standard error.
TEST(AvisplitKinds, AFailureRemovesEveryPartItWrote)
{
    const QString movie = makeKind(kKinds[0]);
    ASSERT_FALSE(movie.isEmpty());
    QTemporaryDir tmp;
    for (const int blocked : {1, 2, 3, 6}) {   // 0, 1, 2 and 5 parts finished before it
        SCOPED_TRACE(blocked);
        const QString base = tmp.filePath(QStringLiteral("gop%1").arg(blocked));
        const QString folder = base + QStringLiteral("-%1.avi").arg(blocked, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir().mkdir(folder));
        const programs::Result r = programs::run(avisplitPath(), {"-s", "0.001", "-i", movie, "-o", base});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.startsWith("avisplit: cannot write " + QFile::encodeName(folder) + ": ")) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_EQ(r.out, QByteArray());
        EXPECT_EQ(QDir(tmp.path()).entryList({QFileInfo(base).fileName() + "*"}, QDir::AllEntries | QDir::Hidden),
                  QStringList{QFileInfo(folder).fileName()});
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
}

namespace {

// A movie of the timing people meet: its sound or its pictures start late, its sound stops before
// the pictures do or runs on past them, at the common rates, mono or stereo.
struct Timed {
    const char* name;
    QStringList video;      // ffmpeg's video codec arguments, or mencoder's -ovc and its options
    QStringList sound;      // ffmpeg's sound codec arguments, or mencoder's -oac and its options (mencoder then)
    bool mencoder;
    double seconds;         // pictures
    // Where the sound starts against the pictures: after them when positive, before them (the
    // pictures start late) when negative. mencoder's -audio-delay, or ffmpeg's -itsoffset on the
    // sound's input or on the pictures'.
    double soundFrom;
    double soundSeconds;    // how long the sound lasts
    int rate;
    int channels;
    Cut cut;
    std::vector<double> shares;   // each split's part size, as a share of the movie's size
    bool (*rework)(const QString& movie) = nullptr;   // run on the finished movie
    const char* pictures = "testsrc2=size=160x120";   // the lavfi source of its pictures
    // How many of its sound's ticks the movie's reading may place a sound frame off: a frame that
    // starts within a chunk is timed from that chunk's start by the codec's frame length, rounded
    // to the tick (the parts, a frame a chunk, time it to the byte).
    int ticksOff = 0;
    int picturesPerSecond = 25;
};

QString makeTimed(const Timed& t)
{
    return madeOnce(t.name, [&](const QString& out, const QString& scratch) {
        const QString late = QString::number(std::abs(t.soundFrom));
        QStringList a{"-nostdin", "-v", "error", "-y"};
        if (!t.mencoder && t.soundFrom < 0) a << "-itsoffset" << late;
        a << "-f" << "lavfi" << "-i"
          << QStringLiteral("%1:duration=%2:rate=%3").arg(QLatin1String(t.pictures)).arg(t.seconds).arg(t.picturesPerSecond);
        if (!t.mencoder && t.soundFrom > 0) a << "-itsoffset" << late;
        a << "-f" << "lavfi" << "-i" << QStringLiteral("aevalsrc=sin(200*t*t)|sin(300*t*t):d=%1:s=%2").arg(t.soundSeconds).arg(t.rate)
          << "-ac" << QString::number(t.channels);
        if (!t.mencoder) {
            if (!make(QStringLiteral("ffmpeg"), a << t.video << t.sound << out)) return false;
        } else {
            if (!make(QStringLiteral("ffmpeg"), a << kRaw << scratch)) return false;
            QStringList m{"-really-quiet", scratch};
            m << t.video << t.sound;
            if (t.soundFrom != 0) m << "-audio-delay" << QString::number(t.soundFrom);
            if (!make(QStringLiteral("mencoder"), m << "-o" << out)) return false;
        }
        return !t.rework || t.rework(out);
    });
}

// How many samples a file's first sound track decodes to, per channel. `each`, where given, is
// shown each of its packets that is not empty, its stream and the samples the ones before decode to.
qint64 decodedSamples(const QString& path, const std::function<void(const AVPacket*, const AVStream*, qint64)>& each = {})
{
    qint64 n = 0;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0) return -1;
    AVCodecContext* dec = nullptr;
    const int s = avformat_find_stream_info(fmt, nullptr) < 0 ? -1 : av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (s >= 0) {
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[s]->codecpar->codec_id);
        dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, fmt->streams[s]->codecpar);
        if (avcodec_open2(dec, codec, nullptr) < 0) avcodec_free_context(&dec);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) >= 0) n += frame->nb_samples;
    };
    while (dec && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == s && pkt->size > 0) {
            if (each) each(pkt, fmt->streams[s], n);
            avcodec_send_packet(dec, pkt);
            drain();
        }
        av_packet_unref(pkt);
    }
    if (dec) {
        avcodec_send_packet(dec, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return n;
}

// The sound's stream header counts each chunk half as long as its MP3 frame plays (its rate
// doubled): the media libraries read it without a complaint, its chunks' times lie half as far
// apart as the codec's frames, and the AVI writer's own clock for the sound (the codec's frame)
// would give two chunks one time.
bool halveSoundClock(const QString& movie)
{
    QFile f(movie);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray avi = f.readAll();
    bool done = false;
    for (const auto& list : streamLists(avi))
        for (const Found& c : list)
            if (c.id == "strh" && avi.mid(c.body, 4) == "auds") {
                quint32 rate;
                std::memcpy(&rate, avi.constData() + c.body + 24, 4);
                rate *= 2;
                avi.replace(c.body + 24, 4, QByteArray(reinterpret_cast<const char*>(&rate), 4));
                done = true;
            }
    return done && f.seek(0) && f.write(avi) == avi.size();
}

// The pictures' first chunks are empty: the pictures start a second late, as another program may
// write it (FFmpeg's AVI writer puts a stream's first packet in its first chunk).
bool emptyChunksBeforePictures(const QString& movie)
{
    return rewrite(movie, [](AVCodecParameters* par) { return par->codec_type == AVMEDIA_TYPE_VIDEO ? 25 : 0; });
}

bool soundSampleSizeOne(const QString& movie) { return testsupport::setSoundSampleSize(movie, 1); }

// The movie's sound in chunks of `Bytes`, stored by the byte with a block align of `BlockAlign`
// where that is not 0 (testsupport::soundInChunksOf).
template <int Bytes, int BlockAlign = 0>
bool soundIn(const QString& movie)
{
    return testsupport::soundInChunksOf(movie, Bytes, BlockAlign);
}

// Tiny pictures that still change every frame (testsrc2 repeats some at this size).
constexpr const char* kTiny = "testsrc=size=64x48";

// mencoder's Xvid with a key frame every second, and its MP3 at a constant rate (stored by the
// byte: sample size 1, its stream header counting 8000 bytes a second at 64 kb/s, its format a
// block align of 1) or not (a frame a chunk: sample size 0, the header counting frames).
const QStringList kXvid{"-ovc", "xvid", "-xvidencopts", "bitrate=400:max_bframes=0:max_key_interval=25"};
const QStringList kCbr64{"-oac", "mp3lame", "-lameopts", "cbr:br=64"};
const QStringList kCbr32{"-oac", "mp3lame", "-lameopts", "cbr:br=32"};
const QStringList kCbr128{"-oac", "mp3lame", "-lameopts", "cbr:br=128"};
const QStringList kVbr{"-oac", "mp3lame", "-lameopts", "vbr=2"};
const QStringList kMpeg4{"-c:v", "mpeg4", "-g", "25", "-b:v", "400k"};

const Timed kTimed[] = {
    // mencoder's Xvid as it comes (B-frames, a key frame every 300 pictures), mono MP3 at 44.1 kHz
    // from 24 s to a little past the last picture.
    {"xvid_late_past", {"-ovc", "xvid", "-xvidencopts", "bitrate=400"}, {"-oac", "mp3lame"}, true, 26, 24, 2.6, 44100, 1, Cut::Closed,
     {0.7, 0.3}},
    {"xvid_packed_late_early", {"-ovc", "xvid", "-xvidencopts", "bitrate=400:packed:max_bframes=2:max_key_interval=50"},
     {"-oac", "mp3lame"}, true, 8, 2.5, 4, 22050, 2, Cut::Packed, {0.45, 0.3}},
    {"lavc_bframes_early", {"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vbitrate=400:vmax_b_frames=2:keyint=25"}, {"-oac", "mp3lame"},
     true, 8, 0, 5, 48000, 2, Cut::Open, {0.4, 0.25}},
    {"lavc_late_past", {"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vbitrate=400:keyint=25"}, {"-oac", "mp3lame"}, true, 8, 3, 5.6, 22050,
     1, Cut::Closed, {0.45, 0.3, 0.2}},
    {"mpeg4_past", {"-c:v", "mpeg4", "-g", "25", "-b:v", "400k"}, {"-c:a", "libmp3lame"}, false, 8, 0, 9, 44100, 2, Cut::Closed, {0.45, 0.3}},
    {"mpeg4_bframes_past", {"-c:v", "mpeg4", "-bf", "2", "-g", "25", "-b:v", "400k"}, {"-c:a", "libmp3lame"}, false, 8, 0, 8.6, 48000, 1,
     Cut::Open, {0.4, 0.25}},
    {"xvid_bframes_early", {"-c:v", "libxvid", "-bf", "2", "-g", "24", "-b:v", "400k"}, {"-c:a", "libmp3lame"}, false, 8, 0, 5, 22050, 1,
     Cut::Packed, {0.45, 0.25}},
    // MP3 at a constant rate, stored by the byte (sample size 1), behind Xvid without B-frames.
    {"xvid_cbr_late", {"-ovc", "xvid", "-xvidencopts", "bitrate=400:max_bframes=0:max_key_interval=25"},
     {"-oac", "mp3lame", "-lameopts", "cbr:br=64"}, true, 8, 2, 5, 44100, 2, Cut::Closed, {0.45, 0.3}},
    {"sound_clock_halved", {"-c:v", "mpeg4", "-g", "25", "-b:v", "400k"}, {"-c:a", "libmp3lame"}, false, 8, 0, 8.4, 48000, 1, Cut::Closed,
     {0.4, 0.2}, halveSoundClock},
    // Pictures that start late, the start in their stream header (mencoder's -audio-delay below 0):
    // Xvid as it comes, packed and from lavc with B-frames.
    {"xvid_pictures_late", {"-ovc", "xvid", "-xvidencopts", "bitrate=400:max_key_interval=25"}, {"-oac", "mp3lame"}, true, 4, -1, 4, 44100,
     2, Cut::Closed, {0.3}, nullptr, kTiny},
    {"xvid_packed_pictures_late", {"-ovc", "xvid", "-xvidencopts", "bitrate=400:packed:max_bframes=2:max_key_interval=25"},
     {"-oac", "mp3lame"}, true, 4, -2, 4, 22050, 1, Cut::Packed, {0.3}, nullptr, kTiny},
    {"lavc_bframes_pictures_late", {"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vbitrate=400:vmax_b_frames=2:keyint=25"},
     {"-oac", "mp3lame"}, true, 4, -1, 4, 48000, 2, Cut::Open, {0.3}, nullptr, kTiny},
    // PCM (a sample size in its stream header) that starts late, the start in its stream header.
    {"xvid_pcm_late", {"-ovc", "xvid", "-xvidencopts", "bitrate=400:max_bframes=0:max_key_interval=25"}, {"-oac", "pcm"}, true, 4, 1, 3,
     44100, 2, Cut::Closed, {0.3}, nullptr, kTiny},
    // mencoder's -delay: the first second of pictures goes, the sound starts two frames late.
    {"xvid_delay", {"-ovc", "xvid", "-xvidencopts", "bitrate=400:max_key_interval=25"}, {"-oac", "mp3lame", "-delay", "-1"}, true, 4, 0, 4,
     44100, 2, Cut::Closed, {0.3}, nullptr, kTiny},
    // FFmpeg's AVI writer with a late input: the first packet in the first chunk, then empty chunks
    // up to the second (pictures: the first one shows until the second; MP3: empty chunks that
    // last nothing, so the sound plays from 0).
    {"ffmpeg_pictures_late", {"-c:v", "libxvid", "-g", "25", "-b:v", "400k"}, {"-c:a", "libmp3lame"}, false, 4, -1, 4, 44100, 2,
     Cut::Closed, {0.3}, nullptr, kTiny},
    {"ffmpeg_sound_late", {"-c:v", "mpeg4", "-bf", "2", "-g", "25", "-b:v", "400k"}, {"-c:a", "libmp3lame"}, false, 4, 1.5, 2.5, 48000, 1,
     Cut::Open, {0.3}, nullptr, kTiny},
    // Pictures that start late behind empty chunks.
    {"empty_chunks_first", {"-c:v", "mpeg4", "-g", "25", "-b:v", "400k"}, {"-c:a", "libmp3lame"}, false, 4, 0, 5, 44100, 2, Cut::Closed,
     {0.3}, emptyChunksBeforePictures, kTiny},
    // MP3 at the MPEG-2 rates (22.05, 24 and 16 kHz) and the MPEG-2.5 ones (11.025 and 8 kHz), whose
    // frames hold 576 samples, from mencoder at a constant rate and not, mono and stereo, with a
    // start in the sound's stream header (counted in bytes at a constant rate) or the pictures' or
    // none. The AVI writer's own header for such sound (scale 32, rate 1225 and a block align of 576
    // at 22.05 kHz) makes FFmpeg take 576 bytes for a frame.
    {"mp3_cbr_22k_mono_late", kXvid, kCbr64, true, 6, 2, 4, 22050, 1, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_cbr_24k_stereo", kXvid, kCbr64, true, 4, 0, 4, 24000, 2, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_cbr_16k_mono_pictures_late", kXvid, kCbr64, true, 4, -1, 5, 16000, 1, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_cbr_11k_stereo_late", kXvid, kCbr32, true, 5, 1, 4, 11025, 2, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_cbr_8k_mono", kXvid, kCbr32, true, 4, 0, 4, 8000, 1, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_vbr_22k_stereo_late", kXvid, kVbr, true, 5, 1.5, 3.5, 22050, 2, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_vbr_24k_mono", kXvid, kVbr, true, 4, 0, 4, 24000, 1, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_vbr_16k_mono_pictures_late", kXvid, kVbr, true, 4, -1, 5, 16000, 1, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_vbr_16k_stereo", kXvid, kVbr, true, 4, 0, 4, 16000, 2, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_vbr_11k_mono_late", kXvid, kVbr, true, 5, 1, 4, 11025, 1, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_vbr_8k_stereo_late", kXvid, kVbr, true, 5, 1, 4, 8000, 2, Cut::Closed, {0.3}, nullptr, kTiny},
    // The rates left of the three families: 32 kHz (MPEG-1) and 12 kHz (MPEG-2.5).
    {"mp3_cbr_32k_stereo_late", kXvid, kCbr64, true, 5, 1, 4, 32000, 2, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_vbr_32k_mono", kXvid, kVbr, true, 4, 0, 4, 32000, 1, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_cbr_12k_mono_late", kXvid, kCbr32, true, 5, 1, 4, 12000, 1, Cut::Closed, {0.3}, nullptr, kTiny},
    {"mp3_vbr_12k_stereo", kXvid, kVbr, true, 4, 0, 4, 12000, 2, Cut::Closed, {0.3}, nullptr, kTiny},
    // FFmpeg's writer stores MP3 a frame a chunk at a constant rate too, and AC-3 likewise; and
    // mencoder's PCM (its samples counted by the byte, two a sample) at 11.025 kHz mono, late.
    {"ffmpeg_mp3_cbr_22k_mono_late", kMpeg4, {"-c:a", "libmp3lame", "-b:a", "32k"}, false, 5, 1, 4, 22050, 1, Cut::Closed, {0.3},
     nullptr, kTiny},
    {"ffmpeg_mp3_vbr_8k_stereo", kMpeg4, {"-c:a", "libmp3lame", "-q:a", "4"}, false, 4, 0, 4, 8000, 2, Cut::Closed, {0.3}, nullptr, kTiny},
    {"ffmpeg_ac3_late", kMpeg4, {"-c:a", "ac3"}, false, 5, 1, 4, 48000, 2, Cut::Closed, {0.3}, nullptr, kTiny},
    {"pcm_11k_mono_late", kXvid, {"-oac", "pcm"}, true, 4, 1, 3, 11025, 1, Cut::Closed, {0.3}, nullptr, kTiny},
    // Two stream lists that FFmpeg's AVI reader makes no stream of, a padding stream's and one
    // without a stream header, before the sound's (mencoder's MP3 at 64 kb/s, stored by the byte).
    {"mp3_cbr_22k_mono_late_uncounted_lists", kXvid, kCbr64, true, 6, 2, 4, 22050, 1, Cut::Closed, {0.3},
     testsupport::addUncountedStreamLists, kTiny},
    // 16-bit stereo PCM counted by the byte in its stream header (sample size 1) and by 4 bytes in
    // its format (block align 4), behind pictures that its packets of 1024 samples do not fit.
    {"pcm_sample_size_1_block_align_4", kMpeg4, {"-c:a", "pcm_s16le"}, false, 5, 0, 5, 44100, 2, Cut::Closed, {0.3},
     soundSampleSizeOne, kTiny},
    // MP3 at 128 kb/s stored by the byte in chunks of 320 bytes, shorter than its frames of 418, as
    // old AVI writers stored MP3 and AC-3: a frame starts in one chunk and runs into the next.
    {"mp3_cbr_in_chunks_shorter_than_its_frames", kXvid, kCbr128, true, 6, 0, 6, 44100, 2, Cut::Closed, {0.3}, soundIn<320>, kTiny,
     2},
    // ffmpeg's MP3, AC-3 and PCM stored again in chunks of every size, MP3 and AC-3 by the byte as
    // AVI-Mux and VirtualDub store them (block align 1): chunks of a few bytes, shorter than a frame
    // and longer, odd and even. Sound a parser frames, in chunks shorter than its frames, ends with
    // a frame that starts in one chunk and runs on through the next, which the parser puts out once
    // the movie's last chunk is read: at 50 pictures a second the last picture's chunk lies within it.
    {"ac3_by_the_byte_in_chunks_of_250_at_50_pictures_a_second", {"-c:v", "mpeg4", "-g", "50", "-b:v", "400k"}, {"-c:a", "ac3", "-b:a", "192k"},
     false, 5, 0, 5, 48000, 2, Cut::Closed, {0.3}, soundIn<250, 1>, kTiny, 0, 50},
    {"ac3_44k_by_the_byte_in_chunks_of_7", kMpeg4, {"-c:a", "ac3", "-b:a", "96k"}, false, 4, 0, 4, 44100, 1, Cut::Closed, {0.3},
     soundIn<7, 1>, kTiny},
    {"ac3_by_the_byte_in_chunks_of_4001", kMpeg4, {"-c:a", "ac3", "-b:a", "192k"}, false, 5, 0, 5, 48000, 2, Cut::Closed, {0.3},
     soundIn<4001, 1>, kTiny},
    {"mp3_by_the_byte_in_chunks_of_1001", kMpeg4, {"-c:a", "libmp3lame", "-b:a", "128k"}, false, 5, 0, 5, 44100, 2, Cut::Closed, {0.3},
     soundIn<1001, 1>, kTiny, 2},
    {"mp3_22k_by_the_byte_in_chunks_of_3", kMpeg4, {"-c:a", "libmp3lame", "-b:a", "32k"}, false, 4, 0, 4, 22050, 1, Cut::Closed, {0.3},
     soundIn<3, 1>, kTiny},
    {"pcm_in_chunks_of_a_sample", kMpeg4, {"-c:a", "pcm_s16le"}, false, 3, 0, 3, 11025, 1, Cut::Closed, {0.3}, soundIn<2>, kTiny},
    {"pcm_in_chunks_of_a_tenth_of_a_second", kMpeg4, {"-c:a", "pcm_s16le"}, false, 4, 0, 4, 44100, 2, Cut::Closed, {0.3},
     soundIn<17640>, kTiny},
};

} // namespace

// Sound or pictures that start late (a start in the stream header, empty chunks before the first,
// the late input of either program), sound that stops early or runs past the pictures, times that
// collide or that the part's own clock would make collide: every split succeeds, and the parts
// tile the movie: they hold every sound packet once and in order and decode to the movie's sound
// samples, their pictures are the movie's in order (but for what unpacked open intervals cannot
// show). In every part, the first one included, each picture and each sound packet comes at the
// movie's time less one offset, the part's: its pictures and its sound sit against each other as
// in the movie. Each part's sound header is the movie's sound's, whatever stream lists FFmpeg
// makes no stream of stand before it. And the parts pass the check sAVI makes before it places them.
class AvisplitTimed : public ::testing::TestWithParam<size_t> {};

TEST_P(AvisplitTimed, StreamsOfAnyTimingSplitWholeAndInSync)
{
    av_log_set_level(AV_LOG_FATAL);
    const auto quiet = qScopeGuard([] { av_log_set_level(AV_LOG_ERROR); });
    {
        const Timed& t = kTimed[GetParam()];
        SCOPED_TRACE(t.name);
        const QString movie = makeTimed(t);
        ASSERT_FALSE(movie.isEmpty());
        QTemporaryDir tmp;
        const Contents src = readMovie(movie);
        ASSERT_TRUE(src.opened);
        ASSERT_EQ(src.streams, 2);
        const int sound = 1 - src.video;
        const std::vector<Packet>& movieSound = src.packets[size_t(sound)];
        ASSERT_FALSE(movieSound.empty());
        // Where the movie plays each sound packet: where FFmpeg's reader times it, but for sound its
        // header counts by the chunk (sample size 0), a tick of its clock a chunk from the first (the
        // reader counts a chunk longer than the format's block align as the blocks it holds).
        const bool byTheChunk = testsupport::aviSoundHeader(movie).sampleSize == 0;
        std::vector<double> playsAt;
        for (size_t i = 0; i < movieSound.size(); ++i)
            playsAt.push_back(byTheChunk ? movieSound.front().time + double(i) * src.soundTick : movieSound[i].time);
        ASSERT_GT(src.soundFrame, 0);
        const testsupport::Decoded whole = testsupport::decoded(movie);
        const std::vector<std::string>& pictures = whole.md5;
        const qint64 samples = decodedSamples(movie);
        ASSERT_EQ(pictures.size(), src.pictures.size());
        ASSERT_GT(samples, 0);
        auto seconds = [](const testsupport::Decoded& d, qsizetype i) { return double(d.at[i]) * double(d.num) / double(d.den); };

        for (const double share : t.shares) {
            SCOPED_TRACE(share);
            const double mb = QFileInfo(movie).size() * share / (1024.0 * 1024.0);
            const QString base = tmp.filePath(QStringLiteral("part%1").arg(share));
            const programs::Result r = programs::run(avisplitPath(), {"-s", QString::number(mb, 'f', 4), "-i", movie, "-o", base});
            ASSERT_EQ(r.exitCode, 0) << r.err.constData();
            const QStringList parts = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_GE(parts.size(), 2);
            ASSERT_EQ(parts, jobs::existingParts([&](int n) { return split::aviPartName(base, n); }));
            EXPECT_EQ(testsupport::soundHeaderFaults(movie, parts).toStdString(), "");

            std::vector<std::string> heard;
            qint64 partSamples = 0;
            size_t at = 0;   // the movie's picture the next part goes on from
            for (int n = 0; n < parts.size(); ++n) {
                SCOPED_TRACE(parts[n].toStdString());
                const Contents part = readMovie(parts[n]);
                ASSERT_TRUE(part.opened);
                // Larger than asked only when it holds one key-frame interval.
                if (QFileInfo(parts[n]).size() > int64_t(mb * 1024 * 1024))
                    EXPECT_EQ(std::count_if(part.pictures.begin(), part.pictures.end(), [](const Picture& p) { return p.intra; }), 1)
                        << QFileInfo(parts[n]).size() << " bytes";
                const size_t firstSound = heard.size();
                for (const Packet& p : part.packets[size_t(sound)]) heard.push_back(p.hash);
                partSamples += std::max<qint64>(0, decodedSamples(parts[n]));

                // Its pictures go on from the last part's, each once and in order: open intervals,
                // packed or not, lose the B pictures shown just before the cut, and nothing else.
                const testsupport::Decoded seen = testsupport::decoded(parts[n]);
                const std::vector<std::string>& shown = seen.md5;
                ASSERT_FALSE(shown.empty());
                if (n > 0) {
                    size_t skip = 0;
                    while (skip < size_t(mayLose(t.cut)) && at + skip < pictures.size() && pictures[at + skip] != shown.front()) {
                        EXPECT_TRUE(src.pictures[at + skip].bidirectional) << "picture " << at + skip << " of the movie";
                        ++skip;
                    }
                    at += skip;
                }
                ASSERT_LT(at, pictures.size());
                ASSERT_LE(at + shown.size(), pictures.size());
                // The part's clock runs `offset` behind the movie's, the same for its pictures and its sound.
                const double offset = seconds(whole, qsizetype(at)) - seconds(seen, 0);
                for (size_t i = 0; i < shown.size(); ++i) {
                    ASSERT_EQ(shown[i], pictures[at + i]) << "picture " << i;
                    const double inMovie = seconds(whole, qsizetype(at + i)), inPart = seconds(seen, qsizetype(i)) + offset;
                    if (std::abs(inPart - inMovie) > 0.001) {
                        ADD_FAILURE() << "picture " << i << " shows at " << inPart << " s of the movie's clock, in the movie at " << inMovie;
                        break;
                    }
                }
                at += shown.size();
                // Its sound as well, to half a sound frame, or to half the unit the movie counts it in
                // where that is finer: sound counted by the byte starts to the byte.
                const std::vector<Packet>& played = part.packets[size_t(sound)];
                ASSERT_LE(firstSound + played.size(), movieSound.size());
                const double soundSlack = std::min(src.soundFrame, src.soundTick) / 2 + t.ticksOff * src.soundTick + 1e-6;
                for (size_t i = 0; i < played.size(); ++i) {
                    const double inMovie = playsAt[firstSound + i], inPart = played[i].time + offset;
                    if (std::abs(inPart - inMovie) > soundSlack) {
                        ADD_FAILURE() << "sound packet " << i << " plays at " << inPart << " s of the movie's clock, in the movie at "
                                      << inMovie;
                        break;
                    }
                }
            }
            EXPECT_EQ(at, pictures.size());
            EXPECT_EQ(heard.size(), movieSound.size());
            std::vector<std::string> movieHashes;
            for (const Packet& p : movieSound) movieHashes.push_back(p.hash);
            EXPECT_TRUE(heard == movieHashes) << "the parts' sound packets are not the movie's, each once and in order";
            EXPECT_EQ(partSamples, samples);

            const std::atomic_bool stop{false};
            EXPECT_EQ(testsupport::splitsCheck(movie, [&](int n) { return split::aviPartName(base, n); })(&stop).toStdString(), "");
        }
    }
}

// One case a row of the table, so that the rows can run side by side.
INSTANTIATE_TEST_SUITE_P(Rows, AvisplitTimed, ::testing::Range<size_t>(0, std::size(kTimed)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(kTimed[info.param].name); });

// ---- Movies whose index leads the reader astray

namespace {

quint32 le32At(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
QByteArray le32Bytes(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}
QByteArray le64Bytes(quint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian<quint64>(v, b.data());
    return b;
}

// A chunk of a RIFF list: where it begins, its id, its size and, for a LIST, the list's type.
struct RiffChunk {
    qsizetype at = 0;
    QByteArray id, type;
    quint32 size = 0;
    qsizetype body() const { return at + 8; }
    qsizetype end() const { return at + 8 + qsizetype(size) + qsizetype(size & 1); }
};

QList<RiffChunk> riffChunks(const QByteArray& b, qsizetype from, qsizetype to)
{
    QList<RiffChunk> chunks;
    for (qsizetype at = from; at + 12 <= to;) {
        RiffChunk c{at, b.mid(at, 4), b.mid(at + 8, 4), le32At(b, at + 4)};
        if (c.end() > to + 1) break;
        chunks << c;
        at = c.end();
    }
    return chunks;
}

// The first chunk of `id` (of the list type `type` for a LIST) among `chunks`.
RiffChunk chunkOf(const QList<RiffChunk>& chunks, const QByteArray& id, const QByteArray& type = {})
{
    for (const RiffChunk& c : chunks)
        if (c.id == id && (type.isEmpty() || c.type == type)) return c;
    return {-1, {}, {}, 0};
}

// An entry of the old index (idx1): its chunk's id, flags (0x10: a key frame), where the chunk
// lies (counted from the movie list's "movi", as ffmpeg and mencoder count) and its size.
struct OldEntry {
    QByteArray tag;
    quint32 flags, pos, size;
};

// ffmpeg's AVI: the RIFF form ends with the movie list and the old index after it; each stream's
// list keeps room (JUNK) for an OpenDML super index.
struct SmallAvi {
    QByteArray bytes;
    RiffChunk movi, idx1;
    QList<RiffChunk> reserves;   // the JUNK of each stream list, in stream order
    QList<OldEntry> entries;
};

SmallAvi smallAvi(const QByteArray& bytes)
{
    SmallAvi a{bytes, {}, {}, {}, {}};
    const QList<RiffChunk> top = riffChunks(bytes, 12, bytes.size());
    a.movi = chunkOf(top, "LIST", "movi");
    a.idx1 = chunkOf(top, "idx1");
    const RiffChunk hdrl = chunkOf(top, "LIST", "hdrl");
    if (a.movi.at < 0 || a.idx1.at < 0 || hdrl.at < 0) return a;
    for (const RiffChunk& strl : riffChunks(bytes, hdrl.body() + 4, hdrl.end()))
        if (strl.type == "strl") a.reserves << chunkOf(riffChunks(bytes, strl.body() + 4, strl.end()), "JUNK");
    for (qsizetype at = a.idx1.body(); at + 16 <= a.idx1.body() + qsizetype(a.idx1.size); at += 16)
        a.entries << OldEntry{bytes.mid(at, 4), le32At(bytes, at + 4), le32At(bytes, at + 8), le32At(bytes, at + 12)};
    return a;
}

QByteArray oldIndexOf(const QList<OldEntry>& entries)
{
    QByteArray body;
    for (const OldEntry& e : entries) body += e.tag + le32Bytes(e.flags) + le32Bytes(e.pos) + le32Bytes(e.size);
    return "idx1" + le32Bytes(quint32(body.size())) + body;
}

// The movie with `entries` for its old index (the file's last chunk).
QByteArray withOldIndex(const SmallAvi& a, const QList<OldEntry>& entries)
{
    QByteArray b = a.bytes.left(a.idx1.at) + oldIndexOf(entries);
    b.replace(4, 4, le32Bytes(quint32(b.size() - 8)));
    return b;
}

// An entry of an OpenDML standard index (ix##: where the chunk's data begin, from the index's base
// of 0, and its size, the top bit set for a picture that is no key frame) or of a super index (indx:
// where a standard index's chunk begins, its size, how long its chunks play).
struct ChunkEntry {
    quint32 offset, size;
};
struct IndexEntry {
    quint64 offset;
    quint32 size, duration;
};

// The movie indexed the OpenDML way, as ffmpeg writes a movie past a gigabyte: a standard index per
// stream (ix00, ix01) at the end of the movie list, a super index naming it in the stream list's
// room. `chunks` and `indexes` change the entries of stream n's indexes; `reserve` is where its super
// index lies. The old index stays behind them (FFmpeg reads it only where the OpenDML ones fail).
QByteArray openDml(const SmallAvi& a,
                   const std::function<QList<ChunkEntry>(int stream, QList<ChunkEntry>)>& chunks = {},
                   const std::function<QList<IndexEntry>(int stream, QList<IndexEntry>, const RiffChunk& reserve)>& indexes = {})
{
    QByteArray standard[2];
    for (int s = 0; s < 2; ++s) {
        const QByteArray tag = s == 0 ? "00dc" : "01wb";
        QList<ChunkEntry> list;
        for (const OldEntry& e : a.entries)
            if (e.tag == tag) list << ChunkEntry{quint32(a.movi.body() + e.pos + 8), e.size | (s == 0 && !(e.flags & 0x10) ? 0x80000000u : 0)};
        if (chunks) list = chunks(s, list);
        QByteArray body = QByteArray("\x02\x00\x00\x01", 4) + le32Bytes(quint32(list.size())) + tag + le64Bytes(0) + le32Bytes(0);
        for (const ChunkEntry& e : list) body += le32Bytes(e.offset) + le32Bytes(e.size);
        standard[s] = QByteArray("ix0") + char('0' + s) + le32Bytes(quint32(body.size())) + body;
    }
    QByteArray b = a.bytes;
    const qsizetype at = a.movi.end();
    b.insert(at, standard[0] + standard[1]);
    b.replace(a.movi.at + 4, 4, le32Bytes(a.movi.size + quint32(standard[0].size() + standard[1].size())));
    b.replace(4, 4, le32Bytes(quint32(b.size() - 8)));
    const qsizetype placed[2] = {at, at + standard[0].size()};
    for (int s = 0; s < 2 && s < a.reserves.size(); ++s) {
        const RiffChunk& room = a.reserves[s];
        QList<IndexEntry> list{{quint64(placed[s]), quint32(standard[s].size()), 0}};
        if (indexes) list = indexes(s, list, room);
        QByteArray body = QByteArray("\x04\x00\x00\x00", 4) + le32Bytes(quint32(list.size())) + (s == 0 ? "00dc" : "01wb") + QByteArray(12, '\0');
        for (const IndexEntry& e : list) body += le64Bytes(e.offset) + le32Bytes(e.size) + le32Bytes(e.duration);
        if (body.size() > qsizetype(room.size)) return {};
        body += QByteArray(qsizetype(room.size) - body.size(), '\0');
        b.replace(room.at, 8 + body.size(), "indx" + le32Bytes(room.size) + body);
    }
    return b;
}

qint64 bytesIn(const QString& folder)
{
    qint64 n = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) n += f.size();
    return n;
}

// avisplit run on `movie` into `folder`, watched: it is killed once the files there hold more than
// `most` bytes, or after a minute (a hang, not a measure of speed). `ended` false when killed.
struct Watched {
    bool ended = false;
    int exitCode = -1;
    QByteArray out, err;
    qint64 written = 0;   // the most the folder held
};

Watched watchedSplit(const QString& movie, const QString& folder, const QString& size, qint64 most)
{
    Watched w;
    QProcess p;
    p.setProgram(avisplitPath());
    p.setArguments({"-s", size, "-i", movie, "-o", QDir(folder).filePath(QStringLiteral("part"))});
    p.start();
    if (!p.waitForStarted()) return w;
    QElapsedTimer clock;
    clock.start();
    while (!p.waitForFinished(10)) {
        w.written = std::max(w.written, bytesIn(folder));
        if (w.written > most || clock.elapsed() > 60000) {
            p.kill();
            p.waitForFinished();
            return w;
        }
    }
    w.written = std::max(w.written, bytesIn(folder));
    w.ended = p.exitStatus() == QProcess::NormalExit;
    w.exitCode = p.exitCode();
    w.out = p.readAllStandardOutput();
    w.err = p.readAllStandardError();
    return w;
}

// ffmpeg's MPEG-4 and MP3 movie of 6 s, a key frame a second, 250 KB or so.
QString indexSource()
{
    return madeOnce("index_source", [](const QString& out, const QString&) {
        return make(QStringLiteral("ffmpeg"), lavfiInputs(6, true) << "-c:v" << "mpeg4" << "-g" << "25" << "-b:v" << "300k" << "-c:a"
                                                                   << "libmp3lame" << out);
    });
}

// The movie's header telling its readers to read the chunks where its index says, in the order of
// its times (AVIF_MUSTUSEINDEX), as FFmpeg does anyway for a movie whose index does not read as
// interleaved: the reader then goes wherever the index points.
QByteArray followingItsIndex(QByteArray movie)
{
    const qsizetype avih = movie.indexOf("avih");
    if (avih < 0) return {};
    movie.replace(avih + 20, 4, le32Bytes(le32At(movie, avih + 20) | 0x20));
    return movie;
}

// The movie with its old index repeated up to a million entries (16 MB of index).
QByteArray millionEntries(const SmallAvi& a)
{
    constexpr qsizetype kBytes = 1000000 * 16;
    const QByteArray round = oldIndexOf(a.entries).mid(8);
    QByteArray entries;
    entries.reserve(kBytes + round.size());
    while (entries.size() < kBytes) entries += round;
    entries.truncate(kBytes);
    QByteArray b = a.bytes.left(a.idx1.at) + "idx1" + le32Bytes(quint32(kBytes)) + entries;
    b.replace(4, 4, le32Bytes(quint32(b.size() - 8)));
    return b;
}

// A header that lies: the form's type, the form's size, or the size of the header list (hdrl).
enum class Lie { FormType, FormSize, HeaderListSize };
QByteArray lying(QByteArray b, Lie lie)
{
    if (lie == Lie::FormType) b.replace(8, 4, "AVIX");
    if (lie == Lie::FormSize) b.replace(4, 4, le32Bytes(4));
    if (lie == Lie::HeaderListSize) b.replace(chunkOf(riffChunks(b, 12, b.size()), "LIST", "hdrl").at + 4, 4, le32Bytes(0xfffffff0));
    return b;
}

// What a crafted movie must come to: refused with a message that ends so ("": whichever fault
// comes first), or split.
struct IndexCase {
    const char* name;
    std::function<QByteArray(const SmallAvi&)> craft;
    const char* refusal;   // the end of avisplit's message; nullptr where the movie splits
};

constexpr const char* kTwice = "more than once.";
constexpr const char* kInHeaders = ", before its movie data.";
constexpr const char* kTooMany = " bytes of movie data hold.";
constexpr const char* kPastTheEnd = ", past the file's end.";

QList<OldEntry> mapped(const QList<OldEntry>& entries, const std::function<OldEntry(const OldEntry&, qsizetype)>& f)
{
    QList<OldEntry> out;
    for (qsizetype i = 0; i < entries.size(); ++i) out << f(entries[i], i);
    return out;
}

// Entries that keep their sizes and point elsewhere (the chunks they name add up as the movie's do,
// and the reading finds the fault), then entries that name more than the movie data holds (found
// before anything is read).
const IndexCase kIndexCases[] = {
    // The old index, which FFmpeg reads entry by entry, in the order of the times it counts.
    {"idx1: its second half naming the chunks of its first", [](const SmallAvi& a) {
         const qsizetype half = a.entries.size() / 2;
         return withOldIndex(a, mapped(a.entries, [&](const OldEntry& e, qsizetype i) {
             return i < half ? e : OldEntry{e.tag, e.flags, a.entries[i - half].pos, e.size};
         }));
     }, kTwice},
    {"idx1: every entry naming one of the first two chunks", [](const SmallAvi& a) {
         return withOldIndex(a, mapped(a.entries, [&](const OldEntry& e, qsizetype i) {
             return OldEntry{e.tag, e.flags, a.entries[i % 2].pos, e.size};
         }));
     }, ""},
    {"idx1: every other chunk starting 4 bytes into the one before", [](const SmallAvi& a) {
         return withOldIndex(a, mapped(a.entries, [&](const OldEntry& e, qsizetype i) {
             return i % 2 == 0 ? e : OldEntry{e.tag, e.flags, a.entries[i - 1].pos + 4, e.size};
         }));
     }, kTwice},
    {"idx1: its entries pointing into the headers", [](const SmallAvi& a) {
         return withOldIndex(a, mapped(a.entries, [&](const OldEntry& e, qsizetype i) {
             return i == 0 ? e : OldEntry{e.tag, e.flags, e.pos > 9000 ? e.pos - 9000 : 4, e.size};
         }));
     }, ""},
    {"idx1: every entry given twice in a row (FFmpeg takes such a chunk once)", [](const SmallAvi& a) {
         QList<OldEntry> e;
         for (const OldEntry& o : a.entries) e << o << o;
         return withOldIndex(a, e);
     }, nullptr},
    {"idx1: its entries in reverse order", [](const SmallAvi& a) {
         QList<OldEntry> e{a.entries.first()};
         for (qsizetype i = a.entries.size() - 1; i > 0; --i) e << a.entries[i];
         return withOldIndex(a, e);
     }, nullptr},
    {"idx1: its entries repeated 20 times", [](const SmallAvi& a) {
         QList<OldEntry> e;
         for (int i = 0; i < 20; ++i) e << a.entries;
         return withOldIndex(a, e);
     }, kTooMany},
    {"idx1: every chunk running over the next", [](const SmallAvi& a) {
         return withOldIndex(a, mapped(a.entries, [&](const OldEntry& e, qsizetype i) {
             return i + 1 < a.entries.size() ? OldEntry{e.tag, e.flags, e.pos, e.size + 8 + a.entries[i + 1].size} : e;
         }));
     }, kTooMany},
    {"idx1: the last chunks' sizes past the file's end", [](const SmallAvi& a) {
         return withOldIndex(a, mapped(a.entries, [&](const OldEntry& e, qsizetype i) {
             return i + 3 < a.entries.size() ? e : OldEntry{e.tag, e.flags, e.pos, 50000000};
         }));
     }, kTooMany},
    {"idx1: more chunks of a byte than the movie data can hold", [](const SmallAvi& a) {
         QList<OldEntry> e;
         while (e.size() * 8 <= qsizetype(a.movi.size) + 16)
             e << mapped(a.entries, [](const OldEntry& o, qsizetype) { return OldEntry{o.tag, o.flags, o.pos, 1}; });
         return withOldIndex(a, e);
     }, kTooMany},
    // The OpenDML indexes, which FFmpeg reads when the header has them, following a super index
    // to the standard indexes it names.
    {"OpenDML: as ffmpeg writes it", [](const SmallAvi& a) { return openDml(a); }, nullptr},
    {"OpenDML: the standard indexes' second half naming the chunks of their first", [](const SmallAvi& a) {
         return openDml(a, [](int, QList<ChunkEntry> e) {
             const qsizetype half = e.size() / 2;
             for (qsizetype i = half; i < e.size(); ++i) e[i].offset = e[i - half].offset;
             return e;
         });
     }, kTwice},
    {"OpenDML: the standard indexes pointing into the headers", [](const SmallAvi& a) {
         return openDml(a, [](int, QList<ChunkEntry> e) {
             for (ChunkEntry& c : e) c.offset = c.offset > 9000 ? c.offset - 9000 : 8;
             return e;
         });
     }, kInHeaders},
    {"OpenDML: the standard indexes' entries repeated 20 times", [](const SmallAvi& a) {
         return openDml(a, [](int, QList<ChunkEntry> e) {
             QList<ChunkEntry> r;
             for (int i = 0; i < 20; ++i) r << e;
             return r;
         });
     }, kTooMany},
    {"OpenDML: a standard index claiming 2 billion entries", [](const SmallAvi& a) {
         QByteArray b = openDml(a);
         const qsizetype ix = b.indexOf("ix00");
         b.replace(ix + 12, 4, le32Bytes(0x7ffffff0));
         return b;
     }, ""},
    {"OpenDML: a super index naming its standard index 200 times", [](const SmallAvi& a) {
         return openDml(a, {}, [](int, QList<IndexEntry> e, const RiffChunk&) {
             QList<IndexEntry> r;
             for (int i = 0; i < 200; ++i) r << e;
             return r;
         });
     }, kTwice},
    {"OpenDML: a super index naming itself", [](const SmallAvi& a) {
         return openDml(a, {}, [](int, QList<IndexEntry> e, const RiffChunk& room) {
             return QList<IndexEntry>{{quint64(room.at), room.size, 0}, {quint64(room.at), room.size, 0}} << e;
         });
     }, kTwice},
    // FFmpeg counts the places from the first entry, which it takes for the movie data's first chunk:
    // where that entry lies past the file's end, or names a chunk far after the others, the others
    // lie before the file's start. The message names a byte of the file.
    {"idx1: its first entry past the file's end (50,000,000)", [](const SmallAvi& a) {
         return withOldIndex(a, mapped(a.entries, [](const OldEntry& e, qsizetype i) {
             return i == 0 ? OldEntry{e.tag, e.flags, 50000000, e.size} : e;
         }));
     }, kPastTheEnd},
    {"idx1: its first entry naming the last chunk", [](const SmallAvi& a) {
         return withOldIndex(a, mapped(a.entries, [&](const OldEntry& e, qsizetype i) {
             return i == 0 ? OldEntry{e.tag, e.flags, a.entries.last().pos, e.size} : e;
         }));
     }, " bytes before the file's start."},
    {"idx1: its sixth entry past the file's end (0xFFFFFFFF)", [](const SmallAvi& a) {
         return withOldIndex(a, mapped(a.entries, [](const OldEntry& e, qsizetype i) {
             return i == 5 ? OldEntry{e.tag, e.flags, 0xffffffff, e.size} : e;
         }));
     }, kPastTheEnd},
    // Headers that lie where FFmpeg reads on all the same: it walks into every list whatever size it
    // claims, and takes a form of the type "AVIX" for a movie. With the movie's own index the movie
    // splits; with its index repeated up to a million entries it is refused before anything is read.
    {"the form's type AVIX", [](const SmallAvi& a) { return lying(a.bytes, Lie::FormType); }, nullptr},
    {"the form's size 4", [](const SmallAvi& a) { return lying(a.bytes, Lie::FormSize); }, nullptr},
    {"the header list's size 0xfffffff0", [](const SmallAvi& a) { return lying(a.bytes, Lie::HeaderListSize); }, nullptr},
    {"a million idx1 entries, the form's type AVIX", [](const SmallAvi& a) { return lying(millionEntries(a), Lie::FormType); }, kTooMany},
    {"a million idx1 entries, the form's size 4", [](const SmallAvi& a) { return lying(millionEntries(a), Lie::FormSize); }, kTooMany},
    {"a million idx1 entries, the header list's size 0xfffffff0", [](const SmallAvi& a) {
         return lying(millionEntries(a), Lie::HeaderListSize);
     }, kTooMany},
};

} // namespace

// Whatever a movie's index says, the parts avisplit writes hold each chunk of its movie data once
// at most (besides each part's headers and index), and avisplit ends at once: a movie whose index
// would make its reader read a chunk twice, or take the headers for movie data, or that names more
// chunks than the movie data can hold, is refused with a message, and nothing is left; one whose
// index only reorders the chunks or claims sizes past the file's end is split, in all no larger
// than the movie. The folder is watched while avisplit runs: it is killed past twice the movie's size.
TEST(AvisplitIndexes, NoIndexMakesThePartsHoldMoreThanTheMovie)
{
    const QString source = indexSource();
    ASSERT_FALSE(source.isEmpty());
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const SmallAvi avi = smallAvi(f.readAll());
    ASSERT_GT(avi.entries.size(), 100);
    ASSERT_EQ(avi.reserves.size(), 2);
    for (const RiffChunk& room : avi.reserves) ASSERT_GE(room.at, 0);
    QTemporaryDir tmp;
    const QString folder = testsupport::hostileFolder(tmp);
    for (const IndexCase& row : kIndexCases) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = followingItsIndex(row.craft(avi));
        ASSERT_FALSE(bytes.isEmpty());
        const QString film = QDir(folder).filePath(QStringLiteral("film.avi"));
        ASSERT_TRUE(testsupport::writeFile(film, bytes));
        const QString parts = QDir(folder).filePath(QStringLiteral("parts"));
        ASSERT_TRUE(QDir().mkpath(parts));
        const Watched w = watchedSplit(film, parts, QStringLiteral("0.1"), 2 * bytes.size());
        if (!w.ended) {
            ADD_FAILURE() << "killed with " << w.written << " bytes written";
        } else if (row.refusal) {
            EXPECT_EQ(w.exitCode, 1);
            EXPECT_TRUE(w.err.startsWith("avisplit: cannot read " + QFile::encodeName(film) + ": its index ")) << w.err.constData();
            EXPECT_TRUE(w.err.endsWith(QByteArray(row.refusal) + '\n')) << w.err.constData();
            EXPECT_EQ(w.err.count('\n'), 1) << w.err.constData();
            EXPECT_FALSE(QString::fromUtf8(w.err).contains(QRegularExpression(QStringLiteral("byte -|-\\d+ bytes")))) << w.err.constData();
            EXPECT_EQ(w.out, QByteArray());
            EXPECT_EQ(bytesIn(parts), 0);
        } else {
            EXPECT_EQ(w.exitCode, 0) << w.err.constData();
            const QStringList written = QString::fromUtf8(w.out).split('\n', Qt::SkipEmptyParts);
            EXPECT_GE(written.size(), 2);
            // Each part's headers (ffmpeg's reserve its indexes) and old index besides the movie data.
            EXPECT_LE(bytesIn(parts), qint64(avi.movi.size) + written.size() * (12 * 1024 + 16 * avi.entries.size()));
        }
        ASSERT_TRUE(QDir(parts).removeRecursively());
    }
    EXPECT_TRUE(testsupport::noCanary(tmp));
}

// A movie whose old index repeats its entries up to 10 million (160 MB of
// index for 250 KB of movie data). avisplit refuses it before anything reads the index, which would
// take FFmpeg a quarter of a gigabyte and 10 million packets.
TEST(AvisplitIndexes, TenMillionEntriesAreRefusedBeforeTheyAreRead)
{
    const QString source = indexSource();
    ASSERT_FALSE(source.isEmpty());
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const SmallAvi avi = smallAvi(f.readAll());
    ASSERT_FALSE(avi.entries.isEmpty());
    QTemporaryDir tmp;
    const QString film = tmp.filePath(QStringLiteral("ten million.avi"));
    {
        constexpr qint64 kEntries = 10000000;
        QFile out(film);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray head = avi.bytes.left(avi.idx1.at);
        head.replace(4, 4, le32Bytes(quint32(head.size() + 8 + kEntries * 16 - 8)));
        ASSERT_EQ(out.write(head + "idx1" + le32Bytes(quint32(kEntries * 16))), head.size() + 8);
        QByteArray round = oldIndexOf(avi.entries).mid(8);
        while (round.size() < 1024 * 1024) round += round;
        const qint64 perRound = round.size() / 16;
        for (qint64 written = 0; written < kEntries; written += perRound)
            ASSERT_TRUE(out.write(round.constData(), std::min(perRound, kEntries - written) * 16) > 0);
    }
    ASSERT_GT(QFileInfo(film).size(), 160000000);
    const QString parts = tmp.filePath(QStringLiteral("parts"));
    ASSERT_TRUE(QDir().mkpath(parts));
    const Watched w = watchedSplit(film, parts, QStringLiteral("1"), 2 * qint64(avi.bytes.size()));
    QFile::remove(film);
    ASSERT_TRUE(w.ended) << "killed with " << w.written << " bytes written";
    EXPECT_EQ(w.exitCode, 1);
    EXPECT_EQ(w.err, "avisplit: cannot read " + QFile::encodeName(film) + ": its index names more than its " +
                         QByteArray::number(avi.movi.size - 4) + kTooMany + '\n');
    EXPECT_EQ(bytesIn(parts), 0);
}

// mencoder's movie of 12 s whose sixth idx1 entry points past the file's end (0xFFFFFFFF): its
// headers count 298 pictures and mplayer plays 296, but FFmpeg's reader stops at that entry, a few
// pictures in. avisplit refuses it, naming the damaged index; and parts made of what that one
// reading finds (ffmpeg's copy of the movie) do not pass the parts check, which counts the movie's
// pictures in its own chunks.
TEST(AvisplitIndexes, AnEntryPastTheEndIsRefusedAndPartsOfOneReadingDoNotPass)
{
    const QString movie = madeOnce("entry_past_the_end", [](const QString& out, const QString& scratch) {
        if (!make(QStringLiteral("ffmpeg"), lavfiInputs(12, true) << kRaw << scratch) ||
            !make(QStringLiteral("mencoder"), {"-really-quiet", scratch, "-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:keyint=25", "-oac",
                                               "mp3lame", "-o", out}))
            return false;
        QFile f(out);
        if (!f.open(QIODevice::ReadWrite)) return false;
        const QByteArray b = f.readAll();
        const SmallAvi a = smallAvi(b);
        if (a.entries.size() < 6) return false;
        const QByteArray damaged = withOldIndex(a, mapped(a.entries, [](const OldEntry& e, qsizetype i) {
            return i == 5 ? OldEntry{e.tag, e.flags, 0xffffffff, e.size} : e;
        }));
        return f.resize(0) && f.seek(0) && f.write(damaged) == damaged.size();
    });
    ASSERT_FALSE(movie.isEmpty());
    const testsupport::Decoded read = testsupport::decoded(movie);
    ASSERT_LT(read.md5.size(), 100u) << "FFmpeg's reader no longer stops at the damaged entry";
    QFile f(movie);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const SmallAvi a = smallAvi(f.readAll());
    // The movie's pictures, as its index counts them: about 300.
    const qsizetype pictures = std::count_if(a.entries.begin(), a.entries.end(), [](const OldEntry& e) { return e.tag == "00dc" && e.size > 0; });
    ASSERT_GT(pictures, 290);

    QTemporaryDir tmp;
    const QString base = tmp.filePath(QStringLiteral("part"));
    const programs::Result r = programs::run(avisplitPath(), {"-s", "0.1", "-i", movie, "-o", base});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("avisplit: cannot read " + QFile::encodeName(movie) + ": its index names a chunk at byte "))
        << r.err.constData();
    EXPECT_TRUE(r.err.endsWith(QByteArray(kPastTheEnd) + '\n')) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());

    const auto part = [&](int n) { return split::aviPartName(base, n); };
    ASSERT_TRUE(make(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", movie, "-map", "0", "-c", "copy", part(1)}));
    const std::atomic_bool stop{false};
    EXPECT_EQ(testsupport::splitsCheck(movie, part)(&stop).toStdString(),
              QStringLiteral("The movie's own chunks hold %1 pictures, of which its index leads to %2: its index is damaged.")
                  .arg(pictures)
                  .arg(read.md5.size())
                  .toStdString());
}

// An AVI whose stream header gives its pixels another shape than its pictures do: DV made by
// ffmpeg from square pixels (its header 1:1, the DV pictures 8:9), mencoder's MPEG-4 with
// -force-avi-aspect 16:9 (its header 16:11, the pictures 1:1). FFmpeg's AVI writer refuses a stream
// whose two shapes differ; avisplit's parts keep the movie's headers as they are, each shape where the
// movie has it, and pass the parts check.
TEST(AvisplitKinds, PartsKeepTheShapeEachHeaderGives)
{
    struct Shaped {
        const char* name;
        std::function<bool(const QString& out, const QString& scratch)> maker;
    };
    const Shaped rows[] = {
        {"dv_from_square_pixels", [](const QString& out, const QString&) {
             return make(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                    "testsrc2=duration=2:size=720x480:rate=30000/1001", "-f", "lavfi", "-i",
                                                    "sine=duration=2:sample_rate=48000", "-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-c:a",
                                                    "pcm_s16le", "-ac", "2", out});
         }},
        {"mencoder_forced_16_9", [](const QString& out, const QString& scratch) {
             return make(QStringLiteral("ffmpeg"), lavfiInputs(6, true) << kRaw << scratch) &&
                    make(QStringLiteral("mencoder"), {"-really-quiet", scratch, "-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:keyint=25",
                                                      "-oac", "mp3lame", "-force-avi-aspect", "16:9", "-o", out});
         }},
    };
    // The shape of the pixels that the stream header gives, and that the pictures give.
    auto shapes = [](const QString& path) {
        std::pair<AVRational, AVRational> s{{0, 1}, {0, 1}};
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0) return s;
        if (avformat_find_stream_info(fmt, nullptr) >= 0) {
            const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            if (v >= 0) s = {fmt->streams[v]->sample_aspect_ratio, fmt->streams[v]->codecpar->sample_aspect_ratio};
        }
        avformat_close_input(&fmt);
        return s;
    };
    for (const Shaped& row : rows) {
        SCOPED_TRACE(row.name);
        const QString movie = madeOnce(row.name, row.maker);
        ASSERT_FALSE(movie.isEmpty());
        const auto [header, pictures] = shapes(movie);
        ASSERT_GT(header.num, 0);
        ASSERT_NE(av_cmp_q(header, pictures), 0) << "the movie's two shapes are alike";
        QTemporaryDir tmp;
        const QString base = tmp.filePath(QStringLiteral("part"));
        const double mb = QFileInfo(movie).size() / 2.5 / (1024.0 * 1024.0);
        const programs::Result r = programs::run(avisplitPath(), {"-s", QString::number(mb, 'f', 4), "-i", movie, "-o", base});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QStringList parts = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(parts.size(), 2);
        for (const QString& p : parts) {
            const auto [partHeader, partPictures] = shapes(p);
            EXPECT_EQ(av_cmp_q(partHeader, header), 0) << p.toStdString() << ": " << partHeader.num << ":" << partHeader.den;
            EXPECT_EQ(av_cmp_q(partPictures, pictures), 0) << p.toStdString() << ": " << partPictures.num << ":" << partPictures.den;
        }
        const std::atomic_bool stop{false};
        EXPECT_EQ(testsupport::splitsCheck(movie, [&](int n) { return split::aviPartName(base, n); })(&stop).toStdString(), "");
    }
}

namespace {

// Sound track `track` (from 0) of the AVI `avi` stored by the byte: its stream header's clock counts
// its bytes (scale 1, rate its bytes a second, sample size 1, its length `bytes`), its format's block
// align is 1. False where the movie has no such track.
bool byTheByte(QByteArray& avi, int track, quint32 bytes)
{
    int seen = 0;
    for (const auto& list : streamLists(avi)) {
        if (list.empty() || list.front().id != "strh" || avi.mid(list.front().body, 4) != "auds" || seen++ != track) continue;
        for (const Found& c : list)
            if (c.id == "strf" && c.size >= 16) {
                const qsizetype h = list.front().body;
                avi.replace(h + 20, 16, le32Bytes(1) + le32Bytes(le32At(avi, c.body + 8)) + le32Bytes(0) + le32Bytes(bytes));
                avi.replace(h + 44, 4, le32Bytes(1));
                avi.replace(c.body + 12, 2, QByteArray("\x01\x00", 2));
                return true;
            }
    }
    return false;
}

// The movie's sound track `track`, whose chunks are `tag`, stored by the byte (`byTheByte`), in place.
bool storedByTheByte(const QString& movie, int track, const QByteArray& tag)
{
    QFile f(movie);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray avi = f.readAll();
    quint32 bytes = 0;
    for (const OldEntry& e : smallAvi(avi).entries)
        if (e.tag == tag) bytes += e.size;
    return byTheByte(avi, track, bytes) && f.seek(0) && f.write(avi) == avi.size();
}

// What each stream's header gives its readers to time it by: the clock (scale, rate), the sample
// size and, for sound, the format's block align; by the walk of an honest file's lists.
std::vector<std::array<quint32, 4>> clocks(const QByteArray& avi)
{
    std::vector<std::array<quint32, 4>> out;
    for (const auto& list : streamLists(avi)) {
        if (list.empty() || list.front().id != "strh") continue;
        const qsizetype h = list.front().body;
        std::array<quint32, 4> c{le32At(avi, h + 20), le32At(avi, h + 24), le32At(avi, h + 44), 0};
        for (const Found& f : list)
            if (f.id == "strf" && avi.mid(h, 4) == "auds") c[3] = quint32(quint8(avi[f.body + 12])) | quint32(quint8(avi[f.body + 13])) << 8;
        out.push_back(c);
    }
    return out;
}

} // namespace

// A movie of MPEG-4 pictures, PCM and MP3 stored by the byte (whose headers the AVI writer would
// give other clocks), its headers lying where FFmpeg reads on all the same: the form's size or type,
// the header list's size, a stream list's size claiming more than the headers or less than its own
// stream header. avisplit reads the headers by FFmpeg's one walk: every part's streams keep the
// movie's own clocks, stream by stream, and the parts pass the check sAVI makes (a walk by the
// lists' sizes gave the MP3 the writer's clock, or another stream's header).
TEST(AvisplitKinds, HeadersThatLieAreReadAsFFmpegReadsThem)
{
    const QString honest = madeOnce("lying_headers_honest", [](const QString& out, const QString&) {
        if (!make(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=5",
                                              "-f", "lavfi", "-i", "aevalsrc=sin(200*t*t)|sin(300*t*t):d=5:s=22050", "-f", "lavfi", "-i",
                                              "aevalsrc=sin(500*t*t):d=5:s=22050", "-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg4",
                                              "-g", "25", "-b:v", "300k", "-c:a:0", "pcm_s16le", "-c:a:1", "libmp3lame", "-b:a:1", "32k", out}))
            return false;
        return storedByTheByte(out, 1, "02wb");
    });
    ASSERT_FALSE(honest.isEmpty());
    QFile f(honest);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray movie = f.readAll();
    const std::vector<std::array<quint32, 4>> own = clocks(movie);
    ASSERT_EQ(own.size(), 3u);
    ASSERT_EQ(own[2], (std::array<quint32, 4>{1, 4000, 1, 1}));
    const qsizetype hdrl = movie.indexOf("hdrl") - 8;
    std::vector<qsizetype> strl;
    for (qsizetype at = movie.indexOf("strl"); at > 0 && at < movie.indexOf("movi"); at = movie.indexOf("strl", at + 4)) strl.push_back(at - 8);
    ASSERT_EQ(strl.size(), 3u);
    const struct {
        const char* name;
        qsizetype at;
        QByteArray bytes;
    } lies[] = {
        {"the form's size 4", 4, le32Bytes(4)},
        {"the form's type AVIX", 8, "AVIX"},
        {"the header list's size 0xfffffff0", hdrl + 4, le32Bytes(0xfffffff0)},
        {"the first sound's stream list past the headers' end", strl[1] + 4, le32Bytes(0x7ffffff0)},
        {"the first sound's stream list ending within its stream header", strl[1] + 4, le32Bytes(4 + 8 + 20)},
        {"the pictures' stream list ending within their stream header", strl[0] + 4, le32Bytes(4 + 8 + 20)},
    };
    QTemporaryDir tmp;
    for (const auto& lie : lies) {
        SCOPED_TRACE(lie.name);
        const QString film = tmp.filePath(QStringLiteral("lying.avi"));
        ASSERT_TRUE(testsupport::writeFile(film, QByteArray(movie).replace(lie.at, lie.bytes.size(), lie.bytes)));
        const QString base = tmp.filePath(QStringLiteral("part"));
        const programs::Result r = programs::run(avisplitPath(), {"-s", "0.03", "-i", film, "-o", base});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QStringList parts = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(parts.size(), 3);
        for (const QString& p : parts) {
            QFile part(p);
            ASSERT_TRUE(part.open(QIODevice::ReadOnly));
            EXPECT_TRUE(clocks(part.readAll()) == own) << p.toStdString();
        }
        const std::atomic_bool stop{false};
        EXPECT_EQ(testsupport::splitsCheck(film, [&](int n) { return split::aviPartName(base, n); })(&stop).toStdString(), "");
        for (const QString& p : parts) QFile::remove(p);
    }
}

namespace {

// The honest movies whose headers the table makes lie: MPEG-4 pictures made by ffmpeg with AC-3, or
// with MP3 at 48 kHz stored by the byte (whose clock the AVI writer would make 3/125), and Xvid with
// MP3 made by mencoder (its stream lists keep no room for a super index); and ffmpeg's with its
// sound's stream list first (AC-3, MP3, DTS), or with AAC or PCM.
enum class LieSource { Ac3, Mp3ByTheByte, Mencoder, SoundFirstAc3, SoundFirstMp3, SoundFirstDts, Aac, Pcm, MencoderCopy, SoundFirstCodecData };

// Whether the movie's sound stream comes before its pictures'.
bool soundFirst(LieSource s)
{
    return s == LieSource::SoundFirstAc3 || s == LieSource::SoundFirstMp3 || s == LieSource::SoundFirstDts || s == LieSource::SoundFirstCodecData;
}

// A header of an honest movie that claims another size.
struct HeaderLie {
    const char* name;
    LieSource source;
    const char* id;           // "avih", or the stream header, format or filler (JUNK) of the stream list `stream` (the header list's own past its stream lists)
    int stream;
    quint32 size;             // the size it claims, or as many bytes more than its own where `more` (less, counted in 32 bits)
    bool more;
    const char* ffprobeSees;  // the streams FFmpeg's reader finds, ffprobe's codec_name,codec_type a line
    QStringList refusal;      // the words avisplit's reason holds, in order; none where the split succeeds
};

constexpr quint32 kLess500 = quint32(-500);
constexpr int kHeaderList = 99;   // no stream list: the header list's own chunk

const HeaderLie kHeaderLies[] = {
    // FFmpeg reads a bitmap header whole (40 bytes) whatever its chunk claims: a walk that went on
    // after 4 bytes lost the sound's stream header, and its parts took the writer's clock.
    {"pictures_format_of_4_bytes_ac3", LieSource::Ac3, "strf", 0, 4, false, "mpeg4,video\nac3,audio", {}},
    {"pictures_format_of_4_bytes_mp3", LieSource::Mp3ByTheByte, "strf", 0, 4, false, "mpeg4,video\nmp3,audio", {}},
    // mencoder's: the walk read on in the bitmap header, and the index was refused as pointing
    // into the headers.
    {"pictures_format_of_4_bytes_mencoder", LieSource::Mencoder, "strf", 0, 4, false, "mpeg4,video\nmp3,audio", {}},
    // A format whose claim runs over the chunk after it: FFmpeg's reader takes that chunk's bytes
    // for the format's codec data (up to its stream list's end), or for a sound's set-up (PCM's
    // 16-byte format read as 18 and more: the size of a set-up read from the filler's id).
    {"pictures_format_past_its_list", LieSource::Ac3, "strf", 0, 5000, false, "mpeg4,video\nac3,audio",
     {"its stream format (strf, at byte 164) claims 5000 bytes, and FFmpeg's AVI reader reads it to the end its list claims",
      "and it takes the bytes of its chunk \"JUNK\" (at byte 212) for the format's codec data."}},
    {"pictures_format_of_44_bytes", LieSource::Ac3, "strf", 0, 44, false, "mpeg4,video\nac3,audio",
     {"its stream format (strf, at byte 164) claims 44 bytes, and FFmpeg's AVI reader takes the bytes of its chunk \"JUNK\" (at byte 212) "
      "for the format's codec data."}},
    {"pcm_format_of_20_bytes", LieSource::Pcm, "strf", 1, 20, false, "mpeg4,video\npcm_s16le,audio",
     {"its stream format (strf, at byte ", ") claims 20 bytes, and FFmpeg's AVI reader takes the bytes of its chunk \"JUNK\"", "for the format's set-up."}},
    // Passed by the size it claims, the main header runs over the pictures' stream list: FFmpeg
    // finds the sound alone, as stream 0, and gives it the pictures' chunks.
    {"main_header_500_bytes_more", LieSource::Ac3, "avih", 0, 500, true, "ac3,audio",
     {"its main header (avih, at byte 24) claims 556 bytes", "passing the stream list at byte 88",
      "the movie data's chunk \"00dc\"", "holds pictures of stream 0, which they give as sound."}},
    // The pictures' stream header runs over their format and FFmpeg's reader on into the filler,
    // where it takes a size read from no chunk for the movie data's start.
    {"pictures_stream_header_500_bytes_more", LieSource::Ac3, "strh", 0, 500, true, "unknown,unknown",
     {"its stream header (strh, at byte 100) claims 556 bytes", "passing the stream format at byte 164", "its stream 0 (pictures) has no format."}},
    // Headers shorter than the fields FFmpeg reads of them: it refuses the movie.
    {"sound_stream_header_of_4_bytes", LieSource::Mp3ByTheByte, "strh", 1, 4, false, "",
     {"its stream header (strh, at byte ", ") claims 4 bytes, fewer than the 48 that FFmpeg's AVI reader reads of it"}},
    {"sound_format_of_4_bytes", LieSource::Ac3, "strf", 1, 4, false, "", {"its stream format (strf, at byte ", ") claims 4 bytes, fewer than the 14"}},
    {"main_header_of_30_bytes", LieSource::Ac3, "avih", 0, 30, false, "", {"its main header (avih, at byte 24) claims 30 bytes, fewer than the 40"}},
    // Sizes that lead FFmpeg's reader past the file's end, or where no chunk begins, so that it finds
    // no movie data, or takes it from a place the movie list does not begin at (from within the
    // headers, the streams after the lie lost), or reads a sound without its codec's set-up.
    {"main_header_500_bytes_less", LieSource::Ac3, "avih", 0, kLess500, true, "",
     {"its main header (avih, at byte 24) claims 4294966852 bytes", "past the file's end", "it finds no movie data."}},
    {"main_header_20_bytes_more_sound_first", LieSource::SoundFirstAc3, "avih", 0, 20, true, "",
     {"its main header (avih, at byte 24) claims 76 bytes", "where no chunk begins", "it takes the movie data to begin at byte 134",
      "and its movie list begins at byte "}},
    {"main_header_500_bytes_more_sound_first_mp3", LieSource::SoundFirstMp3, "avih", 0, 500, true, "",
     {"its main header (avih, at byte 24) claims 556 bytes", "passing the stream list at byte 88", "it takes the movie data to begin at byte "}},
    {"pictures_stream_header_of_4_gb", LieSource::Pcm, "strh", 0, 0xFFFFFFF0, false, "",
     {"its stream header (strh, at byte 100) claims 4294967280 bytes", "past the file's end", "it finds no movie data."}},
    {"pictures_format_one_byte_more", LieSource::Ac3, "strf", 0, 1, true, "",
     {"its stream format (strf, at byte 164) claims 41 bytes", "at byte 214, where no chunk begins", "it finds no movie data."}},
    // Both streams found, but the movie data taken from a third of the way into it.
    {"pictures_format_one_byte_more_dts", LieSource::SoundFirstDts, "strf", 1, 1, true, "dts,audio\nmpeg4,video",
     {"its stream format (strf, at byte 4394) claims 41 bytes", "where no chunk begins", "it takes the movie data to begin at byte ",
      "and its movie list begins at byte 9972."}},
    {"filler_after_pictures_format_one_byte_more", LieSource::Pcm, "JUNK", 0, 1, true, "mpeg4,video",
     {"its chunk \"JUNK\" (at byte 212) claims 4121 bytes", "where no chunk begins", "is of stream 1, and they give 1 stream."}},
    {"filler_of_999999_bytes_in_the_header_list", LieSource::Mp3ByTheByte, "JUNK", kHeaderList, 999999, false, "",
     {"its chunk \"JUNK\" (at byte ", ") claims 999999 bytes", "past the file's end", "it finds no movie data."}},
    // AC-3 and DTS take no set-up: a sound format of 16 or 17 bytes (the field that would give its
    // size left out) is read as it stands, but the reader goes on where no chunk begins, its
    // headers end at a size read from the filler, and the pictures' stream list is lost.
    {"sound_format_of_16_bytes_sound_first", LieSource::SoundFirstAc3, "strf", 0, 16, false, "ac3,audio",
     {"its stream format (strf, at byte 164) claims 16 bytes", "at byte 188, where no chunk begins", "is of stream 1, and they give 1 stream."}},
    {"sound_format_of_39_bytes_sound_first", LieSource::SoundFirstAc3, "strf", 0, 39, false, "ac3,audio",
     {"its stream format (strf, at byte 164) claims 39 bytes", "where no chunk begins", "is of stream 1, and they give 1 stream."}},
    {"sound_format_of_17_bytes_sound_first_dts", LieSource::SoundFirstDts, "strf", 0, 17, false, "dts,audio",
     {"its stream format (strf, at byte 164) claims 17 bytes", "at byte 189, where no chunk begins", "is of stream 1, and they give 1 stream."}},
    {"sound_format_of_19_bytes_sound_first_mp3", LieSource::SoundFirstMp3, "strf", 0, 19, false, "mp3,audio",
     {"its stream format (strf, at byte 164) claims 19 bytes, fewer than the 30 its codec's set-up takes"}},
    {"aac_format_of_14_bytes", LieSource::Aac, "strf", 1, 14, false, "mpeg4,video\naac,audio",
     {"its stream format (strf, at byte ", ") claims 14 bytes, fewer than the 23 its codec's set-up takes"}},
    {"aac_format_of_17_bytes", LieSource::Aac, "strf", 1, 17, false, "mpeg4,video\naac,audio",
     {"its stream format (strf, at byte ", ") claims 17 bytes, fewer than the 23 its codec's set-up takes"}},
    // 14 bytes give no bits a sample, and the reader takes PCM for 8 bits a sample; 15 give them.
    {"pcm_format_of_14_bytes", LieSource::Pcm, "strf", 1, 14, false, "mpeg4,video\npcm_u8,audio",
     {"its stream format (strf, at byte ", ") claims 14 bytes, which give no bits a sample",
      "takes the sound for 8 bits a sample where its format gives 16."}},
    {"pcm_format_of_15_bytes", LieSource::Pcm, "strf", 1, 15, false, "mpeg4,video\npcm_s16le,audio", {}},
    {"main_header_500_bytes_less_mencoder", LieSource::Mencoder, "avih", 0, kLess500, true, "",
     {"its main header (avih, at byte 24) claims 4294966852 bytes", "past the file's end", "it finds no movie data."}},
    // FFmpeg finds both streams, the MP3's set-up (its 12 bytes of MPEGLAYER3WAVEFORMAT) cut.
    {"sound_format_of_16_bytes_mencoder", LieSource::Mencoder, "strf", 1, 16, false, "mpeg4,video\nmp3,audio",
     {"its stream format (strf, at byte ", ") claims 16 bytes, fewer than the 30 its codec's set-up takes"}},
    {"pictures_format_of_4_bytes_sound_first", LieSource::SoundFirstAc3, "strf", 1, 4, false, "ac3,audio\nmpeg4,video", {}},
    {"pictures_format_of_39_bytes_sound_first", LieSource::SoundFirstAc3, "strf", 1, 39, false, "ac3,audio\nmpeg4,video", {}},
    // Sizes after which the reader's headers end at a size read from the middle of a chunk (or at
    // a filler's that claims more than 1,000,000 bytes): it then looks for the movie's chunks byte
    // by byte from there, and where the first it takes is the movie list's first, it reads the
    // movie as it stands, but for its old index.
    {"ac3_format_of_14_bytes", LieSource::Ac3, "strf", 1, 14, false, "mpeg4,video\nac3,audio", {}},
    {"ac3_format_of_17_bytes", LieSource::Ac3, "strf", 1, 17, false, "mpeg4,video\nac3,audio", {}},
    {"ac3_format_of_44_bytes", LieSource::Ac3, "strf", 1, 44, false, "mpeg4,video\nac3,audio", {}},
    {"aac_format_of_44_bytes", LieSource::Aac, "strf", 1, 44, false, "mpeg4,video\naac,audio", {}},
    {"mp3_format_of_39_bytes", LieSource::Mp3ByTheByte, "strf", 1, 39, false, "mpeg4,video\nmp3,audio", {}},
    {"filler_after_sound_format_one_byte_more", LieSource::Ac3, "JUNK", 1, 1, true, "mpeg4,video\nac3,audio", {}},
    {"filler_after_pictures_format_one_byte_more_sound_first", LieSource::SoundFirstAc3, "JUNK", 1, 1, true, "ac3,audio\nmpeg4,video", {}},
    {"header_list_filler_one_byte_more", LieSource::Ac3, "JUNK", kHeaderList, 1, true, "mpeg4,video\nac3,audio", {}},
    {"header_list_filler_of_2000000_bytes", LieSource::Mp3ByTheByte, "JUNK", kHeaderList, 2000000, false, "mpeg4,video\nmp3,audio", {}},
    // Where the headers end before a stream list, that stream is lost; and where the search takes
    // bytes for a chunk the movie does not begin with (the empty picture chunk of the filler's
    // index template, which would make the pictures a frame late), the movie is read otherwise.
    {"pictures_filler_of_2000000_bytes", LieSource::Ac3, "JUNK", 0, 2000000, false, "mpeg4,video",
     {"its chunk \"JUNK\" (at byte 212) claims 2000000 bytes, more than FFmpeg's AVI reader passes among the headers: it ends them there, "
      "before the stream list at byte ", "it takes the movie data to begin at byte 220, and its movie list begins at byte ",
      "it takes the bytes at byte 228 for the movie's first chunk."}},
    // A stream list that ends within its sound's format: the list lies, and the reader reads the
    // format to that end, its codec's set-up cut.
    {"sound_stream_list_8_bytes_short_mencoder", LieSource::Mencoder, "strl", 1, quint32(-8), true, "mpeg4,video\nmp3,audio",
     {"its stream list (LIST strl, at byte ", ") claims 98 bytes", "its stream format (strf, at byte ", ", claiming 30 bytes) to that end: 22 bytes, fewer than the 30 its codec's set-up takes"}},
    {"sound_stream_list_20_bytes_short_mencoder", LieSource::Mencoder, "strl", 1, quint32(-20), true, "",
     {"its stream list (LIST strl, at byte ", ") claims 86 bytes", ", claiming 30 bytes) to that end: 10 bytes, fewer than the 14 that it reads of it"}},
    // A stream list a byte short of its pictures' format, the list's last chunk: the reader reads
    // the codec data to the list's end and goes on where no chunk begins. The list lies, not the
    // format, whose own size leads to the next list.
    {"pictures_stream_list_one_byte_short_mencoder_copy", LieSource::MencoderCopy, "strl", 0, quint32(-1), true, "mpeg4,video",
     {"its stream list (LIST strl, at byte 88) claims 162 bytes, and FFmpeg's AVI reader reads its stream format (strf, at byte 164, "
      "claiming 87 bytes) to that end: 86 bytes, and it goes on past them at byte 258, where no chunk begins."}},
    // A picture format that claims its bitmap header alone, its codec data after it: the reader goes
    // on at the codec data, ends its headers at a size read there and finds the movie list all the
    // same, but reads the pictures without their codec data.
    {"pictures_format_without_its_codec_data_sound_first", LieSource::SoundFirstCodecData, "strf", 1, 40, false, "ac3,audio\nmpeg4,video",
     {"its stream format (strf, at byte ", ") claims 40 bytes", "where no chunk begins. As that reader reads its headers, it reads the pictures "
      "without the codec data their format holds after its first 40 bytes."}},
};

QString headerLieSource(LieSource source)
{
    const char* names[] = {"header_lie_ac3", "header_lie_mp3", "header_lie_mencoder", "header_lie_sound_first_ac3", "header_lie_sound_first_mp3",
                           "header_lie_sound_first_dts", "header_lie_aac", "header_lie_pcm", "header_lie_mencoder_copy",
                           "header_lie_sound_first_codec_data"};
    return madeOnce(names[int(source)], [source](const QString& out, const QString& scratch) {
        const bool mencoder = source == LieSource::Mencoder;
        // mencoder's stream copy keeps the pictures' codec data in their format (87 bytes here, the
        // last chunk of its stream list, as mencoder writes it).
        const bool mencoderCopy = source == LieSource::MencoderCopy;
        // Pictures whose format holds their codec data after the bitmap header, as a stream copy
        // from Matroska keeps it.
        const bool codecData = mencoderCopy || source == LieSource::SoundFirstCodecData;
        QStringList sound{"-c:a", "ac3"};
        if (mencoder || source == LieSource::Pcm) sound = QStringList{"-c:a", "pcm_s16le"};
        else if (source == LieSource::Mp3ByTheByte || source == LieSource::SoundFirstMp3) sound = QStringList{"-c:a", "libmp3lame", "-b:a", "64k"};
        else if (source == LieSource::SoundFirstDts) sound = QStringList{"-c:a", "dca", "-strict", "-2"};
        else if (source == LieSource::Aac) sound = QStringList{"-c:a", "aac", "-b:a", "64k"};
        const QStringList order = soundFirst(source) ? QStringList{"-map", "1:a", "-map", "0:v"} : QStringList{"-map", "0:v", "-map", "1:a"};
        // mencoder's at 176x144, whose bitmap header, read on from its fifth byte, leads past the sound's header.
        const QString pictures = QStringLiteral("testsrc=size=%1:rate=25:duration=5").arg(mencoder ? "176x144" : "64x48");
        if (!make(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", pictures, "-f", "lavfi", "-i",
                                                        "aevalsrc=sin(200*t*t)|sin(300*t*t):d=5:s=48000"} +
                                                order + QStringList{"-c:v", "mpeg4", "-g", "25", "-b:v", "300k"} +
                                                (codecData ? QStringList{"-flags", "+global_header"} : QStringList{}) + sound +
                                                QStringList{mencoder || mencoderCopy ? scratch : out}))
            return false;
        if (mencoderCopy) return make(QStringLiteral("mencoder"), {"-really-quiet", scratch, "-ovc", "copy", "-oac", "copy", "-o", out});
        if (mencoder)
            return make(QStringLiteral("mencoder"), {"-really-quiet", scratch, "-ovc", "xvid", "-xvidencopts", "bitrate=300:max_key_interval=25",
                                                     "-oac", "mp3lame", "-o", out});
        return source != LieSource::Mp3ByTheByte || storedByTheByte(out, 0, "01wb");
    });
}

class AvisplitHeaderLies : public testsupport::SplitRun, public ::testing::WithParamInterface<size_t> {};

} // namespace

// A movie whose header claims another size is split as FFmpeg's AVI reader reads it, every part's
// streams keeping the movie's own clocks, stream by stream, and sAVI passing its parts; or, where
// that reader cannot read the movie as it is, refused by sAVI with the header that lies.
TEST_P(AvisplitHeaderLies, SplitAsFFmpegReadsThemOrRefusedNamingTheLie)
{
    const HeaderLie& lie = kHeaderLies[GetParam()];
    const QString source = headerLieSource(lie.source);
    ASSERT_FALSE(source.isEmpty());
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray movie = f.readAll();
    const std::vector<std::array<quint32, 4>> own = clocks(movie);
    ASSERT_EQ(own.size(), 2u);
    ASSERT_EQ(own[soundFirst(lie.source) ? 0 : 1][0] == 1, lie.source == LieSource::Mp3ByTheByte || lie.source == LieSource::Pcm)
        << "MP3 by the byte counts its bytes, PCM its samples";
    const qsizetype at = testsupport::headerChunkAt(movie, lie.id, lie.stream);
    ASSERT_GT(at, 0);
    movie.replace(at + 4, 4, le32Bytes(lie.more ? le32At(movie, at + 4) + lie.size : lie.size));
    const QString folder = testsupport::hostileFolder(tmp);
    const QString film = folder + QStringLiteral("/lying.avi");
    ASSERT_TRUE(testsupport::writeFile(film, movie));

    const programs::Result probe = programs::run(QStringLiteral("ffprobe"), {"-v", "quiet", "-show_entries", "stream=codec_name,codec_type",
                                                                              "-of", "csv=p=0", film});
    EXPECT_EQ(QString::fromUtf8(probe.out).trimmed().toStdString(), lie.ffprobeSees);

    const QString base = folder + QStringLiteral("/part");
    const programs::Result r = programs::run(avisplitPath(), {"-s", "0.03", "-i", film, "-o", base});
    const QStringList parts = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lie.refusal.isEmpty()) {
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_GE(parts.size(), 3);
        for (const QString& p : parts) {
            QFile part(p);
            ASSERT_TRUE(part.open(QIODevice::ReadOnly));
            EXPECT_TRUE(clocks(part.readAll()) == own) << p.toStdString();
            QFile::remove(p);
        }
    } else {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(parts.isEmpty());
    }

    // sAVI: the parts pass its check, or it says avisplit's reason.
    const QString dest = folder + QStringLiteral("/Movie.avi");
    const bool done = split<Window4l>(film, dest, QStringLiteral("0.03"));
    const QStringList written = QDir(folder).entryList({QStringLiteral("Movie-*.avi")}, QDir::Files);
    if (lie.refusal.isEmpty()) {
        EXPECT_TRUE(done);
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
        EXPECT_GE(written.size(), 3);
        return;
    }
    EXPECT_FALSE(done);
    EXPECT_TRUE(written.isEmpty());
    ASSERT_EQ(rec.messages.size(), 1);
    const QString said = rec.messages.first();
    const QString opening = QStringLiteral("The split has failed. avisplit has failed (exit status 1). avisplit: cannot read ") + film + QStringLiteral(": ");
    EXPECT_TRUE(said.startsWith(opening)) << said.toStdString();
    qsizetype from = opening.size();
    for (const QString& words : lie.refusal) {
        const qsizetype found = said.indexOf(words, from);
        EXPECT_GE(found, 0) << "\"" << words.toStdString() << "\" in: " << said.toStdString();
        if (found >= 0) from = found + words.size();
    }
    EXPECT_TRUE(said.endsWith(QStringLiteral(" The folder \"%1\" is as it was.").arg(folder))) << said.toStdString();
}
INSTANTIATE_TEST_SUITE_P(Rows, AvisplitHeaderLies, ::testing::Range<size_t>(0, std::size(kHeaderLies)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(kHeaderLies[info.param].name); });

namespace {

// A sound packet of a file's first sound track: its MD5, where FFmpeg's reader times it, and where
// its decoder plays it (the first packet's time, then the samples of the ones before), in seconds.
struct Heard {
    std::string hash;
    double read = 0;
    double played = 0;
};

std::vector<Heard> heardPackets(const QString& path)
{
    std::vector<Heard> heard;
    decodedSamples(path, [&](const AVPacket* pkt, const AVStream* st, qint64 before) {
        Heard h;
        h.hash = digest(pkt->data, size_t(pkt->size));
        h.read = double(pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts) * av_q2d(st->time_base);
        h.played = (heard.empty() ? h.read : heard.front().read) + double(before) / std::max(1, st->codecpar->sample_rate);
        heard.push_back(h);
    });
    return heard;
}

// Sound whose stream header counts it by the chunk (sample size 0) and whose format's block align
// (DTS's 4 bytes from FFmpeg's AVI writer) is shorter than its chunks: FFmpeg's reader counts each
// chunk as the blocks it holds, hundreds of units of the header's clock. And AC-3, whose block align
// no chunk passes, beside it. Then chunks of two or three frames each (`joined`), which the reader
// counts as one unit of the clock where the block align (a frame's samples for MP3, a frame's bytes
// for AC-3) is as long, or as the blocks they hold: their sound plays the frames one after another all
// the same.
struct ByBlocks {
    const char* name;
    QStringList sound;
    bool soundFirst;
    bool readAstray;   // whether FFmpeg reads the movie's sound where it does not play
    int joined = 1;    // the frames a chunk holds
};

const ByBlocks kByBlocks[] = {
    {"dts_pictures_first", {"-c:a", "dca", "-strict", "-2"}, false, true},
    {"dts_sound_first", {"-c:a", "dca", "-strict", "-2", "-b:a", "768k"}, true, true},
    {"ac3_pictures_first", {"-c:a", "ac3"}, false, false},
    {"mp3_two_frames_a_chunk", {"-c:a", "libmp3lame", "-b:a", "128k"}, false, true, 2},
    {"mp3_three_frames_a_chunk", {"-c:a", "libmp3lame", "-b:a", "128k"}, false, true, 3},
    {"ac3_two_frames_a_chunk", {"-c:a", "ac3"}, false, true, 2},
    {"dts_two_frames_a_chunk", {"-c:a", "dca", "-strict", "-2"}, false, true, 2},
};

} // namespace

// Each part of such a movie plays the sound that plays beside its pictures in the movie (where the
// movie's decoder places it), and FFmpeg's reader times the part's sound where its decoder plays it;
// the parts hold every packet once, in order, and pass the check sAVI makes.
TEST(AvisplitSoundClock, SoundCountedByBlocksPlaysBesideItsPicturesInEveryPart)
{
    av_log_set_level(AV_LOG_FATAL);
    const auto quiet = qScopeGuard([] { av_log_set_level(AV_LOG_ERROR); });
    for (const ByBlocks& row : kByBlocks) {
        SCOPED_TRACE(row.name);
        const QString movie = madeOnce(row.name, [&](const QString& out, const QString&) {
            return make(QStringLiteral("ffmpeg"),
                        QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=4", "-f", "lavfi",
                                    "-i", "aevalsrc=sin(200*t*t)|sin(300*t*t):d=4:s=48000"} +
                            (row.soundFirst ? QStringList{"-map", "1:a", "-map", "0:v"} : QStringList{"-map", "0:v", "-map", "1:a"}) +
                            QStringList{"-c:v", "mpeg4", "-g", "25", "-b:v", "300k"} + row.sound + QStringList{out}) &&
                   (row.joined == 1 || testsupport::soundChunksJoined(out, row.joined));
        });
        ASSERT_FALSE(movie.isEmpty());
        const std::vector<Heard> whole = heardPackets(movie);
        ASSERT_GT(whole.size(), 100u);
        const double frame = whole[1].played - whole[0].played;
        ASSERT_GT(frame, 0);
        EXPECT_EQ(std::abs(whole.back().read - whole.back().played) > 1, row.readAstray) << whole.back().read << " s, " << whole.back().played;
        const testsupport::Decoded pictures = testsupport::decoded(movie);
        ASSERT_FALSE(pictures.md5.empty());
        auto seconds = [](const testsupport::Decoded& d, qsizetype i) { return double(d.at[i]) * double(d.num) / double(d.den); };

        QTemporaryDir tmp;
        const QString base = tmp.filePath(QStringLiteral("part"));
        const double mb = QFileInfo(movie).size() * 0.3 / (1024.0 * 1024.0);
        const programs::Result r = programs::run(avisplitPath(), {"-s", QString::number(mb, 'f', 4), "-i", movie, "-o", base});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QStringList parts = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(parts.size(), 3);
        size_t next = 0;   // the movie's sound packet the next part goes on from
        for (const QString& part : parts) {
            SCOPED_TRACE(part.toStdString());
            const testsupport::Decoded seen = testsupport::decoded(part);
            ASSERT_FALSE(seen.md5.empty());
            const auto first = std::find(pictures.md5.begin(), pictures.md5.end(), seen.md5.front());
            ASSERT_NE(first, pictures.md5.end());
            // The part's clock runs `offset` behind the movie's.
            const double offset = seconds(pictures, first - pictures.md5.begin()) - seconds(seen, 0);
            const std::vector<Heard> heard = heardPackets(part);
            ASSERT_FALSE(heard.empty());
            ASSERT_LE(next + heard.size(), whole.size());
            for (size_t i = 0; i < heard.size(); ++i) {
                const Heard& h = heard[i];
                const Heard& m = whole[next + i];
                ASSERT_EQ(h.hash, m.hash) << "sound packet " << i;
                if (std::abs(h.read - h.played) > frame / 2 + 1e-6 || std::abs(h.read + offset - m.played) > frame / 2 + 1e-6) {
                    ADD_FAILURE() << "sound packet " << i << " is read at " << h.read + offset << " s of the movie's clock, played at "
                                  << h.played + offset << ", and plays beside the movie's pictures at " << m.played;
                    break;
                }
            }
            next += heard.size();
        }
        EXPECT_EQ(next, whole.size());
        const std::atomic_bool stop{false};
        EXPECT_EQ(testsupport::splitsCheck(movie, [&](int n) { return split::aviPartName(base, n); })(&stop).toStdString(), "");
        // Parts cut where the reader times the sound (FFmpeg's own stream copy, a second a part) hold
        // it away from its pictures: the check refuses them. (Of chunks that hold several frames the
        // reader gives the frames after the first a time that does not go forward, which FFmpeg's
        // writer moves on a frame each: its parts are cut where the sound plays.)
        if (!row.readAstray || row.joined > 1) continue;
        const QString wrong = tmp.filePath(QStringLiteral("wrong"));
        ASSERT_TRUE(make(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", movie, "-map", "0", "-c", "copy", "-f", "segment",
                                                    "-segment_time", "1", "-segment_start_number", "1", "-reset_timestamps", "1",
                                                    wrong + QStringLiteral("-%03d.avi")}));
        const QString refused = testsupport::splitsCheck(movie, [&](int n) { return split::aviPartName(wrong, n); })(&stop);
        EXPECT_TRUE(refused.contains(QStringLiteral("holds no sound, which the movie plays"))) << refused.toStdString();
    }
}
