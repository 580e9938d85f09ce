// The output check's reading of a file's streams (media::streams): its time per file on the kinds
// of files the tools read and write, 60 s at 640x360 each, and on an AVI whose sound stops at half
// (the tail holds no sound, so the reading goes further back), and on a Matroska movie whose sound
// starts at 24 s. Prints the median of the runs in milliseconds (target: a few ms).
// Then 2-hour outputs (64x48 pictures, 25 a second) whose sound ends after 1 minute, as the tools
// write them: the reading goes through the whole file. For each, the time media::streams takes,
// and the longest time the event loop went without turning while a job's output check read that
// file (the check runs on a worker: this stays near the timer's 1 ms, whatever the reading takes),
// and how long a reading told to stop halfway through takes to return (the median over the runs;
// target: well below the 1 s in which Quit must end). Last, a 2-hour Matroska movie whose sound is
// its last minute: the reading looks for the sound's start from the file's start.
//   bench_streams [runs]        default 21
#include "BenchFigures.h"
#include "jobs/Job.h"
#include "media/Media.h"
#include "tools/common/OutputCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + args);
    return p.waitForFinished(300000) && p.exitCode() == 0;
}
// The median time of media::streams on the file over `runs` readings, in ms, after one that brings
// the file into the page cache and loads the libraries; *facts gets what it read.
double timedStreams(const QString& path, int runs, media::Facts* facts)
{
    media::streams(path);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        *facts = media::streams(path);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return benchfig::median(ms);
}

