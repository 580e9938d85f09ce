// sQTime's split on a 2-hour movie (64x48 MPEG-4 with two B pictures, 25 fps, in MOV; its sound
// stops 30 s before the end, so that the check reads the last clip whole, as it must where nothing
// in a file's last seconds tells where its sound ends), through the
// program's own path: the clips cut into a staging folder, checked, then put in place (each flushed
// to disk first). The time to cut it into clips of 60 s and of 3600 s, the time the clips' check and
// their putting in place take, the 120-clip split beside ffmpeg's stream-copy segmenting of the same
// file (one run of each, as a ratio), and how long the cutting thread goes on after it is told to
// stop in the middle of a clip and in the middle of the check (the cancel itself never waits for
// it: Quit does).
// Beside ffmpeg's segmenting, the time ffmpeg takes to decode the movie's pictures once (`-map 0:v:0
// -f null -`): where a clip's start must be proved by decoding (x264's intra refresh, in clips of 1 s,
// 10 s and 60 s) or the pictures' times come from the decoder (libxvid's B-frames in a MOV without
// composition offsets, in clips of 60 s), the split's time against that decoding, the most memory
// the process held meanwhile (what it still holds from the rows before counts: a row run alone,
// BENCH_QTIME_ROWS, gives its own), and the CPU time of the split (every thread of the process)
// against that of ffmpeg's decoding, which says more than the times where other work loads the
// machine.
// The movies are made once in the temporary folder and kept; the clips go to a folder beside it (the
// same disk). Usage: bench_qtime [runs] [minutes] (the movies' length, 120 unless told; a shorter one
// while developing).
#include "BenchFigures.h"
#include "media/Media.h"
#include "tools/split/ProgressBar4K.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <map>
#include <tuple>
#include <sys/resource.h>
#include <utime.h>

namespace {

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int minutes = 120;

// How many pieces of `seconds` make a `part`th of the movies' length (at least one).
int pieces(int seconds, int part) { return std::max(1, minutes * 60 / part / seconds); }

// A movie's name in the temporary folder, with its length.
QString benchPath(const char* name) { return QDir::temp().filePath(QStringLiteral("vistrelle-bench-qtime-%1m-%2.mov").arg(minutes).arg(QLatin1String(name))); }

QString longMovie()
{
    const QString path = benchPath("sound");
    if (QFile::exists(path)) return path;
    QTemporaryDir dir;
    const QString minute = QDir(dir.path()).filePath(QStringLiteral("minute.mov"));
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=duration=60:size=64x48:rate=25", "-c:v", "mpeg4", "-bf", "2", "-g", "250", minute})
        || !ffmpeg({"-stream_loop", QString::number(minutes - 1), "-i", minute, "-f", "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(minutes * 60 - 30), "-map", "0:v", "-map", "1:a",
                    "-c:v", "copy", "-c:a", "aac", path + QStringLiteral(".part.mov")})
        || !QFile::rename(path + QStringLiteral(".part.mov"), path))
        return {};
    return path;
}

// An H.264 movie (2 hours unless told) with x264's intra refresh (320x180, 25 fps, B-frames, a recovery point every
// 2 s and a key frame only every 50 s, where its 50 s piece repeats), with sound: nearly every clip
// starts at a recovery point, which the stream's marks cannot prove, and the cutter decodes each
// clip's opening and the movie's pictures there.
QString intraRefreshMovie()
{
    const QString path = benchPath("intra-refresh");
    if (QFile::exists(path)) return path;
    QTemporaryDir dir;
    const QString piece = QDir(dir.path()).filePath(QStringLiteral("piece.mov"));
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=duration=50:size=320x180:rate=25", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-x264-params",
                 "intra-refresh=1:keyint=50", piece})
        || !ffmpeg({"-stream_loop", QString::number(minutes * 6 / 5 - 1), "-i", piece, "-f", "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(minutes * 60), "-map", "0:v", "-map", "1:a", "-c:v", "copy",
                    "-c:a", "aac", path + QStringLiteral(".part.mov")})
        || !QFile::rename(path + QStringLiteral(".part.mov"), path))
        return {};
    return path;
}

