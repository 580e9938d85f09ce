// sQTime's clips hold what the movie holds beside its pictures and sound: its subtitle tracks (a cue
// across a cut shows in both clips, each over its own stretch), its chapters (those that start within
// a clip, at the clip's times), its timecode (the movie's at the clip's first picture, drop-frame
// counting kept) and its data tracks (each packet in the clip it starts in, at its time, its bytes
// unchanged); the pictures and sound are cut as they are without them, and the split's own check
// passes the clips. Each movie is made and cut once, in a folder whose name holds a blank, a quote
// and $(touch canary), and shared by the cases.
#include "media/Media.h"
#include "support/Decoding.h"
#include "support/SplitRun.h"
#include "support/TestSupport.h"
#include "tools/launch/HandOffs.h"
#include "tools/split/ProgressBar4K.h"
#include "tools/split/Window4k.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cmath>
#include <map>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);


// Chapters: two in the first clip, one that starts in the second and runs past its end, one that
// starts on the third clip's cut, one in the fourth that runs over the whole fifth, in which none
// starts.
const char kChapters[] = ";FFMETADATA1\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3000\ntitle=Opening\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=7500\ntitle=Middle part\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=7500\nEND=10000\ntitle=Ending\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=10000\nEND=16000\ntitle=Second half\n"
                         "[CHAPTER]\nTIMEBASE=1/1000\nSTART=16000\nEND=25000\ntitle=Credits\n";

QByteArray probe(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), QStringList{"-v", "error", "-of", "json"} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}
QJsonArray probeList(const QString& path, const QStringList& args, const char* key)
{
    return QJsonDocument::fromJson(probe(args + QStringList{path})).object().value(QLatin1String(key)).toArray();
}
double seconds(const QJsonValue& v) { return v.toString().toDouble(); }

// A cue as ffmpeg shows it: from, to, text (the cues that show nothing are not shown).
struct Cue {
    double from, to;
    QString text;
    bool operator==(const Cue& o) const { return std::abs(from - o.from) < 0.002 && std::abs(to - o.to) < 0.002 && text == o.text; }
};
void PrintTo(const Cue& c, std::ostream* os) { *os << c.from << "-" << c.to << " " << c.text.toStdString(); }

std::vector<Cue> cuesOf(const QString& clip)
{
    QByteArray srt;
    EXPECT_TRUE(ffmpeg({"-i", clip, "-map", "0:s:0", "-f", "srt", "-"}, &srt)) << clip.toStdString();
    std::vector<Cue> cues;
    static const QRegularExpression times(QStringLiteral("(\\d+):(\\d+):(\\d+),(\\d+) --> (\\d+):(\\d+):(\\d+),(\\d+)"));
    const QStringList blocks = QString::fromUtf8(srt).replace(QLatin1String("\r"), QString()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        const QStringList lines = block.split(QLatin1Char('\n'));
        if (lines.size() < 3) continue;
        const QRegularExpressionMatch m = times.match(lines.at(1));
        if (!m.hasMatch()) continue;
        const auto at = [&m](int k) {
            return m.captured(k).toInt() * 3600.0 + m.captured(k + 1).toInt() * 60.0 + m.captured(k + 2).toInt() + m.captured(k + 3).toInt() / 1000.0;
        };
        cues.push_back({at(1), at(5), lines.mid(2).join(QLatin1Char('\n'))});
    }
    return cues;
}

