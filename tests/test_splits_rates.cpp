// The parts check on real splits at every common frame rate: small movies made by ffmpeg (H.264 with
// and without B-frames, MPEG-4; AAC, PCM or MP3 sound; 23.976 to 120 pictures a second and a variable
// rate) split through the windows into 3 to 30 parts by mkvmerge (sMKV, on the movie remuxed into
// Matroska; through its window where the movie makes parts of whole MB, else with its words at a size
// in kB), avisplit (sAVI, on the movie remuxed into AVI) and our cutter (sQTime, on the MOV or MP4
// itself). Every split passes its check. Then the part in the middle of each split is copied packet by
// packet through the FFmpeg libraries: as it is, it passes; with one picture or one sound packet
// dropped, repeated, or moved a few places on, it is refused, by a message that names the part.
#include "media/Media.h"
#include "platform/Programs.h"
#include "support/Decoding.h"
#include "support/SplitRun.h"
#include "support/TestSupport.h"
#include "tools/common/OutputCheck.h"
#include "tools/launch/HandOffs.h"
#include "tools/split/ProgressBar4K.h"
#include "tools/split/SplitRules.h"
#include "tools/split/Window4j.h"
#include "tools/split/Window4k.h"
#include "tools/split/Window4l.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

enum class Codec { H264Bframes, H264, Mpeg4, Mpeg4Bframes, Hevc };
enum class Sound { Aac, Pcm, Mp3 };

struct Row {
    const char* name;
    const char* rate;   // ffmpeg's words for the picture rate; nullptr: a variable rate
    Codec codec;
    Sound sound;
    int seconds;
    int keyint;         // pictures from one key frame to the next
    // How many parts each split should make (0: not split that way); sMKV at a size in kB, or, with
    // `mkvMb`, through its window at that many MB.
    int mkvParts, aviParts, clips;
    int mkvMb = 0;
    bool mkvByMkvmerge = false;   // the Matroska movie written by mkvmerge rather than by ffmpeg
};

// Small noisy pictures (every one differs; a second of them weighs about 100 kB at 24 a second) and
// a tone that rises all the time (no sound packet like another).
const std::vector<Row>& rows()
{
    static const std::vector<Row> r = {
        // name, rate, codec, sound, seconds, key-frame interval, sMKV parts, sAVI parts, sQTime clips
        // (each at least 1 s)[, sMKV's window MB[, Matroska by mkvmerge]]
        // A 120 s movie at 24 a second, a key frame every 48, split by sMKV's window at 1 MB.
        {"24 h264 bframes aac", "24", Codec::H264Bframes, Sound::Aac, 120, 48, 1, 5, 10, 1},
        {"23.976 h264 bframes aac", "24000/1001", Codec::H264Bframes, Sound::Aac, 12, 24, 6, 4, 5},
        {"25 h264 aac", "25", Codec::H264, Sound::Aac, 30, 25, 26, 12, 30},
        {"25 mpeg4 bframes aac", "25", Codec::Mpeg4Bframes, Sound::Aac, 10, 25, 6, 5, 4},
        {"29.97 h264 bframes aac", "30000/1001", Codec::H264Bframes, Sound::Aac, 12, 30, 10, 8, 7, 0, true},
        {"30 mpeg4 mp3", "30", Codec::Mpeg4, Sound::Mp3, 10, 15, 5, 20, 4},
        {"48 h264 bframes aac", "48", Codec::H264Bframes, Sound::Aac, 8, 48, 12, 6, 8},
        {"50 h264 aac", "50", Codec::H264, Sound::Aac, 8, 50, 4, 3, 8},
        {"59.94 h264 bframes pcm", "60000/1001", Codec::H264Bframes, Sound::Pcm, 8, 60, 9, 5, 6},
        {"60 h264 bframes aac", "60", Codec::H264Bframes, Sound::Aac, 8, 30, 20, 14, 6},
        {"119.88 h264 bframes aac", "120000/1001", Codec::H264Bframes, Sound::Aac, 6, 120, 8, 4, 5, 0, true},
        {"120 h264 aac", "120", Codec::H264, Sound::Aac, 6, 60, 15, 6, 4},
        // HEVC, whose parts mkvmerge starts with the parameter sets and SEI of the track's
        // description in front of their first picture.
        {"25 hevc aac", "25", Codec::Hevc, Sound::Aac, 10, 25, 6, 0, 4},
        // 25, then 12, then 29.97 pictures a second (AVI holds no variable rate).
        {"variable h264 bframes aac", nullptr, Codec::H264Bframes, Sound::Aac, 12, 25, 7, 0, 6},
    };
    return r;
}

