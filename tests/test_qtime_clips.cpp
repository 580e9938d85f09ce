// sQTime's cutter on real movies: every clip shows what the movie shows over its stretch, its sound
// with it, whatever the movie's pictures do (B pictures, open groups, a changing rate, pauses and held
// pictures) and wherever its streams and edit lists start and end. Each movie is made once, in a folder
// whose name holds a blank, a quote and $(touch canary), and shared by the cases.
#include "media/Media.h"
#include "platform/Windows.h"
#include "support/Decoding.h"
#include "support/TestSupport.h"
#include "tools/launch/HandOffs.h"
#include "tools/split/Window4k.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <map>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

const QStringList kH264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};

// Pictures (64x48 at 25 a second unless said) and a tone, as ffmpeg's arguments.
QStringList pictures(double seconds, const QString& rate = QStringLiteral("25"))
{
    return {"-f", "lavfi", "-i", QStringLiteral("testsrc2=duration=%1:size=64x48:rate=%2").arg(seconds).arg(rate)};
}
QStringList tone(double seconds, int rate = 44100)
{
    return {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1:sample_rate=%2").arg(seconds).arg(rate)};
}
// A pause: no picture from `from` to `to` (the one before is held), the rest kept as it was timed.
QStringList pause(double from, double to)
{
    return {"-vf", QStringLiteral("select='not(between(t,%1,%2))'").arg(from - 0.001).arg(to - 0.001), "-fps_mode", "vfr"};
}

class QTimeClips : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_.open(); }
    static void TearDownTestSuite() { folder_.close(); }
    static QString path(const QString& name) { return folder_.path(name); }

    // The movie of that name, made the first time it is asked for: ffmpeg's runs, each with its
    // arguments before the output's name ("@/" stands for the folder).
    static QString movie(const QString& name)
    {
        static const std::map<QString, QList<QStringList>> recipes = {
            // 25 pictures a second, 10 s, with a tone that stops with them.
            {"h264.mp4", {pictures(10) + tone(10) + kH264 + QStringList{"-g", "50", "-c:a", "aac"}}},
            {"open.mp4", {pictures(10) + tone(10) + kH264 + QStringList{"-x264-params", "open-gop=1:keyint=50", "-c:a", "aac"}}},
            {"mpeg4.mov", {pictures(10) + tone(10) + QStringList{"-c:v", "mpeg4", "-bf", "2", "-g", "50", "-c:a", "aac"}}},
            {"still.mov", {pictures(10) + tone(10) + kH264 + QStringList{"-bf", "0", "-g", "50", "-c:a", "aac"}}},
            // 25, then 12, then 29.97 pictures a second, 14 s; the sound stops at 12 s.
            {"variable rate.mp4",
             {QStringList{"-filter_complex", "testsrc2=duration=4.5:size=64x48:rate=25,settb=1/90000[a];"
                                              "testsrc2=duration=4:size=64x48:rate=12,settb=1/90000[b];"
                                              "testsrc2=duration=5.5:size=64x48:rate=30000/1001,settb=1/90000[c];"
                                              "[a][b][c]concat=n=3:v=1:a=0[v]"}
              + tone(12) + QStringList{"-map", "[v]", "-map", "0:a", "-fps_mode", "vfr"} + kH264
              + QStringList{"-bf", "3", "-g", "50", "-c:a", "aac"}}},
            // A screen recording that pauses: no picture from 2 s to 6 s (the one at 1.96 s is held),
            // H.264 with B-frames and AAC, 8 s.
            {"pause.mov", {pictures(8) + tone(8) + pause(2, 6) + kH264 + QStringList{"-g", "50", "-c:a", "aac"}}},
            // One picture held from 3.96 s to 7 s, with B-frames and without, 8 s.
            {"held.mp4", {pictures(8) + tone(8) + pause(4, 7) + kH264 + QStringList{"-g", "50", "-c:a", "aac"}}},
            {"held still.mov", {pictures(8) + tone(8) + pause(4, 7) + kH264 + QStringList{"-bf", "0", "-g", "50", "-c:a", "pcm_s16le"}}},
            // MPEG-4 with two B-frames and MP3, the same held picture.
            {"held mpeg4.mov",
             {pictures(8) + tone(8) + pause(4, 7) + QStringList{"-c:v", "mpeg4", "-bf", "2", "-g", "25", "-c:a", "libmp3lame"}}},
            // The last picture held for 3 s past its 40 ms (its packet's length says so), 6.96 s in all.
            {"held last.mov",
             {pictures(4) + kH264 + QStringList{"-bf", "0", "@/held last pictures.mov"},
              QStringList{"-i", "@/held last pictures.mov"} + tone(6.96)
                  + QStringList{"-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-bsf:v",
                                "setts=duration='if(eq(N\\,99)\\,38400\\,DURATION)'"}}},
            // A slide show: four stills shown 2.52, 4.2, 0.68 and 3.6 s (ffmpeg's concat list), H.264
            // with B-frames and a tone.
            {"slides.mov",
             {QStringList{"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=1:duration=4", "@/slide%d.png"},
              QStringList{"-f", "concat", "-safe", "0", "-i", "@/slides.txt"} + tone(11)
                  + QStringList{"-fps_mode", "vfr"} + kH264 + QStringList{"-c:a", "aac", "-shortest"}}},
            // A 23.976 fps M4V cut from a longer movie with `-ss 7.3 -c copy`: its picture edit starts
            // 1 ms into a picture, which the movie shows for its first 40.7 ms.
            {"ss ntsc.m4v",
             {pictures(14, "24000/1001") + tone(14) + kH264 + QStringList{"-g", "48", "-c:a", "aac", "@/ss ntsc long.mp4"},
              QStringList{"-ss", "7.3", "-i", "@/ss ntsc long.mp4", "-c", "copy"}}},
            // MPEG-4 with B-frames, cut the same way.
            {"ss mpeg4.mov",
             {pictures(14) + tone(14) + QStringList{"-c:v", "mpeg4", "-bf", "2", "-g", "25", "-c:a", "aac", "@/ss mpeg4 long.mov"},
              QStringList{"-ss", "7.3", "-i", "@/ss mpeg4 long.mov", "-c", "copy"}}},
            // Shown from 2.5 s on: a start offset, an empty edit, the picture alone moved (its sound
            // from 0); 8 s of H.264 with B-frames and AAC.
            {"late base.mov", {pictures(8) + tone(8) + kH264 + QStringList{"-g", "50", "-c:a", "aac"}}},
            {"offset.mov", {QStringList{"-i", "@/late base.mov", "-c", "copy", "-output_ts_offset", "2.5"}}},
            {"offset.mp4", {QStringList{"-i", "@/late base.mov", "-c", "copy", "-output_ts_offset", "2.5"}}},
            {"empty edit.mp4", {QStringList{"-itsoffset", "2.5", "-i", "@/late base.mov", "-c", "copy"}}},
            {"picture late.mov",
             {QStringList{"-itsoffset", "2.5", "-i", "@/late base.mov", "-i", "@/late base.mov", "-map", "0:v", "-map", "1:a", "-c",
                          "copy"}}},
            // 300 pictures at 29.97 a second (10.01 s) shown from 1.7 s, open groups.
            {"ntsc.mp4",
             {pictures(10, "30000/1001") + tone(10) + kH264
              + QStringList{"-x264-params", "open-gop=1:keyint=40", "-c:a", "aac", "-output_ts_offset", "1.7"}}},
            // Sound kinds and writers, 6 s.
            {"aac.mov", {pictures(6) + tone(6) + kH264 + QStringList{"-g", "50", "-c:a", "aac"}}},
            {"aac48.mp4", {pictures(6) + tone(6, 48000) + kH264 + QStringList{"-g", "50", "-c:a", "aac"}}},
            {"pcm.mov", {pictures(6) + tone(6, 48000) + QStringList{"-c:v", "mpeg4", "-bf", "2", "-g", "50", "-c:a", "pcm_s16le"}}},
            {"mp3.mov", {pictures(6) + tone(6) + kH264 + QStringList{"-g", "50", "-c:a", "libmp3lame"}}},
            {"mp3 48.mov", {pictures(6) + tone(6, 48000) + kH264 + QStringList{"-g", "50", "-bf", "0", "-c:a", "libmp3lame"}}},
            {"pal.dv",
             {pictures(6) + tone(6, 48000)
              + QStringList{"-s", "720x576", "-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2"}}},
            // Sound that stops early, starts late, or is not there; 9 s.
            {"quiet base.mov", {pictures(9) + tone(9) + kH264 + QStringList{"-g", "50", "-c:a", "aac"}}},
            {"stops.mov", {QStringList{"-i", "@/quiet base.mov", "-c:v", "copy", "-af", "atrim=end=3.5", "-c:a", "aac"}}},
            {"starts.mov",
             {QStringList{"-i", "@/quiet base.mov", "-itsoffset", "4.3", "-i", "@/quiet base.mov", "-map", "0:v", "-map", "1:a", "-c",
                          "copy", "-t", "9"}}},
            {"silent.mov", {QStringList{"-i", "@/quiet base.mov", "-map", "0:v", "-c", "copy"}}},
            // 250 pictures, the last one hidden by the picture's edit list (see below), 10 s.
            {"hidden last.mov", {pictures(10) + tone(10) + kH264 + QStringList{"-bf", "0", "-g", "50", "-c:a", "aac"}}},
        };
        static std::map<QString, QString> made;
        if (const auto found = made.find(name); found != made.end()) return found->second;
        const QString film = path(name);
        if (name == QLatin1String("slides.mov")) {
            // The list shows the last still twice, so that its length counts.
            writeFile(path(QStringLiteral("slides.txt")),
                      QStringLiteral("file 'slide1.png'\nduration 2.5\nfile 'slide2.png'\nduration 4.2\nfile 'slide3.png'\n"
                                     "duration 0.7\nfile 'slide4.png'\nduration 3.6\nfile 'slide4.png'\n")
                          .toUtf8());
        }
        const QList<QStringList>& steps = recipes.at(name);
        for (const QStringList& step : steps)
            for (const QString& a : step)
                if (a.startsWith(QLatin1String("@/")) && recipes.count(a.mid(2)) && a.mid(2) != name) movie(a.mid(2));
        for (int k = 0; k < steps.size(); ++k) {
            QStringList args{"-y"};
            for (const QString& a : steps[k]) args << (a.startsWith(QLatin1String("@/")) ? path(a.mid(2)) : a);
            if (k == steps.size() - 1) args << film;
            EXPECT_TRUE(ffmpeg(args)) << name.toStdString() << " " << args.join(' ').toStdString();
        }
        if (name == QLatin1String("hidden last.mov")) EXPECT_TRUE(endPictureEdit(film, 9.96));
        return made[name] = film;
    }

    // Cuts the movie into clips of `seconds` as sQTime's split does (the last to the movie's end), as
    // many as the cutter's count says.
    static QStringList cutClips(const QString& film, double seconds, int count, const QString& base)
    {
        media::Cutter cutter(film);
        QStringList clips;
        for (int i = 1; i <= count; ++i) {
            clips << QStringLiteral("%1_%2.mov").arg(base).arg(i);
            EXPECT_TRUE(cutter.cut(seconds * (i - 1), i == count ? HUGE_VAL : seconds, clips.last())) << "clip " << i;
        }
        return clips;
    }
    // Every clip the count gives shows what the movie shows over its stretch, and plays its sound
    // (within `units` of the movie's samples: AAC's noise substitution draws its noise afresh in each
    // file, a few units where the tone stops, while a sample out of place is hundreds of units off).
    static void expectCutAsShown(const QString& film, double seconds, int soundFrame, int units = 32)
    {
        SCOPED_TRACE(QFileInfo(film).fileName().toStdString() + ", clips of " + std::to_string(seconds) + " s");
        const media::CutFacts facts = media::cutFacts(film);
        const Decoded whole = decoded(film);
        ASSERT_FALSE(whole.at.isEmpty());
        const double origin = double(*std::min_element(whole.at.begin(), whole.at.end())) * double(whole.num) / double(whole.den);
        // The count: a clip for every stretch whose start the test finds (see clipStart).
        int count = 1;
        while (std::isfinite(clipStart(whole, origin, seconds, count + 1))) ++count;
        ASSERT_EQ(media::clipCount(facts, seconds), count);
        const QStringList clips = cutClips(film, seconds, count, path(QStringLiteral("Cut")));
        expectPicturesSplit(film, clips, seconds, origin);
        if (probed(film).sound) expectSoundSplit(film, clips, seconds, origin, soundFrame, units);
        else for (const QString& clip : clips) EXPECT_FALSE(probed(clip).sound);
        for (const QString& clip : clips) QFile::remove(clip);
    }

    static inline testsupport::SuiteFolder folder_;
};

