// The encoding tools' jobs against their programs run alone: each tool exports a 60 s 640x360
// movie through its window and progress window, then the same argument list runs by itself, in
// turns. Prints the median times, their ratio (target <= 1.05) and this process's CPU while the
// jobs' programs run (from one second after each start, once the windows are drawn) as a share of
// one core (target <= 2 %), beside the same figure for the program idle.
//   bench_encode [rounds]        default 3
#include "BenchFigures.h"
#include "core/App.h"
#include "tools/encode/EncodeProgress.h"
#include "platform/Programs.h"
#include "tools/encode/Window4e.h"
#include "tools/encode/Window4f.h"
#include "tools/encode/Window4h.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

struct Tool {
    const char* name;
    std::function<tools::ToolWindow*()> fill;            // a fresh window with its form filled
    std::function<jobs::ShellProgressWindow*()> window;  // its progress window, when open
};

// Runs one export through the window; returns the wall seconds, adds the GUI CPU seconds, and
// gives the words the job ran.
// guiCpu / guiWall: this process's CPU and the wall time while the program runs, from one second
// after the start (the windows drawn).
double throughJob(const Tool& t, const QString& dest, double* guiCpu, double* guiWall, QStringList* words)
{
    QFile::remove(dest);
    tools::ToolWindow* w = t.fill();
    w->OutField1->setText(dest);
    QElapsedTimer clock;
    clock.start();
    w->CreateButton1->click();
    jobs::ShellProgressWindow* p = t.window();
    if (!p) return -1;
    programs::split(p->InputField1->text(), words);
    // The program's idle event loop while the job runs, as in the running program.
    QEventLoop loop;
    QObject::connect(p, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Samples while the program runs, from one second after the start (the windows drawn) to its
    // last sample before the program exits.
    double cpu0 = -1, wall0 = 0, cpu1 = -1, wall1 = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, &loop, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e9;
        jobs::ShellProgressWindow* q = t.window();
        if (now < 1.0 || !q || !q->job() || !q->job()->running()) return;
        if (cpu0 < 0) {
            cpu0 = benchfig::cpuSeconds();
            wall0 = now;
        } else {
            cpu1 = benchfig::cpuSeconds();
            wall1 = now;
        }
    });
    sample.start(200);
    loop.exec();
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    if (cpu0 >= 0 && cpu1 >= 0) {
        *guiCpu += cpu1 - cpu0;
        *guiWall += wall1 - wall0;
    }
    if (w->DoneField1->text() != QLatin1String("1") || !QFile::exists(dest)) return -1;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return wall;
}