QString movieName(const Row& row)
{
    QString name = QString::fromLatin1(row.name);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name + (row.sound == Sound::Aac ? QStringLiteral(".mp4") : QStringLiteral(".mov"));
}

// ffmpeg's words that make the row's movie at `path`.
QStringList makeWords(const Row& row, const QString& path)
{
    const QString noise = QStringLiteral(",noise=alls=20:allf=t");
    QStringList w;
    if (row.rate) {
        w << "-f" << "lavfi" << "-i"
          << QStringLiteral("testsrc2=s=160x120:r=%1:d=%2").arg(QLatin1String(row.rate)).arg(row.seconds) + noise;
    } else {
        // The lavfi device's graph: its output named out0.
        w << "-f" << "lavfi" << "-i"
          << QStringLiteral("testsrc2=s=160x120:r=25:d=%1[a];testsrc2=s=160x120:r=12:d=%1[b];testsrc2=s=160x120:r=30000/1001:d=%1[c];"
                            "[a][b][c]concat=n=3:v=1:a=0%2[out0]")
                 .arg(row.seconds / 3).arg(noise);
    }
    w << "-f" << "lavfi" << "-i" << QStringLiteral("aevalsrc=0.5*sin(200*t*t):d=%1:s=48000").arg(row.seconds);
    if (!row.rate) w << "-fps_mode" << "vfr";
    switch (row.codec) {
    case Codec::H264Bframes:
    case Codec::H264:
        w << "-c:v" << "libx264" << "-preset" << "veryfast" << "-pix_fmt" << "yuv420p" << "-bf"
          << (row.codec == Codec::H264 ? "0" : "3");
        break;
    case Codec::Mpeg4:
    case Codec::Mpeg4Bframes:
        w << "-c:v" << "mpeg4" << "-q:v" << "4" << "-bf" << (row.codec == Codec::Mpeg4 ? "0" : "2");
        break;
    case Codec::Hevc:
        w << "-c:v" << "libx265" << "-preset" << "veryfast" << "-x265-params" << "log-level=error" << "-pix_fmt" << "yuv420p";
        break;
    }
    w << "-g" << QString::number(row.keyint);
    switch (row.sound) {
    case Sound::Aac: w << "-c:a" << "aac" << "-aac_pns" << "0"; break;
    case Sound::Pcm: w << "-c:a" << "pcm_s16le"; break;
    case Sound::Mp3: w << "-c:a" << "libmp3lame"; break;
    }
    return w << path;
}

// ---- Parts edited packet by packet ----

enum class Edit { None, Drop, Repeat, Move };
const char* editName(Edit e)
{
    switch (e) {
    case Edit::None: return "as it is";
    case Edit::Drop: return "dropped";
    case Edit::Repeat: return "repeated";
    case Edit::Move: return "moved";
    }
    return "";
}

// How many places a moved packet goes on: three pictures or three sound packets, beyond any allowance
// for a container's rounding or a sound frame's share.
constexpr int kMovedBy = 3;

// The places of an AVI file's stream headers (the bodies of its "strh" chunks, in the file's order).
std::vector<qsizetype> aviStreamHeaders(const QByteArray& b)
{
    std::vector<qsizetype> found;
    const std::function<void(qsizetype, qsizetype)> walk = [&](qsizetype from, qsizetype to) {
        for (qsizetype at = from; at + 8 <= to;) {
            const QByteArray id = b.mid(at, 4);
            const qsizetype size = qsizetype(quint8(b[at + 4]) | quint8(b[at + 5]) << 8 | quint8(b[at + 6]) << 16 | quint32(quint8(b[at + 7])) << 24);
            if (at + 8 + size > to) return;
            if (id == "RIFF" || (id == "LIST" && b.mid(at + 8, 4) != "movi")) walk(at + 12, at + 8 + size);
            else if (id == "strh") found.push_back(at + 8);
            at += 8 + size + (size & 1);
        }
    };
    walk(0, b.size());
    return found;
}

