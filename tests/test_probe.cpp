// The media probe: the text rules on classic report lines, and the whole probe on real movies.
#include "import/MediaProbe.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace testsupport;


namespace {

// One duration case: the raw report text and the hours, minutes and seconds durationFromText must
// give for it.
struct DurationCase { const char* text; int h, m, s; };

TEST(ProbeTextRules, Durations)
{
    // Both spellings are covered: the compact "1h 30mn" form, with or without the label padding
    // and colon, and the spaced "1 h 30 min" form. Milliseconds are dropped, so "23s 456ms" gives
    // 23 seconds, and empty text gives all zeros.
    const DurationCase cases[] = {
        {"                                 : 1h 30mn\n", 1, 30, 0},
        {": 45mn 12s", 0, 45, 12},
        {": 23s 456ms", 0, 0, 23},
        {"", 0, 0, 0},
        {"1h 30mn 12s", 1, 30, 12},
        // Debian's mediainfo spelling
        {"1 h 30 min", 1, 30, 0},
        {"45 min 12 s", 0, 45, 12},
        {"3 s 0 ms", 0, 0, 3},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that each output is written even when its unit is absent from the
        // text.
        int h = -1, m = -1, s = -1;
        probe::durationFromText(QString::fromLatin1(c.text), &h, &m, &s);
        EXPECT_EQ(h, c.h) << c.text;
        EXPECT_EQ(m, c.m) << c.text;
        EXPECT_EQ(s, c.s) << c.text;
    }
    // 5412.3 truncates to 5412 seconds, which is 3600 (1 h) plus 1812, and 1812 is 30 min (1800)
    // plus 12 s. Once the value reaches an hour, zero minutes and seconds are still written, as
    // 3600 shows.
    EXPECT_EQ(probe::durationText(5412.3), "1h 30mn 12s");
    EXPECT_EQ(probe::durationText(3600), "1h 0mn 0s");
    EXPECT_EQ(probe::durationText(2712), "45mn 12s");
    // Under a minute the text switches to seconds plus milliseconds, so 23.456 gives 23 s and 456
    // ms.
    EXPECT_EQ(probe::durationText(23.456), "23s 456ms");
    EXPECT_EQ(probe::durationText(0.4), "0s 400ms");   // not 400 seconds
    int h, m, s;
    // In the round trip, the "ms" part of "0s 400ms" must not be read as seconds, so all three
    // fields come back zero.
    probe::durationFromText(probe::durationText(0.4), &h, &m, &s);
    EXPECT_EQ(h + m + s, 0);
}

// One text rule case: the probe function to call, its raw report text and the cleaned value
// expected.
struct TextCase { QString (*rule)(const QString&); const char* in; const char* out; };

TEST(ProbeTextRules, OtherFacts)
{
    // Spaces inside values are removed, both digit groups and the one in "MPEG Video". "16:9"
    // loses its colon while other ratios keep theirs. "kb/s" and "Mb/s" become "Kbps" and "Mbps",
    // and a bit rate with no unit yields empty text. A frame rate keeps only the number before the
    // first space.
    const TextCase cases[] = {
        {probe::formatFromText, "                 : MPEG-4\n", "MPEG-4"},
        {probe::formatFromText, ": MPEG Video", "MPEGVideo"},
        {probe::aspectFromText, "  : 4:3", "4:3"},
        {probe::aspectFromText, ": 1:1", "1:1"},
        {probe::aspectFromText, ": 2:1", "2:1"},
        {probe::aspectFromText, ": 16:9", "169"},
        {probe::aspectFromText, "", ""},
        {probe::pixelsFromText, "   : 1 920 pixels\n", "1920"},
        {probe::pixelsFromText, ": 576 pixels", "576"},
        {probe::bitRateFromText, "  : 1 500 Kbps", "1500 Kbps"},
        {probe::bitRateFromText, ": 2.5 Mbps", "2.5 Mbps"},
        {probe::bitRateFromText, "33.6 kb/s", "33.6 Kbps"},
        {probe::bitRateFromText, "1 373 kb/s", "1373 Kbps"},
        {probe::bitRateFromText, "14.5 Mb/s", "14.5 Mbps"},
        {probe::bitRateFromText, ": 1500", ""},
        {probe::frameRateFromText, "   : 25.000 fps\n", "25.000"},
        {probe::frameRateFromText, "25.000 FPS", "25.000"},
        {probe::frameRateFromText, "23.976 (24000/1001) FPS", "23.976"},
    };
    // Each rule is called through its function pointer, and the failing input is printed with the
    // mismatch.
    for (const auto& c : cases) EXPECT_EQ(c.rule(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(ProbeTextRules, BitRateFallsBackToNominalThenZero)
{
    probe::Report r;
    // The order of preference is a bit rate with a unit, then the nominal bit rate, then "0 Kbps"
    // when neither reads.
    r.bitRate = QStringLiteral(": 1500");              // a value without unit
    r.nominalBitRate = QStringLiteral(": 800 Kbps");
    EXPECT_EQ(probe::readReport(r).bitRate, "800 Kbps");
    r.nominalBitRate.clear();
    EXPECT_EQ(probe::readReport(r).bitRate, "0 Kbps");
    r.bitRate = QStringLiteral("2.5 Mbps");
    r.nominalBitRate = QStringLiteral("800 Kbps");
    // A usable bit rate wins even when a nominal one is also present.
    EXPECT_EQ(probe::readReport(r).bitRate, "2.5 Mbps");

    // An empty report: the values the import then shows.
    const probe::Result empty = probe::readReport(probe::Report());
    // An empty report gives zero duration and empty texts, except the bit rate, which takes the "0
    // Kbps" default.
    EXPECT_EQ(empty.hours + empty.minutes + empty.seconds, 0);
    EXPECT_TRUE(empty.format.isEmpty() && empty.aspect.isEmpty() && empty.width.isEmpty());
    EXPECT_TRUE(empty.height.isEmpty() && empty.frameRate.isEmpty());
    EXPECT_EQ(empty.bitRate, "0 Kbps");
}

TEST(ProbeJson, ReadsTheRightTracks)
{
    // The first video track, not the audio's bit rate; the whole file's duration and format.
    const QByteArray json = R"J({"media":{"track":[
        {"@type":"General","Format":"Matroska","Format_String":"Matroska","Duration":"5412.345",
         "FrameRate_String":"30.000 FPS","Title":"Width $(touch x)"},
        {"@type":"Video","Format":"AVC","Width":"1920","Width_String":"1 920 pixels","Height_String":"1 080 pixels",
         "DisplayAspectRatio_String":"16:9","BitRate_Nominal_String":"8 000 kb/s",
         "FrameRate_String":"23.976 (24000/1001) FPS"},
        {"@type":"Audio","BitRate_String":"192 kb/s"}]}})J";
    probe::Report rep;
    ASSERT_TRUE(probe::reportFromJson(json, &rep));
    const probe::Result r = probe::readReport(rep);
    // The General track's 5412.345 seconds gives 1 h 30 min 12 s, the same split durationText
    // makes.
    EXPECT_EQ(r.hours, 1);
    EXPECT_EQ(r.minutes, 30);
    EXPECT_EQ(r.seconds, 12);
    EXPECT_EQ(r.format, "Matroska");
    // The General title contains the word "Width", yet the width comes from the Video track's "1
    // 920 pixels" with its digit space removed.
    EXPECT_EQ(r.width, "1920");
    EXPECT_EQ(r.height, "1080");
    EXPECT_EQ(r.aspect, "169");
    // The bit rate is the Video track's nominal "8 000 kb/s", not the Audio track's 192 kb/s. The
    // frame rate is the Video track's, not the General track's 30.000.
    EXPECT_EQ(r.bitRate, "8000 Kbps");
    EXPECT_EQ(r.frameRate, "23.976");

