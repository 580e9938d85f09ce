// Where a part may start: at a key frame, after which decoding gives the movie's pictures, never at a
// recovery point whose pictures are not whole yet. x264's intra refresh writes no key frame after its
// first picture: its recovery points are P pictures that FFmpeg, and the containers it writes, mark as
// key frames all the same, and decoding begun at one gives whole pictures only some pictures later.
// Every part is judged as a player opens it (FFmpeg with its edit lists applied: a MOV's decoding
// begins at its last sync sample shown at or before its edit's start). sQTime's clips of such a movie
// show, one after the other, every picture the movie shows, each the movie's, and the check passes
// them; mkvmerge's and avisplit's parts, which start where the file marks a key frame, are refused,
// with the reason, unless every part decodes whole. Plain, open-group, HEVC, MPEG-4 and mid-group movies pass as before.
#include "media/Media.h"
#include "media/Shown.h"
#include "platform/Programs.h"
#include "support/Decoding.h"
#include "support/TestSupport.h"
#include "tools/common/OutputCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sched.h>
#include <utime.h>

using namespace testsupport;

namespace {

// Moving pictures at 25 a second, small. 128x64 is 8 macroblocks wide: x264's intra refresh makes a
// recovery point's pictures whole 6 reference pictures on (9 with B-frames, whose recovery picture
// is a B picture that others lean on: the B pictures decoded after it share its frame_num without
// being it, and those decoded after it are shown before it, not whole), and counts frame_num up to
// 16 before it wraps to 0.
QStringList moving(double seconds, const char* size = "128x64")
{
    return {"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1:r=25:d=%2,noise=alls=20:allf=t").arg(QLatin1String(size)).arg(seconds)};
}
QStringList x264(const char* params) { return {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-x264-params", QLatin1String(params)}; }

// An H.264 stream (units after start codes) with each unit of NAL type `type` rewritten: `rewrite`
// is given its payload after the unit's header, without its emulation prevention bytes, and gives the
// new one.
QByteArray withUnitsRewritten(const QByteArray& stream, int type, const std::function<QByteArray(const QByteArray&)>& rewrite)
{
    QByteArray result;
    const QByteArray code("\0\0\x01", 3);
    for (qsizetype at = stream.indexOf(code); at >= 0;) {
        const qsizetype next = stream.indexOf(code, at + 3);
        // (A unit runs to the next start code, whose leading zero may be a fourth byte of it.)
        QByteArray unit = stream.mid(at + 3, next < 0 ? -1 : next - at - 3);
        at = next;
        while (unit.endsWith('\0')) unit.chop(1);
        if (unit.isEmpty()) continue;
        if ((unit[0] & 0x1f) == type) {
            QByteArray raw;
            for (qsizetype i = 1, zeros = 0; i < unit.size(); ++i) {
                if (zeros >= 2 && unit[i] == 3) { zeros = 0; continue; }
                zeros = unit[i] == 0 ? zeros + 1 : 0;
                raw += unit[i];
            }
            raw = rewrite(raw);
            unit.truncate(1);
            for (qsizetype i = 0, zeros = 0; i < raw.size(); ++i) {
                if (zeros >= 2 && uint8_t(raw[i]) <= 3) { unit += '\x03'; zeros = 0; }
                unit += raw[i];
                zeros = raw[i] == 0 ? zeros + 1 : 0;
            }
        }
        result += QByteArray("\0\0\0\x01", 4) + unit;
    }
    return result;
}

// The bits of a unit's payload, read in order.
struct Bits {
    QByteArray in;
    qsizetype at = 0;
    unsigned bit() { return at / 8 < in.size() ? (uint8_t(in[at / 8]) >> (7 - at++ % 8)) & 1 : (at++, 0); }
    unsigned bits(int n) { unsigned v = 0; while (n--) v = v << 1 | bit(); return v; }
    unsigned ue() { int z = 0; while (!bit() && z < 32) ++z; return (1u << z) - 1 + bits(z); }
};

// An H.264 stream (High 4:4:4) whose sequence parameter sets are rewritten to carry all twelve
// scaling lists, each step as large as the syntax allows: about a kilobyte, as some encoders write
// them (x264 puts its lists in the picture parameter sets, which win, so the pictures stay as they
// were encoded).
QByteArray withLongSequenceHeaders(const QByteArray& stream)
{
    return withUnitsRewritten(stream, 7, [](const QByteArray& payload) {
        std::vector<int> out;
        const auto put = [&](unsigned v, int n) { while (n--) out.push_back(int(v >> n & 1)); };
        const auto ue = [&](unsigned v) { ++v; const int n = 32 - __builtin_clz(v); put(0, n - 1); put(v, n); };
        Bits b{payload};
        put(b.bits(24), 24);   // profile, constraints, level
        ue(b.ue());            // its id
        const unsigned chroma = b.ue();
        ue(chroma);
        if (chroma == 3) put(b.bit(), 1);
        ue(b.ue());
        ue(b.ue());
        put(b.bit(), 1);
        b.bit();   // no scaling matrix: one now
        put(1, 1);
        for (int list = 0; list < 12; ++list) {
            put(1, 1);
            for (int k = 0; k < (list < 6 ? 16 : 64); ++k) ue(k % 2 == 0 ? 253 : 254);   // +127, -127
        }
        qsizetype last = b.in.size() * 8 - 1;   // the stop bit
        while (last > 0 && !((uint8_t(b.in[last / 8]) >> (7 - last % 8)) & 1)) --last;
        while (b.at < last) put(b.bit(), 1);
        put(1, 1);
        while (out.size() % 8) out.push_back(0);
        QByteArray rewritten;
        for (size_t i = 0; i < out.size(); i += 8) {
            uint8_t v = 0;
            for (size_t k = 0; k < 8; ++k) v = uint8_t(v << 1 | out[i + k]);
            rewritten += char(v);
        }
        return rewritten;
    });
}

// The same stream with every recovery point message's recovery_frame_cnt made 0, as some writers put
// it, its other fields kept: the pictures still come out whole only as many pictures on as the
// encoder counted.
QByteArray withRecoveryCountsZero(const QByteArray& stream)
{
    return withUnitsRewritten(stream, 6, [](QByteArray raw) {
        for (qsizetype i = 0; i + 2 < raw.size() && uint8_t(raw[i]) != 0x80;) {
            int type = 0, size = 0;
            while (uint8_t(raw[i]) == 0xff) type += 255, ++i;
            type += uint8_t(raw[i++]);
            while (uint8_t(raw[i]) == 0xff) size += 255, ++i;
            size += uint8_t(raw[i++]);
            if (type == 6 && size > 0 && i + size <= raw.size()) {
                Bits b{raw, i * 8};
                b.ue();
                const unsigned flags = b.bits(4);   // exact match, broken link, slice groups
                QByteArray payload(size, '\0');
                payload[0] = char(0x80 | flags << 3);   // ue(0), then the flags
                raw.replace(i, size, payload);
            }
            i += size;
        }
        return raw;
    });
}

enum class Split { QTime, Mkv, Avi };
// What the split's parts must do: show, one after the other, every picture the movie shows, each the
// movie's, the check passing them; pass the check; or be refused by it for what they cannot decode,
// where they do not decode whole.
enum class Expect { Whole, Passes, RefusedOrWhole };

struct Row {
    const char* name;
    const char* movie;
    Split split;
    Expect expect;
    // sQTime's clip lengths, each a split of its own: each puts a clip's start between a recovery
    // point and its recovery picture, where the clip's lead-in begins at an earlier one (or at the
    // key frame), hidden.
    std::vector<double> seconds = {1.5};
    // The split runs on one CPU, as taskset leaves it: one proof at a time, the clips cut meanwhile
    // waiting for theirs, so that clips whose decoding begins at the same packet are proved together.
    bool oneCpu = false;
    // The movie's pictures that the proofs compare clips with are decoded in pieces of this many
    // seconds, each from a key frame of the file's index (0: as the movie's length chooses, from its
    // start for a movie this short).
    double pieces = 0;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class KeyFrames : public ::testing::TestWithParam<Row> {
protected:
    // One folder for the movies of both suites (the table's and the reading's), made at the first
    // call and removed when the program ends.
    static QString path(const QString& name)
    {
        static SuiteFolder folder;
        static const bool opened = (folder.open(), true);
        (void)opened;
        return folder.path(name);
    }

    // The movie of that name, made the first time it is asked for: encoded as an MP4 (or the MOV
    // named), then copied into the other containers.
    static QString movie(const QString& name)
    {
        static const std::map<QString, QStringList> recipes = {
            // 6 s, a recovery point every 1.2 s (keyint 30), with B-frames and without.
            {"intra refresh.mp4", moving(6) + x264("intra-refresh=1:keyint=30")},
            {"intra refresh no b-frames.mp4", moving(6) + x264("intra-refresh=1:keyint=30:bframes=0")},
            // One every 2.4 s (keyint 60), 7 s.
            {"intra refresh 60.mp4", moving(7) + x264("intra-refresh=1:keyint=60")},
            {"intra refresh 60 no b-frames.mp4", moving(7) + x264("intra-refresh=1:keyint=60:bframes=0")},
            // One at 10.08 s (keyint 250), 11 s: a clip from 10.2 s on starts 10 s back, at the key frame.
            {"intra refresh 250.mp4", moving(11) + x264("intra-refresh=1:keyint=250")},
            // One every 0.96 s (keyint 24), no B-frames: every second one has frame_num 0 (1.92 s,
            // 3.84 s), where FFmpeg's decoder cannot begin. The clip from 2.4 s on would begin at the one
            // of 1.92 s, whole by 2.16 s: it begins at the one of 0.96 s instead.
            {"intra refresh frame 0.mp4", moving(4.8) + x264("intra-refresh=1:keyint=24:bframes=0")},
            {"idr.mp4", moving(6) + x264("keyint=25")},
            {"open gop.mp4", moving(6) + x264("open-gop=1:keyint=25:min-keyint=25:scenecut=0")},
            {"x265.mp4", moving(6) + QStringList{"-c:v", "libx265", "-x265-params", "log-level=none:keyint=25", "-tag:v", "hvc1"}},
            // MPEG-4 part 2 with two B-frames in a MOV, 12 s, cut at 5 and at 7 s: the pictures just
            // before each cut are B pictures whose next picture (5.08 s, 7.08 s) rides hidden at the
            // clip's end.
            {"mpeg4 b-frames.mov", moving(12, "64x48") + QStringList{"-c:v", "mpeg4", "-bf", "2", "-g", "250"}},
            // Intra refresh with a B-pyramid and four reference pictures, a recovery point every 0.48 s:
            // the recovery points' counts are not enough where a clip starts 0.5 s apart; decoding its
            // opening proves it and a longer lead-in makes it whole.
            {"intra refresh b-pyramid.mp4", QStringList{"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=10"}
                                                 + x264("keyint=12:intra-refresh=1:ref=4:bframes=3:b-adapt=2:b-pyramid=normal")},
            // MPEG-4 part 2 from libxvid with two B-frames in a MOV: no composition offsets, its pictures
            // placed by the decoder's delay alone; a clip that starts at a key frame shows first the
            // picture decoded before it, as the movie does there.
            {"xvid b-frames.mov", QStringList{"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=12", "-c:v", "libxvid", "-q:v", "4", "-g", "60",
                                              "-bf", "2", "-tag:v", "mp4v"}},
            // Movies whose last picture is a key frame that the pictures shown just before it follow in
            // decoding order (an open group's, B-frames), shown alone by the last clip: 8.92 s, a key
            // frame every 37 pictures, the last at 8.88 s, in clips of 1.48 s (H.264, and HEVC, whose
            // open groups' leading pictures FFmpeg's decoder skips); MPEG-4 part 2 with two B-frames,
            // whose key frames come every 36 pictures, 8.8 s in clips of 1.46 s.
            {"open gop last picture.mp4", QStringList{"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=8.92"}
                                              + x264("keyint=37:min-keyint=37:scenecut=0:open-gop=1:b-pyramid=normal:bframes=3")},
            {"mpeg4 b-frames last picture.mov", QStringList{"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=8.8", "-c:v", "mpeg4", "-bf", "2", "-g", "37"}},
            {"x265 last picture.mp4", QStringList{"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=8.92", "-c:v", "libx265", "-x265-params",
                                                  "log-level=none:keyint=37:min-keyint=37:scenecut=0", "-tag:v", "hvc1"}},
        };
        // Raw H.264 streams (their x264 options), some with every recovery point counted 0.
        static const std::map<QString, std::pair<QStringList, bool>> raw = {
            {"h264 raw b-frames.mp4", {moving(12) + x264("keyint=50"), false}},
            // A recovery point every 2.4 s whose messages say 0, 20 macroblocks wide: its pictures come
            // out whole some 20 pictures on.
            {"intra refresh count 0.mp4", {moving(9, "320x180") + x264("intra-refresh=1:keyint=60:bframes=0"), true}},
            {"intra refresh count 0 b-frames.mp4", {moving(9, "320x180") + x264("intra-refresh=1:keyint=60"), true}},
        };
        // Xvid's options: two B-frames, pictures not coded where they repeat; and packed B-frames.
        static const std::map<QString, QString> xvid = {
            {"xvid not coded.mov", QStringLiteral("bitrate=300:max_bframes=2:frame_drop_ratio=80")},
            {"xvid packed.mov", QStringLiteral("bitrate=300:max_bframes=2:packed")},
        };
        static std::map<QString, QString> made;
        if (const auto found = made.find(name); found != made.end()) return found->second;
        const QString film = path(name);
        if (recipes.count(name)) {
            EXPECT_TRUE(ffmpeg(QStringList{"-y"} + recipes.at(name) + QStringList{film})) << name.toStdString();
        } else if (name == QLatin1String("mid-group.mp4")) {
            // Cut from the plain movie with ffmpeg's stream copy at 1.3 s: it starts at the key frame
            // of 1.0 s, its edit list showing from 1.3 s on.
            EXPECT_TRUE(ffmpeg({"-y", "-ss", "1.3", "-i", movie(QStringLiteral("idr.mp4")), "-c", "copy", film}));
        } else if (name == QLatin1String("long sequence header.mp4")) {
            // Intra refresh (keyint 16) whose sequence parameter sets carry twelve long scaling lists.
            const QString raw = path(QStringLiteral("long sequence header.h264"));
            EXPECT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=10", "-pix_fmt", "yuv444p", "-c:v", "libx264", "-x264-params",
                                "keyint=16:intra-refresh=1:bframes=0", "-f", "h264", raw}));
            QFile f(raw);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            const QByteArray rewritten = withLongSequenceHeaders(f.readAll());
            f.resize(0);
            f.write(rewritten);
            f.close();
            EXPECT_TRUE(ffmpeg({"-y", "-r", "25", "-i", raw, "-c", "copy", film}));
        } else if (raw.count(name)) {
            // An H.264 stream written raw, then put in an MP4 by ffmpeg's stream copy, as most raw
            // streams are wrapped: no composition offsets, its B pictures placed by the decoder alone.
            const QString h264 = path(name + QStringLiteral(".h264"));
            EXPECT_TRUE(ffmpeg(QStringList{"-y"} + raw.at(name).first + QStringList{"-f", "h264", h264}));
            if (raw.at(name).second) {
                QFile f(h264);
                EXPECT_TRUE(f.open(QIODevice::ReadWrite));
                const QByteArray rewritten = withRecoveryCountsZero(f.readAll());
                f.resize(0);
                f.write(rewritten);
            }
            EXPECT_TRUE(ffmpeg({"-y", "-i", h264, "-c", "copy", film}));
        } else if (xvid.count(name)) {
            // libxvid through mencoder, as its users make it, then into a MOV by ffmpeg's stream copy:
            // no composition offsets. The source holds each picture for five: Xvid codes the repeats
            // as pictures it does not code where it may drop them. 24 s: the cutter reads such a movie
            // while its decoding goes on, a packet that gives no picture once 256 more were decoded.
            const QString source = path(QStringLiteral("xvid source.avi")), avi = path(name + QStringLiteral(".avi"));
            EXPECT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=24", "-vf", "fps=5,fps=25", "-c:v", "mjpeg", "-q:v", "3", source}));
            EXPECT_TRUE(programs::run(QStringLiteral("mencoder"), {"-really-quiet", source, "-nosound", "-ovc", "xvid", "-xvidencopts", xvid.at(name), "-o", avi}, 120000).ok());
            EXPECT_TRUE(ffmpeg({"-y", "-i", avi, "-c", "copy", film}));
        } else if (name == QLatin1String("every picture marked.mov")) {
            // MPEG-4 part 2, a key frame each second, whose sync-sample table is made a free box: a MOV
            // without one marks every picture as a place to begin, its P pictures too.
            EXPECT_TRUE(ffmpeg(QStringList{"-y"} + moving(6) + QStringList{"-c:v", "mpeg4", "-g", "25", film}));
            QFile f(film);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            const qsizetype at = bytes.indexOf("stss");
            EXPECT_GT(at, 0);
            bytes.replace(at, 4, "free");
            f.seek(0);
            f.write(bytes);
        } else if (name == QLatin1String("no key frame.mp4")) {
            // Cut from an intra-refresh movie at a recovery point (the packets ffmpeg's -ss finds
            // marked, -copyinkf): no key frame at all, its first pictures whole only from that point's
            // recovery picture, as a player shows them.
            EXPECT_TRUE(ffmpeg({"-y", "-ss", "2.2", "-i", movie(QStringLiteral("intra refresh.mp4")), "-c", "copy", "-copyinkf", film}));
        } else {
            // (FFmpeg's Matroska writer marks no track as the default one unless told, where the MP4 is.)
            const QString mp4 = movie(QFileInfo(name).completeBaseName() + QStringLiteral(".mp4"));
            EXPECT_TRUE(ffmpeg({"-y", "-i", mp4, "-c", "copy", "-disposition:v", "default", film})) << name.toStdString();
        }
        return made[name] = film;
    }

    // The movie split as the split does, into parts named after it: sQTime's clips of `seconds` (as
    // many as its count), or mkvmerge's or avisplit's parts of a quarter of its size. The parts' names.
    static std::function<QString(int)> split(const QString& film, Split how, double seconds = 1.5, bool oneCpu = false, double pieces = 0)
    {
        const QString base = path(QFileInfo(film).fileName()
                                  + (how == Split::QTime ? QStringLiteral(" clip %1%2%3").arg(seconds).arg(oneCpu ? " one cpu" : "").arg(pieces > 0 ? " pieces" : "")
                                                         : QStringLiteral(" part")));
        if (pieces > 0) {
            media::setDecodingPiecesForTests(pieces);
            // A new change time: the movie is decoded afresh, not taken from a row before.
            ::utime(QFile::encodeName(film).constData(), nullptr);
        }
        const auto wholeAgain = qScopeGuard([] { media::setDecodingPiecesForTests(0); });
        if (how == Split::QTime) {
            // The cutter's threads take the CPUs of the thread that starts them.
            cpu_set_t own;
            CPU_ZERO(&own);
            EXPECT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
            const auto restore = qScopeGuard([&] { sched_setaffinity(0, sizeof own, &own); });
            if (oneCpu) {
                cpu_set_t one;
                CPU_ZERO(&one);
                for (int c = 0; c < CPU_SETSIZE; ++c)
                    if (CPU_ISSET(c, &own)) {
                        CPU_SET(c, &one);
                        break;
                    }
                EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
            }
            const auto part = [base](int n) { return QStringLiteral("%1_%2.mov").arg(base).arg(n); };
            const int count = int(media::clipCount(media::cutFacts(film), seconds));
            media::Cutter cutter(film);
            // As the split cuts them: each clip's proof goes on beside the next cuts.
            for (int n = 1; n <= count; ++n) EXPECT_TRUE(cutter.cutAhead(seconds * (n - 1), n < count ? seconds : HUGE_VAL, part(n))) << "clip " << n;
            EXPECT_TRUE(cutter.settle());
            EXPECT_EQ(cutter.inPlace(), count);
            return part;
        }
        const double kb = double(QFileInfo(film).size()) / 1024 / 4;
        const QString ext = how == Split::Mkv ? QStringLiteral("mkv") : QStringLiteral("avi");
        if (how == Split::Mkv)
            EXPECT_TRUE(programs::run(QStringLiteral("mkvmerge"), {"-q", "-o", base + ".mkv", film, "--split", QStringLiteral("size:%1k").arg(int(kb))}).ok());
        else
            EXPECT_TRUE(programs::run(programs::resourcesDir() + QStringLiteral("/avisplit"), {"-s", QString::number(kb / 1024, 'f', 3), "-i", film, "-o", base}).ok());
        return [base, ext](int n) { return QStringLiteral("%1-%2.%3").arg(base).arg(n, 3, 10, QLatin1Char('0')).arg(ext); };
    }

    // The parts that exist, from the first.
    static QStringList partsOf(const std::function<QString(int)>& part)
    {
        QStringList parts;
        for (int n = 1; QFile::exists(part(n)); ++n) parts << part(n);
        return parts;
    }

    // The parts' pictures, one after the other, are the movie's as a player opens it (`shows`). A
    // movie's raw H.264 stream with B-frames wrapped without composition offsets is read by FFmpeg
    // by its decoding times where it applies the movie's edit list: it hides some of the first
    // pictures, which the edit list shows. The parts may show those too (and only those).
    static void expectMoviesPictures(const QString& film, const std::vector<std::string>& parts, const std::vector<std::string>& shows)
    {
        if (parts == shows) return;
        const std::vector<std::string>& first = decoded(film).md5;
        std::vector<std::string> left;
        for (size_t p = 0, s = 0; p < parts.size(); ++p) {
            if (s < shows.size() && parts[p] == shows[s]) ++s;
            else if (p < 10 && std::find(first.begin(), first.begin() + std::min<std::ptrdiff_t>(10, first.size()), parts[p]) != first.end()) continue;
            left.push_back(parts[p]);
        }
        EXPECT_EQ(left, shows);
    }

    // The pictures the files show one after the other, as a player opens each (played()).
    static std::vector<std::string> pictures(const QStringList& files)
    {
        readAhead(files);
        std::vector<std::string> all;
        for (const QString& f : files) {
            const std::vector<std::string>& md5 = played(f);
            all.insert(all.end(), md5.begin(), md5.end());
        }
        return all;
    }
};