// FFmpeg's AVI writer starts every stream at 0; avisplit writes where each of a part's streams starts
// (its header's dwStart, in the clock of its dwScale and dwRate, by its dwSampleSize) in place
// afterwards. The same here: the copy `to` gets those fields of `from`'s stream headers, stream by stream.
bool aviStartsCopied(const QString& from, const QString& to)
{
    QFile a(from), b(to);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadWrite)) return false;
    const QByteArray original = a.readAll();
    QByteArray copy = b.readAll();
    const std::vector<qsizetype> was = aviStreamHeaders(original), is = aviStreamHeaders(copy);
    if (was.size() != is.size() || was.empty()) return false;
    for (size_t s = 0; s < was.size(); ++s)
        for (const qsizetype field : {20, 24, 28, 44})   // dwScale, dwRate, dwStart, dwSampleSize
            copy.replace(is[s] + field, 4, original.mid(was[s] + field, 4));
    return b.seek(0) && b.write(copy) == copy.size();
}

// The boxes of a MOV file that the copy takes from the part as they are: the movie header, and each
// track's header and edit list (FFmpeg's MOV writer counts the movie in its own time scale and ends
// each edit where the track's last packet ends; the cutter's edits end where the clip's stretch
// does). Their places, in the file's order.
std::vector<Box> movHeaders(const QByteArray& b, qsizetype from, qsizetype to)
{
    std::vector<Box> found;
    for (const Box& box : boxes(b, from, to)) {
        if (box.type == "mvhd" || box.type == "tkhd" || box.type == "elst") found.push_back(box);
        if (box.type == "moov" || box.type == "trak" || box.type == "edts") {
            const std::vector<Box> inner = movHeaders(b, box.begin, box.end);
            found.insert(found.end(), inner.begin(), inner.end());
        }
    }
    return found;
}

bool movHeadersCopied(const QString& from, const QString& to)
{
    QFile a(from), b(to);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadWrite)) return false;
    const QByteArray original = a.readAll();
    QByteArray copy = b.readAll();
    const std::vector<Box> was = movHeaders(original, 0, original.size()), is = movHeaders(copy, 0, copy.size());
    if (was.size() != is.size() || was.empty()) return false;
    for (size_t i = 0; i < was.size(); ++i) {
        if (was[i].type != is[i].type || was[i].end - was[i].begin != is[i].end - is[i].begin) return false;
        copy.replace(is[i].begin, is[i].end - is[i].begin, original.mid(was[i].begin, was[i].end - was[i].begin));
    }
    return b.seek(0) && b.write(copy) == copy.size();
}

