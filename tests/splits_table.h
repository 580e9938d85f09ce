#pragma once
// One table of movies made by ffmpeg and mencoder, each split by the tools that take its kind,
// through their windows as the user splits: sQTime (our cutter, Window4k and ProgressBar4K) on
// MOV/MP4/M4V/3GP, sMKV (mkvmerge, Window4j) on the movie remuxed into Matroska, sAVI (avisplit,
// Window4l) on AVI. The parts are judged by decoding them: their pictures, one part after the
// other, are the movie's, in order, each once; their sound together is the movie's within one
// sound frame, and at every cut it goes on with the movie's very samples, neither repeated nor lost.
#include "tools/launch/HandOffs.h"
#include "tools/split/ProgressBar4K.h"
#include "tools/split/SplitProgress.h"
#include "tools/split/SplitRules.h"
#include "tools/split/Window4j.h"
#include "tools/split/Window4k.h"
#include "tools/split/Window4l.h"
#include "platform/Programs.h"
#include "support/Decoding.h"
#include "support/SplitRun.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

enum Splits { SQTime = 1, SMkv = 2, SAvi = 4 };

// How a movie's sound is coded: samples a frame, and how many frames a decoder needs before a
// part's first frame to give the movie's own samples (a stream copy keeps none of them: Matroska
// and AVI parts begin with that many frames the decoder cannot yet give exactly; our cutter keeps
// them, hidden by the clip's edit list).
struct Sound {
    int frame;
    int warmUp;
};
constexpr Sound kAac{1024, 1}, kMp3{1152, 4}, kPcm{1, 0};

struct Row {
    const char* name;
    // Commands that make the movie: each a program and its words, "@/" at a word's start standing
    // for the movie folder; the last one's last word is the movie.
    std::vector<QStringList> make;
    int splits;
    Sound sound;            // {0, 0}: no sound
    const char* clip;       // sQTime's clip length
    // Pictures an sAVI or sMKV part may lack just before its first one: the README's limit for
    // B-frames with open key-frame intervals, packed or not (up to two with two B-frames), 0
    // elsewhere. The B pictures shown just before a key frame lean on it and on the picture before
    // it: a stream copy decodes them in neither part, as its cut falls between the two. Nothing is
    // ever shown twice.
    int lossPerCut = 0;
};