// The same words by themselves, their output to a file as the job does.
double alone(QStringList words, const QString& out, const QString& log)
{
    QFile::remove(out);
    words.last() = out;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(log);
    QElapsedTimer clock;
    clock.start();
    p.start(words.first(), words.mid(1));
    p.waitForFinished(-1);
    return p.exitCode() == 0 ? double(clock.nsecsElapsed()) / 1e9 : -1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    if (!App::start()) return 1;

    const QString dir = home.path() + QStringLiteral("/out put");
    QDir().mkpath(dir);
    const QString movie = dir + QStringLiteral("/source movie.mkv");
    if (QProcess::execute(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                     "testsrc=duration=60:size=640x360:rate=25", "-f", "lavfi", "-i",
                                                     "sine=frequency=440:duration=60", "-shortest", "-b:v", "2000k", movie}) != 0)
        return 1;
    // At a usual bit rate, so that the size windows' expected size (the source's) is a fair guess.
    const QString size = QString::number(QFileInfo(movie).size());

    const Tool tools[] = {
        {"xAVI MP3 (ffmpeg)",
         [&] {
             Window4e* w = Window4e::instance();
             w->InputField1->setText(movie);
             w->RadioButton1[0]->click();
             w->RadioButton2[0]->click();
             w->PopupMenu1->setCurrentIndex(3);
             w->PopupMenu3->setCurrentIndex(1);
             w->BitField1->setText(QStringLiteral("1500"));
             w->BitField2->setText(QStringLiteral("128"));
             return w;
         },
         [] { return static_cast<jobs::ShellProgressWindow*>(ProgressBar4E::existing()); }},
        {"xAVI AAC (ffmpeg)",
         [&] {
             Window4e* w = Window4e::instance();
             w->InputField1->setText(movie);
             w->RadioButton1[0]->click();
             w->RadioButton2[1]->click();
             w->PopupMenu1->setCurrentIndex(3);
             w->PopupMenu2->setCurrentIndex(8);
             w->BitField1->setText(QStringLiteral("1500"));
             w->BitField2->setText(QStringLiteral("128"));
             return w;
         },
         [] { return static_cast<jobs::ShellProgressWindow*>(ProgressBar4E::existing()); }},
        {"xFLV (ffmpeg)",
         [&] {
             Window4f* w = Window4f::instance();
             w->InputField1->setText(movie);
             w->DataSize1->setText(size);
             w->PopupMenu1->setCurrentIndex(3);
             w->PopupMenu2->setCurrentIndex(8);
             w->PopupMenuQ1->setCurrentIndex(2);
             w->PopupMenuQ2->setCurrentIndex(31);
             w->BitField1->setText(QStringLiteral("128"));
             return w;
         },
         [] { return static_cast<jobs::ShellProgressWindow*>(ProgressBar4F::existing()); }},
        {"xWMV (ffmpeg)",
         [&] {
             Window4h* w = Window4h::instance();
             w->InputField1->setText(movie);
             w->DataSize1->setText(size);
             w->PopupMenu1->setCurrentIndex(3);
             w->PopupMenu2->setCurrentIndex(8);
             w->BitField1->setText(QStringLiteral("1500"));
             w->BitField2->setText(QStringLiteral("128"));
             return w;
         },
         [] { return static_cast<jobs::ShellProgressWindow*>(ProgressBar4H::existing()); }},
    };
    const char* const ext[] = {"avi", "avi", "flv", "wmv"};

    {
        // The program idle, with no job, for comparison (after its start-up work has settled).
        QEventLoop settle;
        QTimer::singleShot(3000, &settle, &QEventLoop::quit);
        settle.exec();
        QEventLoop idle;
        QTimer::singleShot(5000, &idle, &QEventLoop::quit);
        const double c0 = benchfig::cpuSeconds();
        idle.exec();
        std::printf("idle program: %.2f%% of a core\n", (benchfig::cpuSeconds() - c0) / 5.0 * 100.0);
    }
    std::printf("%-22s %10s %10s %7s %9s\n", "tool", "job s", "alone s", "ratio", "GUI CPU");
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        const Tool& t = tools[i];
        std::vector<double> viaJob, byItself;
        double guiCpu = 0, guiWall = 0;
        QStringList words;
        const QString jobOut = dir + QStringLiteral("/job.") + ext[i], aloneOut = dir + QStringLiteral("/alone.") + ext[i];
        for (int r = 0; r < rounds && ok; ++r) {
            // Turn about: the job first in even rounds, the program alone first in odd ones.
            double j = -1, a = -1;
            if (r % 2 == 0 || words.isEmpty()) {
                j = throughJob(t, jobOut, &guiCpu, &guiWall, &words);
                a = words.isEmpty() ? -1 : alone(words, aloneOut, dir + QStringLiteral("/alone.log"));
            } else {
                a = alone(words, aloneOut, dir + QStringLiteral("/alone.log"));
                j = throughJob(t, jobOut, &guiCpu, &guiWall, &words);
            }
            if (j < 0 || a < 0) {
                std::printf("%-22s failed\n", t.name);
                ok = false;
                break;
            }
            viaJob.push_back(j);
            byItself.push_back(a);
        }
        if (!ok) break;
        const double mj = benchfig::median(viaJob), ma = benchfig::median(byItself);
        std::printf("%-22s %10.2f %10.2f %7.3f %8.2f%%\n", t.name, mj, ma, mj / ma, guiWall > 0 ? guiCpu / guiWall * 100.0 : 0.0);
        std::fflush(stdout);
    }
    App::destroy();
    return ok ? 0 : 1;
}
