// The two-pass export's cost beside the encoders: for one movie, the export through the program
// (the xXvid window, both progress windows, until DoneField1) against the same two encoder runs
// started directly one after the other; and the program's own CPU time over the job's wall time.
//   bench_twopass [seconds] [rounds]     movie length (default 30 s), rounds per encoder (default 3)
// Prints medians for the MP3 and the AAC export (both ffmpeg: libxvid's two passes).
//   bench_twopass rates [seconds]        where the two passes land at 800 kbit/s (default 10 s movies)
// Prints, for 25 fps sources of several kinds and sizes, the picture stream's rate at each frame rate
// from 25 up, with the stats as the first pass left them and as the second pass reads them
// (twopass::settleStats).
#include "BenchFigures.h"
#include "core/App.h"
#include "tools/twopass/TwoPass.h"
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

// Runs the first word as a program with the rest as its arguments, in `dir`, with its output and
// errors together in `dir`/out.log, which each run overwrites. It waits with no time limit and is
// true only for a normal exit with code 0. `words` must not be empty, since first() is taken
// unchecked.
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

// The picture stream's bit rate of `avi` over `seconds`, in kbit/s.
double pictureKbps(const QString& avi, int seconds)
{
    // Sums the packet sizes ffprobe lists, one per line, for the first picture stream ("V:0"). A
    // blank last line reads as 0. It divides by the asked `seconds`, not by the stream's measured
    // length: 1,000,000 bytes over 10 s gives 800 kbit/s.
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "V:0", "-show_entries", "packet=size", "-of", "csv=p=0", avi});
    p.waitForFinished(-1);
    double bytes = 0;
    for (const QByteArray& l : p.readAllStandardOutput().split('\n')) bytes += l.trimmed().toDouble();
    return bytes * 8 / seconds / 1000;
}

