// What watching a job costs: the xAVI mencoder line on a 3-minute 640x360 movie, run alone and
// through ProgressBar4E (offscreen), in interleaved pairs. Prints each pair's wall-time ratio and
// the time the job adds in ms, their medians (targets <= 1.05 and <= 50 ms) and the GUI process's own
// CPU while the job runs (children excluded; target < 2% of one core).
//   bench_jobs [pairs] [--bare]   (default 3 pairs; --bare: without the program's start-up, so
//                                 its main window, panel and their timers do not count)
#include "BenchFigures.h"
#include "core/App.h"
#include "jobs/Job.h"
#include "jobs/ProgressWindow.h"
#include "tools/encode/EncodeProgress.h"
#include "platform/Programs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Stand-in for the xAVI tool window: its DoneField1 is all the progress window writes.
class StandIn4e : public QWidget, public SingleWindow<StandIn4e>, public jobs::JobClient {
public:
    StandIn4e()
    {
        DoneField1 = new QLineEdit(this);
        DoneField1->setObjectName(QStringLiteral("DoneField1"));
    }
    void eventOpen() {}
    void jobDone() override
    {
        DoneField1->setText(QString());
        DoneField1->setText(QStringLiteral("1"));
    }
    QLineEdit* DoneField1;
};

QStringList xaviLine(const QString& movie, const QString& out)
{
    return {programs::find(QStringLiteral("mencoder")), movie, "-oac", "mp3lame", "-lameopts", "abr:br=128",
            "-ovc", "lavc", "-lavcopts", "vbitrate=1500", "-o", out};
}

// The line alone, its own output discarded; wall seconds.
double runAlone(const QStringList& words)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(words.first(), words.mid(1));
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e9;
}

// The line through ProgressBar4E to its DoneField1; wall seconds and our own CPU seconds.
// Also the parts of it before mencoder starts and after the job's end, in ms.
bool runWatched(const QString& movie, const QString& dest, double* wall, double* cpu, double* beforeMs, double* afterMs)
{
    StandIn4e* tool = StandIn4e::instance();
    tool->DoneField1->clear();
    const QString tmp = jobs::temporaryBeside(dest);
    ProgressBar4E* p = ProgressBar4E::instance();
    p->InputField1->setText(programs::join(xaviLine(movie, tmp)));
    p->expectOutput(tmp, dest);
    QEventLoop loop;
    QObject::connect(p, &QObject::destroyed, &loop, &QEventLoop::quit);
    const double cpu0 = benchfig::cpuSeconds();
    QElapsedTimer t;
    t.start();
    p->GoButton1->click();
    const qint64 started = t.nsecsElapsed();
    qint64 ended = 0;
    if (p->job()) QObject::connect(p->job(), &jobs::Job::ended, &loop, [&] { ended = t.nsecsElapsed(); });
    loop.exec();
    *wall = double(t.nsecsElapsed()) / 1e9;
    *beforeMs = started / 1e6;
    *afterMs = (t.nsecsElapsed() - ended) / 1e6;
    *cpu = benchfig::cpuSeconds() - cpu0;
    return tool->DoneField1->text() == QLatin1String("1");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = qapp.arguments().mid(1);
    const bool bare = args.contains(QStringLiteral("--bare"));
    int pairs = 3;
    for (const QString& a : args)
        if (a.toInt() > 0) pairs = a.toInt();

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    if (!bare && !App::start()) return 1;
    ProgressBar4E::link = jobs::linkTo<StandIn4e>();

    const QString movie = home.path() + QStringLiteral("/bench movie.mkv");
    std::printf("making a 3-minute 640x360 movie...\n");
    std::fflush(stdout);
    const int made = QProcess::execute(QStringLiteral("ffmpeg"),
                                       {"-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                        "testsrc=duration=180:size=640x360:rate=25", "-f", "lavfi", "-i",
                                        "sine=frequency=440:duration=180", "-c:v", "mpeg4", "-q:v", "4", "-c:a", "mp2",
                                        "-shortest", movie});
    if (made != 0 || programs::find(QStringLiteral("mencoder")).isEmpty()) {
        std::printf("no movie or no mencoder\n");
        return 1;
    }

    // The started program's own CPU with no job, for comparison.
    {
        QEventLoop idle;
        QTimer::singleShot(5000, &idle, &QEventLoop::quit);
        const double cpu0 = benchfig::cpuSeconds();
        idle.exec();
        std::printf("GUI CPU with no job: %.2f%% of a core\n", (benchfig::cpuSeconds() - cpu0) / 5.0 * 100.0);
    }

    std::vector<double> ratios, cpus, extras, befores, afters;
    for (int i = 0; i < pairs; ++i) {
        const QString out = home.path() + QStringLiteral("/out.avi");
        QFile::remove(out);
        const double alone = runAlone(xaviLine(movie, out));
        QFile::remove(out);
        double watched = 0, cpu = 0, before = 0, after = 0;
        if (!runWatched(movie, out, &watched, &cpu, &before, &after)) {
            std::printf("pair %d: the watched job did not report done\n", i + 1);
            return 1;
        }
        ratios.push_back(watched / alone);
        cpus.push_back(cpu / watched * 100.0);
        extras.push_back((watched - alone) * 1000.0);
        befores.push_back(before);
        afters.push_back(after);
        std::printf("pair %d: alone %.2f s, through ProgressBar4E %.2f s, ratio %.3f, %+.0f ms, GUI CPU %.2f%% of a core\n",
                    i + 1, alone, watched, ratios.back(), extras.back(), cpus.back());
        std::fflush(stdout);
    }
    std::printf("median wall ratio %.3f (target <= 1.05)\n", benchfig::median(ratios));
    std::printf("median time the job adds %.0f ms (target <= 50 ms): %.1f ms before mencoder starts, %.1f ms after the job's end\n",
                benchfig::median(extras), benchfig::median(befores), benchfig::median(afters));
    std::printf("median GUI CPU %.2f%% of a core (target < 2%%)\n", benchfig::median(cpus));
    if (!bare) App::destroy();
    return 0;
}