// The median time, in ms, from setting the stop flag to media::streams returning, for readings
// stopped after `afterMs` (about half of a whole reading).
double timedStop(const QString& path, int runs, double afterMs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        std::atomic_bool stop{false};
        QElapsedTimer sinceStop;
        std::atomic<qint64> returnedNs{-1};
        std::thread reader([&] {
            media::streams(path, media::Lengths::Measured, &stop);
            if (stop) returnedNs = sinceStop.nsecsElapsed();
        });
        std::this_thread::sleep_for(std::chrono::microseconds(qint64(afterMs * 1000)));
        sinceStop.start();
        stop = true;
        reader.join();
        if (returnedNs >= 0) ms.push_back(double(returnedNs) / 1e6);
    }
    return ms.empty() ? -1 : benchfig::median(ms);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
    QTemporaryDir dir;
    const QStringList source{"-f", "lavfi", "-i", "testsrc2=duration=60:size=640x360:rate=25", "-f", "lavfi", "-i", "sine=duration=60"};
    struct File { const char* name; QStringList args; };
    const File files[] = {
        {"h264-aac.mp4", source + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"mpeg4-mp3.avi", source + QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
        {"mpeg4-pcm.mkv", source + QStringList{"-c:v", "mpeg4", "-c:a", "pcm_s16le"}},
        {"h264-aac.ts", source + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
        {"sound.wav", QStringList{"-f", "lavfi", "-i", "sine=duration=60"}},
        {"half-sound.avi", QStringList{"-f", "lavfi", "-i", "testsrc2=duration=60:size=640x360:rate=25", "-f", "lavfi", "-i",
                                       "sine=duration=30", "-c:v", "mpeg4", "-c:a", "libmp3lame"}},
        {"late-sound.mkv", QStringList{"-f", "lavfi", "-i", "testsrc2=duration=60:size=640x360:rate=25", "-itsoffset", "24", "-f",
                                       "lavfi", "-i", "sine=duration=36", "-c:v", "mpeg4", "-c:a", "libmp3lame"}},
    };
    std::printf("%-16s %9s %9s %9s %9s\n", "file", "ms", "picture", "sound", "from");
    for (const File& f : files) {
        const QString path = QDir(dir.path()).filePath(QString::fromLatin1(f.name));
        if (!ffmpeg(f.args + QStringList{path})) {
            std::printf("%-16s (ffmpeg failed)\n", f.name);
            continue;
        }
        media::Facts facts;
        const double ms = timedStreams(path, runs, &facts);
        std::printf("%-16s %9.2f %8.2fs %8.2fs %8.2fs\n", f.name, ms, facts.picture.seconds, facts.sound.seconds, facts.sound.start);
    }

    // One minute of picture, copied 120 times over into each container, with one minute of sound.
    const QString minute = QDir(dir.path()).filePath(QStringLiteral("minute.mkv"));
    const QString sound = QDir(dir.path()).filePath(QStringLiteral("minute.wav"));
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=duration=60:size=64x48:rate=25", "-c:v", "mpeg4", "-g", "250", minute})
        || !ffmpeg({"-f", "lavfi", "-i", "sine=duration=60", sound})) {
        std::printf("(ffmpeg failed)\n");
        return 1;
    }
    // ffmpeg writes the sound's last packets when its encoder is flushed, at the very end of some
    // containers (Matroska): the Matroska file is mkvmerge's, from the AVI, whose sound stays where
    // it belongs.
    struct Long { const char* name; QStringList picture, sound; const char* soundAt = "0"; };
    const Long longs[] = {
        {"2h.avi", {"-c:v", "copy"}, {"-c:a", "libmp3lame"}},
        {"2h.flv", {"-c:v", "flv", "-g", "250"}, {"-c:a", "libmp3lame", "-ar", "44100"}},
        {"2h.wmv", {"-c:v", "wmv2", "-g", "250"}, {"-c:a", "wmav2"}},
        {"2h.mkv", {}, {}},
        {"2h-late.mkv", {"-c:v", "copy"}, {"-c:a", "libmp3lame"}, "7140"},
    };
    const int longRuns = std::max(1, runs / 7);
    std::printf("\n2 hours, sound 1 minute\n%-11s %8s %12s %9s %9s %9s %14s %12s %12s\n", "file", "MB", "streams ms", "picture",
                "sound", "from", "loop stall ms", "check ms", "stop ms");
    for (const Long& l : longs) {
        const QString path = QDir(dir.path()).filePath(QString::fromLatin1(l.name));
        // A picture codec other than the minute's own is made once for a minute, then copied.
        QString piece = minute;
        if (l.picture.value(1) != QLatin1String("copy") && !l.picture.isEmpty()) {
            piece = QDir(dir.path()).filePath(QStringLiteral("minute-") + QString::fromLatin1(l.name));
            if (!ffmpeg(QStringList{"-i", minute} + l.picture + QStringList{piece})) {
                std::printf("%-10s (ffmpeg failed)\n", l.name);
                continue;
            }
        }
        const bool made = l.picture.isEmpty()
                              ? QProcess::execute(QStringLiteral("mkvmerge"), {"-q", "-o", path, QDir(dir.path()).filePath("2h.avi")}) == 0
                              : ffmpeg(QStringList{"-stream_loop", "119", "-i", piece, "-itsoffset", l.soundAt, "-i", sound, "-map",
                                                   "0:v", "-map", "1:a", "-c:v", "copy"}
                                       + l.sound + QStringList{path});
        if (!made) {
            std::printf("%-10s (not made)\n", l.name);
            continue;
        }
        media::Facts facts;
        const double ms = timedStreams(path, longRuns, &facts);

        // A job whose program ends at once and whose check reads the file, as a tool's does; a 1 ms
        // timer on the event loop measures its longest pause meanwhile.
        // (The file stands for the movie too: the check reads it twice.)
        auto* job = new jobs::Job({QStringLiteral("true")});
        job->setOutputCheck(tools::outputCheck(path, path, tools::Makes::Movie));
        bool ended = false;
        QString problem;
        QObject::connect(job, &jobs::Job::ended, [&](jobs::Outcome, const QString& why) {
            ended = true;
            problem = why;
        });
        QElapsedTimer sinceTick, sinceStart;
        double stall = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        sinceStart.start();
        sinceTick.start();
        tick.start(1);
        job->start();
        while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double checkMs = double(sinceStart.nsecsElapsed()) / 1e6;
        tick.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double stopMs = timedStop(path, longRuns, ms / 2);
        std::printf("%-11s %8.1f %12.1f %8.2fs %8.2fs %8.2fs %14.1f %12.1f %12.2f%s\n", l.name, double(QFileInfo(path).size()) / 1e6,
                    ms, facts.picture.seconds, facts.sound.seconds, facts.sound.start, stall, checkMs, stopMs,
                    problem.isEmpty() ? "" : qPrintable(QStringLiteral("  (") + problem + QLatin1Char(')')));
    }
    return 0;
}