// For each source it encodes a near-lossless 25 fps movie, then runs the two passes at each frame
// rate twice, printing how far the picture rate lands from the 800 kbit/s asked. The return value
// tells which step failed: 1 encoding the source, 2 the first pass, 3 settling the stats, 4 the
// second pass.
int landing(int seconds)
{
    QTemporaryDir home;
    struct Source { const char* name; QString input; };
    const QString d = QString::number(seconds);
    const Source sources[] = {
        {"test card 320x240", "testsrc2=size=320x240:rate=25:duration=" + d},
        {"test card 720p", "testsrc2=size=1280x720:rate=25:duration=" + d},
        {"zoom 720x576", "mandelbrot=size=720x576:rate=25,trim=duration=" + d},
        {"automaton 720p", "cellauto=size=1280x720:rate=25:rule=18,trim=duration=" + d},
        {"grain 720x576", "testsrc2=size=720x576:rate=25:duration=" + d + ",noise=alls=12:allf=t"},
    };
    struct FrameRate { const char* text; double fps; };
    const FrameRate rates[] = {{"25", 25}, {"30000/1001", 30000.0 / 1001}, {"50", 50}, {"60000/1001", 60000.0 / 1001}, {"60", 60}};
    std::printf("800 kbit/s asked, %d s movies at 25 fps; the picture stream's rate as the first pass left the stats / as settled\n",
                seconds);
    for (const Source& s : sources) {
        // Each source overwrites the same movie ("-y"), so only one is on disk at a time.
        const QString movie = home.filePath(QStringLiteral("movie.mkv"));
        if (QProcess::execute(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", s.input, "-pix_fmt", "yuv420p",
                                                         "-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", movie})
            != 0)
            return 1;
        for (const FrameRate& rate : rates) {
            twopass::Form f;
            f.audio = twopass::Audio::Mp3;
            f.mp3Mode = tools::Mp3Mode::Average;
            f.audioBitrate = QStringLiteral("128");
            f.rate = twopass::Rate::Bitrate;
            f.bitrate = QStringLiteral("800");
            f.fps = QString::fromLatin1(rate.text);
            double kbps[2] = {0, 0};
            // settled 0 lets the second pass read the stats as the first pass left them; settled 1
            // rewrites them with settleStats in between. A fresh folder for each run keeps one
            // run's stats file away from the next.
            for (int settled = 0; settled < 2; ++settled) {
                QTemporaryDir work;
                const QString out = work.filePath(QStringLiteral("out.avi"));
                // The passes run with `work` as their working directory, so the stats file is
                // found through work.filePath.
                const twopass::Lines l = twopass::buildLines(f, QStringLiteral("ffmpeg"), movie, out, seconds, -1);
                if (!runQuiet(l.pass1, work.path())) return 2;
                if (settled && !twopass::settleStats(work.filePath(l.statsFile))) return 3;
                if (!runQuiet(l.pass2, work.path())) return 4;
                kbps[settled] = pictureKbps(out, seconds);
            }
            // The figure in brackets is the deviation from 800 kbit/s: 840 kbit/s prints +5.0 %.
            std::printf("%-18s %6.3f fps: %5.0f kbit/s (%+6.1f %%) / %5.0f kbit/s (%+6.1f %%)\n", s.name, rate.fps, kbps[0],
                        (kbps[0] / 800 - 1) * 100, kbps[1], (kbps[1] / 800 - 1) * 100);
            // Flushed after each line so results show while the long runs go on, even when the
            // output is piped.
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments().mid(1);
    // "rates" as the first word selects the rate table; a missing or non-positive length falls
    // back to 10 s.
    if (args.value(0) == QLatin1String("rates")) return landing(args.value(1).toInt() > 0 ? args.value(1).toInt() : 10);
    const int seconds = args.value(0).toInt() > 0 ? args.value(0).toInt() : 30;
    const int rounds = args.value(1).toInt() > 0 ? args.value(1).toInt() : 3;

    QTemporaryDir home;
    // App::start runs with HOME set to a fresh temporary folder holding an empty Documents folder,
    // so every run starts from the same empty home.
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    if (!App::start()) return 1;
    const QString folder = home.path() + QStringLiteral("/out folder");
    QDir().mkpath(folder);
    const QString movie = home.path() + QStringLiteral("/movie one.avi");
    // ffmpeg's exit code is not checked here; the file's existence is the test just below.
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-loglevel", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc=duration=%1:size=640x480:rate=25").arg(seconds),
                       "-f", "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(seconds), "-c:v", "mpeg4", "-b:v", "1500k", "-c:a",
                       "mp3", "-shortest", movie});
    if (!QFile::exists(movie)) return 1;
    std::printf("movie: %d s, 640x480 MPEG-4 AVI with MP3; %d rounds per encoder\n", seconds, rounds);

    // aac 0 clicks RadioButton2[0] and aac 1 clicks RadioButton2[1], which the printout names MP3
    // and AAC. Every field is set again because the window is closed at the end of each pass of
    // this loop.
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
            // done only ever turns true: once DoneField1 shows "1", later changes to its text
            // leave it set. The lambda holds `done` by reference, so it is disconnected before the
            // round's locals go away.
            auto c = QObject::connect(w->DoneField1, &QLineEdit::textChanged, w, [&](const QString& t) { done = done || t == "1"; });
            QElapsedTimer t;
            const double cpu0 = benchfig::cpuSeconds();
            t.start();
            w->CreateButton1->click();
            // The first progress window must exist right after the click, or the bench stops with
            // 2. The command lines it shows are split into words to be replayed directly below.
            ProgressBar4Ia* a = ProgressBar4Ia::existing();
            if (!a) return 2;
            QStringList p1, p2;
            programs::split(a->InputField1->text(), &p1);
            programs::split(a->InputField2->text(), &p2);
            {
                // Sleep in the event loop until the job is over (a check every 100 ms).
                QEventLoop loop;
                QTimer check;
                // The loop also ends when both progress windows are gone without DoneField1
                // reaching "1"; that case is reported as a failed export.
                QObject::connect(&check, &QTimer::timeout, &loop, [&] {
                    if (done || (!ProgressBar4Ia::existing() && !ProgressBar4Ib::existing())) loop.quit();
                });
                check.start(100);
                loop.exec();
            }
            const double wall = double(t.nsecsElapsed()) / 1e9;
            // Only the program's own CPU time over the job's wall time is kept: 0.6 s of CPU over
            // 30 s of wall gives 0.02, under the 0.03 target.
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
            // The second pass's last word is taken as its output path and sent to alone.avi, so
            // the program's out.avi is not written over.
            p2.last() = folder + QStringLiteral("/alone.avi");
            t.restart();
            if (!runQuiet(p1, work.path()) || !runQuiet(p2, work.path())) {
                std::printf("direct runs failed\n");
                return 4;
            }
            alone.push_back(double(t.nsecsElapsed()) / 1e9);
        }
        // The ratio is taken from the medians: 31.5 s through the program against 30.0 s alone
        // gives 1.050, just at the target.
        const double th = benchfig::median(through), al = benchfig::median(alone);
        std::printf("%s: through the program %.2f s, encoders alone %.2f s, ratio %.3f (target <= 1.05); "
                    "program CPU / job wall %.4f (target <= 0.03)\n",
                    aac ? "AAC" : "MP3", th, al, th / al, benchfig::median(cpuShare));
        // The events are processed after close() so the close is handled before the next encoder's
        // round sets the window up again.
        w->close();
        QApplication::processEvents();
    }
    App::destroy();
    return 0;
}
