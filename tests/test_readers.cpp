// Every export that writes a file reads the movie as FFmpeg does: xAVI (FFmpeg's codec and Xvid),
// xXvid's two passes (MP3 and AAC, with the size adjustments as the window opens and after Default),
// xAudio and xMPEGa, each through its real window, on movies of every container the drop wells
// take, made here: DVDs with LPCM, AC-3 and MP2 sound, with sound that starts 0.3 s before or after
// the pictures, with two sound tracks, with 4 kB of zeros before the first pack; transport streams
// with H.264, HEVC and MPEG-2; Matroska with two sound tracks; MP4 with an edit list; AVI, WMV, FLV.
// Each movie's picture flashes white and its sound beeps at the same moments. Every output is judged
// as a player plays it (ffmpeg's decoding, edit lists applied): every picture at the chosen rate,
// the sound of the movie's length at the movie's tone, each beep within one picture of its flash as
// in the movie, and the shape players show. The AVI's time line: movies whose tracks start up to 0.5 s
// apart through xAVI and xXvid at the frame rates the windows offer, the picture stream's bit rate at
// a rate above the movie's, and the sound rates the encoders would not make, refused before anything
// runs.
#include "media/ExportShape.h"
#include "support/Decoding.h"
#include "support/ExportShapes.h"
#include "support/Playback.h"
#include "support/TestSupport.h"
#include "tools/encode/AviSource.h"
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

#include <algorithm>
#include <cmath>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

QString folder()
{
    const QString d = StartedProgram::home()->path(QStringLiteral("readers 'q' $(touch canary) dir"));
    QDir().mkpath(d);
    return d;
}

constexpr double kPicture = 1.0 / 25;   // one picture at the rate every export is made at
// The samples an AVI's sound encoder puts before the sound, which a player plays: LAME's encoder and
// decoder delays (576 + 529), one frame of FFmpeg's AAC.
constexpr int kMp3Priming = 1105, kAacPriming = 1024;

struct Source {
    const char* name;
    QStringList args;         // ffmpeg's codecs and container
    double soundEarly = 0;    // the sound starts this long before the pictures (after: negative)
    int tracks = 1;
    double lead = 0;          // cut this long after its start by a stream copy (an edit list hides it)
    int zeros = 0;            // bytes of zeros before the file
};

const QStringList kDvd{"-c:v", "mpeg2video", "-b:v", "1000k", "-aspect", "16:9"};

