// sQTime's split on a 2-hour movie (64x48 MPEG-4 with two B pictures, 25 fps, in MOV; its sound
// stops 30 s before the end, so that the check reads the last clip whole, as it must where nothing
// in a file's last seconds tells where its sound ends), through the
// program's own path: the clips cut into a staging folder, checked, then put in place (each flushed
// to disk first). The time to cut it into clips of 60 s and of 3600 s, the time the clips' check and
// their putting in place take, the 120-clip split beside ffmpeg's stream-copy segmenting of the same
// file (one run of each, as a ratio), and how long the cutting thread goes on after it is told to
// stop in the middle of a clip and in the middle of the check (the cancel itself never waits for
// it: Quit does).
// The movie is made once in the temporary folder and kept; the clips go to a folder beside it (the
// same disk). Usage: bench_qtime [runs]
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

namespace {

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString longMovie()
{
    const QString path = QDir::temp().filePath(QStringLiteral("vistrelle-bench-qtime-2h-sound.mov"));
    if (QFile::exists(path)) return path;
    QTemporaryDir dir;
    const QString minute = QDir(dir.path()).filePath(QStringLiteral("minute.mov"));
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=duration=60:size=64x48:rate=25", "-c:v", "mpeg4", "-bf", "2", "-g", "250", minute})
        || !ffmpeg({"-stream_loop", "119", "-i", minute, "-f", "lavfi", "-i", "sine=duration=7170", "-map", "0:v", "-map", "1:a",
                    "-c:v", "copy", "-c:a", "aac", path + QStringLiteral(".part.mov")})
        || !QFile::rename(path + QStringLiteral(".part.mov"), path))
        return {};
    return path;
}

// A 2-hour H.264 movie with x264's intra refresh (320x180, 25 fps, B-frames, a recovery point every
// 2 s and a key frame only every 50 s, where its 50 s piece repeats), with sound: nearly every clip
// starts at a recovery point, which the stream's marks cannot prove, and the cutter decodes each
// clip's opening and the movie's pictures there.
QString intraRefreshMovie()
{
    const QString path = QDir::temp().filePath(QStringLiteral("vistrelle-bench-qtime-2h-intra-refresh.mov"));
    if (QFile::exists(path)) return path;
    QTemporaryDir dir;
    const QString piece = QDir(dir.path()).filePath(QStringLiteral("piece.mov"));
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=duration=50:size=320x180:rate=25", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-x264-params",
                 "intra-refresh=1:keyint=50", piece})
        || !ffmpeg({"-stream_loop", "143", "-i", piece, "-f", "lavfi", "-i", "sine=duration=7200", "-map", "0:v", "-map", "1:a", "-c:v", "copy",
                    "-c:a", "aac", path + QStringLiteral(".part.mov")})
        || !QFile::rename(path + QStringLiteral(".part.mov"), path))
        return {};
    return path;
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QString movie = longMovie();
    if (movie.isEmpty()) {
        std::printf("(ffmpeg failed)\n");
        return 1;
    }
    // Beside the movie, on the same disk: the flush of the clips is part of what is measured.
    QTemporaryDir dir(QFileInfo(movie).absolutePath() + QStringLiteral("/vistrelle-bench-qtime-XXXXXX"));
    std::printf("2-hour movie, %.0f MB\n%-12s %8s %10s %10s %10s\n", double(QFile(movie).size()) / 1e6, "clips", "count",
                "split s", "check s", "place s");
    for (const double seconds : {60.0, 3600.0}) {
        std::vector<double> all, checks, places;
        for (int r = 0; r < runs; ++r) {
            const Times t = split(movie, seconds, dir.path());
            all.push_back(t.all);
            checks.push_back(t.check);
            places.push_back(t.place);
        }
        std::printf("%-12s %8d %10.2f %10.2f %10.3f\n", seconds == 60 ? "60 s" : "3600 s", int(media::clipCount(factsOf(movie), seconds)),
                    benchfig::median(all), benchfig::median(checks), benchfig::median(places));
    }
    // One run of each, one after the other.
    const double ours = split(movie, 60, dir.path()).all;
    const double theirs = ffmpegSegments(movie, 60, dir.path());
    std::printf("\n120 clips of 60 s: split %.2f s, ffmpeg -c copy -f segment -segment_time 60 %.2f s, ratio %.2f\n", ours, theirs,
                theirs > 0 ? ours / theirs : -1.0);
    // Where every clip's start is proved by decoding.
    const QString refreshed = intraRefreshMovie();
    if (!refreshed.isEmpty()) {
        const double cut = split(refreshed, 60, dir.path()).all;
        const double segments = ffmpegSegments(refreshed, 60, dir.path());
        std::printf("2-hour intra-refresh movie (%.0f MB), %d clips of 60 s: split %.2f s, ffmpeg -f segment %.2f s, ratio %.2f\n",
                    double(QFile(refreshed).size()) / 1e6, int(media::clipCount(factsOf(refreshed), 60)), cut, segments,
                    segments > 0 ? cut / segments : -1.0);
    }
    std::printf("\nstop: ms from stop() to the cutting thread's end (median of %d)\n", runs);
    for (const bool inTheCheck : {false, true}) {
        std::vector<double> waits;
        for (int r = 0; r < runs; ++r) {
            const double ms = cancelWait(movie, dir.path(), inTheCheck);
            if (ms >= 0) waits.push_back(ms);
        }
        std::printf("%-24s %8.2f (%zu of %d runs stopped while running)\n",
                    inTheCheck ? "in the clips' check" : "in the middle of a clip", benchfig::median(waits), waits.size(), runs);
    }
    return 0;
}