// Every clip decodes to exactly the movie's pictures shown in its stretch (from the first picture at or
// after its cut to the next clip's first), in order, none missing and none of the neighbouring clips'
// (a picture the stretch needs for decoding stays hidden behind the clip's edit list), and shows its
// last one to where the next clip's first starts; its sound lasts the stretch and ends with its
// pictures. Movies whose pictures are decoded out of order (B pictures, open groups) are the ones where
// a cut by decoding time fails; with a rate that changes as well, a packet's length in decoding order
// is not how long its picture is shown. Two lengths fall on the key frames, five do not.
TEST_F(QTimeClips, ClipsHoldExactlyTheirStretchOfPictures)
{
    const struct { const char* name; QList<double> seconds; int pictures; } kinds[] = {
        {"h264.mp4", {2, 5}, 250},
        {"open.mp4", {2, 5}, 250},
        {"mpeg4.mov", {5}, 250},
        {"still.mov", {5}, 250},
        {"variable rate.mp4", {4}, 326},
    };
    for (const auto& kind : kinds) {
        const QString film = movie(QString::fromLatin1(kind.name));
        ASSERT_EQ(decoded(film).md5.size(), size_t(kind.pictures)) << kind.name;
        for (const double seconds : kind.seconds) expectCutAsShown(film, seconds, 1024);
    }
}