    // Text that is not JSON makes reportFromJson return false.
    EXPECT_FALSE(probe::reportFromJson("not json", &rep));
}

// Real movies, made here, probed by Debian's mediainfo.
struct MovieCase {
    // The output file name inside the test folder, so its extension picks the container ffmpeg
    // writes.
    const char* name;
    QStringList args;   // ffmpeg arguments before the output name
    int h, m, s;
    const char *format, *aspect, *width, *height, *frameRate;
    const char* bitRateUnit;   // " Kbps", " Mbps", or the exact "0 Kbps"
};

// Builds ffmpeg input arguments that read the synthetic lavfi source given in video, then appends
// the case's encoding options.
QStringList src(const char* video, const QStringList& more)
{
    return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QString::fromLatin1(video)}
        + more;
}

TEST(ProbeRealMovies, TableOfKinds)
{
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/probe_XXXXXX"));
    ASSERT_TRUE(tmp.isValid());
    // The folder name holds a quote, spaces and shell command substitution text. The checks at the
    // end confirm that no "canary" file appeared, either in this folder or in the working
    // directory.
    const QString dir = tmp.path() + QStringLiteral("/it's a $(touch canary) dir");
    ASSERT_TRUE(QDir().mkpath(dir));

    // The durations are picked to fill each field: 65 s gives 0 h 1 min 5 s, and 3725 s gives 1 h
    // (3600), 2 min (120) and 5 s.
    const MovieCase cases[] = {
        {"wide 16x9.mp4", src("testsrc=duration=3:size=320x180:rate=25", {"-c:v", "libx264", "-metadata", "title=Width $(touch canary)"}),
         0, 0, 3, "MPEG-4", "169", "320", "180", "25.000", " Kbps"},
        {"minutes.mkv", src("testsrc=duration=65:size=160x120:rate=5", {"-c:v", "libx264", "-preset", "ultrafast"}),
         0, 1, 5, "Matroska", "4:3", "160", "120", "5.000", " Kbps"},
        {"four by three.avi", src("testsrc=duration=3:size=320x240:rate=25", {"-c:v", "mpeg4"}),
         0, 0, 3, "AVI", "4:3", "320", "240", "25.000", " Kbps"},
        {"vcd.mpg", src("testsrc=duration=3:size=352x288:rate=25", {"-target", "pal-vcd", "-an"}),
         0, 0, 3, "MPEG-PS", "1.222", "352", "288", "25.000", " Kbps"},   // "1 373 kb/s"
        {"high rate.mpg", src("testsrc=duration=2:size=720x576:rate=25",
                              {"-c:v", "mpeg2video", "-b:v", "15M", "-minrate", "15M", "-maxrate", "15M",
                               "-bufsize", "2M", "-aspect", "16:9", "-an"}),
         0, 0, 2, "MPEG-PS", "169", "720", "576", "25.000", " Mbps"},
        {"over an hour.mp4", src("color=c=blue:size=64x48:rate=1:duration=3725", {"-c:v", "libx264", "-preset", "ultrafast"}),
         1, 2, 5, "MPEG-4", "4:3", "64", "48", "1.000", "0 Kbps"},   // "82 b/s": no unit
    };
    for (const auto& c : cases) {
        const QString movie = dir + QLatin1Char('/') + QString::fromLatin1(c.name);
        QProcess ff;
        ff.setStandardInputFile(QProcess::nullDevice());
        // The movie path goes in as one argument after the case's options. -y overwrites a file
        // left by an earlier run.
        ff.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + c.args + QStringList{movie});
        ASSERT_TRUE(ff.waitForFinished(60000));
        // On failure, the case name and ffmpeg's error output are printed.
        ASSERT_EQ(ff.exitCode(), 0) << c.name << ff.readAllStandardError().constData();

        const probe::Result r = probe::run(QStringLiteral("mediainfo"), movie);
        EXPECT_EQ(r.hours, c.h) << c.name;
        EXPECT_EQ(r.minutes, c.m) << c.name;
        EXPECT_EQ(r.seconds, c.s) << c.name;
        EXPECT_EQ(r.format, c.format) << c.name;
        EXPECT_EQ(r.aspect, c.aspect) << c.name;
        EXPECT_EQ(r.width, c.width) << c.name;
        EXPECT_EQ(r.height, c.height) << c.name;
        EXPECT_EQ(r.frameRate, c.frameRate) << c.name;
        const QString unit = QString::fromLatin1(c.bitRateUnit);
        // A unit that starts with a space means the number is not fixed. The result must then end
        // with that unit, read as a positive number and contain no doubled space. Otherwise the
        // whole text must match exactly.
        if (unit.startsWith(QLatin1Char(' '))) {
            EXPECT_TRUE(r.bitRate.endsWith(unit)) << c.name << " " << r.bitRate.toStdString();
            EXPECT_GT(text::Val(r.bitRate), 0.0) << c.name;
            EXPECT_FALSE(r.bitRate.contains(QStringLiteral("  "))) << c.name;
        } else {
            EXPECT_EQ(r.bitRate, unit) << c.name;
        }
    }
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/canary")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("canary")));
}

