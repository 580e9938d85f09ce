#pragma once
// One table of movies made by ffmpeg and mencoder, each split by the tools that take its kind,
// through their windows as the user splits: sQTime (our cutter, Window4k and ProgressBar4K) on
// MOV/MP4/M4V/3GP, sMKV (mkvmerge, Window4j) on the movie remuxed into Matroska, sAVI (avisplit,
// Window4l) on AVI. The parts are judged by decoding them: their pictures, one part after the
// other, are the movie's, in order, each once; their sound together is the movie's within one
// sound frame, and at every cut it goes on with the movie's very samples, neither repeated nor lost:
// every sound track of the movie, each against the same track of the parts. sAVI's parts hold the
// movie's sound header besides, by the numbers FFmpeg gives the streams.
#include "tools/launch/HandOffs.h"
#include "tools/split/ProgressBar4K.h"
#include "tools/split/SplitProgress.h"
#include "tools/split/SplitRules.h"
#include "tools/split/Window4j.h"
#include "tools/split/Window4k.h"
#include "tools/split/Window4l.h"
#include "platform/Programs.h"
#include "support/AviHeaders.h"
#include "support/Decoding.h"
#include "support/SplitRun.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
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
constexpr Sound kAac{1024, 1}, kMp3{1152, 4}, kPcm{1, 0}, kDts{512, 1};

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
    int soundTracks = 1;    // how many sound tracks the movie has
    bool (*rework)(const QString& movie) = nullptr;   // run on the finished movie
};

bool soundSampleSizeOne(const QString& movie) { return setSoundSampleSize(movie, 1); }