class QTimeTracks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_.open(); }
    static void TearDownTestSuite() { folder_.close(); }
    static QString path(const QString& name) { return folder_.path(name); }
    static bool written(const QString& name, const char* text)
    {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.write(text) == qint64(qstrlen(text));
    }

    // 25 s of 24 pictures a second with sound, the cues above in French, the chapters above, a timecode
    // track from 01:00:00:00, and a GPMF-like data track (`gpmd`): twenty samples of 24 bytes each,
    // one at 0 s lasting 1.5 s, then one every second from 1.5 s. ffmpeg makes no data of its own: the
    // samples are a chapter track's (one chapter a second) taken as a data track. As a MOV file (its
    // subtitles' kind `text`) or an MP4 file (`tx3g`).
    static QString tracksMovie(const QString& extension)
    {
        const QString film = path(QStringLiteral("Tracks.") + extension);
        if (QFile::exists(film)) return film;
        QByteArray readings(";FFMETADATA1\n");
        for (int i = 0; i < 20; ++i)
            readings += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=reading %3\n")
                            .arg(i * 1000 + 500).arg(i * 1000 + 1500).arg(i, 2, 10, QLatin1Char('0')).toUtf8();
        EXPECT_TRUE(written(QStringLiteral("cues.srt"), kCuesAcrossCuts));
        EXPECT_TRUE(written(QStringLiteral("chapters.txt"), kChapters));
        EXPECT_TRUE(written(QStringLiteral("readings.txt"), readings.constData()));
        EXPECT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i", "color=size=16x16:rate=1:duration=21", "-i", path("readings.txt"), "-map", "0",
                            "-map_chapters", "1", "-c:v", "libx264", path("readings.mov")}));
        EXPECT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=duration=25:size=64x48:rate=24", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=25", "-i", path("cues.srt"), "-i", path("chapters.txt"), "-i",
                            path("readings.mov"), "-map", "0:v", "-map", "1:a", "-map", "2:s", "-map", "4:d", "-map_chapters", "3",
                            "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "48", "-c:a", "aac", "-c:s", "mov_text", "-c:d", "copy",
                            "-tag:d", "gpmd", "-metadata:s:s:0", "language=fra", "-timecode", "01:00:00:00", film}));
        return film;
    }
    // 20 s of 29.97 pictures a second whose drop-frame timecode starts two seconds before a minute.
    static QString dropFrameMovie()
    {
        const QString film = path(QStringLiteral("Drop frame.mov"));
        if (!QFile::exists(film))
            EXPECT_TRUE(ffmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=duration=20:size=64x48:rate=30000/1001", "-f", "lavfi", "-i",
                                "sine=frequency=440:duration=20", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                "-timecode", "00:00:58;00", film}));
        return film;
    }

    // The movie cut into clips of 5 s as sQTime's split cuts it (the last to the movie's end), once.
    static QStringList clipsOf(const QString& film)
    {
        static std::map<QString, QStringList> cut;
        if (const auto known = cut.find(film); known != cut.end()) return known->second;
        const double count = media::clipCount(media::cutFacts(film), 5);
        EXPECT_GT(count, 1);
        media::Cutter cutter(film);
        QStringList clips;
        for (int i = 1; i <= count; ++i) {
            clips << QStringLiteral("%1 %2_%3.mov").arg(film.chopped(4), film.right(3)).arg(i);
            EXPECT_TRUE(cutter.cut(5.0 * (i - 1), i == count ? HUGE_VAL : 5.0, clips.last())) << "clip " << i;
        }
        return cut[film] = clips;
    }

    static inline testsupport::SuiteFolder folder_;
};

// Each clip shows the cues the movie shows over its stretch, on its own clock: a cue across a cut in
// both clips, each from its start or the clip's to its end or the clip's. The last clip, whose stretch
// the movie's subtitle track ends before, still has the track, showing nothing for its 5 s.
TEST_F(QTimeTracks, ACueAcrossACutShowsInBothClipsEachOverItsOwnStretch)
{
    const std::vector<std::vector<Cue>> expected = {
        {{1, 2, "First cue"}, {4, 5, "Across the first cut"}},
        {{0, 1.5, "Across the first cut"}, {2, 3, "Inside clip two"}, {4.5, 5, "Across two cuts"}},
        {{0, 5, "Across two cuts"}},
        {{0, 1, "Across two cuts"}},
        {},
    };
    for (const auto& [extension, kind] : {std::pair{"mov", "text"}, std::pair{"mp4", "tx3g"}}) {
        const QStringList clips = clipsOf(tracksMovie(extension));
        ASSERT_EQ(clips.size(), 5) << extension;
        for (int i = 0; i < clips.size(); ++i) {
            SCOPED_TRACE(std::string(extension) + ", clip " + std::to_string(i + 1));
            const QJsonArray subtitles = probeList(clips[i], {"-select_streams", "s", "-show_streams"}, "streams");
            ASSERT_EQ(subtitles.size(), 1);
            EXPECT_EQ(subtitles[0].toObject().value("codec_name").toString(), QStringLiteral("mov_text"));
            EXPECT_EQ(subtitles[0].toObject().value("codec_tag_string").toString(), QLatin1String(kind));
            EXPECT_EQ(cuesOf(clips[i]), expected[size_t(i)]);
        }
        const QJsonArray empty = probeList(clips[4], {"-select_streams", "s", "-show_packets"}, "packets");
        ASSERT_EQ(empty.size(), 1);
        EXPECT_EQ(empty[0].toObject().value("size").toString(), QStringLiteral("2"));
        EXPECT_NEAR(seconds(empty[0].toObject().value("duration_time")), 5, 0.01);
    }
}