// A tone that rises all the time, so that no stretch of its samples is like another.
QString chirp(double seconds, int rate) { return QStringLiteral("aevalsrc=0.5*sin(200*t*t):d=%1:s=%2").arg(seconds).arg(rate); }
// Small noisy pictures: every one differs, and a few seconds make megabytes, so that parts of
// 1 MB cut several times.
QString pictures(double seconds, const char* rate, int noise = 40)
{
    return QStringLiteral("testsrc2=s=160x120:r=%1:d=%2,noise=alls=%3:allf=t").arg(QLatin1String(rate)).arg(seconds).arg(noise);
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> r = {
        // H.264 with B-pyramids at 25, then 12, then 29.97 pictures a second; AAC at 48 kHz that
        // stops at 9 s of 12. Clips of 4 s. (AVI holds no variable rate.)
        {"h264 pyramid vfr.mp4",
         {{"ffmpeg", "-filter_complex",
           "testsrc2=s=160x120:r=25:d=4[a];testsrc2=s=160x120:r=12:d=4[b];testsrc2=s=160x120:r=30000/1001:d=4[c];"
           "[a][b][c]concat=n=3:v=1:a=0,noise=alls=40:allf=t[v]",
           "-f", "lavfi", "-i", chirp(9, 48000), "-map", "[v]", "-map", "0:a", "-fps_mode", "vfr", "-c:v", "libx264",
           "-pix_fmt", "yuv420p", "-crf", "14", "-x264-params", "bframes=3:b-adapt=0:b-pyramid=normal:keyint=25",
           "-c:a", "aac", "-aac_pns", "0", "@/h264 pyramid vfr.mp4"}},
         SQTime | SMkv, kAac, "4"},
        // A 3GP shown from 1.5 s: MPEG-4 without B-frames at 29.97, mono AAC at 8 kHz. Clips of
        // 2.4 s, on neither the pictures' nor the sound frames' grid: the fifth clip ends within
        // the last picture (360 pictures last 12.012 s).
        {"mpeg4 ntsc 8k.3gp",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(12, "30000/1001"), "-f", "lavfi", "-i", chirp(12, 8000), "-c:v", "mpeg4",
           "-bf", "0", "-b:v", "2500k", "-g", "30", "-c:a", "aac", "-aac_pns", "0", "-ac", "1", "-output_ts_offset", "1.5",
           "@/mpeg4 ntsc 8k.3gp"}},
         SQTime | SMkv, kAac, "2.4"},
        // An M4V cut from a longer movie with `-ss 7.3 -c copy`: H.264 with B-frames, AAC at
        // 44.1 kHz. Clips of 8 s: on the pictures' grid, not on the sound frames'.
        {"ss copy.m4v",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(20, "25"), "-f", "lavfi", "-i", chirp(20, 44100), "-c:v", "libx264",
           "-pix_fmt", "yuv420p", "-crf", "14", "-g", "50", "-c:a", "aac", "-aac_pns", "0", "@/ss base.mp4"},
          {"ffmpeg", "-ss", "7.3", "-i", "@/ss base.mp4", "-c", "copy", "@/ss copy.m4v"}},
         SQTime | SMkv, kAac, "8"},
        // A MOV of MPEG-4 with two B-frames (open key-frame intervals, not packed), stereo MP3 at
        // 48 kHz. Clips of 2.4 s: 60 pictures and 100 sound frames.
        {"mpeg4 bframes mp3.mov",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(10, "25"), "-f", "lavfi", "-i", chirp(10, 48000), "-c:v", "mpeg4", "-bf",
           "2", "-b:v", "2500k", "-g", "25", "-c:a", "libmp3lame", "-ac", "2", "@/mpeg4 bframes mp3.mov"}},
         SQTime | SMkv | SAvi, kMp3, "2.4", 2},
        // A MOV of MPEG-4 without B-frames, PCM at 8 kHz that starts at 3 s and runs 1.5 s past
        // the last picture. Clips of 2.5 s.
        {"late pcm.mov",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(10, "25"), "-itsoffset", "3", "-f", "lavfi", "-i", chirp(8.5, 8000),
           "-c:v", "mpeg4", "-bf", "0", "-b:v", "2500k", "-g", "25", "-c:a", "pcm_s16le", "@/late pcm.mov"}},
         SQTime | SMkv | SAvi, kPcm, "2.5"},
        // mencoder's Xvid with its own B-frames and mono MP3 (variable bit rate) at 44.1 kHz that
        // starts at 3 s and runs past the last picture.
        {"xvid mencoder.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(12, "25", 15), "-f", "lavfi", "-i", chirp(9.5, 44100), "-c:v", "mpeg4",
           "-q:v", "2", "-g", "25", "-c:a", "pcm_s16le", "-ac", "1", "@/xvid source.avi"},
          {"mencoder", "-really-quiet", "@/xvid source.avi", "-ovc", "xvid", "-xvidencopts", "bitrate=3000:max_key_interval=25",
           "-oac", "mp3lame", "-audio-delay", "3", "-o", "@/xvid mencoder.avi"}},
         SAvi | SMkv, kMp3, nullptr},
        // ffmpeg's Xvid with two B-frames, packed (a B-frame rides in the chunk of the picture
        // coded before it, a few bytes' stand-in keeps its place), with open intervals: the B shown
        // just before a key frame rides in the key frame's chunk. Stereo MP3 at a constant
        // 128 kbit/s and 44.1 kHz.
        {"xvid packed.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(10, "25", 15), "-f", "lavfi", "-i", chirp(10, 44100), "-c:v", "libxvid",
           "-bf", "2", "-g", "24", "-b:v", "3000k", "-c:a", "libmp3lame", "-b:a", "128k", "-ac", "2", "@/xvid packed.avi"}},
         SAvi | SMkv, kMp3, nullptr, 2},
        // mencoder's lavc MPEG-4 with two B-frames (open intervals, not packed) and stereo PCM
        // at 48 kHz that stops at 7 s of 10.
        {"lavc mencoder.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(10, "25", 15), "-f", "lavfi", "-i", chirp(7, 48000), "-c:v", "mpeg4",
           "-q:v", "2", "-g", "25", "-c:a", "pcm_s16le", "-ac", "2", "@/lavc source.avi"},
          {"mencoder", "-really-quiet", "@/lavc source.avi", "-ovc", "lavc", "-lavcopts",
           "vcodec=mpeg4:vbitrate=3000:vmax_b_frames=2:keyint=25", "-oac", "pcm", "-o", "@/lavc mencoder.avi"}},
         SAvi | SMkv, kPcm, nullptr, 2},
    };
    return r;
}