// A tone that rises all the time, so that no stretch of its samples is like another; another `pitch`
// for each track of a movie, so that no track's samples are like another's.
QString chirp(double seconds, int rate, int pitch = 200)
{
    return QStringLiteral("aevalsrc=0.5*sin(%3*t*t):d=%1:s=%2").arg(seconds).arg(rate).arg(pitch);
}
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
        // A MOV with two AAC tracks of different lengths (a second language beside the first): the
        // first, the default, stereo at 48 kHz, stops at 5.5 s of 9; the second, mono at 44.1 kHz,
        // runs to the end. Clips of 2 s: the last two hold the second track alone.
        {"two aac.mov",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(9, "25"), "-f", "lavfi", "-i", chirp(5.5, 48000), "-f", "lavfi", "-i",
           chirp(9, 44100, 150), "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "mpeg4", "-bf", "0", "-b:v", "2500k", "-g",
           "25", "-c:a", "aac", "-aac_pns", "0", "-ac:a:0", "2", "-ac:a:1", "1", "@/two aac.mov"}},
         SQTime | SMkv, kAac, "2", 0, 2},
        // An MP4 with three AAC tracks, two of them marked default: stereo at 48 kHz all along, mono at
        // 44.1 kHz from 2 s (an empty edit) to 7 s, mono at 32 kHz to 3.2 s. Clips of 1.5 s: the first
        // lacks the second track, the last ones the third.
        {"three aac late.mp4",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(9, "25"), "-f", "lavfi", "-i", chirp(9, 48000), "-itsoffset", "2", "-f",
           "lavfi", "-i", chirp(5, 44100, 150), "-f", "lavfi", "-i", chirp(3.2, 32000, 250), "-map", "0:v", "-map", "1:a", "-map",
           "2:a", "-map", "3:a", "-c:v", "mpeg4", "-bf", "0", "-b:v", "2500k", "-g", "25", "-c:a", "aac", "-aac_pns", "0",
           "-ac:a:0", "2", "-ac:a:1", "1", "-ac:a:2", "1", "-disposition:a:0", "default", "-disposition:a:1", "default",
           "@/three aac late.mp4"}},
         SQTime | SMkv, kAac, "1.5", 0, 3},
        // ffmpeg's AVI with two MP3 tracks: stereo at 128 kbit/s all along, mono at 192 kbit/s 0.5 s
        // shorter. (mencoder writes one sound track alone.)
        {"two mp3.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(10, "25", 15), "-f", "lavfi", "-i", chirp(10, 44100), "-f", "lavfi", "-i",
           chirp(9.5, 44100, 150), "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "mpeg4", "-bf", "0", "-b:v", "3000k",
           "-g", "25", "-c:a", "libmp3lame", "-b:a:0", "128k", "-ac:a:0", "2", "-b:a:1", "192k", "-ac:a:1", "1", "@/two mp3.avi"}},
         SAvi | SMkv, kMp3, nullptr, 0, 2},
        // ffmpeg's AVI with three MP3 tracks: stereo at 44.1 kHz to 6 s of 10; mono at 48 kHz, 2 s
        // of silence and then 7 s of tone (ffmpeg's AVI writer puts an MP3 track's first packet at 0
        // whatever its start: the silence stands for a late one); mono at 44.1 kHz all along.
        {"three mp3 late.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(10, "25", 15), "-f", "lavfi", "-i", chirp(6, 44100), "-f", "lavfi", "-i",
           chirp(7, 48000, 150) + QStringLiteral(",adelay=2000"), "-f", "lavfi", "-i", chirp(10, 44100, 250), "-map", "0:v",
           "-map", "1:a", "-map", "2:a", "-map", "3:a", "-c:v", "mpeg4", "-bf", "0", "-b:v", "3000k", "-g", "25", "-c:a",
           "libmp3lame", "-b:a:0", "128k", "-ac:a:0", "2", "-b:a:1", "192k", "-ac:a:1", "1", "-b:a:2", "192k", "-ac:a:2", "1",
           "@/three mp3 late.avi"}},
         SAvi | SMkv, kMp3, nullptr, 0, 3},
        // mencoder's Xvid and mono MP3 at 64 kbit/s and 22.05 kHz, stored by the byte, with two
        // stream lists that FFmpeg's AVI reader makes no stream of before the sound's: a padding
        // stream's and one without a stream header.
        {"mp3 cbr uncounted lists.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(8, "25", 15), "-f", "lavfi", "-i", chirp(8, 22050), "-c:v", "mpeg4",
           "-q:v", "2", "-g", "25", "-c:a", "pcm_s16le", "-ac", "1", "@/uncounted source.avi"},
          {"mencoder", "-really-quiet", "@/uncounted source.avi", "-ovc", "xvid", "-xvidencopts",
           "bitrate=3000:max_bframes=0:max_key_interval=25", "-oac", "mp3lame", "-lameopts", "cbr:br=64", "-o",
           "@/mp3 cbr uncounted lists.avi"}},
         SAvi, kMp3, nullptr, 0, 1, addUncountedStreamLists},
        // ffmpeg's DTS: a frame a chunk on a clock of its frames (512 samples), and a block align of 4,
        // by which FFmpeg's reader counts each chunk as hundreds of frames, and so hands the chunks
        // over out of the file's order, seconds of pictures later than they play: more than 10 s of
        // them by the movie's end, past what the split waits for a stream that has gone quiet.
        {"dts.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(16, "25", 15), "-f", "lavfi", "-i", chirp(16, 48000), "-c:v", "mpeg4", "-bf", "0",
           "-b:v", "1000k", "-g", "25", "-c:a", "dca", "-strict", "-2", "-ac", "2", "@/dts.avi"}},
         SAvi, kDts, nullptr},
        // ffmpeg's MPEG-4 and 16-bit stereo PCM at 44.1 kHz in packets of 1024 samples, its stream
        // header counting by the byte (sample size 1), its format by 4 bytes (block align 4).
        {"pcm sample size 1.avi",
         {{"ffmpeg", "-f", "lavfi", "-i", pictures(8, "25", 15), "-f", "lavfi", "-i", chirp(8, 44100), "-c:v", "mpeg4", "-bf",
           "0", "-b:v", "3000k", "-g", "25", "-c:a", "pcm_s16le", "-ac", "2", "@/pcm sample size 1.avi"}},
         SAvi, kPcm, nullptr, 0, 1, soundSampleSizeOne},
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

