// Times the media probe (one structured mediainfo run, read into the stored facts) against a plain
// `mediainfo <movie>` run on the same movies, interleaved in one run, and prints the ratio.
#include "import/MediaProbe.h"
#include "platform/Programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

// Builds the ffmpeg command from the caller's arguments with the output path last. Stdin is the
// null device, and success needs a finish within 120 s with exit code 0, so a timeout counts as
// failure.
static bool makeMovie(const QString& path, const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + args + QStringList{path});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The round count comes from the first argument, 30 by default.
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/bench_probe_XXXXXX"));
    // The folder's name holds a space and quotes, so both tools are given such a path.
    const QString dir = tmp.path() + QStringLiteral("/a b 'c'");
    QDir().mkpath(dir);

    struct Movie { const char* name; QStringList args; } movies[] = {
        {"short.mp4", {"-f", "lavfi", "-i", "testsrc=duration=5:size=640x360:rate=25", "-f", "lavfi", "-i",
                       "sine=duration=5", "-shortest"}},
        {"medium.mkv", {"-f", "lavfi", "-i", "testsrc=duration=60:size=320x240:rate=25", "-f", "lavfi", "-i",
                        "sine=duration=60", "-shortest", "-preset", "ultrafast"}},
        {"long.avi", {"-f", "lavfi", "-i", "color=c=blue:size=160x120:rate=5:duration=3700", "-c:v", "mpeg4"}},
    };
    std::printf("%-12s %10s %10s %8s   (%d rounds, mean ms per run)\n", "movie", "probe", "mediainfo", "ratio",
                rounds);
    double worst = 0;
    for (const Movie& m : movies) {
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(m.name);
        if (!makeMovie(path, m.args)) { std::fprintf(stderr, "could not make %s\n", m.name); return 1; }
        // One warm-up of each, then interleaved rounds.
        probe::run(QStringLiteral("mediainfo"), path);
        programs::run(QStringLiteral("mediainfo"), {path});
        qint64 probeNs = 0, plainNs = 0;
        QElapsedTimer t;
        // Probe and plain runs alternate in each round, so a change in machine load falls on both
        // totals alike.
        for (int i = 0; i < rounds; ++i) {
            t.start();
            const probe::Result r = probe::run(QStringLiteral("mediainfo"), path);
            probeNs += t.nsecsElapsed();
            // A probe with no width ends the bench with status 1 rather than timing a probe that
            // read nothing.
            if (r.width.isEmpty()) { std::fprintf(stderr, "probe found nothing in %s\n", m.name); return 1; }
            t.start();
            programs::run(QStringLiteral("mediainfo"), {path});
            plainNs += t.nsecsElapsed();
        }
        // A ratio above 1 means the probe is slower: 33 ms against 30 ms gives 1.10.
        const double ratio = double(probeNs) / double(plainNs);
        // Keeps the largest ratio of the three movies for the last line.
        worst = qMax(worst, ratio);
        std::printf("%-12s %10.1f %10.1f %8.2f\n", m.name, probeNs / 1e6 / rounds, plainNs / 1e6 / rounds, ratio);
    }
    std::printf("worst ratio %.2f (target at most 1.30)\n", worst);
    return 0;
}
