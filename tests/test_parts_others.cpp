// The split's check of what sQTime's clips hold beside pictures and sound: every cue and data packet
// of the movie in the clip its start lies in, at its time (a cue across a cut in each clip it runs
// into), each track marked as the movie's, and each clip's timecode the movie's at its first picture.
// The clips are the cutter's own, then one of them edited in place, byte by byte: each edit refused,
// naming the part, the track and the time; the clips as cut pass.
#include "media/Media.h"
#include "support/Decoding.h"
#include "support/TestSupport.h"
#include "tools/common/OutputCheck.h"
#include "tools/common/parts/Others.h"

#include <QFile>

#include <optional>

#include <cmath>
#include <functional>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);


// The tracks of a MOV file's movie box: each one's box, and its handler ("vide", "text", "meta",
// "tmcd").
struct Trak {
    Box box;
    QByteArray handler;
};
QList<Trak> traks(const QByteArray& b)
{
    QList<Trak> found;
    for (const Box& moov : boxes(b, 0, b.size())) {
        if (moov.type != "moov") continue;
        for (const Box& trak : boxes(b, moov.begin, moov.end)) {
            if (trak.type != "trak") continue;
            Trak t{trak, {}};
            for (const Box& mdia : boxes(b, trak.begin, trak.end))
                if (mdia.type == "mdia")
                    for (const Box& hdlr : boxes(b, mdia.begin, mdia.end))
                        if (hdlr.type == "hdlr") t.handler = b.mid(hdlr.begin + 8, 4);
            found.push_back(t);
        }
    }
    return found;
}
// The first box of a type within a box, at any depth of the boxes that hold others.
std::optional<Box> inside(const QByteArray& b, const Box& in, const QByteArray& type)
{
    for (const Box& x : boxes(b, in.begin, in.end)) {
        if (x.type == type) return x;
        if (x.type == "mdia" || x.type == "minf" || x.type == "stbl")
            if (auto found = inside(b, x, type)) return found;
    }
    return std::nullopt;
}

// The file's bytes changed in place by `change` (given the bytes and its first track of `handler`).
bool edited(const QString& path, const QByteArray& handler, const std::function<bool(QByteArray&, const Box&)>& change)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray b = f.readAll();
    for (const Trak& t : traks(b)) {
        if (t.handler != handler) continue;
        if (!change(b, t.box)) return false;
        return f.seek(0) && f.write(b) == b.size();
    }
    return false;
}
void putBigEndian(QByteArray& b, qsizetype at, quint32 v)
{
    for (int k = 0; k < 4; ++k) b[at + k] = char(v >> (24 - 8 * k));
}

// The edits.
bool removed(QByteArray& b, const Box& trak)
{
    b.replace(trak.begin - 4, 4, "free");   // a box readers skip
    return true;
}
bool disabled(QByteArray& b, const Box& trak)
{
    const auto tkhd = inside(b, trak, "tkhd");
    if (!tkhd) return false;
    b[tkhd->begin + 3] = char(b[tkhd->begin + 3] & ~1);   // the track header's "enabled" flag
    return true;
}
// The cue that shows "Inside clip two" made to show nothing: its text's length set to 0.
bool cueBlanked(QByteArray& b, const Box&)
{
    const qsizetype at = b.indexOf(QByteArray("\x00\x0fInside clip two", 17));
    if (at < 0) return false;
    b[at + 1] = 0;
    return true;
}
// The same cue half a second later within the clip: the empty sample before it lasts half a second
// more, the one after it half a second less (each sample of the track has its own entry of stts).
bool cueMoved(QByteArray& b, const Box& trak)
{
    const auto stts = inside(b, trak, "stts");
    if (!stts || bigEndian(b, stts->begin + 4, 4) < 4) return false;
    const qsizetype entries = stts->begin + 8;
    // The cue is the track's third sample: the first shows the cue across the cut, the second nothing.
    const quint64 half = bigEndian(b, entries + 8 + 4, 4);   // the empty sample's length: half a second
    putBigEndian(b, entries + 8 + 4, quint32(half * 2));
    putBigEndian(b, entries + 24 + 4, quint32(bigEndian(b, entries + 24 + 4, 4) - half));
    return bigEndian(b, entries + 8, 4) == 1 && bigEndian(b, entries + 24, 4) == 1;
}
bool timecodeMoved(QByteArray& b, const Box& trak)
{
    const auto stco = inside(b, trak, "stco");
    if (!stco) return false;
    const qsizetype sample = qsizetype(bigEndian(b, stco->begin + 8, 4));
    putBigEndian(b, sample, quint32(bigEndian(b, sample, 4) + 900));
    return true;
}