// Where the sound of a file's `track`-th sound track begins as ffmpeg decodes it (the samples its edit
// list hides left out).
double soundBegins(const QString& path, int track)
{
    QByteArray out;
    ffmpeg({"-copyts", "-i", path, "-map", QStringLiteral("0:a:%1").arg(track), "-c:a", "pcm_s16le", "-f", "framemd5", "-"}, &out);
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
// (-1: the part has none; kMayLack: it may have none); `roundings`, how many samples more than
// `slack` each part's sound may end late or early (its edit list's rounding). The movie's `track`-th
// sound track is judged, against each part's track that `partTracks` names (-1: none; when not
// given, each part's first). Returns the faults found, one a line.
// The samples a part plays: as ffmpeg decodes them, up to where its sound track's edit list ends
// (a MOV clip hides the rest of its last sound frame there, which FFmpeg's decoder still gives).
// Of its `track`-th sound track (none: -1 or a track it lacks).
std::vector<qint16> playedSamples(const QString& part, int track = 0)
{
    const Probed p = probed(part);
    if (track < 0 || track >= int(p.sounds.size())) return {};
    const SoundTrack& t = p.sounds[size_t(track)];
    std::vector<qint16> s = samples(part, track);
    if (t.editEnd >= 0) {
        const qint64 plays = std::llround((t.editEnd - t.start) * t.rate);
        if (plays >= 0 && plays < qint64(s.size())) s.resize(size_t(plays));
    }
    return s;
}

constexpr qint64 kMayLack = std::numeric_limits<qint64>::max();
QString soundOnce(const QString& movie, const QStringList& parts, const Sound& sound, int skip, int slack,
                  const std::vector<qint64>& starts = {}, int track = 0, const std::vector<int>& partTracks = {},
                  const std::vector<qint64>& roundings = {})
{
    QStringList faults;
    // The movie's samples as decoded; its own edit list may hide the padding of its last frame, which a
    // last part may play or hide alike.
    const std::vector<qint16> whole = samples(movie, track);
    if (whole.empty()) return QStringLiteral("the movie plays no sound");
    const qint64 n = qint64(playedSamples(movie, track).size()), decodedEnd = qint64(whole.size());
    qint64 expected = 0, total = 0, rounding = 0;   // rounding: where the part before may end
    int cuts = 0;
    bool any = false, endsEarly = false;   // endsEarly: a last stretch within the last frame holds none of it
    for (int i = 0; i < parts.size(); ++i) {
        const QString name = QStringLiteral("part %1").arg(i + 1);
        const std::vector<qint16> part = playedSamples(parts[i], i < int(partTracks.size()) ? partTracks[size_t(i)] : 0);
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
            if (at < expected - slack - rounding)
                faults << name + QStringLiteral(": at the cut before it %1 samples are played twice").arg(expected - at);
            else if (at > expected + slack + rounding)
                faults << name + QStringLiteral(": at the cut before it %1 samples are in no part").arg(at - expected);
        } else if (at > slack) {
            faults << name + QStringLiteral(": the first sound starts at the movie's sample %1, not at its first").arg(at);
        }
        expected = at + len;
        rounding = i < int(roundings.size()) ? roundings[size_t(i)] : 0;
        any = true;
    }
    if (!any) return QStringLiteral("no part plays sound");
    if (expected < n - (endsEarly ? sound.frame : slack + rounding) || expected > std::max(n, decodedEnd) + slack + rounding)
        faults << QStringLiteral("the last part's sound stops at the movie's sample %1 of %2").arg(expected).arg(n);
    // PCM has no frames: its rounding is a sample a cut.
    const qint64 frame = std::max<qint64>(sound.frame, sound.frame == 1 ? cuts + 1 : 0);
    if (std::llabs(total - n) > frame)
        faults << QStringLiteral("the parts play %1 samples, the movie %2 (%3%4)").arg(total).arg(n).arg(total > n ? "+" : "").arg(total - n);
    return faults.join(QLatin1Char('\n'));
}

// Which of each part's sound tracks is the movie's `track`-th (-1: none): a part holds the movie's
// sound tracks at their own places among its sound tracks. A clip leaves out a track of which its
// stretch holds nothing (the tracks after it come a place earlier): `plays` (sQTime's clips) says for
// each of the movie's tracks and each clip whether the clip must hold it (1), may (0) or must not (-1).
// A part holding other tracks than these is a fault, told in `faults`.
std::vector<std::vector<int>> placesOfTracks(const QStringList& parts, int tracks, const std::vector<std::vector<int>>& plays,
                                             QStringList* faults)
{
    std::vector<std::vector<int>> places(size_t(tracks), std::vector<int>(size_t(parts.size()), -1));
    for (int i = 0; i < parts.size(); ++i) {
        const int held = int(probed(parts[i]).sounds.size());
        std::vector<int> must, may;
        for (int t = 0; t < tracks && !plays.empty(); ++t) {
            const int p = plays[size_t(t)][size_t(i)];
            if (p >= 0) may.push_back(t);
            if (p > 0) must.push_back(t);
        }
        std::vector<int> at;   // the movie's track at each of the part's places
        if (held == int(must.size()) && held < tracks) at = must;
        else if (held == int(may.size()) && held < tracks) at = may;
        else
            for (int t = 0; t < std::min(held, tracks); ++t) at.push_back(t);
        if (held > tracks || (held < tracks && tracks > 1 && !plays.empty() && at != must && at != may))
            *faults << QStringLiteral("part %1: %2 sound tracks, where the movie plays %3 of its %4").arg(i + 1).arg(held)
                           .arg(plays.empty() ? tracks : int(must.size())).arg(tracks);
        for (size_t k = 0; k < at.size(); ++k) places[size_t(at[k])][size_t(i)] = int(k);
    }
    return places;
}