// The same at 1080p, a quarter of the length (30 minutes of a 2-hour run), its 50 s piece repeated: the
// decoding weighs far more than the reading and writing of the file.
QString fullHdMovie()
{
    const QString path = benchPath("intra-refresh-1080p");
    if (QFile::exists(path)) return path;
    QTemporaryDir dir;
    const QString piece = QDir(dir.path()).filePath(QStringLiteral("piece.mov"));
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=duration=50:size=1920x1080:rate=25", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                 "-x264-params", "intra-refresh=1:keyint=50", piece})
        || !ffmpeg({"-stream_loop", QString::number(pieces(50, 4) - 1), "-i", piece, "-f", "lavfi", "-i",
                    QStringLiteral("sine=duration=%1").arg(pieces(50, 4) * 50), "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac",
                    path + QStringLiteral(".part.mov")})
        || !QFile::rename(path + QStringLiteral(".part.mov"), path))
        return {};
    return path;
}

// MPEG-4 part 2 from libxvid with two B-frames (320x180, 25 fps, a key frame every 10 s) in a MOV
// without composition offsets, its 60 s piece repeated, with sound: its pictures' times come from
// the decoder.
QString xvidMovie()
{
    const QString path = benchPath("xvid");
    if (QFile::exists(path)) return path;
    QTemporaryDir dir;
    const QString piece = QDir(dir.path()).filePath(QStringLiteral("piece.mov"));
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=duration=60:size=320x180:rate=25", "-c:v", "libxvid", "-q:v", "4", "-g", "250", "-bf", "2", "-tag:v", "mp4v", piece})
        || !ffmpeg({"-stream_loop", QString::number(minutes - 1), "-i", piece, "-f", "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(minutes * 60),
                    "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", path + QStringLiteral(".part.mov")})
        || !QFile::rename(path + QStringLiteral(".part.mov"), path))
        return {};
    return path;
}

// ffmpeg decoding the movie's pictures once: its seconds.
double ffmpegDecodes(const QString& movie)
{
    QElapsedTimer t;
    t.start();
    const bool ok = ffmpeg({"-i", movie, "-map", "0:v:0", "-f", "null", "-"});
    return ok ? double(t.nsecsElapsed()) / 1e9 : -1;
}

// The most memory the process held (resident) since the last call, in MB: the kernel's high-water
// mark, set back to what is held now after each reading.
double peakMegabytes()
{
    double mb = -1;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) mb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    return mb;
}