TEST(ProbeRealMovies, NotAMovieOrNoProgramGivesTheEmptyResult)
{
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/probe_XXXXXX"));
    const QString fake = tmp.path() + QStringLiteral("/notes.mp4");
    ASSERT_TRUE(writeFile(fake, "just some text, not a movie\n"));
    // A file mediainfo cannot read and a program path that does not exist must both give the empty
    // result, with the "0 Kbps" default bit rate.
    for (const QString& program : {QStringLiteral("mediainfo"), tmp.path() + QStringLiteral("/no-such-program")}) {
        const probe::Result r = probe::run(program, fake);
        EXPECT_EQ(r.hours + r.minutes + r.seconds, 0);
        EXPECT_TRUE(r.width.isEmpty());
        EXPECT_TRUE(r.height.isEmpty());
        EXPECT_EQ(r.bitRate, "0 Kbps");
    }
}

// A movie shown turned a quarter is described as the same picture stored upright would be: the
// size and aspect of a movie made at the shown size (with the inverse pixel shape) are the answer.
TEST(ProbeRealMovies, TurnedMoviesAsShown)
{
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/probe_XXXXXX"));
    ASSERT_TRUE(tmp.isValid());
    const QString dir = hostileFolder(tmp);
    // Each case stores one movie at size with a turn matrix and a second one at shownSize with an
    // empty matrix. The second movie is the reference the first must match.
    struct Case {
        const char* name;
        const char* size;
        QStringList args;
        Matrix matrix;
        const char* shownSize;
        QStringList shownArgs;
        // The expected answer for the turned movie. Portrait shapes are written as three-decimal
        // ratios such as 0.750 (240/320) and 0.562 (180/320), while landscape shapes keep names
        // such as "4:3" and "169".
        const char *width, *height, *aspect;
    } cases[] = {
        {"phone 4x3 clockwise", "320x240", {}, {0, 1, -1, 0}, "240x320", {}, "240", "320", "0.750"},
        {"phone 16x9 anticlockwise", "320x180", {}, {0, -1, 1, 0}, "180x320", {}, "180", "320", "0.562"},
        {"wide pixels clockwise", "320x240", {"-aspect", "8:3"}, {0, 1, -1, 0}, "240x320", {"-aspect", "3:8"},
         "240", "320", "0.375"},
        {"portrait stored, shown wide", "240x320", {}, {0, 1, -1, 0}, "320x240", {}, "320", "240", "4:3"},
        {"transposed", "320x180", {}, {0, 1, 1, 0}, "180x320", {}, "180", "320", "0.562"},
        {"upside down", "320x180", {}, {-1, 0, 0, -1}, "320x180", {}, "320", "180", "169"},
    };
    for (const Case& c : cases) {
        const QString movie = dir + QStringLiteral("/%1.mp4").arg(QString::fromLatin1(c.name));
        const QString native = dir + QStringLiteral("/%1 as shown.mp4").arg(QString::fromLatin1(c.name));
        ASSERT_TRUE(makeCornerMovie(movie, QString::fromLatin1(c.size), c.matrix, c.args)) << c.name;
        ASSERT_TRUE(makeCornerMovie(native, QString::fromLatin1(c.shownSize), {}, c.shownArgs)) << c.name;
        const probe::Result turned = probe::run(QStringLiteral("mediainfo"), movie);
        const probe::Result upright = probe::run(QStringLiteral("mediainfo"), native);
        EXPECT_EQ(turned.width, c.width) << c.name;
        EXPECT_EQ(turned.height, c.height) << c.name;
        EXPECT_EQ(turned.aspect, c.aspect) << c.name;
        EXPECT_EQ(upright.width, turned.width) << c.name;
        EXPECT_EQ(upright.height, turned.height) << c.name;
        EXPECT_EQ(upright.aspect, turned.aspect) << c.name;
    }
    EXPECT_TRUE(noCanary(tmp));
}