// Screen recordings and slide shows: a picture held across a cut is shown in every clip whose stretch
// it covers, each clip from its own start to its own end (a clip within a pause shows the held
// picture for its whole length, its sound with it), and every clip the count gives is written; a cut
// moves to the next picture's start only where that start comes before the next cut. A held last
// picture makes clips of its own as far as it lasts whole clip lengths.
TEST_F(QTimeClips, HeldPicturesAreShownInEveryClipTheyCover)
{
    const struct { const char* name; QList<double> seconds; int frame; } kinds[] = {
        {"pause.mov", {1, 3, 5}, 1024},
        {"held.mp4", {1, 5}, 1024},
        {"held still.mov", {2}, 1024},
        {"held mpeg4.mov", {2}, 1152},
        {"held last.mov", {1, 2}, 1024},
        {"slides.mov", {2}, 1024},
    };
    for (const auto& kind : kinds) {
        const QString film = movie(QString::fromLatin1(kind.name));
        for (const double seconds : kind.seconds) expectCutAsShown(film, seconds, kind.frame);
    }
    // A clip of each second of the pause, 8 of 1 s and 2 of 5 s of the held picture, 6 of 1 s of the
    // held last picture (none for the 0.96 s of it left past 6 s).
    EXPECT_EQ(media::clipCount(media::cutFacts(movie(QStringLiteral("pause.mov"))), 1), 8);
    EXPECT_EQ(media::clipCount(media::cutFacts(movie(QStringLiteral("held.mp4"))), 1), 8);
    EXPECT_EQ(media::clipCount(media::cutFacts(movie(QStringLiteral("held.mp4"))), 5), 2);
    EXPECT_EQ(media::clipCount(media::cutFacts(movie(QStringLiteral("held last.mov"))), 1), 6);
}