bool run(QStringList words, const QString& folder, QString* why)
{
    for (QString& w : words)
        if (w.startsWith(QLatin1String("@/"))) w = folder + w.mid(1);
    const QString program = words.takeFirst();
    if (program == QLatin1String("ffmpeg")) words = QStringList{"-nostdin", "-v", "error", "-y"} + words;
    const programs::Result r = programs::run(program, words, 120000);
    // mkvmerge ends with 1 after warnings, its file written.
    const bool ok = r.ok() || (program == QLatin1String("mkvmerge") && r.exitCode == 1);
    if (!ok) *why = program + QLatin1Char(' ') + words.join(QLatin1Char(' ')) + QLatin1Char('\n') + QString::fromUtf8(r.err);
    return ok;
}

// Where the sound of a file begins as ffmpeg decodes it (the samples its edit list hides left out).
double soundBegins(const QString& path)
{
    QByteArray out;
    ffmpeg({"-copyts", "-i", path, "-map", "0:a:0", "-c:a", "pcm_s16le", "-f", "framemd5", "-"}, &out);
    double tb = 0;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("#tb 0:")) {
            const QList<QByteArray> f = line.mid(6).trimmed().split('/');
            tb = f.value(0).toDouble() / f.value(1).toDouble();
        }
        if (line.isEmpty() || line.startsWith('#')) continue;
        return line.split(',').value(2).trimmed().toDouble() * tb;
    }
    return 0;
}

// ---- Judging the parts ----

// The parts' pictures against the movie's, one part after the other: each part shows the movie's
// pictures from where the one before stopped, in order, each once. `firsts` (when given) says
// which of the movie's pictures each part starts with (the clips' stretches); `lossPerCut`: how many
// pictures may be in no part just before a part's first. Returns the faults found, one a line.
QString picturesOnce(const Decoded& whole, const QStringList& parts, const std::vector<int>& firsts, int lossPerCut)
{
    QStringList faults;
    std::map<std::string, int> index;
    for (size_t k = 0; k < whole.md5.size(); ++k) index.emplace(whole.md5[k], int(k));
    // Noisy pictures: no two are alike, so that a picture tells where it is.
    if (index.size() != whole.md5.size() || whole.md5.empty())
        return QStringLiteral("the movie's %1 pictures are not all different").arg(whole.md5.size());
    int next = 0;   // the movie's picture that comes next
    for (int i = 0; i < parts.size(); ++i) {
        const Decoded part = decoded(parts[i]);
        const QString name = QStringLiteral("part %1").arg(i + 1);
        if (part.md5.empty()) {
            faults << name + QStringLiteral(": no picture");
            continue;
        }
        const auto found = index.find(part.md5.front());
        if (found == index.end()) {
            faults << name + QStringLiteral(": its first picture is none of the movie's");
            continue;
        }
        const int first = found->second;
        if (first < next)
            faults << name + QStringLiteral(": starts with the movie's picture %1, which the parts before showed (%2 again)")
                                 .arg(first).arg(next - first);
        else if (first - next > (i > 0 ? lossPerCut : 0))
            faults << name + QStringLiteral(": the movie's pictures %1 to %2 before it are in no part").arg(next).arg(first - 1);
        if (i < int(firsts.size()) && first != firsts[size_t(i)])
            faults << name + QStringLiteral(": starts with the movie's picture %1, its stretch with %2").arg(first).arg(firsts[size_t(i)]);
        int wrong = 0, firstWrong = -1;
        for (size_t k = 0; k < part.md5.size(); ++k)
            if (size_t(first) + k >= whole.md5.size() || part.md5[k] != whole.md5[size_t(first) + k]) {
                ++wrong;
                if (firstWrong < 0) firstWrong = int(k);
            }
        if (wrong > 0) {
            const auto at = index.find(part.md5[size_t(firstWrong)]);
            faults << name + QStringLiteral(": %1 of its %2 pictures are not the movie's next ones, from its picture %3 on (%4)")
                                 .arg(wrong).arg(part.md5.size()).arg(firstWrong)
                                 .arg(at == index.end() ? QStringLiteral("none of the movie's")
                                                        : QStringLiteral("the movie's %1 for %2").arg(at->second).arg(first + firstWrong));
        }
        next = std::max(next, first + int(part.md5.size()));
    }
    if (next != int(whole.md5.size()))
        faults << QStringLiteral("the parts show %1 of the movie's %2 pictures").arg(next).arg(whole.md5.size());
    return faults.join(QLatin1Char('\n'));
}