// mediainfo's own turn is read when the movie layer cannot open the file; its aspect names for
// the inverse shapes.
TEST(ProbeJson, TurnFromTheReport)
{
    // A 1920x1080 video track with square pixels, display ratio 1.778 and a rotation of 90
    // degrees.
    const QByteArray json = R"J({"media":{"track":[{"@type":"General","Format":"MPEG-4"},
        {"@type":"Video","Width":"1920","Width_String":"1 920 pixels","Height":"1080","Height_String":"1 080 pixels",
         "PixelAspectRatio":"1.000","DisplayAspectRatio":"1.778","DisplayAspectRatio_String":"16:9",
         "Rotation":"90.000"}]}})J";
    probe::Report rep;
    ASSERT_TRUE(probe::reportFromJson(json, &rep));
    // By default the rotation is applied: width and height swap, and the ratio inverts to 1/1.778,
    // about 0.5625, shown as "0.562".
    probe::Result r = probe::readReport(rep);
    EXPECT_EQ(r.width, "1080");
    EXPECT_EQ(r.height, "1920");
    EXPECT_EQ(r.aspect, "0.562");
    // With false, the report's rotation is ignored and the stored shape stands.
    r = probe::readReport(rep, false);   // the libraries' answer counts
    EXPECT_EQ(r.width, "1920");
    EXPECT_EQ(r.aspect, "169");
    // 270 and -90 also swap the sides. 0, 180, empty text and unreadable text leave them as
    // stored.
    for (const char* degrees : {"270.000", "-90"}) {
        rep.rotation = QString::fromLatin1(degrees);
        EXPECT_EQ(probe::readReport(rep).width, "1080") << degrees;
    }
    for (const char* degrees : {"0.000", "180.000", "", "x"}) {
        rep.rotation = QString::fromLatin1(degrees);
        EXPECT_EQ(probe::readReport(rep).width, "1920") << degrees;
    }
    // Ratios near the usual shapes get their names, and 2.39 is shown as "2.40:1". Any other ratio
    // is written with three decimals, including 1.0 and the portrait ratios.
    struct { double ratio; const char* text; } shapes[] = {
        {4.0 / 3, "4:3"}, {16.0 / 9, "16:9"}, {1.25, "5:4"}, {1.5, "3:2"}, {1.6, "16:10"}, {1.85, "1.85:1"},
        {2.39, "2.40:1"}, {1.7, "1.700"}, {1.0, "1.000"}, {0.75, "0.750"}, {0.5625, "0.562"}, {0.6, "0.600"}};
    for (const auto& s : shapes) EXPECT_EQ(probe::aspectText(s.ratio), s.text) << s.ratio;
}

} // namespace
