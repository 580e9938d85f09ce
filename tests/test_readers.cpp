// Every mencoder and mplayer tool reads each container the drop wells take as FFmpeg reads it: DVD
// program streams with AC-3, MP2 and LPCM sound, transport streams named .mpg, and MP4, MKV, AVI,
// FLV, WMV and 3GP movies, each through xAVI (FFmpeg's and Xvid's codec, MP3 sound), xXvid's two
// passes, xAudio and xMPEGa, each output holding the movie's pictures and as much sound as it has.
#include "media/Media.h"
#include "platform/Programs.h"
#include "support/TestSupport.h"
#include "tools/encode/EncodeProgress.h"
#include "tools/encode/Window4e.h"
#include "tools/launch/HandOffs.h"
#include "tools/shots_audio/ShotsProgress.h"
#include "tools/shots_audio/Window4d.h"
#include "tools/shots_audio/Window4g.h"
#include "tools/twopass/TwoPassProgress.h"
#include "tools/twopass/Window4i.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

QString folder()
{
    const QString d = StartedProgram::home()->path(QStringLiteral("readers 'q' $(touch canary) dir"));
    QDir().mkpath(d);
    return d;
}

// Runs a program to its end: whether it ended well, and what it printed.
bool run(const QString& program, const QStringList& args, QString* printed = nullptr)
{
    const programs::Result r = programs::run(program, args, 120000);
    if (printed) *printed = QString::fromUtf8(r.out).trimmed();
    return r.ok();
}

// Four seconds of 25 pictures a second, each unlike the others, with 48 kHz stereo sound; the
// ffmpeg words after the two sources. A DVD's picture is the full 720x576 of the second test
// source: mplayer's and mencoder's own reader loses its AC-3 sound after 0.2 s.
struct Source {
    const char* name;
    const char* picture;   // the test source and its size
    QStringList args;
    bool mpegAudio;        // xMPEGa takes it: a .mpg whose sound is MPEG audio, AC-3 or AAC
};

const QList<Source>& sources()
{
    static const QList<Source> s{
        {"dvd ac3.mpg", "testsrc2=size=720x576", {"-c:v", "mpeg2video", "-b:v", "2000k", "-aspect", "16:9", "-c:a", "ac3", "-f", "dvd"}, true},
        {"dvd mp2.mpg", "testsrc2=size=720x576", {"-c:v", "mpeg2video", "-b:v", "2000k", "-aspect", "16:9", "-c:a", "mp2", "-f", "dvd"}, true},
        {"dvd lpcm.mpg", "testsrc2=size=720x576", {"-c:v", "mpeg2video", "-b:v", "2000k", "-aspect", "16:9", "-c:a", "pcm_s16be", "-f", "dvd"}, false},
        // x264 counts its timing in fields: mencoder's own transport-stream reader doubles the rate.
        {"broadcast h264.mpg", "testsrc=size=640x360", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mpegts"}, true},
        {"broadcast mpeg2.mpg", "testsrc=size=720x576", {"-c:v", "mpeg2video", "-b:v", "2000k", "-c:a", "ac3", "-f", "mpegts"}, true},
        {"camera.mp4", "testsrc=size=320x240", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}, false},
        {"movie.mkv", "testsrc=size=320x240", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "libvorbis"}, false},
        {"movie.avi", "testsrc=size=320x240", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, false},
        {"movie.flv", "testsrc=size=320x240", {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100"}, false},
        {"movie.wmv", "testsrc=size=320x240", {"-c:v", "wmv2", "-c:a", "wmav2"}, false},
        {"phone.3gp", "testsrc=size=176x144", {"-c:v", "h263", "-c:a", "aac", "-ar", "22050", "-ac", "1"}, false},
    };
    return s;
}

bool make(const Source& s, const QString& path)
{
    return run(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                     QStringLiteral("%1:rate=25:duration=4").arg(QLatin1String(s.picture)), "-f",
                                                     "lavfi", "-i", "sine=frequency=440:duration=4:sample_rate=48000", "-ac", "2"}
                                              + s.args + QStringList{"-shortest", path});
}

// The pictures a file's first picture track decodes to (0 without one).
int pictures(const QString& path)
{
    QString count;
    run(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames",
                                    "-of", "default=nw=1:nk=1", path},
        &count);
    return count.section(QLatin1Char('\n'), 0, 0).toInt();   // a transport stream's program lists it again
}

double soundSeconds(const QString& path) { return media::streams(path).sound.span(); }

template <class W>
bool doneAfter(const std::function<bool()>& running, int ms = 180000)
{
    waitFor([&] { return !running(); }, ms);
    return W::existing() && W::existing()->DoneField1->text() == QLatin1String("1");
}