// The chapters that start within a clip are the clip's, with their titles, at its times, ending at its
// end at the latest; a chapter that starts on the cut is the later clip's. One that started before a
// clip is that clip's from its 0 to the clip's first chapter (a chapter track has no gap at its
// start), and a clip within which no chapter starts has the one running over it, from its 0 to its end.
TEST_F(QTimeTracks, ChaptersThatStartWithinAClipAreItsAtItsTimes)
{
    const std::vector<std::vector<Cue>> expected = {
        {{0, 3, "Opening"}, {3, 5, "Middle part"}},
        {{0, 2.5, "Middle part"}, {2.5, 5, "Ending"}},
        {{0, 5, "Second half"}},
        {{0, 1, "Second half"}, {1, 5, "Credits"}},
        {{0, 5, "Credits"}},
    };
    for (const char* extension : {"mov", "mp4"}) {
        const QStringList clips = clipsOf(tracksMovie(extension));
        ASSERT_EQ(clips.size(), 5) << extension;
        for (int i = 0; i < clips.size(); ++i) {
            std::vector<Cue> chapters;
            for (const QJsonValue& c : probeList(clips[i], {"-show_chapters"}, "chapters")) {
                const QJsonObject o = c.toObject();
                chapters.push_back({seconds(o.value("start_time")), seconds(o.value("end_time")),
                                    o.value("tags").toObject().value("title").toString()});
            }
            EXPECT_EQ(chapters, expected[size_t(i)]) << extension << ", clip " << i + 1;
        }
    }
}

// Each clip has one timecode track, which starts at the movie's timecode of the clip's first picture:
// at 24 pictures a second from 01:00:00:00; at 29.97 in drop-frame counting from 00:00:58;00, where
// the minute skips its frames 0 and 1 (150 pictures on is 00:01:03;02, not 00:01:03;00).
TEST_F(QTimeTracks, EachClipsTimecodeIsTheMoviesAtItsFirstPicture)
{
    const std::vector<std::pair<QString, QStringList>> cases = {
        {tracksMovie("mov"), {"01:00:00:00", "01:00:05:00", "01:00:10:00", "01:00:15:00", "01:00:20:00"}},
        {tracksMovie("mp4"), {"01:00:00:00", "01:00:05:00", "01:00:10:00", "01:00:15:00", "01:00:20:00"}},
        {dropFrameMovie(), {"00:00:58;00", "00:01:03;02", "00:01:08;02", "00:01:13;02"}},
    };
    for (const auto& [film, timecodes] : cases) {
        const QStringList clips = clipsOf(film);
        ASSERT_EQ(clips.size(), timecodes.size()) << film.toStdString();
        for (int i = 0; i < clips.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("%1, clip %2").arg(QFileInfo(film).fileName()).arg(i + 1).toStdString());
            QStringList pictures, tracks;
            for (const QJsonValue& s : probeList(clips[i], {"-show_streams"}, "streams")) {
                const QJsonObject o = s.toObject();
                const QString timecode = o.value("tags").toObject().value("timecode").toString();
                if (o.value("codec_type") == QStringLiteral("video")) pictures << timecode;
                if (o.value("codec_tag_string") == QStringLiteral("tmcd")) tracks << timecode;
            }
            EXPECT_EQ(pictures, QStringList{timecodes[i]});
            EXPECT_EQ(tracks, QStringList{timecodes[i]});
        }
    }
}

