// Times the sound-track job (ProgressBar4D running ffmpeg, its output read a tick at a time) against
// the same ffmpeg arguments run alone on a 10-minute movie, with our own CPU meanwhile; and the
// interval screenshots (20 pictures through the screenshot worker) against 20 one-frame ffmpeg grabs
// of a 2-minute 1280x720 movie with a keyframe every 10 s.
#include "BenchFigures.h"
#include "jobs/Job.h"
#include "tools/shots_audio/ShotsProgress.h"
#include "media/Media.h"
#include "platform/Programs.h"
#include "tools/shots_audio/Shots.h"
#include "tools/shots_audio/Window4d.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

// Same as the plain ffmpeg call, but it allows up to 600 s for the 10-minute movie.
static bool makeMovie(const QString& path, const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + args + QStringList{path});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// Sleeps in the event loop, looking every 10 ms.
static void spinUntil(const std::function<bool()>& done)
{
    // The 10 ms timer re-checks the condition while the event loop runs. The check before exec
    // returns at once when the condition already holds, since otherwise the loop would wait for
    // the first tick.
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] { if (done()) loop.quit(); });
    look.start(10);
    if (!done()) loop.exec();
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Unbuffered stdout makes each line appear as soon as it is printed.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/bench_shots_audio_XXXXXX"));
    // The folder's name holds a space, a comma, quotes and a colon, so the joined command line
    // must carry them through.
    const QString dir = tmp.path() + QStringLiteral("/a b, 'c': d");
    QDir().mkpath(dir);

    // ---- xAudio ----
    const QString longMovie = dir + QStringLiteral("/ten minutes.mp4");
    if (!makeMovie(longMovie, {"-f", "lavfi", "-i", "testsrc=duration=600:size=160x120:rate=25", "-f", "lavfi", "-i",
                               "sine=duration=600", "-shortest", "-preset", "ultrafast", "-c:a", "aac"})) {
        std::fprintf(stderr, "could not make the 10-minute movie\n");
        return 1;
    }
    const double duration = media::duration(longMovie);
    // alone and job start huge so the first round replaces them; each keeps the best of the
    // rounds.
    double alone = 1e9, job = 1e9, jobCpu = 0, window = 0, windowCpu = 0;
    for (int i = 0; i < rounds; ++i) {
        const QString wav = QStringLiteral("alone.wav");
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setWorkingDirectory(dir);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        // The first word is the program and the rest are its arguments, as QProcess::start takes
        // them; the WAV name is relative to the working directory.
        const QStringList words = Window4d::decoderWords(QStringLiteral("ffmpeg"), longMovie, wav);
        p.start(words.first(), words.mid(1));
        p.waitForFinished(-1);
        alone = qMin(alone, t.nsecsElapsed() / 1e9);
        QFile::remove(QDir(dir).filePath(wav));

        const QString dest = dir + QStringLiteral("/Audio.wav");
        // The job writes to a temporary file beside dest, and both names go to expectOutput.
        const QString temp = jobs::temporaryBeside(dest);
        const double cpu0 = benchfig::cpuSeconds();
        t.start();
        ProgressBar4D* w = ProgressBar4D::instance();
        // The window's making is timed and its CPU counted on their own, then reported as part of
        // the job's figure.
        const double made = t.nsecsElapsed() / 1e9;
        const double madeCpu = benchfig::cpuSeconds() - cpu0;
        w->InputField1->setText(programs::join(Window4d::decoderWords(QStringLiteral("ffmpeg"), longMovie, temp)));
        w->setWorkingDirectory(dir);
        w->expectOutput(temp, dest, 45);
        w->setProgressKind(jobs::ProgressKind::FfmpegStats, duration);
        w->GoButton1->click();
        // Waits until the progress window no longer exists or is hidden.
        spinUntil([] {
            const ProgressBar4D* p = ProgressBar4D::existing();
            return !p || !p->isVisible();
        });
        // Runs the pending deferred deletions before the clock is read, so their cost falls inside
        // the job's time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double wall = t.nsecsElapsed() / 1e9;
        if (!QFileInfo(dest).isFile()) { std::fprintf(stderr, "the job wrote no WAV\n"); return 1; }
        // The figures of the fastest job round are kept together. CPU is a percent of one core, so
        // 0.3 s of CPU over a 10 s job gives 3.
        if (wall < job) { job = wall; jobCpu = (benchfig::cpuSeconds() - cpu0) / wall * 100; window = made; windowCpu = madeCpu / wall * 100; }
        QFile::remove(dest);
    }
    std::printf("xAudio, 10-minute movie (best of %d): ffmpeg alone %.2f s, job %.2f s (of which %.2f s making the "
                "progress window), ratio %.3f (<= 1.05), our CPU %.2f %% of a core (<= 5), %.2f %% of it making the window\n",
                rounds, alone, job, window, job / alone, jobCpu, windowCpu);

    // ---- xShots2 ----
    const QString hd = dir + QStringLiteral("/two minutes.mp4");
    if (!makeMovie(hd, {"-f", "lavfi", "-i", "testsrc=duration=120:size=1280x720:rate=25", "-g", "250", "-preset",
                        "ultrafast", "-pix_fmt", "yuv420p"})) {
        std::fprintf(stderr, "could not make the 2-minute movie\n");
        return 1;
    }
    double ours = 1e9, grabs = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const QString out = dir + QStringLiteral("/shots");
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        shots::Plan plan;
        plan.movie = hd;
        plan.folder = out;
        plan.extension = QStringLiteral(".jpg");
        plan.format = "jpeg";
        plan.count = 20;
        // 20 shots at a 6 s interval; the ffmpeg grabs below seek to 6, 12 and so on up to 120 s.
        plan.interval = 6;
        QElapsedTimer t;
        t.start();
        shots::Worker worker(plan);
        bool done = false;
        QObject::connect(&worker, &shots::Worker::completed, [&] { done = true; });
        worker.start();
        // wait() blocks until the worker's thread ends. processEvents then delivers a completed
        // signal that came through the event loop before done is read.
        worker.wait();
        QCoreApplication::processEvents();
        ours = qMin(ours, t.nsecsElapsed() / 1e9);
        // Passes only when completed arrived and exactly 20 files are in the folder.
        if (!done || QDir(out).entryList(QDir::Files).size() != 20) { std::fprintf(stderr, "the worker did not write 20 pictures\n"); return 1; }

        t.start();
        for (int k = 1; k <= 20; ++k) {
            QProcess p;
            p.setStandardInputFile(QProcess::nullDevice());
            // Each grab is its own ffmpeg process with -ss before -i, writing one frame.
            p.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-ss", QString::number(6 * k), "-i", hd,
                                               "-frames:v", "1", out + QStringLiteral("/ff%1.jpg").arg(k)});
            p.waitForFinished(-1);
        }
        grabs = qMin(grabs, t.nsecsElapsed() / 1e9);
    }
    // A ratio below 1 means the worker was faster than the separate grabs.
    std::printf("xShots2, 20 pictures of 2 min 1280x720 (best of %d): worker %.2f s, 20 ffmpeg grabs %.2f s, ratio %.3f (<= 0.5)\n",
                rounds, ours, grabs, ours / grabs);
    return 0;
}