// The parts' sound against the movie's (both as ffmpeg plays them, one channel). Each part's
// samples are found among the movie's where the part before stopped; from its `skip`-th on they
// are the movie's own. The first part with sound starts where the movie's sound does, each next
// one where the one before stopped (within `slack` samples: none is played twice, none lost), the
// last stops where the movie's does, and together they hold the movie's count within one frame.
// `starts` (when given) says at which of the movie's samples each part's sound must begin
// (-1: the part has none; kMayLack: it may have none). Returns the faults found, one a line.
// The samples a part plays: as ffmpeg decodes them, up to where its sound track's edit list ends
// (a MOV clip hides the rest of its last sound frame there, which FFmpeg's decoder still gives).
std::vector<qint16> playedSamples(const QString& part)
{
    const Probed p = probed(part);
    if (!p.sound) return {};
    std::vector<qint16> s = samples(part);
    if (p.soundEditEnd >= 0) {
        const qint64 plays = std::llround((p.soundEditEnd - p.soundStart) * p.rate);
        if (plays >= 0 && plays < qint64(s.size())) s.resize(size_t(plays));
    }
    return s;
}

constexpr qint64 kMayLack = std::numeric_limits<qint64>::max();
QString soundOnce(const QString& movie, const QStringList& parts, const Sound& sound, int skip, int slack,
                  const std::vector<qint64>& starts = {})
{
    QStringList faults;
    // The movie's samples as decoded; its own edit list may hide the padding of its last frame, which a
    // last part may play or hide alike.
    const std::vector<qint16> whole = samples(movie);
    if (whole.empty()) return QStringLiteral("the movie plays no sound");
    const qint64 n = qint64(playedSamples(movie).size()), decodedEnd = qint64(whole.size());
    qint64 expected = 0, total = 0;
    int cuts = 0;
    bool any = false, endsEarly = false;   // endsEarly: a last stretch within the last frame holds none of it
    for (int i = 0; i < parts.size(); ++i) {
        const QString name = QStringLiteral("part %1").arg(i + 1);
        const std::vector<qint16> part = playedSamples(parts[i]);
        const qint64 want = i < int(starts.size()) ? starts[size_t(i)] : -2;
        if (part.empty()) {
            endsEarly = endsEarly || want == kMayLack;
            if (want >= 0 && want != kMayLack) faults << name + QStringLiteral(": no sound, where the movie plays it from its sample %1").arg(want);
            continue;
        }
        if (want == -1) faults << name + QStringLiteral(": sound, where the movie has none");
        const qint64 len = qint64(part.size());
        total += len;
        // The part's first sound is the movie's first, else it needs the frames before it.
        const qint64 from = any ? std::min<qint64>(skip, len) : 0;
        const qint64 probe = std::min<qint64>(512, len - from);
        const qint64 guess = want >= 0 && want != kMayLack ? want : expected;
        qint64 at = -1;
        const qint64 reach = std::max<qint64>(4 * sound.frame, 48000);
        for (qint64 d = 0; d <= reach && at < 0 && probe > 0; ++d)
            for (const qint64 o : {guess + d, guess - d}) {
                if (o < 0 || o + from + probe > decodedEnd || at >= 0) continue;
                qint64 k = 0;
                while (k < probe && part[size_t(from + k)] == whole[size_t(o + from + k)]) ++k;
                if (k == probe) at = o;
            }
        if (probe <= 0) at = guess;
        if (at < 0) {
            faults << name + QStringLiteral(": its sound is not the movie's anywhere within %1 samples of sample %2").arg(reach).arg(guess);
            expected = guess + len;
            any = true;
            continue;
        }
        qint64 wrong = 0, firstWrong = -1;
        for (qint64 k = from; k < len; ++k)
            if (at + k >= decodedEnd || part[size_t(k)] != whole[size_t(at + k)]) {
                ++wrong;
                if (firstWrong < 0) firstWrong = k;
            }
        if (wrong > 0)
            faults << name + QStringLiteral(": %1 of its %2 samples are not the movie's, from its sample %3 on")
                                 .arg(wrong).arg(len).arg(firstWrong);
        if (want >= 0 && want != kMayLack && std::llabs(at - want) > slack)
            faults << name + QStringLiteral(": its sound starts at the movie's sample %1 for %2").arg(at).arg(want);
        if (any) {
            ++cuts;
            if (at < expected - slack)
                faults << name + QStringLiteral(": at the cut before it %1 samples are played twice").arg(expected - at);
            else if (at > expected + slack)
                faults << name + QStringLiteral(": at the cut before it %1 samples are in no part").arg(at - expected);
        } else if (at > slack) {
            faults << name + QStringLiteral(": the first sound starts at the movie's sample %1, not at its first").arg(at);
        }
        expected = at + len;
        any = true;
    }
    if (!any) return QStringLiteral("no part plays sound");
    if (expected < n - (endsEarly ? sound.frame : slack) || expected > std::max(n, decodedEnd) + slack)
        faults << QStringLiteral("the last part's sound stops at the movie's sample %1 of %2").arg(expected).arg(n);
    // PCM has no frames: its rounding is a sample a cut.
    const qint64 frame = std::max<qint64>(sound.frame, sound.frame == 1 ? cuts + 1 : 0);
    if (std::llabs(total - n) > frame)
        faults << QStringLiteral("the parts play %1 samples, the movie %2 (%3%4)").arg(total).arg(n).arg(total > n ? "+" : "").arg(total - n);
    return faults.join(QLatin1Char('\n'));
}