class PartsOthers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_.open(); }
    static void TearDownTestSuite() { folder_.close(); }
    static QString path(const QString& name) { return folder_.path(name); }

    // 25 s of 24 pictures a second with sound, the cues above (in French), a timecode from
    // 01:00:00:00, and a GPMF-like data track (a chapter track's samples taken as data: one at 0 s
    // lasting 1.5 s, then one a second from 1.5 s), cut into clips of 5 s by the cutter, once.
    static QString tracksMovie()
    {
        const QString film = path(QStringLiteral("Tracks.mov"));
        if (QFile::exists(film)) return film;
        QByteArray readings(";FFMETADATA1\n");
        for (int i = 0; i < 20; ++i)
            readings += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=reading %3\n")
                            .arg(i * 1000 + 500).arg(i * 1000 + 1500).arg(i, 2, 10, QLatin1Char('0')).toUtf8();
        EXPECT_TRUE(writeFile(path(QStringLiteral("cues.srt")), kCuesAcrossCuts));
        EXPECT_TRUE(writeFile(path(QStringLiteral("readings.txt")), readings));
        EXPECT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i", "color=size=16x16:rate=1:duration=21", "-i", path("readings.txt"), "-map", "0",
                            "-map_chapters", "1", "-c:v", "libx264", path("readings.mov")}));
        EXPECT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=duration=25:size=64x48:rate=24", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=25", "-i", path("cues.srt"), "-i", path("readings.mov"), "-map", "0:v", "-map",
                            "1:a", "-map", "2:s", "-map", "3:d", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "48", "-c:a", "aac", "-c:s",
                            "mov_text", "-c:d", "copy", "-tag:d", "gpmd", "-metadata:s:s:0", "language=fra", "-timecode", "01:00:00:00", film}));
        cut(film);
        return film;
    }
    // 20 s of 29.97 pictures a second whose drop-frame timecode starts two seconds before a minute.
    static QString dropFrameMovie()
    {
        const QString film = path(QStringLiteral("Drop frame.mov"));
        if (QFile::exists(film)) return film;
        EXPECT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=duration=20:size=64x48:rate=30000/1001", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=20", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-timecode",
                            "00:00:58;00", film}));
        cut(film);
        return film;
    }
    static void cut(const QString& film)
    {
        const double count = media::clipCount(media::cutFacts(film), 5);
        media::Cutter cutter(film);
        for (int i = 1; i <= count; ++i) EXPECT_TRUE(cutter.cut(5.0 * (i - 1), i == count ? HUGE_VAL : 5.0, clip(film, i))) << i;
    }
    static QString clip(const QString& film, int n) { return QStringLiteral("%1_%2.mov").arg(film.chopped(4)).arg(n); }
    static QString checked(const QString& film)
    {
        return splitsCheck(film, [film](int n) { return clip(film, n); })(nullptr);
    }

    static inline SuiteFolder folder_;
};

using Other = media::Shown::Other;

// A movie's other tracks, in milliseconds: cues at 1-3 s, 9-12 s (across the cut at 10 s) and 15-16 s
// with empty cues between, in French; data packets of 1 s at 0, 5, 10 (on the cut) and 15 s; a
// timecode from 01:00:00:00 at 24 frames a second. Split at 10 s as the cutter splits it.
media::Shown othersMovie()
{
    const auto cue = [](int64_t at, int64_t length, uint64_t text) { return Other::Sample{at, length, uint64_t(20) << 40 | text, false}; };
    const auto gap = [](int64_t at, int64_t length) { return Other::Sample{at, length, uint64_t(2) << 40, true}; };
    Other cues{true, false, 1, 1000};
    cues.samples = {gap(0, 1000), cue(1000, 2000, 1), gap(3000, 6000), cue(9000, 3000, 2), gap(12000, 3000), cue(15000, 1000, 3)};
    cues.marked = true;
    cues.language = QStringLiteral("fra");
    Other data{false, false, 1, 1000};
    for (int64_t k = 0; k < 4; ++k) data.samples.push_back({k * 5000, 1000, uint64_t(24) << 40 | uint64_t(10 + k), false});
    Other timecode{false, true, 1, 24};
    timecode.samples = {{0, 480, 4, false}};
    timecode.frame = 86400;
    timecode.rateNum = 24;
    timecode.framesPerSecond = 24;
    media::Shown movie;
    movie.readable = true;
    movie.otherTracks = {cues, data, timecode};
    return movie;
}
// The part of the movie from `from` to `to` (ms): cues cut to it, the packets that start in it (the
// first part: before its end), all at its times; its timecode counting on.
media::Shown othersPart(const media::Shown& movie, int64_t from, int64_t to)
{
    media::Shown part = movie;
    for (Other& t : part.otherTracks) {
        std::vector<Other::Sample> kept;
        for (Other::Sample s : t.timecode ? std::vector<Other::Sample>{} : t.samples) {
            const int64_t end = s.at + s.length;
            if (t.subtitles ? end <= from || s.at >= to : (s.at < from && from > 0) || s.at >= to) continue;
            const int64_t start = std::max(s.at, from);
            if (t.subtitles) s.length = std::min(end, to) - start;
            s.at = start - from;
            kept.push_back(s);
        }
        if (t.timecode) {
            kept = {{0, (to - from) * 24 / 1000, 4, false}};
            t.frame += from * 24 / 1000;
        }
        t.samples = kept;
    }
    return part;
}

