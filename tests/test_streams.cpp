// media::streams against ffprobe's reading of the same packets: the start and the end of each
// stream on every container the tools write or read, with sound that stops early, starts late or is
// missing, in a folder whose name a shell would misread.
#include "media/Media.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cmath>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool ffmpeg(const QStringList& args)
{
    return run(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-nostdin", "-y"} + args);
}

// What ffprobe's packet read says: where the picture's and the sound's last packets end (-1 for a
// stream that is not there) and where their first packets that are shown begin, measured from the
// earlier of the two streams' starts.
struct Ends {
    bool read = false;
    double picture = -1, sound = -1;
    double pictureStart = -1, soundStart = -1;
};

double number(const QJsonValue& v)
{
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? d : NAN;
}

Ends probedEnds(const QString& path)
{
    Ends ends;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffprobe"),
            {"-v", "error", "-of", "json", "-show_entries",
             "stream=index,codec_type,start_time:packet=stream_index,pts_time,dts_time,duration_time,flags", path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return ends;
    const QJsonObject top = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    QHash<int, QString> kind;
    double start = HUGE_VAL;
    for (const QJsonValue& s : top.value(QStringLiteral("streams")).toArray()) {
        const QString type = s[QStringLiteral("codec_type")].toString();
        if (type != QLatin1String("video") && type != QLatin1String("audio")) continue;
        kind.insert(s[QStringLiteral("index")].toInt(), type);
        const double t = number(s[QStringLiteral("start_time")]);
        if (!std::isnan(t)) start = std::min(start, t);
    }
    if (start == HUGE_VAL) start = 0;
    double end[2] = {-HUGE_VAL, -HUGE_VAL}, first[2] = {HUGE_VAL, HUGE_VAL};
    // A packet without a length (AAC in Matroska) lasts until the next one: the last, as long as the
    // step before it.
    double previous[2] = {NAN, NAN}, step[2] = {0, 0};
    for (const QJsonValue& pkt : top.value(QStringLiteral("packets")).toArray()) {
        const QString type = kind.value(pkt[QStringLiteral("stream_index")].toInt());
        if (type.isEmpty()) continue;
        double t = number(pkt[QStringLiteral("pts_time")]);
        if (std::isnan(t)) t = number(pkt[QStringLiteral("dts_time")]);
        if (std::isnan(t)) continue;
        const int k = type == QLatin1String("audio") ? 1 : 0;
        double order = number(pkt[QStringLiteral("dts_time")]);   // the packets' order is their decoding order
        if (std::isnan(order)) order = t;
        if (order > previous[k]) step[k] = order - previous[k];
        previous[k] = order;
        const double d = number(pkt[QStringLiteral("duration_time")]);
        end[k] = std::max(end[k], t + (std::isnan(d) ? step[k] : d));
        // A packet marked for discarding (sound an encoder primes with) is not shown.
        if (!pkt[QStringLiteral("flags")].toString().contains(QLatin1Char('D'))) first[k] = std::min(first[k], t);
    }
    ends.read = true;
    if (end[0] > -HUGE_VAL) ends.picture = end[0] - start;
    if (end[1] > -HUGE_VAL) ends.sound = end[1] - start;
    if (first[0] < HUGE_VAL) ends.pictureStart = std::max(0.0, first[0] - start);
    if (first[1] < HUGE_VAL) ends.soundStart = std::max(0.0, first[1] - start);
    return ends;
}

// media::streams' reading of `path` against ffprobe's, and the quick reading's against that.
void expectProbed(const QString& path)
{
    const Ends probed = probedEnds(path);
    ASSERT_TRUE(probed.read);
    const media::Facts f = media::streams(path);
    ASSERT_TRUE(f.readable);
    EXPECT_EQ(f.picture.present, probed.picture >= 0);
    EXPECT_EQ(f.sound.present, probed.sound >= 0);
    // Within 0.05 s is what the output checks need; held here to half a picture at 25 a second,
    // so that an end one picture off is seen at any rate.
    if (probed.picture >= 0) EXPECT_NEAR(f.picture.seconds, probed.picture, 0.02);
    if (probed.sound >= 0) EXPECT_NEAR(f.sound.seconds, probed.sound, 0.02);
    if (probed.pictureStart >= 0) EXPECT_NEAR(f.picture.start, probed.pictureStart, 0.02);
    if (probed.soundStart >= 0) EXPECT_NEAR(f.sound.start, probed.soundStart, 0.02);
    // The quick reading (no lengths) finds the same streams and rate.
    const media::Facts quick = media::streams(path, media::Lengths::Skipped);
    EXPECT_EQ(quick.readable, f.readable);
    EXPECT_EQ(quick.picture.present, f.picture.present);
    EXPECT_EQ(quick.sound.present, f.sound.present);
    EXPECT_EQ(quick.sound.sampleRate, f.sound.sampleRate);
}

// Pictures of 12 s, so that sound stopping at 90 % is found by going back from the last second,
// and sound stopping at 10 % or 40 % only by reading the whole file (an FLV's picture starting
// after its sound once sent that read on from the file's end: 0.3 s of sound counted for 4 s).
struct Container {
    const char* name;   // the file's name; its extension chooses the writer unless `format` does
    QStringList codecs;
    QString size = QStringLiteral("160x120");
    double seconds = 12;
    QStringList format = {};
};

const QStringList kH264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
const Container kContainers[] = {
    {"mpeg4 mp3.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
    {"flv1 mp3.flv", {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100"}},
    {"h264 aac.flv", kH264 + QStringList{"-c:a", "aac"}},
    {"wmv2 wmav2.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}},
    {"h264 aac.mov", kH264 + QStringList{"-c:a", "aac"}},
    {"h264 aac.mp4", kH264 + QStringList{"-c:a", "aac"}},
    {"h264 aac.m4v", kH264 + QStringList{"-c:a", "aac"}},
    {"h263 aac.3gp", {"-c:v", "h263", "-c:a", "aac", "-ac", "1", "-ar", "8000"}, QStringLiteral("176x144")},
    {"h263 aac.3g2", {"-c:v", "h263", "-c:a", "aac", "-ac", "1", "-ar", "8000"}, QStringLiteral("176x144")},
    // DV carries sound in every picture: its writer stops both where the sound stops.
    {"dv pcm.dv", {"-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2"},
     QStringLiteral("720x576"), 4},
    {"h264 aac.mkv", kH264 + QStringList{"-c:a", "aac"}},
    {"mpeg2 mp2.mpg", {"-c:v", "mpeg2video", "-c:a", "mp2"}, QStringLiteral("160x120"), 12, {"-f", "vob"}},
    {"h264 aac.ts", kH264 + QStringList{"-c:a", "aac"}},
    {"mpeg2 mp2.ts", {"-c:v", "mpeg2video", "-c:a", "mp2"}},
};

// `c`'s movie with sound for `share` of its pictures' length (0: no sound at all), in `dir`.
QString containerMovie(const QString& dir, const Container& c, double share)
{
    const QString path = QDir(dir).filePath(QStringLiteral("%1 %2").arg(share).arg(QLatin1String(c.name)));
    QStringList args{"-f", "lavfi", "-i", QStringLiteral("testsrc2=duration=%1:size=%2:rate=25").arg(c.seconds).arg(c.size)};
    if (share > 0) args << "-f" << "lavfi" << "-i" << QStringLiteral("sine=duration=%1:sample_rate=48000").arg(c.seconds * share);
    QStringList codecs = c.codecs;
    if (share == 0) codecs = codecs.mid(0, codecs.indexOf(QStringLiteral("-c:a")));
    return ffmpeg(args + codecs + c.format + QStringList{path}) ? path : QString();
}

// A folder whose name a shell would misread, inside `tmp`.
QString oddFolder(const QTemporaryDir& tmp)
{
    const QString dir = tmp.path() + QStringLiteral("/it's a $(touch canary); dir");
    return QDir().mkpath(dir) ? dir : QString();
}

class StreamEnds : public ::testing::TestWithParam<int> {};

std::string containerName(const ::testing::TestParamInfo<int>& info)
{
    std::string n = kContainers[info.param].name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

} // namespace

TEST_P(StreamEnds, EachStreamEndsWhereItsLastPacketEnds)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = oddFolder(tmp);
    ASSERT_FALSE(dir.isEmpty());
    const Container& c = kContainers[GetParam()];
    for (const double share : {0.1, 0.4, 0.9, 0.0}) {
        const QString path = containerMovie(dir, c, share);
        ASSERT_FALSE(path.isEmpty()) << share;
        SCOPED_TRACE(QDir(dir).relativeFilePath(path).toStdString());
        expectProbed(path);
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(tmp.path()).filePath(QStringLiteral("canary"))));
}

INSTANTIATE_TEST_SUITE_P(Containers, StreamEnds, ::testing::Range(0, int(std::size(kContainers))), containerName);

// Sound alone, and other writers. mencoder, as xAVI runs it on a movie with 96 kHz sound, puts empty
// chunks (a repeated picture) among the first pictures: after a seek the AVI reader counts them
// again. mkvmerge, from an AVI whose sound stops at 40 %.
TEST(Streams, EachStreamEndsWhereItsLastPacketEndsFromOtherWriters)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = oddFolder(tmp);
    ASSERT_FALSE(dir.isEmpty());
    QStringList files;
    const QString wav = QDir(dir).filePath(QStringLiteral("sound alone.wav"));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=duration=7.3", wav}));
    files << wav;

    const QString source = QDir(dir).filePath(QStringLiteral("source.mkv"));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=duration=10:size=160x120:rate=25", "-f", "lavfi", "-i",
                        "sine=duration=4:sample_rate=96000", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2",
                        source}));
    const QString mencoder = QDir(dir).filePath(QStringLiteral("by mencoder.avi"));
    ASSERT_TRUE(run(QStringLiteral("mencoder"), {"-really-quiet", "-oac", "mp3lame", "-lameopts", "abr:br=128", "-mc", "0", "-srate",
                                                "48000", "-af", "lavcresample=48000", "-ovc", "lavc", "-lavcopts", "vbitrate=800",
                                                "-ofps", "25", source, "-o", mencoder}));
    const QString avi = containerMovie(dir, kContainers[0], 0.4);
    ASSERT_FALSE(avi.isEmpty());
    const QString mkvmerge = QDir(dir).filePath(QStringLiteral("by mkvmerge.mkv"));
    ASSERT_TRUE(run(QStringLiteral("mkvmerge"), {"-q", "-o", mkvmerge, avi}));
    files << mencoder << mkvmerge;

    for (const QString& path : files) {
        SCOPED_TRACE(QDir(dir).relativeFilePath(path).toStdString());
        expectProbed(path);
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(tmp.path()).filePath(QStringLiteral("canary"))));
}