class SplitsTable : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (QWidget* w : {static_cast<QWidget*>(Window4j::existing()), static_cast<QWidget*>(Window4k::existing()),
                           static_cast<QWidget*>(Window4l::existing())})
            if (w) w->close();
        flushDeletes();
    }

    // What the split left in the folder beside the movies: its parts, and nothing of its own.
    void expectOnlyParts(const QString& folder, const QStringList& parts, const QString& prefix)
    {
        QStringList found;
        for (const QString& f : QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden))
            found << folder + QLatin1Char('/') + f;
        found.sort();
        QStringList want = parts;
        want.sort();
        EXPECT_EQ(found, want);
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".vistrelle*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    // The parts of a size split of `movie` (at least three, alone in the folder with those names): every
    // picture and every sound sample of the movie once; then they go.
    void expectSizeParts(const Row& row, const QString& movie, const QString& folder, const QStringList& parts, const QString& prefix)
    {
        EXPECT_GE(parts.size(), 3);
        expectOnlyParts(folder, parts, prefix);
        const QString pictureFaults = picturesOnce(decoded(movie), parts, {}, row.lossPerCut);
        EXPECT_TRUE(pictureFaults.isEmpty()) << pictureFaults.toStdString();
        if (row.sound.frame > 0) {
            const QString soundFaults = soundOnce(movie, parts, row.sound, row.sound.warmUp * row.sound.frame, 0);
            EXPECT_TRUE(soundFaults.isEmpty()) << soundFaults.toStdString();
        }
        for (const QString& part : parts) QFile::remove(part);
    }

    // sMKV or sAVI as the Tools page hands the movie over, parts of 1 MB; the parts made, in order.
    template <class W>
    QStringList sizeSplit(void (*handOff)(const tools::Movie&), const QString& movie, const QString& dest,
                          const std::function<QString(int)>& partName)
    {
        handOff(movieAt(movie));
        W* w = W::existing();
        EXPECT_TRUE(w);
        if (!w) return {};
        w->OutField1->setText(dest);
        w->DataField1->setText(QStringLiteral("1"));
        w->DoneField1->clear();
        w->CreateButton1->click();
        const auto done = [] { return W::existing() && W::existing()->DoneField1->text() == QLatin1String("1"); };
        waitFor([&] { return done() || !rec.messages.isEmpty(); }, 120000);
        EXPECT_TRUE(done());
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
        EXPECT_TRUE(rec.confirms.isEmpty()) << rec.confirms.join('|').toStdString();
        EXPECT_TRUE(waitFor([] { return !ProgressBar4J::existing() && !ProgressBar4L::existing(); }, 10000));
        QStringList parts;
        for (int n = 1; QFileInfo::exists(partName(n)); ++n) parts << partName(n);
        w->close();
        flushDeletes();
        return parts;
    }

    Recorder rec;
    QTemporaryDir tmp;