// A data track's packets, as ffprobe reads them: where each starts, how long it lasts (-1: no length
// given) and the MD5 of its bytes.
struct Packet {
    double at, length;
    QString hash;
};
std::vector<Packet> telemetry(const QString& file)
{
    std::vector<Packet> list;
    for (const QJsonValue& s : probeList(file, {"-select_streams", "d", "-show_streams"}, "streams")) {
        if (s.toObject().value("codec_tag_string") != QStringLiteral("gpmd")) continue;
        const QString index = QString::number(s.toObject().value("index").toInt());
        for (const QJsonValue& v : probeList(file, {"-select_streams", index, "-show_packets", "-show_data_hash", "MD5"}, "packets")) {
            const QJsonObject p = v.toObject();
            list.push_back({seconds(p.value("pts_time")), p.contains("duration_time") ? seconds(p.value("duration_time")) : -1,
                            p.value("data_hash").toString()});
        }
    }
    return list;
}

// Every packet of the movie's data track is in exactly one clip, the one its start lies in, with its
// bytes, at its time on the clip's clock, lasting to the clip's end at the latest. A clip in whose
// stretch no packet starts has no data track.
TEST_F(QTimeTracks, EveryDataPacketIsInTheClipItStartsInWithItsBytesAtItsTime)
{
    for (const char* extension : {"mov", "mp4"}) {
        const QString film = tracksMovie(extension);
        const QStringList clips = clipsOf(film);
        ASSERT_EQ(clips.size(), 5) << extension;
        const std::vector<Packet> movie = telemetry(film);
        ASSERT_EQ(movie.size(), 20u) << extension;
        size_t next = 0;
        for (int i = 0; i < clips.size(); ++i) {
            SCOPED_TRACE(std::string(extension) + ", clip " + std::to_string(i + 1));
            const double from = 5.0 * i, to = from + 5;
            const std::vector<Packet> clip = telemetry(clips[i]);
            for (const Packet& p : clip) {
                ASSERT_LT(next, movie.size());
                const Packet& m = movie[next++];
                EXPECT_GE(m.at, from - 0.001);
                EXPECT_LT(m.at, to);
                EXPECT_EQ(p.hash, m.hash);
                EXPECT_NEAR(p.at, m.at - from, 0.001);
                // (FFmpeg's reader gives no length to the last sample of a track whose edit list
                // starts with an empty edit.)
                if (p.length >= 0) EXPECT_NEAR(p.length, std::min(m.length, to - m.at), 0.001);
            }
            // No packet that starts in the stretch is missing.
            EXPECT_TRUE(next == movie.size() || movie[next].at >= to - 0.001) << movie[next].at;
            if (i == 4) EXPECT_TRUE(clip.empty());
        }
        EXPECT_EQ(next, movie.size()) << extension;
    }
}

// The tracks beside them change nothing of how the clips show the movie's pictures and play its sound.
TEST_F(QTimeTracks, PicturesAndSoundAreCutAsThoughTheOtherTracksWereNotThere)
{
    for (const char* extension : {"mov", "mp4"}) {
        SCOPED_TRACE(extension);
        const QString film = tracksMovie(extension);
        const QStringList clips = clipsOf(film);
        ASSERT_EQ(clips.size(), 5);
        expectPicturesSplit(film, clips, 5, 0);
        expectSoundSplit(film, clips, 5, 0, 1024, 32);
    }
}

// Through the window, the split of a movie with all these tracks is checked and put in place.
TEST_F(QTimeTracks, TheWindowSplitsAMovieWithSubtitlesChaptersTimecodeAndData)
{
    Recorder rec;
    const QString film = tracksMovie("mp4");
    ProgressBar4K::link = jobs::linkTo<Window4k, tools::ClipClient>();
    tools::handOff10(tools::Movie{0, film, {}, {}});
    QPointer<Window4k> w = Window4k::existing();
    ASSERT_TRUE(w);
    const auto closed = qScopeGuard([&w] { delete w; });
    w->OutField1->setText(path(QStringLiteral("Window.mov")));
    w->DurationField1->setText(QStringLiteral("5"));
    EXPECT_EQ(w->SplitText->text(), QStringLiteral("The file would be split into 5 clips."));
    const bool done = clipsSplit(w, rec.messages, 120000);
    ASSERT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
    ASSERT_TRUE(done);
    for (int i = 1; i <= 5; ++i) {
        const QString clip = path(QStringLiteral("Window_%1.mov").arg(i));
        EXPECT_EQ(probeList(clip, {"-select_streams", "s", "-show_streams"}, "streams").size(), 1) << i;
        QFile::remove(clip);
    }
}

} // namespace