// A reading told to stop gives up wherever it is: before it opens the file, and in the middle of
// the read of a 2-hour movie whose sound stops early (the whole file is read), here one that cannot
// seek: a pipe that has given the reader half the movie. A stopped reading says nothing of the
// file, and it reads no further: the feeding is cut off. Read to its end, the same movie gives both
// lengths.
TEST(Streams, AStoppedReadingGivesUpAndSaysNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("two hours.avi"));
    ASSERT_TRUE(makeLongMovie(path, 120, 10));

    const media::Facts whole = media::streams(path);
    ASSERT_TRUE(whole.readable);
    EXPECT_NEAR(whole.picture.seconds, 7200, 1);
    EXPECT_NEAR(whole.sound.seconds, 10, 0.1);

    const std::atomic_bool stopped{true};
    EXPECT_FALSE(media::streams(path, media::Lengths::Measured, &stopped).readable);
    EXPECT_FALSE(media::streams(path, media::Lengths::Skipped, &stopped).readable);
    const std::atomic_bool going{false};
    EXPECT_TRUE(media::streams(path, media::Lengths::Skipped, &going).readable);

    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        const QString pipe = tmp.filePath(QStringLiteral("pipe %1.avi").arg(stop));
        PipeFeeder feeder(path, pipe, QFileInfo(path).size() / 2);
        ASSERT_TRUE(feeder.made());
        std::atomic_bool flag{false};
        std::atomic_bool returned{false};
        media::Facts facts;
        std::thread reader([&] {
            facts = media::streams(pipe, media::Lengths::Measured, &flag);
            returned = true;
        });
        while (!feeder.held() && !returned) ::usleep(1000);
        EXPECT_FALSE(returned);
        flag = stop;
        feeder.letGo();
        reader.join();
        while (!feeder.ended()) ::usleep(1000);
        EXPECT_EQ(feeder.cutOff(), stop);
        EXPECT_EQ(facts.readable, !stop);
        if (!stop) {
            EXPECT_NEAR(facts.picture.seconds, 7200, 1);
            EXPECT_NEAR(facts.sound.seconds, 10, 0.1);
        }
    }
}