// On made-up tracks: the exact times (a container's rounding is half a tick of each time stamp),
// what a part may leave out, and the faults the cutter's clips do not show.
TEST(PartsOthersMadeUp, EachCueAndPacketInItsPartAtItsTime)
{
    const media::Shown movie = othersMovie();
    const QList<media::Shown> parts{othersPart(movie, 0, 10000), othersPart(movie, 10000, 20000)};
    const std::vector<media::ExactTime> offsets{media::ExactTime(), media::ExactTime::seconds(10)};
    const QStringList names{QStringLiteral("a.mov"), QStringLiteral("b.mov")};
    struct Row {
        const char* what;
        std::function<void(QList<media::Shown>&)> change;
        QString problem;
    };
    const QString a = QStringLiteral("The part \"a.mov\" "), b = QStringLiteral("The part \"b.mov\" ");
    const auto cues = [](QList<media::Shown>& p, int i) -> std::vector<Other::Sample>& { return p[i].otherTracks[0].samples; };
    const Row rows[] = {
        {"as cut", [](QList<media::Shown>&) {}, ""},
        {"a cue a tick late (half a tick of each file's)", [&](QList<media::Shown>& p) { ++cues(p, 1)[2].at; }, ""},
        {"a cue two ticks late", [&](QList<media::Shown>& p) { cues(p, 1)[2].at += 2; },
         b + "shows a cue of the movie's subtitle track from 0:15.002 to 0:16.002, which the movie shows from 0:15.0 to 0:16.0."},
        {"a cue's end a tick late", [&](QList<media::Shown>& p) { ++cues(p, 1)[2].length; }, ""},
        {"a cue's end two ticks late", [&](QList<media::Shown>& p) { cues(p, 1)[2].length += 2; },
         b + "shows a cue of the movie's subtitle track from 0:15.0 to 0:16.002, which the movie shows from 0:15.0 to 0:16.0."},
        {"a cue of other words", [&](QList<media::Shown>& p) { cues(p, 1)[2].bytes ^= 1; },
         b + "shows a cue on its subtitle track from 0:15.0 to 0:16.0 that the movie does not show there."},
        {"a cue across the cut shown whole by the part it starts in",
         [&](QList<media::Shown>& p) {
             cues(p, 0).back().length = 3000;
             cues(p, 1).erase(cues(p, 1).begin());
         },
         ""},
        {"a cue across the cut cut short, and not in the next part", [&](QList<media::Shown>& p) { cues(p, 1).erase(cues(p, 1).begin()); },
         b + "misses the cue the movie's subtitle track shows from 0:10.0 to 0:12.0."},
        {"an empty cue of the part's own", [&](QList<media::Shown>& p) { cues(p, 1).push_back({8000, 1000, uint64_t(2) << 40, true}); }, ""},
        {"a packet moved by a second", [](QList<media::Shown>& p) { p[1].otherTracks[1].samples.back().at += 1000; },
         b + "holds a packet of the movie's data track at 0:16.0, which the movie holds at 0:15.0."},
        {"a packet of the next part's held by this one too",
         [](QList<media::Shown>& p) { p[0].otherTracks[1].samples.push_back(p[1].otherTracks[1].samples.back()); },
         a + "holds a packet on its data track at 0:05.0 that the movie does not hold there."},
        {"a data track no part holds",
         [](QList<media::Shown>& p) {
             for (media::Shown& part : p) part.otherTracks.erase(part.otherTracks.begin() + 1);
         },
         QStringLiteral("The part \"a.mov\" lacks the movie's data track, which holds a packet at 0:00.0 there.")},
        {"a subtitle track the movie does not hold", [](QList<media::Shown>& p) { p[1].otherTracks.insert(p[1].otherTracks.begin(), p[1].otherTracks[0]); },
         QStringLiteral("The part \"b.mov\", from 0:10.0, holds a second subtitle track that the movie does not hold.")},
        {"a subtitle track of another language", [](QList<media::Shown>& p) { p[1].otherTracks[0].language = QStringLiteral("eng"); },
         b + "gives its subtitle track the language \"eng\" from 0:10.0, the movie the language \"fra\"."},
        {"a timecode counted at another rate",
         [](QList<media::Shown>& p) {
             Other& t = p[1].otherTracks[2];
             t.rateNum = t.framesPerSecond = 25;
         },
         b + "counts its timecode track from 0:10.0 at 25 frames a second, the movie at 24."},
    };
    for (const Row& r : rows) {
        QList<media::Shown> changed = parts;
        r.change(changed);
        EXPECT_EQ(tools::othersFault(movie, changed, names, offsets, nullptr), r.problem) << r.what;
    }
    // A data track of a kind the cutter cannot write is left out of every part.
    {
        media::Shown unwritable = movie;
        unwritable.otherTracks[1].carried = false;
        QList<media::Shown> without = parts;
        for (media::Shown& part : without) part.otherTracks.erase(part.otherTracks.begin() + 1);
        EXPECT_EQ(tools::othersFault(unwritable, without, names, offsets, nullptr), QString());
    }
    // A stopped check answers at once.
    QList<media::Shown> faulty = parts;
    cues(faulty, 1).clear();
    const std::atomic_bool stop{true};
    EXPECT_EQ(tools::othersFault(movie, faulty, names, offsets, &stop), QString());
}