// A copy of the file `from` at `to` (the same kind of file), packet by packet through the FFmpeg
// libraries, each stream with its parameters and every packet with its times, except for one packet
// of the first stream of `kind`, the one in the middle of it (a picture that is no key frame, nor are
// the pictures after it up to where it is moved): dropped; repeated (its copy follows it and the
// stream's later packets come one packet's length later); or moved kMovedBy places on (the packets
// between each move one place up, each place keeping its times). *at: the edited packet's time in
// the part, in seconds. False, with *why, where the copy could not be made.
bool copiedWith(const QString& from, const QString& to, AVMediaType kind, Edit edit, double* at, QString* why)
{
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    std::vector<AVPacket*> packets;
    const auto done = [&](bool ok, const QString& what) {
        for (AVPacket* p : packets) av_packet_free(&p);
        if (out) {
            if (out->pb) avio_closep(&out->pb);
            avformat_free_context(out);
        }
        avformat_close_input(&in);
        if (!ok) *why = what;
        return ok;
    };
    const QByteArray fromName = QFile::encodeName(from), toName = QFile::encodeName(to);
    if (avformat_open_input(&in, fromName.constData(), nullptr, nullptr) < 0) return done(false, QStringLiteral("cannot open ") + from);
    if (avformat_find_stream_info(in, nullptr) < 0) return done(false, QStringLiteral("cannot read ") + from);
    const int target = av_find_best_stream(in, kind, -1, -1, nullptr, 0);
    if (target < 0) return done(false, QStringLiteral("no such stream in ") + from);
    for (AVPacket* p = av_packet_alloc(); av_read_frame(in, p) >= 0; p = av_packet_alloc()) packets.push_back(p);

    std::vector<size_t> own;   // the target stream's packets, by their places in the file
    for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i]->stream_index == target) own.push_back(i);
    if (own.size() < 3 * kMovedBy) return done(false, QStringLiteral("too few packets in ") + from);
    size_t k = own.size() / 2;
    const auto clear = [&](size_t j) {
        for (size_t m = j; m <= j + kMovedBy && m < own.size(); ++m)
            if (packets[own[m]]->flags & AV_PKT_FLAG_KEY) return false;
        return true;
    };
    if (kind == AVMEDIA_TYPE_VIDEO)
        while (k + kMovedBy + 1 < own.size() && !clear(k)) ++k;
    if (k + kMovedBy + 1 >= own.size()) return done(false, QStringLiteral("no packet to edit in ") + from);
    const AVRational tb = in->streams[target]->time_base;
    AVPacket* const chosen = packets[own[k]];
    *at = double(chosen->pts == AV_NOPTS_VALUE ? chosen->dts : chosen->pts) * av_q2d(tb);

    switch (edit) {
    case Edit::None: break;
    case Edit::Drop:
        av_packet_free(&packets[own[k]]);
        packets.erase(packets.begin() + qsizetype(own[k]));
        break;
    case Edit::Repeat: {
        const int64_t step = chosen->duration > 0 ? chosen->duration : packets[own[k + 1]]->dts - chosen->dts;
        for (size_t m = k + 1; m < own.size(); ++m) {
            AVPacket* p = packets[own[m]];
            if (p->pts != AV_NOPTS_VALUE) p->pts += step;
            if (p->dts != AV_NOPTS_VALUE) p->dts += step;
        }
        AVPacket* copy = av_packet_clone(chosen);
        if (copy->pts != AV_NOPTS_VALUE) copy->pts += step;
        if (copy->dts != AV_NOPTS_VALUE) copy->dts += step;
        packets.insert(packets.begin() + qsizetype(own[k]) + 1, copy);
        break;
    }
    case Edit::Move: {
        // The bytes go on, the times stay with the places.
        std::vector<AVPacket*> moved;
        for (int m = 0; m <= kMovedBy; ++m) moved.push_back(av_packet_clone(packets[own[k + size_t(m)]]));
        for (int m = 0; m <= kMovedBy; ++m) {
            AVPacket* place = packets[own[k + size_t(m)]];
            AVPacket* bytes = moved[size_t((m + 1) % (kMovedBy + 1))];
            const int64_t pts = place->pts, dts = place->dts, duration = place->duration;
            av_packet_unref(place);
            av_packet_ref(place, bytes);
            place->pts = pts;
            place->dts = dts;
            place->duration = duration;
        }
        for (AVPacket* p : moved) av_packet_free(&p);
        break;
    }
    }

    if (avformat_alloc_output_context2(&out, nullptr, nullptr, toName.constData()) < 0 || !out)
        return done(false, QStringLiteral("cannot write ") + to);
    const bool avi = std::string(out->oformat->name) == "avi", mov = std::string(out->oformat->name) == "mov";
    for (unsigned s = 0; s < in->nb_streams; ++s) {
        AVStream* os = avformat_new_stream(out, nullptr);
        if (!os || avcodec_parameters_copy(os->codecpar, in->streams[s]->codecpar) < 0) return done(false, QStringLiteral("no stream"));
        if (!avi) os->codecpar->codec_tag = 0;
        os->time_base = in->streams[s]->time_base;
        os->avg_frame_rate = in->streams[s]->avg_frame_rate;
        os->r_frame_rate = in->streams[s]->r_frame_rate;
        os->disposition = in->streams[s]->disposition;
        av_dict_copy(&os->metadata, in->streams[s]->metadata, 0);
    }
    if (avio_open(&out->pb, toName.constData(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0)
        return done(false, QStringLiteral("cannot start ") + to);
    // Matroska's reader gives an HEVC part's first pictures no decoding time, which the writer
    // refuses: each gets one just before the next picture's and not after its own showing time
    // (Matroska keeps the showing times alone).
    std::vector<int64_t> next(in->nb_streams, INT64_MAX);
    for (auto it = packets.rbegin(); it != packets.rend(); ++it) {
        AVPacket* p = *it;
        int64_t& after = next[size_t(p->stream_index)];
        if (p->dts == AV_NOPTS_VALUE && p->pts != AV_NOPTS_VALUE) p->dts = std::min(p->pts, after - 1);
        if (p->dts != AV_NOPTS_VALUE) after = p->dts;
    }
    for (AVPacket*& p : packets) {
        av_packet_rescale_ts(p, in->streams[p->stream_index]->time_base, out->streams[p->stream_index]->time_base);
        if (const int e = av_interleaved_write_frame(out, p); e < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(e, text, sizeof text);
            return done(false, QStringLiteral("cannot write a packet to %1: %2").arg(to, QString::fromLatin1(text)));
        }
        av_packet_free(&p);
    }
    packets.clear();
    if (av_write_trailer(out) < 0) return done(false, QStringLiteral("cannot end ") + to);
    if (!done(true, {})) return false;
    if (avi && !aviStartsCopied(from, to)) {
        *why = QStringLiteral("cannot copy the stream headers' starts");
        return false;
    }
    if (mov && !movHeadersCopied(from, to)) {
        *why = QStringLiteral("cannot copy the movie's and the tracks' headers");
        return false;
    }
    return true;
}

// ---- The splits ----

class SplitRates : public SplitRun, public ::testing::WithParamInterface<size_t> {
protected:
    void TearDown() override
    {
        closeTool<Window4k>();
        SplitRun::TearDown();
    }

    // The check of `parts` (all there, in order) against `movie`, as the splits ask it.
    static QString check(const QString& movie, const QStringList& parts)
    {
        return splitsCheck(movie, [parts](int n) { return parts.value(n - 1); })(nullptr);
    }

    // Each part in the middle of the split, copied packet by packet as it is (which passes), then with
    // one picture, then one sound packet, dropped, repeated and moved: each refused, naming the part.
    void expectEditsRefused(const QString& movie, const QStringList& parts)
    {
        const int middle = int(parts.size()) / 2;
        const QString part = parts.at(middle), name = QFileInfo(part).fileName();
        const QString kept = part + QStringLiteral(".kept"), copy = QFileInfo(part).absolutePath() + QStringLiteral("/copy.") +
                                                                    QFileInfo(part).suffix();
        ASSERT_TRUE(QFile::rename(part, kept));
        for (const AVMediaType kind : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO})
            for (const Edit edit : {Edit::None, Edit::Drop, Edit::Repeat, Edit::Move}) {
                SCOPED_TRACE(QStringLiteral("%1 with a %2 packet %3").arg(name, kind == AVMEDIA_TYPE_VIDEO ? "picture" : "sound",
                                                                             editName(edit)).toStdString());
                double at = 0;
                QString why;
                QFile::remove(copy);
                ASSERT_TRUE(copiedWith(kept, copy, kind, edit, &at, &why)) << why.toStdString();
                QFile::remove(part);
                ASSERT_TRUE(QFile::copy(copy, part));
                const QString told = check(movie, parts);
                if (edit == Edit::None) {
                    // Without this, the edits would prove nothing.
                    EXPECT_EQ(told, QString()) << "the part copied as it is";
                    if (!told.isEmpty()) break;
                } else {
                    EXPECT_NE(told, QString()) << "at " << at << " s of the part";
                    if (!told.isEmpty()) EXPECT_TRUE(told.contains(QLatin1Char('"') + name + QLatin1Char('"'))) << told.toStdString();
                }
            }
        QFile::remove(copy);
        QFile::remove(part);
        ASSERT_TRUE(QFile::rename(kept, part));
    }

    // The window's job run to its end: true when it ended well, nothing said.
    template <class W>
    bool splitInWindow(const QString& movie, const QString& dest, const QString& size)
    {
        rec.messages.clear();
        const bool done = split<W>(movie, dest, size);
        EXPECT_TRUE(done);
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
        return done && rec.messages.isEmpty();
    }

    // sMKV through its window (`mb` whole MB), or by mkvmerge with the window's words at a size in kB
    // that makes about `count` parts, then the check: the parts, none where the split was refused.
    QStringList mkvSplit(const QString& movie, const QString& folder, int count, int mb)
    {
        const QString dest = folder + QStringLiteral("/Part.mkv");
        const auto part = [folder](int n) { return folder + QLatin1Char('/') + split::mkvPartName(QStringLiteral("Part.mkv"), n); };
        if (mb > 0) return splitInWindow<Window4j>(movie, dest, QString::number(mb)) ? jobs::existingParts(part) : QStringList();
        const qint64 kb = std::max<qint64>(1, QFileInfo(movie).size() / count / 1024);
        const programs::Result r =
            programs::run(QStringLiteral("mkvmerge"), {"--ui-language", "en_US", "-o", dest, movie, "--split", QStringLiteral("size:%1k").arg(kb)});
        EXPECT_TRUE(r.ok() || r.exitCode == 1) << r.err.toStdString();
        const QStringList parts = jobs::existingParts(part);
        const QString told = check(movie, parts);
        EXPECT_EQ(told, QString());
        return told.isEmpty() ? parts : QStringList();
    }

    // sAVI through its window at the size in MB (to the thousandth) that makes about `count` parts.
    QStringList aviSplit(const QString& movie, const QString& folder, int count)
    {
        const QString dest = folder + QStringLiteral("/Piece.avi");
        const double mb = double(QFileInfo(movie).size()) / count / 1048576.0 * 1.001;
        if (!splitInWindow<Window4l>(movie, dest, QString::number(mb, 'f', 3))) return {};
        const QString base = split::aviBase(dest);
        return jobs::existingParts([base](int n) { return split::aviPartName(base, n); });
    }

    // sQTime through its window, clips of the movie's length over `count` (at least 1 s).
    QStringList clipSplit(const QString& movie, const QString& folder, int seconds, int count)
    {
        tools::handOff10(movieAt(movie));
        Window4k* k = Window4k::existing();
        EXPECT_TRUE(k);
        if (!k) return {};
        const QString dest = folder + QStringLiteral("/Clip.mov");
        k->OutField1->setText(dest);
        k->DurationField1->setText(QString::number(double(seconds) / count, 'f', 3));
        const int made = k->CountField1->text().toInt();
        rec.messages.clear();
        const bool done = clipsSplit(k, rec.messages, 120000);
        EXPECT_TRUE(done);
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
        closeTool<Window4k>();
        if (!done || !rec.messages.isEmpty()) return {};
        QStringList clips;
        for (int i = 1; i <= made; ++i) clips << tools::clipPath(dest, i);
        return clips;
    }

    // A split's parts, when it passed: 3 to 30 of them (as many as the key frames allow); then edited.
    void expectParts(const QString& movie, const QStringList& parts)
    {
        if (parts.isEmpty()) return;   // refused, as said
        EXPECT_GE(parts.size(), 3);
        EXPECT_LE(parts.size(), 30);
        if (parts.size() >= 3) expectEditsRefused(movie, parts);
    }

public:
    void splitRow()
    {
        const Row& row = rows()[GetParam()];
        const QString folder = hostileFolder(tmp);
        const QString movie = folder + QLatin1Char('/') + movieName(row);
        ASSERT_TRUE(ffmpegMakes(makeWords(row, movie))) << movie.toStdString();
        const QString stem = folder + QLatin1Char('/') + QFileInfo(movie).completeBaseName();

        if (row.clips > 0) {
            SCOPED_TRACE("sQTime");
            expectParts(movie, clipSplit(movie, folder, row.seconds, row.clips));
        }
        if (row.mkvParts > 0) {
            SCOPED_TRACE("sMKV");
            const QString mkv = stem + QStringLiteral(".mkv");
            const programs::Result made =
                row.mkvByMkvmerge ? programs::run(QStringLiteral("mkvmerge"), {"-q", "-o", mkv, movie})
                                  : programs::run(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", movie, "-map", "0", "-c", "copy", mkv});
            ASSERT_TRUE(made.ok()) << made.err.toStdString();
            const QString sub = folder + QStringLiteral("/mkv");
            ASSERT_TRUE(QDir().mkpath(sub));
            expectParts(mkv, mkvSplit(mkv, sub, row.mkvParts, row.mkvMb));
        }
        if (row.aviParts > 0) {
            SCOPED_TRACE("sAVI");
            const QString avi = stem + QStringLiteral(".avi");
            QStringList words{"-nostdin", "-v", "error", "-i", movie, "-map", "0", "-c", "copy"};
            if (row.codec == Codec::H264Bframes || row.codec == Codec::H264) words << "-bsf:v" << "h264_mp4toannexb";
            const programs::Result made = programs::run(QStringLiteral("ffmpeg"), words << avi);
            ASSERT_TRUE(made.ok()) << made.err.toStdString();
            const QString sub = folder + QStringLiteral("/avi");
            ASSERT_TRUE(QDir().mkpath(sub));
            expectParts(avi, aviSplit(avi, sub, row.aviParts));
        }
        EXPECT_TRUE(noCanary(tmp));
    }
};

std::string rowName(const ::testing::TestParamInfo<size_t>& info)
{
    std::string name = rows()[info.param].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::vector<size_t> allRows()
{
    std::vector<size_t> r(rows().size());
    for (size_t i = 0; i < r.size(); ++i) r[i] = i;
    return r;
}

} // namespace

TEST_P(SplitRates, EverySplitPassesAndEveryPacketEditIsRefused) { splitRow(); }
INSTANTIATE_TEST_SUITE_P(Rows, SplitRates, ::testing::ValuesIn(allRows()), rowName);