// Streams that start late, on the same time line as their ends: sound that a player starts after
// the picture, as ffmpeg and mkvmerge write it in Matroska and ffmpeg in MP4, and as an AVI's
// stream header delays it (mencoder's -audio-delay); a picture that starts after the sound; and
// sound whose first packet comes after the first 2000 pictures, found by reading on from the start.
// ffmpeg's AVI writer cannot start sound late: it moves it to the start, which is what is read.
TEST(Streams, AStreamThatStartsLateStartsWhereItsFirstPacketIs)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path() + QStringLiteral("/it's a $(touch canary); dir");
    ASSERT_TRUE(QDir().mkpath(dir));
    auto at = [&](const char* name) { return QDir(dir).filePath(QLatin1String(name)); };
    auto picture = [](int seconds, int offset = 0) {
        return QStringList{"-itsoffset", QString::number(offset), "-f", "lavfi", "-i",
                           QStringLiteral("testsrc2=duration=%1:size=64x48:rate=25").arg(seconds)};
    };
    auto sound = [](int seconds, int offset = 0) {
        return QStringList{"-itsoffset", QString::number(offset), "-f", "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(seconds)};
    };
    const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    const QStringList mpeg4{"-c:v", "mpeg4", "-c:a", "libmp3lame"};
    ASSERT_TRUE(ffmpeg(picture(30) + sound(18, 12) + h264 + QStringList{"-c:a", "aac", at("late sound.mkv")}));
    ASSERT_TRUE(ffmpeg(picture(30) + sound(18, 12) + h264 + QStringList{"-c:a", "aac", at("late sound.mp4")}));
    ASSERT_TRUE(ffmpeg(picture(24, 6) + sound(30) + h264 + QStringList{"-c:a", "aac", at("late picture.mkv")}));
    ASSERT_TRUE(ffmpeg(picture(120) + sound(30, 90) + h264 + QStringList{"-c:a", "aac", at("sound after 2000 pictures.mkv")}));
    ASSERT_TRUE(ffmpeg(picture(120) + sound(30, 90) + h264 + QStringList{"-c:a", "aac", at("sound after 2000 pictures.mp4")}));
    ASSERT_TRUE(ffmpeg(picture(30) + sound(18, 12) + mpeg4 + QStringList{at("late sound by ffmpeg.avi")}));
    ASSERT_TRUE(ffmpeg(picture(30) + sound(18) + mpeg4 + QStringList{at("early sound.avi")}));
    ASSERT_TRUE(run(QStringLiteral("mkvmerge"), {"-q", "-o", at("late sound by mkvmerge.mkv"), at("late sound.mkv")}));
    ASSERT_TRUE(run(QStringLiteral("mencoder"), {"-really-quiet", "-oac", "copy", "-ovc", "copy", "-audio-delay", "12",
                                                at("early sound.avi"), "-o", at("late sound by mencoder.avi")}));

    const struct { const char* name; double pictureStart, soundStart, end; } cases[] = {
        {"late sound.mkv", 0, 12, 30},
        {"late sound.mp4", 0, 12, 30},
        {"late sound by mkvmerge.mkv", 0, 12, 30},
        {"late sound by mencoder.avi", 0, 12, 30},
        {"late sound by ffmpeg.avi", 0, 0, 30},
        {"late picture.mkv", 6, 0, 30},
        {"sound after 2000 pictures.mkv", 0, 90, 120},
        {"sound after 2000 pictures.mp4", 0, 90, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectProbed(at(c.name));
        const media::Facts f = media::streams(at(c.name));
        EXPECT_NEAR(f.picture.start, c.pictureStart, 0.1);
        EXPECT_NEAR(f.sound.start, c.soundStart, 0.1);
        EXPECT_NEAR(std::max(f.picture.seconds, f.sound.seconds), c.end, 0.1);
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(tmp.path()).filePath(QStringLiteral("canary"))));
}