// What each clip of a movie plays of each of its sound tracks, [track][clip]: at which of the track's
// samples it begins (soundOnce()'s starts), and how long its track shows nothing before (seconds).
struct ClipSounds {
    std::vector<std::vector<qint64>> starts;
    std::vector<std::vector<double>> empty;
};

// Every sound track of the movie against the same track of the parts (soundOnce() for each). With
// `clips` (sQTime's clips), each track's starts, and the clips' tracks placed by them. A clip whose
// track begins after an empty edit has that edit rounded to the clip's time scale, and the track's
// media ends where the clip does: its sound may end late (or early) by as much, up to a tick.
QString soundTracksOnce(const QString& movie, const QStringList& parts, const Sound& sound, int skip, int slack,
                        const ClipSounds& clips = {})
{
    const std::vector<std::vector<qint64>>& starts = clips.starts;
    const int tracks = int(probed(movie).sounds.size());
    std::vector<std::vector<int>> plays;
    for (const std::vector<qint64>& s : starts) {
        plays.emplace_back();
        for (int i = 0; i < parts.size(); ++i) {
            const qint64 at = i < int(s.size()) ? s[size_t(i)] : -2;
            plays.back().push_back(at == -1 ? -1 : at == kMayLack ? 0 : 1);
        }
    }
    if (int(plays.size()) != tracks) plays.clear();
    QStringList faults;
    const std::vector<std::vector<int>> places = placesOfTracks(parts, tracks, plays, &faults);
    for (int t = 0; t < tracks; ++t) {
        std::vector<qint64> roundings;
        for (int i = 0; i < parts.size() && t < int(clips.empty.size()); ++i) {
            const Probed part = probed(parts[i]);
            const int k = places[size_t(t)][size_t(i)];
            qint64 r = 0;
            if (k >= 0 && part.scale > 0) {
                const SoundTrack& got = part.sounds[size_t(k)];
                const double off = std::abs(got.start - clips.empty[size_t(t)][size_t(i)]);
                if (off <= 1.0 / double(part.scale) + 1e-9) r = qint64(std::ceil(off * got.rate - 1e-6));
            }
            roundings.push_back(r);
        }
        const QString f = soundOnce(movie, parts, sound, skip, slack, t < int(starts.size()) ? starts[size_t(t)] : std::vector<qint64>{},
                                    t, places[size_t(t)], roundings);
        if (f.isEmpty()) continue;
        if (tracks == 1) faults << f;
        else
            for (const QString& line : f.split(QLatin1Char('\n'))) faults << QStringLiteral("sound track %1: ").arg(t + 1) + line;
    }
    return faults.join(QLatin1Char('\n'));
}

// What each of `count` clips of `seconds` cut from `movie` plays of each of its sound tracks: its
// sound begins at its start (the first clip's with the track's sound), on the track's own sample,
// counted from where that track begins, after as long as the track begins after the clip's start
// (the first clip's start: the earliest of the movie's picture and sound).
ClipSounds clipSounds(const QString& movie, int count, double seconds, const Sound& sound)
{
    const Decoded whole = decoded(movie);
    const Probed probe = probed(movie);
    std::vector<double> begins;
    for (int t = 0; t < int(probe.sounds.size()); ++t) begins.push_back(soundBegins(movie, t));
    const double origin = std::min(probe.pictureStart, begins.empty() ? HUGE_VAL : *std::min_element(begins.begin(), begins.end()));
    ClipSounds clips;
    for (int t = 0; t < int(probe.sounds.size()); ++t) {
        const qint64 all = qint64(playedSamples(movie, t).size());
        const int rate = probe.sounds[size_t(t)].rate;
        clips.starts.emplace_back();
        clips.empty.emplace_back();
        for (int i = 1; i <= count; ++i) {
            const double from = i == 1 ? -1e9 : clipStart(whole, probe.pictureStart, seconds, i);
            const double to = i == count ? 1e9 : clipStart(whole, probe.pictureStart, seconds, i + 1);
            const qint64 at = std::max<qint64>(0, std::llround((from - begins[size_t(t)]) * rate));
            // A stretch within the last sound frame may hold none of it (the frame's padding).
            clips.starts.back().push_back(at >= all || to <= begins[size_t(t)] ? -1 : at >= all - sound.frame ? kMayLack : at);
            clips.empty.back().push_back(std::max(0.0, begins[size_t(t)] - (i == 1 ? origin : from)));
        }
    }
    return clips;
}