// xAVI with MP3 sound, FFmpeg's codec or Xvid.
bool xAvi(const QString& movie, const QString& out, bool xvid)
{
    tools::handOff5(movieAt(movie));
    Window4e* e = Window4e::existing();
    e->OutField1->setText(out);
    e->RadioButton1[xvid ? 1 : 0]->click();
    e->RadioButton2[0]->click();
    e->PopupMenu1->setCurrentIndex(3);   // 25 fps
    e->PopupMenu3->setCurrentIndex(1);
    e->BitField1->setText(QStringLiteral("800"));
    e->BitField2->setText(QStringLiteral("128"));
    e->CreateButton1->click();
    return doneAfter<Window4e>([] { return ProgressBar4E::existing() != nullptr; });
}

// xXvid's two passes with MP3 sound, at 25 fps.
bool xXvid(const QString& movie, const QString& out)
{
    tools::handOff9(movieAt(movie));
    Window4i* w = Window4i::existing();
    w->OutField1->setText(out);
    w->RadioButton1[0]->click();
    w->BitField1->setText(QStringLiteral("800"));
    w->PopupMenu1->setCurrentIndex(3);
    w->RadioButton2[0]->click();
    w->PopupMenu3->setCurrentIndex(1);
    w->BitField2->setText(QStringLiteral("128"));
    w->CreateButton1->click();
    return doneAfter<Window4i>([] { return ProgressBar4Ia::existing() || ProgressBar4Ib::existing(); }, 240000);
}

bool xAudio(const QString& movie, const QString& out)
{
    tools::handOff3(movieAt(movie));
    Window4d* w = Window4d::existing();
    w->OutField1->setText(out);
    w->CreateButton1->click();
    return doneAfter<Window4d>([] { return ProgressBar4D::existing() != nullptr; });
}

bool xMpegAudio(const QString& movie, const QString& out)
{
    tools::handOff7(movieAt(movie));
    Window4g* w = Window4g::existing();
    w->OutField1->setText(out);
    w->CreateButton1->click();
    return doneAfter<Window4g>([] { return ProgressBar4G::existing() != nullptr; });
}

struct Readers : ::testing::TestWithParam<int> {
    void TearDown() override
    {
        for (QWidget* w : std::initializer_list<QWidget*>{Window4e::existing(), Window4i::existing(), Window4d::existing(),
                                                          Window4g::existing()})
            if (w) w->close();
        flushDeletes();
        EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(QStringLiteral("canary"))));
    }
    Recorder rec;
};

TEST_P(Readers, EveryToolReadsAllThePicturesAndSound)
{
    const Source& src = sources().at(GetParam());
    SCOPED_TRACE(src.name);
    const QString movie = QDir(folder()).filePath(QString::fromLatin1(src.name));
    ASSERT_TRUE(QFileInfo::exists(movie) || make(src, movie));
    const int moviePictures = pictures(movie);
    const double movieSound = soundSeconds(movie);
    ASSERT_EQ(moviePictures, 100);
    ASSERT_NEAR(movieSound, 4.0, 0.1);

    struct Tool {
        const char* name;
        const char* extension;
        std::function<bool(const QString& out)> run;
        bool picture;
    };
    QList<Tool> tools{
        {"xAVI FFmpeg codec", "avi", [&](const QString& o) { return xAvi(movie, o, false); }, true},
        {"xAVI Xvid", "avi", [&](const QString& o) { return xAvi(movie, o, true); }, true},
        {"xXvid", "avi", [&](const QString& o) { return xXvid(movie, o); }, true},
        {"xAudio", "wav", [&](const QString& o) { return xAudio(movie, o); }, false},
    };
    if (src.mpegAudio) tools.append({"xMPEGa", "dump", [&](const QString& o) { return xMpegAudio(movie, o); }, false});
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.name);
        const QString out = QDir(folder()).filePath(QStringLiteral("out %1.%2").arg(GetParam()).arg(QLatin1String(t.extension)));
        QFile::remove(out);
        rec.messages.clear();
        const bool done = t.run(out);
        const int made = t.picture ? pictures(out) : 0;
        const double sound = soundSeconds(out);
        std::printf("%-20s %-18s %s: %d of %d pictures, sound %.2f s of %.2f s\n", src.name, t.name, done ? "done" : "FAILED",
                    made, moviePictures, sound, movieSound);
        ASSERT_TRUE(done) << rec.messages.join("\n").toStdString();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("\n").toStdString();
        // Every picture at the movie's rate, but the decoder's last ones, which mencoder never
        // takes out of it (one for MPEG-2, two for H.264 with B-frames).
        if (t.picture) {
            EXPECT_LE(made, moviePictures);
            EXPECT_GE(made, moviePictures - 2);
        }
        // All the sound; MP3 adds a frame or so of its encoder's own.
        EXPECT_NEAR(sound, movieSound, 0.15);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, Readers, ::testing::Range(0, int(sources().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             std::string n;
                             for (const char* c = sources().at(i.param).name; *c; ++c) n += std::isalnum(uchar(*c)) ? *c : '_';
                             return n;
                         });

} // namespace