public:
    // Every row, with each split of `splitsHere` that takes its kind of movie.
    void everyRow(int splitsHere)
    {
        const QString folder = hostileFolder(tmp);
        for (const Row& row : rows()) {
            if (!(row.splits & splitsHere)) continue;
            SCOPED_TRACE(row.name);
            QString why;
            for (const QStringList& step : row.make) ASSERT_TRUE(run(step, folder, &why)) << why.toStdString();
            const QString movie = folder + QLatin1Char('/') + QString::fromLatin1(row.name);
            const QString stem = QFileInfo(movie).completeBaseName();
            ASSERT_TRUE(probed(movie).picture);
            ASSERT_EQ(probed(movie).sound, row.sound.frame > 0);

            if (row.splits & splitsHere & SQTime) {
                SCOPED_TRACE("sQTime, clips of " + std::string(row.clip) + " s");
                tools::handOff10(movieAt(movie));
                Window4k* k = Window4k::existing();
                ASSERT_TRUE(k);
                const QString dest = folder + QStringLiteral("/Clip.mov");
                k->OutField1->setText(dest);
                k->DurationField1->setText(QString::fromLatin1(row.clip));
                const int count = k->CountField1->text().toInt();
                EXPECT_EQ(k->SplitText->text(), QStringLiteral("The file would be split into %1 clips.").arg(count));
                EXPECT_TRUE(clipsSplit(k, rec.messages, 120000));
                EXPECT_TRUE(rec.confirms.isEmpty()) << rec.confirms.join('|').toStdString();
                EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
                QStringList clips;
                for (int i = 1; i <= count; ++i) clips << tools::clipPath(dest, i);
                expectOnlyParts(folder, clips, QStringLiteral("Clip"));

                // Each clip shows the movie's pictures of its stretch of the time line, which starts
                // at the first picture shown at or after its cut (the first clip's at the first picture
                // shown), and the clips show the time line once.
                const Decoded whole = decoded(movie);
                const Probed probe = probed(movie);
                const double seconds = QString::fromLatin1(row.clip).toDouble();
                std::vector<int> firsts;
                for (int i = 1; i <= count; ++i) {
                    const double from = clipStart(whole, probe.pictureStart, seconds, i);
                    int k = 0;
                    while (k < whole.at.size() && double(whole.at[k]) * double(whole.num) / double(whole.den) < from - 1e-6) ++k;
                    firsts.push_back(i == 1 ? 0 : k);
                }
                const QString pictureFaults = picturesOnce(whole, clips, firsts, 0);
                EXPECT_TRUE(pictureFaults.isEmpty()) << pictureFaults.toStdString();
                expectTimeLineShownOnce(whole, clips);
                if (probe.sound) {
                    // Each clip's sound begins at its start (the first clip's with the movie's sound),
                    // on the movie's own sample.
                    const double begins = soundBegins(movie);
                    const qint64 all = qint64(playedSamples(movie).size());
                    std::vector<qint64> starts;
                    for (int i = 1; i <= count; ++i) {
                        const double from = i == 1 ? -1e9 : clipStart(whole, probe.pictureStart, seconds, i);
                        const double to = i == count ? 1e9 : clipStart(whole, probe.pictureStart, seconds, i + 1);
                        const qint64 at = std::max<qint64>(0, std::llround((from - begins) * probe.rate));
                        // A stretch within the last sound frame may hold none of it (the frame's padding).
                        starts.push_back(at >= all || to <= begins ? -1 : at >= all - row.sound.frame ? kMayLack : at);
                    }
                    const QString soundFaults = soundOnce(movie, clips, row.sound, 0, 1, starts);
                    EXPECT_TRUE(soundFaults.isEmpty()) << soundFaults.toStdString();
                }
                for (const QString& clip : clips) QFile::remove(clip);
            }

            if (row.splits & splitsHere & SMkv) do {
                SCOPED_TRACE("sMKV");
                // The Matroska movie: an AVI copied by mkvmerge (ffmpeg has no times for its B-frames),
                // the others by ffmpeg, which keeps the MPEG-4 header in the track's codec data
                // (mkvmerge's copy of a MOV's MPEG-4 has it in its first frame alone, so that the
                // parts after the first lack it).
                const QString mkv = folder + QLatin1Char('/') + stem + QStringLiteral(".mkv");
                const bool made = movie.endsWith(QLatin1String(".avi"))
                                      ? run({"mkvmerge", "-q", "-o", mkv, movie}, folder, &why)
                                      : run({"ffmpeg", "-i", movie, "-map", "0", "-c", "copy", mkv}, folder, &why);
                EXPECT_TRUE(made) << why.toStdString();
                if (!made) break;
                const QString dest = folder + QStringLiteral("/Part.mkv");
                const QStringList parts = sizeSplit<Window4j>(&tools::handOff11, mkv, dest, [folder](int n) {
                    return folder + QLatin1Char('/') + split::mkvPartName(QStringLiteral("Part.mkv"), n);
                });
                expectSizeParts(row, mkv, folder, parts, QStringLiteral("Part"));
            } while (false);

            if (row.splits & splitsHere & SAvi) do {
                SCOPED_TRACE("sAVI");
                QString avi = movie;
                if (!movie.endsWith(QLatin1String(".avi"))) {
                    avi = folder + QLatin1Char('/') + stem + QStringLiteral(".avi");
                    const bool made = run({"ffmpeg", "-i", movie, "-map", "0", "-c", "copy", avi}, folder, &why);
                    EXPECT_TRUE(made) << why.toStdString();
                    if (!made) break;
                }
                const QString dest = folder + QStringLiteral("/Piece.avi");
                const QString base = split::aviBase(dest);
                const QStringList parts = sizeSplit<Window4l>(&tools::handOff12, avi, dest, [base](int n) { return split::aviPartName(base, n); });
                expectSizeParts(row, avi, folder, parts, QStringLiteral("Piece"));
            } while (false);
        }
        EXPECT_TRUE(noCanary(tmp));
    }
};

} // namespace
