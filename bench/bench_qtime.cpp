// sQTime's cutter on a 2-hour movie (64x48 MPEG-4 with two B pictures, 25 fps, in MOV; its sound
// stops after one minute, so that the check of the clips reads the first clip whole): the time to
// cut it into clips of 60 s and of 3600 s, the time the clips' check takes, and how long the cutting
// thread goes on after it is told to stop in the middle of a clip and in the middle of the check
// (the cancel itself never waits for it: Quit does).
// Beside the 60 s split, ffmpeg's own stream copy into 60 s segments of the same movie, and the ratio.
// The movie is made once in /tmp and kept. Usage: bench_qtime [runs]
#include "BenchFigures.h"
#include "tools/split/ProgressBar4K.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>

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
    const QString path = QDir::temp().filePath(QStringLiteral("vistrelle-bench-qtime-2h.mov"));
    if (QFile::exists(path)) return path;
    QTemporaryDir dir;
    const QString minute = QDir(dir.path()).filePath(QStringLiteral("minute.mov"));
    const QString sound = QDir(dir.path()).filePath(QStringLiteral("minute.wav"));
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=duration=60:size=64x48:rate=25", "-c:v", "mpeg4", "-bf", "2", "-g", "250", minute})
        || !ffmpeg({"-f", "lavfi", "-i", "sine=duration=60", sound})
        || !ffmpeg({"-stream_loop", "119", "-i", minute, "-i", sound, "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac",
                    path + QStringLiteral(".part.mov")})
        || !QFile::rename(path + QStringLiteral(".part.mov"), path))
        return {};
    return path;
}

tools::SplitPlan plan(const QString& movie, double seconds, const QString& folder)
{
    tools::SplitPlan p;
    p.movie = movie;
    p.clipSeconds = seconds;
    for (int i = 1; i <= int(std::ceil(7200.0 / seconds)); ++i) p.clips << tools::clipPath(folder + QStringLiteral("/Cut.mov"), i);
    return p;
}

// Runs a split to its end; its seconds, and the seconds from the last clip written to the end (the check).
double split(const tools::SplitPlan& p, double* checkSeconds)
{
    auto* thread = new tools::SplitThread(p, nullptr);
    QElapsedTimer t, sinceLast;
    QEventLoop loop;
    QObject::connect(thread, &tools::SplitThread::clipWritten, thread, [&](int n) {
        if (n == p.clips.size()) sinceLast.start();
    }, Qt::DirectConnection);
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    t.start();
    thread->start();
    loop.exec();
    *checkSeconds = sinceLast.isValid() ? double(sinceLast.nsecsElapsed()) / 1e9 : 0;
    const double s = double(t.nsecsElapsed()) / 1e9;
    delete thread;
    return s;
}

// Seconds that ffmpeg takes to copy the movie into segments of 60 s.
double ffmpegSegments(const QString& movie, const QString& folder)
{
    QElapsedTimer t;
    t.start();
    const bool ok = ffmpeg({"-i", movie, "-map", "0", "-c", "copy", "-f", "segment", "-segment_time", "60",
                            folder + QStringLiteral("/segment%03d.mov")});
    const double s = double(t.nsecsElapsed()) / 1e9;
    for (const QString& f : QDir(folder).entryList({"segment*.mov"}, QDir::Files)) QFile::remove(folder + QLatin1Char('/') + f);
    return ok ? s : -1;
}

// Starts a split, stops it once `when` says so (from the cutting thread's own signals) and returns
// the milliseconds that stop() and wait() took together, as a cancel does them.
double cancelWait(const tools::SplitPlan& p, bool inTheCheck)
{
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
    QTemporaryDir dir;
    std::printf("2-hour movie, %.0f MB\n%-12s %8s %10s %10s\n", double(QFile(movie).size()) / 1e6, "clips", "count",
                "split s", "check s");
    double cut60 = 0;
    for (const double seconds : {60.0, 3600.0}) {
        std::vector<double> all, checks, cuts;
        for (int r = 0; r < runs; ++r) {
            double check = 0;
            all.push_back(split(plan(movie, seconds, dir.path()), &check));
            checks.push_back(check);
            cuts.push_back(all.back() - check);
        }
        if (seconds == 60) cut60 = benchfig::median(cuts);
        std::printf("%-12s %8d %10.2f %10.2f\n", seconds == 60 ? "60 s" : "3600 s", int(std::ceil(7200 / seconds)),
                    benchfig::median(all), benchfig::median(checks));
    }
    std::vector<double> segments;
    for (int r = 0; r < runs; ++r) segments.push_back(ffmpegSegments(movie, dir.path()));
    const double ffmpegSeconds = benchfig::median(segments);
    std::printf("\nffmpeg -c copy -f segment -segment_time 60: %.2f s; the 60 s split's cutting (without the check) "
                "takes %.2f of that\n", ffmpegSeconds, ffmpegSeconds > 0 ? cut60 / ffmpegSeconds : 0.0);
    std::printf("\nstop: ms from stop() to the cutting thread's end (median of %d)\n", runs);
    for (const bool inTheCheck : {false, true}) {
        std::vector<double> waits;
        for (int r = 0; r < runs; ++r) {
            const double ms = cancelWait(plan(movie, 3600, dir.path()), inTheCheck);
            if (ms >= 0) waits.push_back(ms);
        }
        std::printf("%-24s %8.2f (%zu of %d runs stopped while running)\n",
                    inTheCheck ? "in the clips' check" : "in the middle of a clip", benchfig::median(waits), waits.size(), runs);
    }
    return 0;
}