class SplitsTable : public ::testing::TestWithParam<size_t> {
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
        if (parts.isEmpty()) return;   // the split failed, as said
        expectOnlyParts(folder, parts, prefix);
        const QString pictureFaults = picturesOnce(decoded(movie), parts, {}, row.lossPerCut);
        EXPECT_TRUE(pictureFaults.isEmpty()) << pictureFaults.toStdString();
        if (row.sound.frame > 0) {
            const QString soundFaults = soundTracksOnce(movie, parts, row.sound, row.sound.warmUp * row.sound.frame, 0);
            EXPECT_TRUE(soundFaults.isEmpty()) << soundFaults.toStdString();
        }
        for (const QString& part : parts) QFile::remove(part);
    }

    // sMKV or sAVI as the Tools page hands the movie over, parts of 1 MB; the parts made, in order.
    template <class W>
    QStringList sizeSplit(void (*handOff)(const tools::Movie&), const QString& movie, const QString& dest,
                          const std::function<QString(int)>& partName)
    {
        // What an earlier split said is told with it.
        rec.messages.clear();
        rec.confirms.clear();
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
    // The test's row (its place in the table), with each split of `splitsHere` that takes its kind of
    // movie.
    void splitRow(int splitsHere)
    {
        const Row& row = rows()[GetParam()];
        const QString folder = hostileFolder(tmp);
        SCOPED_TRACE(row.name);
        QString why;
        for (const QStringList& step : row.make) ASSERT_TRUE(run(step, folder, &why)) << why.toStdString();
        const QString movie = folder + QLatin1Char('/') + QString::fromLatin1(row.name);
        if (row.rework) ASSERT_TRUE(row.rework(movie));
        const QString stem = QFileInfo(movie).completeBaseName();
        ASSERT_TRUE(probed(movie).picture);
        ASSERT_EQ(probed(movie).sound, row.sound.frame > 0);
        ASSERT_EQ(int(probed(movie).sounds.size()), row.sound.frame > 0 ? row.soundTracks : 0);

        if (row.splits & splitsHere & SQTime) do {
            SCOPED_TRACE("sQTime, clips of " + std::string(row.clip) + " s");
            tools::handOff10(movieAt(movie));
            Window4k* k = Window4k::existing();
            ASSERT_TRUE(k);
            const QString dest = folder + QStringLiteral("/Clip.mov");
            k->OutField1->setText(dest);
            k->DurationField1->setText(QString::fromLatin1(row.clip));
            const int count = k->CountField1->text().toInt();
            EXPECT_EQ(k->SplitText->text(), QStringLiteral("The file would be split into %1 clips.").arg(count));
            rec.messages.clear();
            rec.confirms.clear();
            const bool done = clipsSplit(k, rec.messages, 120000);
            EXPECT_TRUE(done);
            EXPECT_TRUE(rec.confirms.isEmpty()) << rec.confirms.join('|').toStdString();
            EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
            if (!done) break;   // the split failed, as said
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
                const QString soundFaults = soundTracksOnce(movie, clips, row.sound, 0, 1, clipSounds(movie, count, seconds, row.sound));
                EXPECT_TRUE(soundFaults.isEmpty()) << soundFaults.toStdString();
            }
            for (const QString& clip : clips) QFile::remove(clip);
        } while (false);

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
            if (row.sound.frame > 0) EXPECT_EQ(soundHeaderFaults(avi, parts).toStdString(), "");
            expectSizeParts(row, avi, folder, parts, QStringLiteral("Piece"));
        } while (false);
        EXPECT_TRUE(noCanary(tmp));
    }
};

// The rows that `split` takes, by their places in the table: one test each, so that a program's
// rows run as shares side by side.
std::vector<size_t> rowsFor(int split)
{
    std::vector<size_t> r;
    for (size_t i = 0; i < rows().size(); ++i)
        if (rows()[i].splits & split) r.push_back(i);
    return r;
}

// A row's test name: its movie's name, letters and digits kept.
std::string rowName(const ::testing::TestParamInfo<size_t>& info)
{
    std::string name = rows()[info.param].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

} // namespace