const QList<Source>& sources()
{
    static const QList<Source> s{
        {"dvd lpcm.mpg", kDvd + QStringList{"-c:a", "pcm_dvd", "-f", "vob"}},
        {"dvd ac3.mpg", kDvd + QStringList{"-c:a", "ac3", "-f", "vob"}},
        {"dvd mp2.mpg", kDvd + QStringList{"-c:a", "mp2", "-f", "vob"}},
        {"dvd early sound.mpg", kDvd + QStringList{"-c:a", "ac3", "-f", "vob"}, 0.3},
        {"dvd late sound.mpg", kDvd + QStringList{"-c:a", "ac3", "-f", "vob"}, -0.3},
        // The second track (5.1) is the one ffmpeg would take by itself.
        {"dvd two tracks.mpg", kDvd + QStringList{"-c:a:0", "mp2", "-c:a:1", "ac3", "-f", "vob"}, 0, 2},
        {"dvd zeros.mpg", kDvd + QStringList{"-c:a", "ac3", "-f", "vob"}, 0, 1, 0, 4096},
        {"broadcast h264.mpg", {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "mp2", "-f", "mpegts"}},
        {"broadcast hevc.mpg", {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p", "-c:a",
                                "ac3", "-f", "mpegts"}},
        {"broadcast mpeg2.mpg", {"-c:v", "mpeg2video", "-b:v", "1000k", "-c:a", "ac3", "-f", "mpegts"}},
        {"two tracks.mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "libvorbis"}, 0, 2},
        {"edit list.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac"}, 0, 1, 1.08},
        {"movie.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
        {"movie.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}},
        {"movie.flv", {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100"}},
    };
    return s;
}

bool make(const Source& s, const QString& path)
{
    if (s.lead <= 0 && s.zeros == 0) return makeBeepMovie(path, s.args + QStringList{path}, s.soundEarly, s.tracks);
    const QString scratch = path + QStringLiteral(".scratch.") + QFileInfo(path).suffix();
    bool made = makeBeepMovie(scratch, s.args + QStringList{scratch}, s.soundEarly, s.tracks, s.lead);
    if (made && s.lead > 0) {
        // A stream copy from within the first group of pictures keeps its packets and hides them.
        made = ffmpeg({"-y", "-ss", QString::number(s.lead), "-i", scratch, "-map", "0", "-c", "copy", path});
    } else if (made) {
        QFile in(scratch), out(path);
        made = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) && out.write(QByteArray(s.zeros, '\0')) == s.zeros
               && out.write(in.readAll()) > 0;
    }
    QFile::remove(scratch);
    return made;
}

template <class W>
bool doneAfter(const std::function<bool()>& running, int ms = 180000)
{
    waitFor([&] { return !running(); }, ms);
    return W::existing() && W::existing()->DoneField1->text() == QLatin1String("1");
}

// xAVI with MP3 sound (average 128 kbit/s), FFmpeg's codec or Xvid, at the frame rate of the
// pop-up's row `fpsRow` (3: 25 fps) and `videoRate` kbit/s; filled, not started.
Window4e* aviWindow(const QString& movie, const QString& out, bool xvid, int fpsRow = 3, const QString& videoRate = QStringLiteral("800"))
{
    tools::handOff5(movieAt(movie));
    Window4e* e = Window4e::existing();
    e->OutField1->setText(out);
    e->RadioButton1[xvid ? 1 : 0]->click();
    e->RadioButton2[0]->click();
    e->PopupMenu1->setCurrentIndex(fpsRow);
    e->PopupMenu3->setCurrentIndex(1);
    e->BitField1->setText(videoRate);
    e->BitField2->setText(QStringLiteral("128"));
    return e;
}

bool xAvi(const QString& movie, const QString& out, bool xvid, int fpsRow = 3, const QString& videoRate = QStringLiteral("800"))
{
    aviWindow(movie, out, xvid, fpsRow, videoRate)->CreateButton1->click();
    return doneAfter<Window4e>([] { return ProgressBar4E::existing() != nullptr; });
}

// xXvid's two passes, MP3 (average) or AAC at 48 kHz, 128 kbit/s, with the size adjustments on: as
// the window opens with the catalogue's width and height, or after Default; filled, not started.
Window4i* xvidWindow(const QString& movie, const QString& out, bool mp3, bool pressDefault, int fpsRow = 3,
                     const QString& videoRate = QStringLiteral("800"))
{
    tools::Movie row = movieAt(movie);
    const QSize size = media::exportPicture(movie).turnedStored();
    row.cells = QStringList{"", "", QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())};
    tools::handOff9(row);
    Window4i* w = Window4i::existing();
    w->OutField1->setText(out);
    w->OutField1->setToolTip(out);
    w->RadioButton1[0]->click();
    w->BitField1->setText(videoRate);
    w->PopupMenu1->setCurrentIndex(fpsRow);
    w->AdjustCheckBox1->click();
    if (pressDefault) {
        w->CropField1->setText(QStringLiteral("16"));
        w->PushButton1->click();
    }
    w->RadioButton2[mp3 ? 0 : 1]->click();
    w->PopupMenu3->setCurrentIndex(1);
    w->PopupMenu2->setCurrentIndex(9);
    w->BitField2->setText(QStringLiteral("128"));
    return w;
}

bool xXvid(const QString& movie, const QString& out, bool mp3, bool pressDefault, int fpsRow = 3,
           const QString& videoRate = QStringLiteral("800"))
{
    xvidWindow(movie, out, mp3, pressDefault, fpsRow, videoRate)->CreateButton1->click();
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

QString list(const QList<double>& v)
{
    QStringList t;
    for (double d : v) t << QString::number(d, 'f', 3);
    return t.join(QLatin1Char(' '));
}

// How much later the AVI plays the movie's sound than the movie does, judged: every sample of it
// is there after the encoder's `priming` samples (none lost: each beep at least that much later), with
// less than two `slot`s of silence more (the rest of the priming's last slot, and the move that puts
// the movie's first picture on a slot); every beep as much later as the first.
double soundLead(const Played& made, const Played& own, int priming, double slot)
{
    const double first = priming / double(made.sampleRate);
    EXPECT_GT(made.sampleRate, 0);
    if (made.beeps.isEmpty() || made.beeps.size() != own.beeps.size()) return 0;
    const double lead = made.beeps.first() - own.beeps.first();
    EXPECT_GE(lead, first - 0.002) << "the movie's first sound left out";
    EXPECT_LE(lead, first + 2 * slot + 0.002);
    for (qsizetype i = 1; i < own.beeps.size(); ++i) EXPECT_NEAR(made.beeps.at(i) - own.beeps.at(i), lead, 0.002) << "beep " << i;
    return lead;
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

TEST_P(Readers, EveryExportPlaysAsTheMovieDoes)
{
    const Source& src = sources().at(GetParam());
    SCOPED_TRACE(src.name);
    const QString movie = QDir(folder()).filePath(QString::fromLatin1(src.name));
    ASSERT_TRUE(QFileInfo::exists(movie) || make(src, movie));
    const Played own = playedBack(movie);
    ASSERT_TRUE(own.read);
    ASSERT_EQ(own.flashes.size(), beepMoments().size()) << list(own.flashes).toStdString();
    ASSERT_EQ(own.beeps.size(), beepMoments().size()) << list(own.beeps).toStdString();
    ASSERT_GT(own.toneShare, 0.8);
    const QSize shown = media::exportPicture(movie).shown();
    const bool lpcm = QString::fromLatin1(src.name).contains(QLatin1String("lpcm"));
    std::printf("%-22s movie: %d pictures, sound %.3f to %.3f s, beeps after flashes %s\n", src.name, own.pictures, own.soundStart,
                own.soundEnd, list(own.beepsAfterFlashes()).toStdString().c_str());

    struct Tool {
        const char* name;
        const char* extension;
        std::function<bool(const QString& out)> run;
        bool picture;
        int priming = 0;   // the samples an AVI's sound encoder plays before the movie's first
    };
    QList<Tool> tools{
        {"xAVI FFmpeg codec", "avi", [&](const QString& o) { return xAvi(movie, o, false); }, true, kMp3Priming},
        {"xAVI Xvid", "avi", [&](const QString& o) { return xAvi(movie, o, true); }, true, kMp3Priming},
        {"xXvid MP3", "avi", [&](const QString& o) { return xXvid(movie, o, true, false); }, true, kMp3Priming},
        {"xXvid AAC Default", "avi", [&](const QString& o) { return xXvid(movie, o, false, true); }, true, kAacPriming},
        {"xAudio", "wav", [&](const QString& o) { return xAudio(movie, o); }, false},
    };
    const bool mpg = QFileInfo(movie).suffix() == QLatin1String("mpg");
    if (mpg && !lpcm) tools.append({"xMPEGa", "mp2", [&](const QString& o) { return xMpegAudio(movie, o); }, false});
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.name);
        const QString out = QDir(folder()).filePath(QStringLiteral("out %1.%2").arg(GetParam()).arg(QLatin1String(t.extension)));
        QFile::remove(out);
        rec.messages.clear();
        const bool done = t.run(out);
        const Played made = playedBack(out);
        const ShownLook look = t.picture ? shownLook(out) : ShownLook();
        std::printf("%-22s %-18s %s: %d of %d pictures, sound %.3f to %.3f s, %.2f at the tone, beeps after flashes %s, shown %dx%d\n",
                    src.name, t.name, done ? "done" : "FAILED", made.pictures, own.pictures, made.soundStart, made.soundEnd,
                    made.toneShare, list(t.picture ? made.beepsAfterFlashes() : made.beeps).toStdString().c_str(),
                    look.shown().width(), look.shown().height());
        ASSERT_TRUE(done) << rec.messages.join("\n").toStdString();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("\n").toStdString();
        ASSERT_TRUE(made.read);
        // The movie's tone, not noise, and every beep.
        EXPECT_GT(made.toneShare, 0.8);
        ASSERT_EQ(made.beeps.size(), own.beeps.size()) << list(made.beeps).toStdString();
        if (t.picture) {
            // The movie's whole sound after the encoder's priming, both tracks that much later.
            const double lead = soundLead(made, own, t.priming, kPicture);
            // Every picture, none held back, and one in every slot of the movie's own 25 a second up
            // to its last, which a player shows that much later: the first repeated from the AVI's
            // start until it is shown (and while the sound's priming plays), one held over a gap (an
            // AVI's empty chunk) repeated.
            EXPECT_GE(made.pictures, own.pictures);
            EXPECT_NEAR(made.pictures, std::round((own.pictureEnd + lead) / kPicture) + 1, 0.5);
            ASSERT_EQ(made.flashes.size(), own.flashes.size()) << list(made.flashes).toStdString();
            // Each beep as far from its flash as in the movie, within a picture.
            for (qsizetype i = 0; i < own.beeps.size(); ++i)
                EXPECT_NEAR(made.beepsAfterFlashes().at(i), own.beepsAfterFlashes().at(i), kPicture) << "beep " << i;
            // The sound to where the movie's ends, as much later; MP3 ends with a frame of its
            // encoder's own.
            EXPECT_NEAR(made.soundEnd - lead, own.soundEnd, 0.06);
            EXPECT_TRUE(sameShape(look.shown(), shown)) << look.stored.width() << "x" << look.stored.height() << " at " << look.sarNum
                                                        << ":" << look.sarDen;
        } else {
            // The sound alone, from its own first sample: each beep where the movie's sound has it.
            for (qsizetype i = 0; i < own.beeps.size(); ++i)
                EXPECT_NEAR(made.beeps.at(i) - made.soundStart, own.beeps.at(i) - own.soundStart, kPicture) << "beep " << i;
            EXPECT_NEAR(made.soundEnd - made.soundStart, own.soundEnd - own.soundStart, 0.05);
        }
    }
    // A DVD's LPCM track is no MPEG audio: xMPEGa says so before anything runs.
    if (lpcm) {
        rec.messages.clear();
        const QString out = QDir(folder()).filePath(QStringLiteral("out %1.mp2").arg(GetParam()));
        tools::handOff7(movieAt(movie));
        Window4g::existing()->OutField1->setText(out);
        Window4g::existing()->CreateButton1->click();
        EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The movie's sound track is PCM, which cannot be saved as MPEG audio.")});
        EXPECT_FALSE(ProgressBar4G::existing());
        EXPECT_FALSE(QFile::exists(out));
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, Readers, ::testing::Range(0, int(sources().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             std::string n;
                             for (const char* c = sources().at(i.param).name; *c; ++c) n += std::isalnum(uchar(*c)) ? *c : '_';
                             return n;
                         });

// ---------------------------------------------------------------- the AVI's time line

// The frame-rate pop-up's rows and the rates they give.
struct FrameRate { int row; double fps; };
constexpr FrameRate kRates[] = {{2, 24}, {3, 25}, {4, 30000.0 / 1001}, {6, 50}, {8, 60}};
constexpr FrameRate kFilm{1, 24000.0 / 1001}, kNtsc{4, 30000.0 / 1001}, kThirty{5, 30}, kRows[] = {
    kFilm, {2, 24}, {3, 25}, kNtsc, kThirty, {6, 50}, {7, 60000.0 / 1001}, {8, 60}};

// Movies whose tracks start apart, each picture flashing where its sound beeps and carrying its number.
struct Gap {
    const char* name;
    QStringList args;
    double soundEarly;   // the sound starts this long before the pictures (after: negative)
    const char* rate = "25";
    double seconds = 4;
    // The xAVI runs, both codecs: at kRates and the movie's own rate where none (with xXvid's two), or
    // at these (with xXvid at the last).
    QList<FrameRate> only = {};
};

const QList<Gap>& gaps()
{
    const QStringList h264{"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    static const QList<Gap> g{
        // As ffmpeg writes H.264 and AAC to Matroska: the pictures 0.021 s after the sound (AAC's priming).
        {"h264 aac.mkv", h264 + QStringList{"-c:a", "aac"}, 0},
        {"late pictures.mp4", h264 + QStringList{"-c:a", "aac"}, 0.3},
        {"late sound.ts", {"-c:v", "mpeg2video", "-b:v", "1000k", "-c:a", "mp2", "-f", "mpegts"}, -0.2},
        {"late sound hevc.mov", {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p",
                                 "-tag:v", "hvc1", "-c:a", "aac"}, -0.5},
        // The same at film rate: its pictures about half a slot after the sound, each one's side of
        // the half decided by Matroska's rounding of its time to the millisecond.
        {"film.mkv", h264 + QStringList{"-c:a", "aac"}, 0, "24000/1001"},
        // Pictures half a slot after the sound (0.017 s in milliseconds), at a rate near the movie's:
        // each picture lies 0.001 slot further along than the one before, half a slot off after 500
        // pictures, where a millisecond's rounding would put two in one slot.
        {"near rate.mkv", h264 + QStringList{"-c:a", "flac"}, 0.5 * 1001 / 30000, "30000/1001", 18, {kNtsc, kThirty}},
        // At 59.94 in a transport stream (a picture 1,501.5 ticks of 1/90,000 s) made at half that rate:
        // every other picture lies half a slot from two, and is dropped, every time the same way.
        {"sixty.ts", {"-c:v", "mpeg2video", "-b:v", "2000k", "-c:a", "mp2", "-f", "mpegts"}, 0.045, "60000/1001", 4, {{7, 60000.0 / 1001}, kNtsc}},
        // x264 on the 90 kHz clock in a transport stream: no picture has a stored length, and ffmpeg
        // ends the stream a tick after the last picture, which the AVI must show all the same.
        {"film clock.ts", h264 + QStringList{"-c:a", "aac", "-f", "mpegts"}, 0.021, "24000/1001", 4, {kFilm, {8, 60}}},
    };
    return g;
}

double fpsOf(const char* rate)
{
    const QStringList t = QString::fromLatin1(rate).split(QLatin1Char('/'));
    return t.value(0).toDouble() / (t.size() > 1 ? t.value(1).toDouble() : 1.0);
}

// Each slot of the AVI shows the movie's picture the fps filter gives it, the last to start before
// the slot's middle, counted from where the AVI shows the movie's first picture (`shownAt`, found from
// the sound's lead; the first picture before it): at the movie's own rate each picture once and in
// order, at a higher rate none lost, at a lower one none twice and the dropped ones spread evenly; to
// the movie's last picture.
void expectEverySlot(const Played& made, const Played& own, double movieFps, double fps, double shownAt)
{
    ASSERT_FALSE(own.numbers.isEmpty());
    ASSERT_EQ(made.numbers.size(), made.pictures);
    const int first = own.numbers.first();
    const double r = movieFps / fps;
    // The measured lead is good to a few milliseconds.
    const double slack = 0.005 * movieFps;
    const int fewest = int(std::floor(r + 1e-9)), most = int(std::ceil(r - 1e-9));
    QStringList wrong;
    bool afterHeld = false;   // the slot before lies before the first picture's own slot
    for (qsizetype i = 0; i < made.numbers.size(); ++i) {
        // Where the slot's middle lies among the movie's pictures (0: its first).
        const double middle = (i / fps - shownAt) * movieFps + 0.5 * r;
        const int k = made.numbers.at(i) - first;
        // Before the first picture's own slot, the one the fps filter gives that slot (at a lower rate
        // it may drop the first picture).
        const bool nearest = k >= middle - 1 - slack && (k < std::max(middle, 0.5 * r) + slack || k == 0) && k >= 0;
        const int step = i > 0 ? made.numbers.at(i) - made.numbers.at(i - 1) : 0;
        // Out of the picture shown while the AVI waits for the first one's slot no further than the others.
        const bool stepped = i == 0 || (step <= most && (afterHeld || step >= fewest));
        if (!nearest || !stepped) wrong << QStringLiteral("slot %1: %2 (%3)").arg(i).arg(made.numbers.at(i)).arg(middle + first, 0, 'f', 2);
        afterHeld = middle < 0.5 * r - slack;
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " slots: " << wrong.mid(0, 12).join(", ").toStdString();
    EXPECT_GE(made.numbers.last(), own.numbers.last() - (r > 1 ? 1 : 0)) << "the movie's last picture";
}

struct TimeLine : Readers {};

// Whatever the gap between the tracks' starts, at every frame rate, each beep of the AVI sounds with
// its flash as in the movie (within 0.025 s: half a picture at 24 fps and the sound's own onset), every
// slot of the AVI holds a picture, from the movie's earliest start to its last picture.
TEST_P(TimeLine, EachBeepWithItsFlashAtEveryFrameRate)
{
    const Gap& g = gaps().at(GetParam());
    SCOPED_TRACE(g.name);
    const QString movie = QDir(folder()).filePath(QString::fromLatin1(g.name));
    ASSERT_TRUE(QFileInfo::exists(movie)
                || makeBeepMovie(movie, g.args + QStringList{movie}, g.soundEarly, 1, 0, QStringLiteral("160x120"), g.seconds,
                                 QString::fromLatin1(g.rate)));
    const double movieFps = fpsOf(g.rate);
    const Played own = playedBack(movie);
    ASSERT_TRUE(own.read);
    ASSERT_EQ(own.flashes.size(), beepMoments().size()) << list(own.flashes).toStdString();
    ASSERT_EQ(own.beeps.size(), beepMoments().size()) << list(own.beeps).toStdString();
    ASSERT_EQ(own.numbers.size(), own.pictures);
    for (qsizetype i = 1; i < own.numbers.size(); ++i) ASSERT_EQ(own.numbers.at(i), own.numbers.at(i - 1) + 1) << "the movie's picture " << i;
    std::printf("%-20s movie: pictures %.3f to %.3f s, sound from %.3f s, beeps after flashes %s\n", g.name, own.pictureStart,
                own.pictureEnd, own.soundStart, list(own.beepsAfterFlashes()).toStdString().c_str());
    struct Run { const char* tool; FrameRate rate; int priming; std::function<bool(const QString&)> run; };
    QList<Run> runs;
    QList<FrameRate> rates = g.only;
    if (rates.isEmpty()) {
        rates = QList<FrameRate>(std::begin(kRates), std::end(kRates));
        const auto own = [&](const FrameRate& r) { return std::fabs(r.fps - movieFps) < 1e-6; };
        if (std::none_of(rates.begin(), rates.end(), own)) rates.prepend(*std::find_if(std::begin(kRows), std::end(kRows), own));
    }
    for (const FrameRate& r : rates) {
        runs.append({"xAVI FFmpeg codec", r, kMp3Priming, [&, r](const QString& o) { return xAvi(movie, o, false, r.row); }});
        runs.append({"xAVI Xvid", r, kMp3Priming, [&, r](const QString& o) { return xAvi(movie, o, true, r.row); }});
    }
    if (g.only.isEmpty()) {
        runs.append({"xXvid MP3", kFilm, kMp3Priming, [&](const QString& o) { return xXvid(movie, o, true, false, kFilm.row); }});
        runs.append({"xXvid AAC", {7, 60000.0 / 1001}, kAacPriming, [&](const QString& o) { return xXvid(movie, o, false, false, 7); }});
    } else {
        const FrameRate last = g.only.last();
        runs.append({"xXvid MP3", last, kMp3Priming, [&, last](const QString& o) { return xXvid(movie, o, true, false, last.row); }});
    }
    const QString out = QDir(folder()).filePath(QStringLiteral("time line %1.avi").arg(GetParam()));
    for (const Run& r : runs) {
        SCOPED_TRACE(r.tool);
        SCOPED_TRACE(r.rate.fps);
        QFile::remove(out);
        rec.messages.clear();
        ASSERT_TRUE(r.run(out)) << rec.messages.join("\n").toStdString();
        const Played made = playedBack(out);
        ASSERT_TRUE(made.read);
        std::printf("%-20s %-18s %6.3f fps: %4d pictures to %.3f s, beeps after flashes %s\n", g.name, r.tool, r.rate.fps, made.pictures,
                    made.pictureEnd, list(made.beepsAfterFlashes()).toStdString().c_str());
        ASSERT_EQ(made.flashes.size(), own.flashes.size()) << list(made.flashes).toStdString();
        ASSERT_EQ(made.beeps.size(), own.beeps.size()) << list(made.beeps).toStdString();
        for (qsizetype i = 0; i < own.beeps.size(); ++i)
            EXPECT_NEAR(made.beepsAfterFlashes().at(i), own.beepsAfterFlashes().at(i), 0.025) << "beep " << i;
        // The movie's whole sound after the encoder's priming; a picture in every slot from 0, none
        // left empty, to the movie's last picture, as much later.
        const double lead = soundLead(made, own, r.priming, 1 / r.rate.fps);
        std::printf("%-20s %-18s %6.3f fps: both tracks %.3f s later than in the movie\n", g.name, r.tool, r.rate.fps, lead);
        EXPECT_EQ(made.pictureStart, 0);
        EXPECT_NEAR(made.pictures, (own.pictureEnd + 1 / movieFps + lead) * r.rate.fps, 2);
        expectEverySlot(made, own, movieFps, r.rate.fps, own.pictureStart + lead);
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, TimeLine, ::testing::Range(0, int(gaps().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             std::string n;
                             for (const char* c = gaps().at(i.param).name; *c; ++c) n += std::isalnum(uchar(*c)) ? *c : '_';
                             return n;
                         });

// A movie without sound: nothing plays before its pictures, which keep their slots (AAC at 8 kHz
// would have them wait 0.128 s, four pictures).
TEST_F(Readers, PicturesOfAMovieWithoutSoundWaitForNothing)
{
    const QString movie = QDir(folder()).filePath(QStringLiteral("no sound.mkv"));
    ASSERT_TRUE(QFileInfo::exists(movie)
                || makeBeepMovie(movie, {"-an", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", movie}));
    const Played own = playedBack(movie);
    ASSERT_TRUE(own.read);
    ASSERT_EQ(own.flashes.size(), beepMoments().size());
    const QString out = QDir(folder()).filePath(QStringLiteral("no sound.avi"));
    const std::function<bool()> runs[] = {
        [&] {
            Window4e* e = aviWindow(movie, out, true);
            e->RadioButton2[1]->click();
            e->PopupMenu2->setCurrentIndex(1);
            e->CreateButton1->click();
            return doneAfter<Window4e>([] { return ProgressBar4E::existing() != nullptr; });
        },
        [&] { return xXvid(movie, out, false, false); },
    };
    for (const auto& run : runs) {
        QFile::remove(out);
        rec.messages.clear();
        ASSERT_TRUE(run()) << rec.messages.join("\n").toStdString();
        const Played made = playedBack(out);
        ASSERT_TRUE(made.read);
        EXPECT_EQ(made.pictures, own.pictures);
        ASSERT_EQ(made.flashes.size(), own.flashes.size()) << list(made.flashes).toStdString();
        for (qsizetype i = 0; i < own.flashes.size(); ++i) EXPECT_NEAR(made.flashes.at(i), own.flashes.at(i), kPicture / 2) << "flash " << i;
    }
}

// The picture stream's bit rate at a frame rate above the movie's is the one asked: a picture in
// every slot (as a player at that rate shows them), the encoder's rate spent over all of them.
TEST_F(Readers, AskedRateAtAHigherFrameRate)
{
    constexpr int kSeconds = 6;
    // A moving test card at 25 fps, of `size`.
    auto movieOf = [&](const char* size) {
        const QString movie = QDir(folder()).filePath(QStringLiteral("moving 25 fps %1.mkv").arg(QLatin1String(size)));
        if (!QFileInfo::exists(movie))
            ffmpeg({"-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(QLatin1String(size)).arg(kSeconds),
                    "-f", "lavfi", "-i", QStringLiteral("sine=440:duration=%1").arg(kSeconds), "-c:v", "libx264", "-preset", "ultrafast",
                    "-crf", "18", "-c:a", "libvorbis", movie});
        return movie;
    };
    using Run = std::function<bool(const QString& movie, const QString& out, int row, const QString& rate)>;
    struct Row {
        const char* tool;
        int fpsRow;
        double fps;
        const char* asked;
        Run run;
        const char* size = "320x240";
    };
    auto avi = [&](bool xvid) { return [&, xvid](const QString& m, const QString& o, int row, const QString& rate) { return xAvi(m, o, xvid, row, rate); }; };
    const Run twoPass = [&](const QString& m, const QString& o, int row, const QString& rate) { return xXvid(m, o, true, false, row, rate); };
    // libxvid's second pass held each repeated picture to its smallest size at a fine quantizer, and
    // the new pictures after it, whose quantizer follows the last one's within 2, with it: the same
    // two passes run alone landed +16 % at 50 fps and +22 % at 60 at 320x240, 2.7 times the rate at
    // 720p, exact at 25.
    const Row rows[] = {
        {"xAVI FFmpeg codec", 8, 60, "800", avi(false)},    {"xAVI FFmpeg codec", 4, 30000.0 / 1001, "800", avi(false)},
        {"xAVI FFmpeg codec", 6, 50, "300", avi(false)},    {"xAVI Xvid", 6, 50, "800", avi(true)},
        {"xAVI Xvid", 7, 60000.0 / 1001, "800", avi(true)}, {"xXvid", 6, 50, "800", twoPass},
        {"xXvid", 7, 60000.0 / 1001, "800", twoPass},       {"xXvid", 8, 60, "800", twoPass},
        {"xXvid", 5, 30, "800", twoPass},                   {"xXvid", 4, 30000.0 / 1001, "1500", twoPass},
        {"xXvid", 6, 50, "800", twoPass, "1280x720"},
    };
    const QString out = QDir(folder()).filePath(QStringLiteral("rate.avi"));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tool);
        SCOPED_TRACE(r.fps);
        SCOPED_TRACE(r.size);
        const QString movie = movieOf(r.size);
        ASSERT_TRUE(QFileInfo::exists(movie));
        QFile::remove(out);
        rec.messages.clear();
        ASSERT_TRUE(r.run(movie, out, r.fpsRow, QString::fromLatin1(r.asked))) << rec.messages.join("\n").toStdString();
        const Played made = playedBack(out, 0);
        const double kbps = double(pictureBytes(out)) * 8 / kSeconds / 1000, asked = QString::fromLatin1(r.asked).toDouble();
        std::printf("%-18s %-9s %6.3f fps, %s asked: %4d pictures, %.0f kbit/s (%+.1f %%)\n", r.tool, r.size, r.fps, r.asked, made.pictures,
                    kbps, (kbps / asked - 1) * 100);
        // A picture in every slot, and the first in those while the sound's (MP3) priming plays.
        ASSERT_GT(made.sampleRate, 0);
        EXPECT_NEAR(made.pictures, (kSeconds + double(kMp3Priming) / made.sampleRate) * r.fps, 2);
        EXPECT_NEAR(kbps / asked, 1.0, 0.1);
    }
}

// Sound rates the encoders would not make are refused before anything runs, in either window, with
// the rate that can be made; those they make pass.
TEST_F(Readers, SoundRatesTheEncodersCannotMakeAreRefused)
{
    const QString movie = QDir(folder()).filePath(QStringLiteral("mono sound.mkv"));
    ASSERT_TRUE(QFileInfo::exists(movie)
                || makeBeepMovie(movie, {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", movie}));
    struct Row { bool mp3; int modeRow; int sampleRow; const char* kbps; QString message; };
    const Row rows[] = {
        // 70 is made at 64, which the form does not take: the rates named are those it does.
        {true, 2, 0, "70", "Of the bitrates from 70 to 400 Kbps, constant-bitrate MP3 sound can be made at 80, 96, 112, 128, 160, "
                           "192, 224, 256 or 320 Kbps only: 70 Kbps would be made at 64. Please enter one of these bitrates."},
        {true, 2, 0, "300", "Of the bitrates from 70 to 400 Kbps, constant-bitrate MP3 sound can be made at 80, 96, 112, 128, 160, "
                            "192, 224, 256 or 320 Kbps only: 300 Kbps would be made at 320. Please enter one of these bitrates."},
        {true, 1, 0, "400", "Average-bitrate MP3 sound can be made at 320 Kbps at most: 400 Kbps would be made at 320. Please enter a "
                            "lower audio bitrate."},
        {false, 0, 1, "128", "AAC sound at 8,000 Hz can be made at 37 Kbps at most of this movie's sound (1 channel): 128 Kbps would be "
                             "made at about 37. Please choose a higher sampling rate."},
        {false, 0, 6, "128", "AAC sound at 24,000 Hz can be made at 112 Kbps at most of this movie's sound (1 channel): 128 Kbps would "
                             "be made at about 112. Please enter at most 112 Kbps or choose a higher sampling rate."},
    };
    const QString out = QDir(folder()).filePath(QStringLiteral("refused.avi"));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kbps);
        for (bool twoPass : {false, true}) {
            SCOPED_TRACE(twoPass ? "xXvid" : "xAVI");
            rec.messages.clear();
            QWidget* w = nullptr;
            if (twoPass) {
                Window4i* x = xvidWindow(movie, out, r.mp3, false);
                x->PopupMenu3->setCurrentIndex(r.modeRow);
                x->PopupMenu2->setCurrentIndex(r.sampleRow);
                x->BitField2->setText(QString::fromLatin1(r.kbps));
                x->CreateButton1->click();
                w = x;
            } else {
                Window4e* e = aviWindow(movie, out, false);
                e->RadioButton2[r.mp3 ? 0 : 1]->click();
                e->PopupMenu3->setCurrentIndex(r.modeRow);
                e->PopupMenu2->setCurrentIndex(r.sampleRow);
                e->BitField2->setText(QString::fromLatin1(r.kbps));
                e->CreateButton1->click();
                w = e;
            }
            EXPECT_EQ(rec.messages, QStringList{r.message});
            EXPECT_FALSE(ProgressBar4E::existing() || ProgressBar4Ia::existing());
            EXPECT_FALSE(QFile::exists(out));
            w->close();
            flushDeletes();
        }
    }
    // The rates they make pass, whatever the channels' count where it matters.
    using tools::AviSound;
    using tools::Mp3Mode;
    for (int kbps : {80, 96, 112, 128, 160, 192, 224, 256, 320}) EXPECT_EQ(tools::aviSoundRefusal(AviSound::Mp3, Mp3Mode::Constant, kbps, 0, 2), "");
    for (int kbps : {70, 129, 320}) EXPECT_EQ(tools::aviSoundRefusal(AviSound::Mp3, Mp3Mode::Average, kbps, 0, 1), "");
    EXPECT_EQ(tools::aviSoundRefusal(AviSound::Aac, Mp3Mode::None, 73, 8000, 2), "");
    EXPECT_NE(tools::aviSoundRefusal(AviSound::Aac, Mp3Mode::None, 75, 8000, 2), "");
    EXPECT_EQ(tools::aviSoundRefusal(AviSound::Aac, Mp3Mode::None, 400, 48000, 2), "");
    EXPECT_EQ(tools::aviSoundRefusal(AviSound::Aac, Mp3Mode::None, 400, 88200, 1), "");
    // A movie without sound makes none: nothing to refuse.
    EXPECT_EQ(tools::aviSoundRefusal(AviSound::Aac, Mp3Mode::None, 128, 8000, -1), "");
    EXPECT_EQ(tools::aviSoundRefusal(AviSound::Mp3, Mp3Mode::Constant, 70, 0, -1), "");
}

} // namespace