// What the movie shows at its start and its end the clips show: a movie cut out of a longer one with
// `-ss 7.3 -c copy`, whose picture edit starts 1 ms into a picture (the movie shows that picture first,
// for 40.7 ms at 23.976 pictures a second), starts its first clip with that picture, and every clip's
// sound sits against its pictures as in the movie; a last picture that the edit list hides is in no
// clip.
TEST_F(QTimeClips, WhatTheMovieShowsAtItsStartAndEndTheClipsShow)
{
    for (const char* name : {"ss ntsc.m4v", "ss mpeg4.mov"}) {
        const QString film = movie(QString::fromLatin1(name));
        const Decoded whole = decoded(film);
        ASSERT_FALSE(whole.at.isEmpty());
        // The first picture shown, on screen from the movie's 0, is one that FFmpeg's own reading drops.
        EXPECT_EQ(whole.at.front(), 0) << name;
        QByteArray first;
        ASSERT_TRUE(ffmpeg({"-i", film, "-map", "0:v:0", "-frames:v", "1", "-f", "framemd5", "-"}, &first));
        EXPECT_FALSE(first.contains(QByteArray::fromStdString(whole.md5.front()))) << name;
        for (const double seconds : {2.5, 4.0}) expectCutAsShown(film, seconds, 1024);
    }
    const QString hidden = movie(QStringLiteral("hidden last.mov"));
    EXPECT_EQ(decoded(hidden).md5.size(), 249u);
    EXPECT_NEAR(media::cutFacts(hidden).length, 9.96, 1e-6);
    expectCutAsShown(hidden, 5, 1024);
}


// A movie shown from 2.5 s (written with a start offset, an empty edit, or its picture moved after its
// sound) is measured on the cutter's time line, from its first picture: the window shows 8 s and
// counts 3 clips of 3 s, and the cutter fills them all, each with its stretch of pictures and sound.
TEST_F(QTimeClips, AMovieShownFromLaterThanZeroIsMeasuredAndCutFromItsFirstPicture)
{
    for (const char* name : {"offset.mov", "offset.mp4", "empty edit.mp4", "picture late.mov"}) {
        SCOPED_TRACE(name);
        const QString film = movie(QString::fromLatin1(name));
        ASSERT_NEAR(probed(film).pictureStart, 2.5, 1e-6);
        tools::handOff10(movieAt(film));
        Window4k* w = Window4k::existing();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->Duration1->text(), QStringLiteral("8"));
        EXPECT_EQ(w->oFileText1->text(), QStringLiteral("This movie has about 8 seconds in duration (00:00:08)"));
        w->DurationField1->setText(QStringLiteral("3"));
        EXPECT_EQ(w->CountField1->text(), QStringLiteral("3"));
        delete w;
        expectCutAsShown(film, 3, 1024, 4);
    }
}