// The clips as cut pass; each edit of the second one (5 s to 10 s of the movie) is refused, naming
// the part, the track and the time on the movie's time line.
TEST_F(PartsOthers, EachEditOfAClipsOtherTracksIsRefused)
{
    const QString film = tracksMovie();
    ASSERT_EQ(checked(film), QString());
    const QString second = clip(film, 2), kept = path(QStringLiteral("kept.mov"));
    ASSERT_TRUE(QFile::copy(second, kept));
    // Each edit is of the clip's first track of a handler: its subtitle track comes before its chapter
    // track (both "text"), its data track is "meta".
    struct Row {
        const char* what;
        QByteArray handler;
        std::function<bool(QByteArray&, const Box&)> edit;
        QString problem;
    };
    const QString part = QStringLiteral("The part \"Tracks_2.mov\" ");
    const Row rows[] = {
        {"a cue removed", "text", cueBlanked, part + "misses the cue the movie's subtitle track shows from 0:07.0 to 0:08.0."},
        {"the subtitle track removed", "text", removed,
         part + "lacks the movie's subtitle track, which shows a cue from 0:05.0 to 0:06.5 there."},
        {"the data track removed", "meta", removed, part + "lacks the movie's data track, which holds a packet at 0:05.5 there."},
        {"a cue moved 0.5 s", "text", cueMoved,
         part + "shows a cue of the movie's subtitle track from 0:07.5 to 0:08.5, which the movie shows from 0:07.0 to 0:08.0."},
        {"the subtitle track disabled", "text", disabled,
         part + "marks its subtitle track not to be played from 0:05.0, where the movie marks it to be."},
        {"the timecode moved by 900 frames", "tmcd", timecodeMoved,
         part + "starts its timecode track at 01:00:42:12, where the movie's counts 01:00:05:00 at the part's first picture (0:05.0)."},
        {"the timecode track removed", "tmcd", removed,
         part + "lacks the movie's timecode track, which counts 01:00:05:00 at the part's first picture (0:05.0)."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(QFile::remove(second) && QFile::copy(kept, second));
        ASSERT_TRUE(edited(second, r.handler, r.edit));
        EXPECT_EQ(checked(film), r.problem);
    }
    ASSERT_TRUE(QFile::remove(second) && QFile::copy(kept, second));
}

// A drop-frame timecode: the clips as cut count on from the movie's (the minute skips its frames 0
// and 1), and one moved by 900 frames is refused.
TEST_F(PartsOthers, ADropFrameTimecodeIsCountedOn)
{
    const QString film = dropFrameMovie();
    ASSERT_EQ(checked(film), QString());
    const QString third = clip(film, 3), kept = path(QStringLiteral("kept drop frame.mov"));
    ASSERT_TRUE(QFile::copy(third, kept));
    ASSERT_TRUE(edited(third, "tmcd", timecodeMoved));
    EXPECT_EQ(checked(film), QStringLiteral("The part \"Drop frame_3.mov\" starts its timecode track at 00:01:38;02, where the movie's counts "
                                            "00:01:08;02 at the part's first picture (0:10.01)."));
    ASSERT_TRUE(QFile::remove(third) && QFile::copy(kept, third));
}

} // namespace