TEST_P(KeyFrames, PartsStartWhereDecodingGivesTheMoviesPictures)
{
    const Row& r = GetParam();
    const QString film = movie(QString::fromLatin1(r.movie));
    const std::vector<std::string> shows = played(film);
    ASSERT_GT(shows.size(), 50u);
    for (const double seconds : r.split == Split::QTime ? r.seconds : std::vector<double>{0}) {
        SCOPED_TRACE(seconds);
        const std::function<QString(int)> part = split(film, r.split, seconds, r.oneCpu, r.pieces);
        const QStringList parts = partsOf(part);
        ASSERT_GE(parts.size(), 2);
        const QString told = splitsCheck(film, part)(nullptr);
        switch (r.expect) {
        case Expect::Whole:
            EXPECT_EQ(told, QString());
            expectMoviesPictures(film, pictures(parts), shows);
            if (r.split == Split::QTime) {
                // And each at its time, as the movie shows it.
                const Decoded whole = decoded(film);
                expectPicturesSplit(film, parts, seconds, double(*std::min_element(whole.at.begin(), whole.at.end())) * double(whole.num) / double(whole.den));
            }
            break;
        case Expect::Passes:
            EXPECT_EQ(told, QString());
            break;
        case Expect::RefusedOrWhole:
            if (told.isEmpty()) {
                EXPECT_EQ(pictures(parts), shows);
            } else {
                // Named: a part after the first, from where it starts.
                EXPECT_TRUE(told.contains(QStringLiteral("\" cannot show the movie's pictures from ")) && told.endsWith(QStringLiteral(": it does not hold the packets they are decoded from as the movie does.")))
                    << told.toStdString();
                EXPECT_TRUE(std::any_of(parts.begin() + 1, parts.end(), [&](const QString& p) { return told.startsWith(QStringLiteral("The part \"%1\"").arg(QFileInfo(p).fileName())); }))
                    << told.toStdString();
            }
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeyFrames,
    ::testing::Values(Row{"IntraRefreshMp4ByQTime", "intra refresh.mp4", Split::QTime, Expect::Whole},
                      Row{"IntraRefreshMovByQTime", "intra refresh.mov", Split::QTime, Expect::Whole},
                      Row{"IntraRefreshNoBFramesMp4ByQTime", "intra refresh no b-frames.mp4", Split::QTime, Expect::Whole, {1.3}},
                      Row{"IntraRefreshNoBFramesMkvByQTime", "intra refresh no b-frames.mkv", Split::QTime, Expect::Whole, {1.3}},
                      Row{"IntraRefresh60ByQTime", "intra refresh 60.mp4", Split::QTime, Expect::Whole, {2.5}},
                      Row{"IntraRefresh60NoBFramesByQTime", "intra refresh 60 no b-frames.mp4", Split::QTime, Expect::Whole, {2.5}},
                      Row{"IntraRefresh250ByQTime", "intra refresh 250.mp4", Split::QTime, Expect::Whole, {5.1}},
                      Row{"IntraRefreshAtFrameNumberZeroByQTime", "intra refresh frame 0.mp4", Split::QTime, Expect::Whole, {1.2}},
                      Row{"NoKeyFrameByQTime", "no key frame.mp4", Split::QTime, Expect::Whole, {1.7}},
                      Row{"IntraRefreshMkvByMkv", "intra refresh.mkv", Split::Mkv, Expect::RefusedOrWhole},
                      Row{"IntraRefreshMp4ByMkv", "intra refresh.mp4", Split::Mkv, Expect::RefusedOrWhole},
                      Row{"IntraRefreshAviByAvi", "intra refresh.avi", Split::Avi, Expect::RefusedOrWhole},
                      Row{"IdrMp4ByQTime", "idr.mp4", Split::QTime, Expect::Whole},
                      Row{"IdrMkvByMkv", "idr.mkv", Split::Mkv, Expect::Passes},
                      Row{"MidGroupByQTime", "mid-group.mp4", Split::QTime, Expect::Whole},
                      Row{"OpenGopMp4ByQTime", "open gop.mp4", Split::QTime, Expect::Whole},
                      Row{"OpenGopMkvByMkv", "open gop.mkv", Split::Mkv, Expect::Passes},
                      Row{"X265Mp4ByQTime", "x265.mp4", Split::QTime, Expect::Whole},
                      Row{"X265MkvByMkv", "x265.mkv", Split::Mkv, Expect::Passes},
                      Row{"Mpeg4BFramesMovByQTime", "mpeg4 b-frames.mov", Split::QTime, Expect::Whole, {5, 7}},
                      Row{"OpenGopLastClipOfOnePictureByQTime", "open gop last picture.mp4", Split::QTime, Expect::Whole, {1.48, 2.96}},
                      Row{"Mpeg4BFramesLastClipOfOnePictureByQTime", "mpeg4 b-frames last picture.mov", Split::QTime, Expect::Whole, {1.46}},
                      Row{"X265LastClipOfOnePictureByQTime", "x265 last picture.mp4", Split::QTime, Expect::Whole, {1.48}},
                      Row{"IntraRefreshBPyramidByQTime", "intra refresh b-pyramid.mp4", Split::QTime, Expect::Whole, {0.5, 2}},
                      Row{"LongSequenceHeaderByQTime", "long sequence header.mp4", Split::QTime, Expect::Whole, {1, 1.5}},
                      Row{"XvidBFramesMovByQTime", "xvid b-frames.mov", Split::QTime, Expect::Whole, {1, 5, 7}},
                      Row{"EveryPictureMarkedByQTime", "every picture marked.mov", Split::QTime, Expect::Whole, {1.3}},
                      Row{"XvidNotCodedMovByQTime", "xvid not coded.mov", Split::QTime, Expect::Whole, {1, 5, 7}},
                      Row{"XvidPackedMovByQTime", "xvid packed.mov", Split::QTime, Expect::Whole, {1, 3.5}},
                      Row{"H264RawBFramesMp4ByQTime", "h264 raw b-frames.mp4", Split::QTime, Expect::Whole, {0.5, 3}},
                      Row{"IntraRefreshCountZeroByQTime", "intra refresh count 0.mp4", Split::QTime, Expect::Whole, {1, 2.5}},
                      Row{"IntraRefreshCountZeroBFramesByQTime", "intra refresh count 0 b-frames.mp4", Split::QTime, Expect::Whole, {2.5}},
                      // Clips shorter than a recovery point's span, proved in pairs on one decoding;
                      // where the counts say 0 those pairs are not whole until cut again.
                      Row{"IntraRefresh60OnOneCpuByQTime", "intra refresh 60.mp4", Split::QTime, Expect::Whole, {1}, true},
                      Row{"IntraRefreshCountZeroOnOneCpuByQTime", "intra refresh count 0 b-frames.mp4", Split::QTime, Expect::Whole, {1}, true},
                      Row{"IntraRefreshBPyramidOnOneCpuByQTime", "intra refresh b-pyramid.mp4", Split::QTime, Expect::Whole, {0.3}, true},
                      // The movie's pictures decoded in pieces, each joined to the one before where
                      // they agree: from recovery points (their counts said or 0), x265's open groups.
                      Row{"IntraRefreshInPiecesByQTime", "intra refresh.mp4", Split::QTime, Expect::Whole, {1, 1.5}, false, 2},
                      Row{"IntraRefreshCountZeroInPiecesByQTime", "intra refresh count 0.mp4", Split::QTime, Expect::Whole, {1, 2.5}, false, 2},
                      Row{"IntraRefresh60InPiecesByQTime", "intra refresh 60.mp4", Split::QTime, Expect::Whole, {1, 2.5}, false, 2},
                      Row{"IntraRefreshBPyramidInPiecesByQTime", "intra refresh b-pyramid.mp4", Split::QTime, Expect::Whole, {0.5, 2}, false, 2},
                      Row{"IntraRefreshCountZeroMkvByMkv", "intra refresh count 0.mkv", Split::Mkv, Expect::RefusedOrWhole},
                      Row{"IntraRefreshCountZeroAviByAvi", "intra refresh count 0.avi", Split::Avi, Expect::RefusedOrWhole},
                      Row{"IntraRefreshCountZeroBFramesMkvByMkv", "intra refresh count 0 b-frames.mkv", Split::Mkv, Expect::RefusedOrWhole}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A clip that starts on the picture just before a recovery picture (the first reference picture its
// recovery frames on), in showing order, or on that picture itself. The B pictures decoded after the
// recovery picture and shown before it are not whole: FFmpeg's decoder shows none of them. Each pair
// of clips (to the start, and from it to the end) shows every picture of the movie.
TEST_F(KeyFrames, ClipsStartingAroundARecoveryPicture)
{
    const QString film = movie(QStringLiteral("intra refresh.mp4"));
    const media::Shown shown = media::shown(film);
    ASSERT_EQ(shown.pictureTracks.size(), 1u);
    const auto& track = shown.pictureTracks[0];
    // The second recovery point's recovery picture.
    int recovery = -1;
    for (size_t c = 0, seen = 0; c < track.coded.size() && recovery < 0; ++c)
        if (track.coded[c].recovers > 0 && ++seen == 2) recovery = track.coded[c + size_t(track.coded[c].recovers)].shown;
    ASSERT_GT(recovery, 0);
    for (const int first : {recovery - 1, recovery}) {
        SCOPED_TRACE(first);
        // Halfway into the picture before: the cut moves to the first picture's start.
        const double at = (track.starts[size_t(first) - 1] + track.starts[size_t(first)]) / 2;
        const auto clip = [first](int n) { return path(QStringLiteral("around %1_%2.mov").arg(first).arg(n)); };
        media::Cutter cutter(film);
        ASSERT_TRUE(cutter.cut(0, at, clip(1)));
        ASSERT_TRUE(cutter.cut(at, HUGE_VAL, clip(2)));
        EXPECT_EQ(tools::partsCheck(film, clip, tools::CutLoss::None)(nullptr), QString());
        EXPECT_EQ(pictures({clip(1), clip(2)}), played(film));
    }
}

// The reading tells the same places to start in every container: AVCC units in an MP4 and a Matroska
// file, start codes in a transport stream. Intra refresh: a key frame first, then a recovery point
// every 1.2 s (5 marked packets), whose pictures are whole 9 reference pictures on: the last one's
// never, within the movie. The pictures between are no place to start. Nor is a recovery point at
// frame_num 0: keyint 24 puts every second one there.
TEST_F(KeyFrames, TheReadingTellsKeyFramesFromRecoveryPointsInEveryContainer)
{
    std::vector<std::vector<int>> found;
    for (const char* name : {"intra refresh.mp4", "intra refresh.mkv", "intra refresh.ts"}) {
        SCOPED_TRACE(name);
        const media::Shown shown = media::shown(movie(QString::fromLatin1(name)));
        ASSERT_EQ(shown.pictureTracks.size(), 1u);
        const auto& coded = shown.pictureTracks[0].coded;
        ASSERT_EQ(coded.size(), 150u);
        std::vector<int> starts;   // each packet's Coded::recovers
        for (const auto& c : coded) {
            starts.push_back(c.recovers);
            EXPECT_EQ(c.key, c.recovers == 0);
            if (c.recovers >= 0) EXPECT_TRUE(c.marked);
        }
        EXPECT_TRUE(coded[0].key);
        EXPECT_EQ(std::count_if(coded.begin(), coded.end(), [](const auto& c) { return c.marked; }), 5);
        EXPECT_EQ(std::count(starts.begin(), starts.end(), 0), 1);
        EXPECT_EQ(std::count_if(starts.begin(), starts.end(), [](int n) { return n > 0; }), 4);
        found.push_back(starts);
    }
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], found[1]);
    EXPECT_EQ(found[0], found[2]);

    const media::Shown shown = media::shown(movie(QStringLiteral("intra refresh frame 0.mp4")));
    ASSERT_EQ(shown.pictureTracks.size(), 1u);
    std::vector<int> marked;   // Coded::recovers of each marked packet
    for (const auto& c : shown.pictureTracks[0].coded)
        if (c.marked) marked.push_back(c.recovers);
    EXPECT_EQ(marked, (std::vector<int>{0, 6, -1, 6, -1}));
}

// A clip remade by ffmpeg's stream copy: FFmpeg's reading marks every recovery point as a key frame,
// and its writer makes sync samples of them, those within the clip's hidden lead-in too. A player
// begins decoding at the last one shown at or before the edit's start, past the packets the clip's
// first pictures are decoded from, and shows them not at all: the check refuses the clip, naming it
// and the pictures, as players show it.
// The movie whose recovery points all count 0 pictures to recovery is read as written, every one of
// them a place where the file says decoding gives whole pictures at once: only decoding tells that it
// does not (its rows in the table above).
TEST_F(KeyFrames, RecoveryCountsOfZeroAreReadAsWritten)
{
    const media::Shown shown = media::shown(movie(QStringLiteral("intra refresh count 0.mp4")));
    ASSERT_EQ(shown.pictureTracks.size(), 1u);
    std::vector<int> marked;   // Coded::recovers of each marked packet
    for (const auto& c : shown.pictureTracks[0].coded)
        if (c.marked) marked.push_back(c.recovers);
    EXPECT_EQ(marked, (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(KeyFrames, AClipPlayersBeginPastItsLeadInIsRefused)
{
    const QString film = movie(QStringLiteral("intra refresh.mp4"));
    const std::function<QString(int)> clip = split(film, Split::QTime);
    const QStringList clips = partsOf(clip);
    ASSERT_EQ(pictures(clips), played(film));
    int remade = 0;
    for (int n = 2; n <= clips.size() && remade == 0; ++n) {
        const QString again = path(QStringLiteral("remade.mov"));
        ASSERT_TRUE(ffmpeg({"-y", "-i", clip(n), "-c", "copy", again}));
        if (played(again).size() < played(clip(n)).size() && QFile::remove(clip(n)) && QFile::rename(again, clip(n))) remade = n;
    }
    ASSERT_GT(remade, 0) << "no clip of the movie has a recovery point in its lead-in";
    EXPECT_NE(pictures(clips), played(film));
    const QString told = splitsCheck(film, clip)(nullptr);
    EXPECT_TRUE(told.startsWith(QStringLiteral("The part \"%1\" cannot show the movie's pictures from ").arg(QFileInfo(clip(remade)).fileName()))
                && told.endsWith(QStringLiteral(": players begin decoding it after the packets they are decoded from.")))
        << told.toStdString();
}

} // namespace