// The CPU seconds (user and system) of the process's threads, or of its children waited for.
double cpuSeconds(int who)
{
    rusage u {};
    if (::getrusage(who, &u) != 0) return 0;
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What the window measures of a movie when it is handed in, once.
const media::CutFacts& factsOf(const QString& movie)
{
    static std::map<QString, media::CutFacts> facts;
    if (!facts.count(movie)) facts[movie] = media::cutFacts(movie);
    return facts[movie];
}

// A split of the movie into clips of `seconds` towards a new folder in `folder`, staged there as
// the program stages it, as many clips as the window counts.
tools::SplitPlan plan(const QString& movie, double seconds, const QString& folder)
{
    tools::SplitPlan p;
    p.movie = movie;
    p.clipSeconds = seconds;
    const int count = int(media::clipCount(factsOf(movie), seconds));
    for (int i = 1; i <= count; ++i) p.clips << tools::clipPath(folder + QStringLiteral("/Cut.mov"), i);
    p.staging = jobs::StagingPtr::create(folder);
    return p;
}

struct Times {
    double all = 0, check = 0, place = 0;   // seconds: the whole split; the check; the putting in place
};

// Runs a split to its end in a new folder in `where`.
Times split(const QString& movie, double seconds, const QString& where)
{
    QTemporaryDir folder(where + QStringLiteral("/run-XXXXXX"));
    const tools::SplitPlan p = plan(movie, seconds, folder.path());
    auto* thread = new tools::SplitThread(p, nullptr);
    QElapsedTimer t, sinceLast, sinceChecked;
    QEventLoop loop;
    QObject::connect(thread, &tools::SplitThread::clipWritten, thread, [&](int n) {
        if (n == p.clips.size()) sinceLast.start();
    }, Qt::DirectConnection);
    QObject::connect(thread, &tools::SplitThread::clipsChecked, thread, [&] { sinceChecked.start(); }, Qt::DirectConnection);
    QString problem = QStringLiteral("(none)");
    QObject::connect(thread, &tools::SplitThread::splitEnded, thread, [&](const QString& why) { problem = why; }, Qt::DirectConnection);
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    t.start();
    thread->start();
    loop.exec();
    Times r;
    r.all = double(t.nsecsElapsed()) / 1e9;
    if (sinceLast.isValid() && sinceChecked.isValid()) {
        r.place = double(sinceChecked.nsecsElapsed()) / 1e9;
        r.check = double(sinceLast.nsecsElapsed()) / 1e9 - r.place;
    }
    delete thread;
    if (!problem.isEmpty()) std::printf("(the split failed: %s)\n", problem.toUtf8().constData());
    return r;
}

// ffmpeg's stream copy of the movie into segments of `seconds`, in a new folder in `where`: its seconds.
double ffmpegSegments(const QString& movie, double seconds, const QString& where)
{
    QTemporaryDir folder(where + QStringLiteral("/ffmpeg-XXXXXX"));
    QElapsedTimer t;
    t.start();
    const bool ok = ffmpeg({"-i", movie, "-map", "0", "-c", "copy", "-f", "segment", "-segment_time", QString::number(seconds),
                            "-reset_timestamps", "1", QDir(folder.path()).filePath(QStringLiteral("seg%03d.mov"))});
    const double s = double(t.nsecsElapsed()) / 1e9;
    return ok ? s : -1;
}

// Starts a split, stops it once `when` says so (from the cutting thread's own signals) and returns
// the milliseconds that stop() and wait() took together, as a cancel does them.
double cancelWait(const QString& movie, const QString& where, bool inTheCheck)
{
    QTemporaryDir folder(where + QStringLiteral("/cancel-XXXXXX"));
    const tools::SplitPlan p = plan(movie, 3600, folder.path());
    auto* thread = new tools::SplitThread(p, nullptr);
    std::atomic_bool go{false};
    QObject::connect(thread, inTheCheck ? &tools::SplitThread::clipWritten : &tools::SplitThread::clipStarting, thread,
                     [&](int n) {
                         if (n == (inTheCheck ? int(p.clips.size()) : 1)) go = true;
                     }, Qt::DirectConnection);
    thread->start();
    while (!go && !thread->isFinished()) QThread::usleep(100);
    // In the middle of the clip's cut or of the check's reading of the first clip.
    QThread::msleep(inTheCheck ? 5 : 20);
    const bool running = thread->isRunning();
    QElapsedTimer t;
    t.start();
    thread->stop();
    thread->wait();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    delete thread;
    return running ? ms : -1;
}

// The 2-hour MPEG-4 movie's splits: their times, the check's and the putting in place, and beside ffmpeg's segmenting.
void longMovieFigures(const QString& movie, int runs, const QString& where)
{
    std::printf("%d-minute movie, %.0f MB\n%-12s %8s %10s %10s %10s\n", minutes, double(QFile(movie).size()) / 1e6, "clips", "count",
                "split s", "check s", "place s");
    for (const double seconds : {60.0, 3600.0}) {
        std::vector<double> all, checks, places;
        for (int r = 0; r < runs; ++r) {
            const Times t = split(movie, seconds, where);
            all.push_back(t.all);
            checks.push_back(t.check);
            places.push_back(t.place);
        }
        std::printf("%-12s %8d %10.2f %10.2f %10.3f\n", seconds == 60 ? "60 s" : "3600 s", int(media::clipCount(factsOf(movie), seconds)),
                    benchfig::median(all), benchfig::median(checks), benchfig::median(places));
    }
    // One run of each, one after the other.
    const double ours = split(movie, 60, where).all;
    const double theirs = ffmpegSegments(movie, 60, where);
    std::printf("\n%d clips of 60 s: split %.2f s, ffmpeg -c copy -f segment -segment_time 60 %.2f s, ratio %.2f\n", minutes, ours, theirs,
                theirs > 0 ? ours / theirs : -1.0);
    std::printf("ffmpeg -map 0:v:0 -f null - (the pictures decoded once): %.2f s\n", ffmpegDecodes(movie));
}

// How long the cutting thread goes on after stop().
void cancelFigures(const QString& movie, int runs, const QString& where)
{
    std::printf("\nstop: ms from stop() to the cutting thread's end (median of %d)\n", runs);
    for (const bool inTheCheck : {false, true}) {
        std::vector<double> waits;
        for (int r = 0; r < runs; ++r) {
            const double ms = cancelWait(movie, where, inTheCheck);
            if (ms >= 0) waits.push_back(ms);
        }
        std::printf("%-24s %8.2f (%zu of %d runs stopped while running)\n",
                    inTheCheck ? "in the clips' check" : "in the middle of a clip", benchfig::median(waits), waits.size(), runs);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    minutes = argc > 2 ? std::max(2, atoi(argv[2])) : 120;
    const QString movie = longMovie();
    if (movie.isEmpty()) {
        std::printf("(ffmpeg failed)\n");
        return 1;
    }
    // Beside the movie, on the same disk: the flush of the clips is part of what is measured.
    QTemporaryDir dir(QFileInfo(movie).absolutePath() + QStringLiteral("/vistrelle-bench-qtime-XXXXXX"));
    // BENCH_QTIME_ROWS=<words>: only the rows of the decoded movies whose names hold them (while profiling).
    const QString only = qEnvironmentVariable("BENCH_QTIME_ROWS");
    if (only.isEmpty()) longMovieFigures(movie, runs, dir.path());
    // Where every clip's start is proved by decoding, and where the pictures' times come from the
    // decoder: one run of each, beside ffmpeg's segmenting and its decoding.
    std::printf("\n%-40s %6s %9s %9s %9s %9s %8s %8s %8s %8s\n", "movie, clips", "count", "split s", "check s", "segment", "decode", "/segment", "/decode",
                "peak MB", "cpu/dec");
    for (const auto& [name, made, seconds] : {std::tuple{"intra refresh, 1 s", &intraRefreshMovie, 1.0},
                                              std::tuple{"intra refresh, 10 s", &intraRefreshMovie, 10.0},
                                              std::tuple{"intra refresh, 60 s", &intraRefreshMovie, 60.0},
                                              std::tuple{"libxvid B-frames, 60 s", &xvidMovie, 60.0},
                                              std::tuple{"intra refresh 1080p (1/4 length), 10 s", &fullHdMovie, 10.0}}) {
        if (!only.isEmpty() && !QString::fromLatin1(name).contains(only)) continue;
        const QString path = made();
        if (path.isEmpty()) continue;
        // A new change time: what the program keeps of the file's decoding from the row before is not used.
        ::utime(QFile::encodeName(path).constData(), nullptr);
        peakMegabytes();
        const double ownBefore = cpuSeconds(RUSAGE_SELF);
        const Times t = split(path, seconds, dir.path());
        const double ownCpu = cpuSeconds(RUSAGE_SELF) - ownBefore;
        const double peak = peakMegabytes();
        const double cut = t.all;
        const double segments = ffmpegSegments(path, seconds, dir.path());
        const double theirsBefore = cpuSeconds(RUSAGE_CHILDREN);
        const double decodes = ffmpegDecodes(path);
        const double theirCpu = cpuSeconds(RUSAGE_CHILDREN) - theirsBefore;
        std::printf("%-40s %6d %9.2f %9.2f %9.2f %9.2f %8.2f %8.2f %8.0f %8.2f\n", name, int(media::clipCount(factsOf(path), seconds)), cut, t.check, segments,
                    decodes, segments > 0 ? cut / segments : -1.0, decodes > 0 ? cut / decodes : -1.0, peak, theirCpu > 0 ? ownCpu / theirCpu : -1.0);
        std::fflush(stdout);
    }
    if (only.isEmpty()) cancelFigures(movie, runs, dir.path());
    return 0;
}
