// The two-pass export's cost beside the encoders: for one movie, the export through the program
// (the xXvid window, both progress windows, until DoneField1) against the same two encoder runs
// started directly one after the other; and the program's own CPU time over the job's wall time.
//   bench_twopass [seconds] [rounds]     movie length (default 30 s), rounds per encoder (default 3)
// Prints medians for the MP3 and the AAC export (both ffmpeg: libxvid's two passes).
#include "BenchFigures.h"
#include "core/App.h"
#include "tools/twopass/TwoPassProgress.h"
#include "platform/Programs.h"
#include "tools/twopass/Window4i.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

bool runQuiet(const QStringList& words, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QDir(dir).filePath(QStringLiteral("out.log")));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(words.first(), words.mid(1));
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments().mid(1);
    const int seconds = args.value(0).toInt() > 0 ? args.value(0).toInt() : 30;
    const int rounds = args.value(1).toInt() > 0 ? args.value(1).toInt() : 3;

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    if (!App::start()) return 1;
    const QString folder = home.path() + QStringLiteral("/out folder");
    QDir().mkpath(folder);
    const QString movie = home.path() + QStringLiteral("/movie one.avi");
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-loglevel", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc=duration=%1:size=640x480:rate=25").arg(seconds),
                       "-f", "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(seconds), "-c:v", "mpeg4", "-b:v", "1500k", "-c:a",
                       "mp3", "-shortest", movie});
    if (!QFile::exists(movie)) return 1;
    std::printf("movie: %d s, 640x480 MPEG-4 AVI with MP3; %d rounds per encoder\n", seconds, rounds);

    for (int aac = 0; aac < 2; ++aac) {
        Window4i* w = Window4i::instance();
        w->InputField1->setText(movie);
        w->StatField[2]->setText(QStringLiteral("640 x 480"));
        w->OutField1->setText(folder + QStringLiteral("/out.avi"));
        w->OutField1->setToolTip(w->OutField1->text());
        w->RadioButton1[0]->click();
        w->BitField1->setText(QStringLiteral("1000"));
        w->PopupMenu1->setCurrentIndex(3);
        w->AdjustCheckBox1->click();
        w->CropField1->setText(QStringLiteral("600"));
        w->CropField2->setText(QStringLiteral("440"));
        w->ResizeField1->setText(QStringLiteral("480"));
        w->ResizeField2->setText(QStringLiteral("352"));
        w->RadioButton2[aac]->click();
        w->PopupMenu3->setCurrentIndex(1);
        w->PopupMenu2->setCurrentIndex(8);

        std::vector<double> through, alone, cpuShare;
        for (int r = 0; r < rounds; ++r) {
            // Through the program.
            bool done = false;
            auto c = QObject::connect(w->DoneField1, &QLineEdit::textChanged, w, [&](const QString& t) { done = done || t == "1"; });
            QElapsedTimer t;
            const double cpu0 = benchfig::cpuSeconds();
            t.start();
            w->CreateButton1->click();
            ProgressBar4Ia* a = ProgressBar4Ia::existing();
            if (!a) return 2;
            QStringList p1, p2;
            programs::split(a->InputField1->text(), &p1);
            programs::split(a->InputField2->text(), &p2);
            {
                // Sleep in the event loop until the job is over (a check every 100 ms).
                QEventLoop loop;
                QTimer check;
                QObject::connect(&check, &QTimer::timeout, &loop, [&] {
                    if (done || (!ProgressBar4Ia::existing() && !ProgressBar4Ib::existing())) loop.quit();
                });
                check.start(100);
                loop.exec();
            }
            const double wall = double(t.nsecsElapsed()) / 1e9;
            const double cpu = benchfig::cpuSeconds() - cpu0;
            QObject::disconnect(c);
            if (!done) {
                std::printf("export failed\n");
                return 3;
            }
            through.push_back(wall);
            cpuShare.push_back(cpu / wall);

            // The same two runs alone, in a fresh folder of their own.
            QTemporaryDir work;
            p2.last() = folder + QStringLiteral("/alone.avi");
            t.restart();
            if (!runQuiet(p1, work.path()) || !runQuiet(p2, work.path())) {
                std::printf("direct runs failed\n");
                return 4;
            }
            alone.push_back(double(t.nsecsElapsed()) / 1e9);
        }
        const double th = benchfig::median(through), al = benchfig::median(alone);
        std::printf("%s: through the program %.2f s, encoders alone %.2f s, ratio %.3f (target <= 1.05); "
                    "program CPU / job wall %.4f (target <= 0.03)\n",
                    aac ? "AAC" : "MP3", th, al, th / al, benchfig::median(cpuShare));
        w->close();
        QApplication::processEvents();
    }
    App::destroy();
    return 0;
}