// The time line ends where the last picture stops being shown: 300 pictures at 29.97 a second last
// 10.01 s. Clips of 2 s make 5, not 6: a sixth would hold no more than the last 10 ms of the last
// picture, which runs a little past the cut; every picture is in one clip only.
TEST_F(QTimeClips, NoClipStartsAfterTheLastPictureDoes)
{
    const QString film = movie(QStringLiteral("ntsc.mp4"));
    const media::CutFacts facts = media::cutFacts(film);
    EXPECT_NEAR(facts.length, 300 * 1001 / 30000.0, 1e-6);
    EXPECT_NEAR(facts.lastStart, 299 * 1001 / 30000.0, 1e-6);
    EXPECT_EQ(media::clipCount(facts, 2), 5);
    expectCutAsShown(film, 2, 1024);

    // A clip length far below a tick of the movie's clock still has its count, about the length over
    // it; one below the length over 2^50 has none (infinite): the window shows it, as it shows any
    // count no split takes, and refuses it.
    const double tiny = media::clipCount(facts, 1e-9);
    EXPECT_NEAR(tiny, facts.length / 1e-9, facts.length / 1e-9 * 1e-4);
    for (const double shorter : {facts.length / std::ldexp(1.0, 51), facts.length / std::ldexp(1.0, 60), 1e-300})
        EXPECT_EQ(media::clipCount(facts, shorter), HUGE_VAL) << shorter;
    Recorder rec;
    tools::handOff10(movieAt(film));
    Window4k* w = Window4k::existing();
    ASSERT_TRUE(w);
    w->OutField1->setText(path(QStringLiteral("Tiny.mov")));
    w->DurationField1->setText(QStringLiteral("0.000000000000000000001"));
    EXPECT_EQ(w->SplitText->text(), QStringLiteral("The file would be split into INF clips."));
    w->CreateButton1->click();
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("The duration you have entered is invalid.")});
    EXPECT_FALSE(ProgressBar4K::existing());
    delete w;
}

// Each clip's sound plays the movie's own samples from its first one: the clip keeps the sound
// frames before its start that the decoder needs, hidden by its edit list, and ends where the next clip
// starts, its edit list hiding the rest of its last frame: the clips play the movie's sound once. Sound
// kinds and writers, and clip lengths on and off the sound's frames.
TEST_F(QTimeClips, ClipSoundIsTheMoviesOwnFromItsFirstSample)
{
    const struct { const char* name; int frame; QList<double> seconds; } kinds[] = {
        {"aac.mov", 1024, {2.7}},
        {"aac48.mp4", 1024, {2.56, 2.7}},
        {"pcm.mov", 1024, {2.7}},
        {"mp3.mov", 1152, {2.7, 4}},
        {"mp3 48.mov", 1152, {2.4, 2.7}},
        {"pal.dv", 1024, {2.7}},
    };
    for (const auto& kind : kinds) {
        const QString film = movie(QString::fromLatin1(kind.name));
        for (const double seconds : kind.seconds) expectCutAsShown(film, seconds, kind.frame, 4);
    }
    // PCM's last packet is cut at the clip's end itself: decoded whole, the clips hold the movie's samples.
    const QString pcm = movie(QStringLiteral("pcm.mov"));
    const QStringList clips = cutClips(pcm, 2.7, int(media::clipCount(media::cutFacts(pcm), 2.7)), path(QStringLiteral("Pcm")));
    size_t all = 0;
    for (const QString& clip : clips) all += samples(clip).size();
    EXPECT_EQ(all, samples(pcm).size());
    for (const QString& clip : clips) QFile::remove(clip);
}

// Sound that stops early or starts late, and no sound: the clips whose stretch holds none of it have
// no sound track, the clip where it begins plays it from where the movie does, and the pictures are
// split as ever.
TEST_F(QTimeClips, SoundThatStopsEarlyOrStartsLateKeepsItsPlace)
{
    for (const char* name : {"stops.mov", "starts.mov", "silent.mov"}) {
        const QString film = movie(QString::fromLatin1(name));
        EXPECT_NEAR(media::cutFacts(film).length, 9, 1e-6) << name;
        expectCutAsShown(film, 3, 1024, 4);
    }
}

} // namespace
