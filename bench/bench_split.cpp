// The size splits on a movie of 200 MB or more: sMKV through the program (window, progress window,
// job) against mkvmerge alone, and our avisplit against ffmpeg's stream copy into one AVI, on the
// movie as H.264 with MP3 and again as Xvid with packed B-frames and MP3.
// Pairs are interleaved after one warm-up run of each; the figures are wall times and their
// ratios, with the median ratio last. Usage: bench_split [pairs] [seconds of movie]
#include "BenchFigures.h"
#include "core/App.h"
#include "jobs/ProgressWindow.h"
#include "platform/Programs.h"
#include "tools/split/Window4j.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

double seconds(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e9;
}

// True when the program ran to exit 0 (or 1, where mkvmerge reports warnings and wrote its parts).
bool run(const QString& program, const QStringList& args, bool warningsOk = false)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && (p.exitCode() == 0 || (warningsOk && p.exitCode() == 1));
}

void clear(const QString& dir)
{
    QDir d(dir);
    for (const QString& f : d.entryList(QDir::Files)) d.remove(f);
    ::sync();   // no write-back of the last run left to slow the next one
}

void report(const char* what, const std::vector<double>& a, const std::vector<double>& b, const char* target)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size(); ++i) {
        ratios.push_back(a[i] / b[i]);
        std::printf("  %s pair %zu: %.3f s / %.3f s = %.3f\n", what, i + 1, a[i], b[i], ratios.back());
    }
    std::printf("%s: median ratio %.3f (target <= %s)\n", what, benchfig::median(ratios), target);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments().mid(1);
    const int pairs = args.size() > 0 ? std::max(1, args.at(0).toInt()) : 3;
    const int length = args.size() > 1 ? std::max(10, args.at(1).toInt()) : 40;

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("VISTRELLE_MESSAGE_LOG", home.filePath(QStringLiteral("messages.log")).toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    if (!App::start()) return 1;

    const QString movie = home.filePath(QStringLiteral("movie.mkv"));
    const QString avi = home.filePath(QStringLiteral("movie.avi"));
    const QString out = home.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    std::printf("making a %d s movie with ffmpeg...\n", length);
    std::fflush(stdout);
    const bool made = run(QStringLiteral("ffmpeg"),
                          {"-nostdin", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=size=1280x720:rate=25:duration=%1").arg(length),
                           "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(length), "-vf",
                           "noise=alls=12:allf=t", "-c:v", "libx264", "-preset", "fast", "-crf", "14", "-g", "50",
                           "-c:a", "libmp3lame", "-shortest", movie})
                      && run(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-i", movie, "-map", "0", "-c", "copy", "-bsf:v", "h264_mp4toannexb", avi});
    if (!made) return 1;
    std::printf("movie: %.1f MB (mkv), %.1f MB (avi)\n", QFileInfo(movie).size() / 1048576.0, QFileInfo(avi).size() / 1048576.0);
    if (QFileInfo(movie).size() < 200LL * 1048576) std::printf("warning: the movie is smaller than 200 MB; give more seconds\n");
    const QString partSize = QStringLiteral("50");

    auto alone = [&] {
        clear(out);
        return seconds([&] { run(QStringLiteral("mkvmerge"), {"-o", out + "/alone.mkv", movie, "--split", "size:" + partSize + "m"}, true); });
    };
    auto program = [&] {
        clear(out);
        Window4j* w = Window4j::instance();
        w->InputField1->setText(movie);
        w->DataSize1->setText(QString::number(QFileInfo(movie).size()));
        w->OutField1->setText(out + "/tool.mkv");
        w->DataField1->setText(partSize);
        w->DoneField1->clear();
        return seconds([&] {
            w->CreateButton1->click();
            ProgressBar4J* p = ProgressBar4J::existing();
            QPointer<jobs::Job> job = p ? p->job() : nullptr;
            while (job && !job->hasEnded()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        });
    };
    const QString avisplit = programs::resourcesDir() + QStringLiteral("/avisplit");
    auto ours = [&](const QString& source) {
        clear(out);
        return seconds([&] { run(avisplit, {"-s", partSize, "-i", source, "-o", out + "/part"}); });
    };
    auto ffmpegCopy = [&](const QString& source) {
        clear(out);
        return seconds([&] { run(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-i", source, "-map", "0", "-c", "copy", "-f", "avi", out + "/copy.avi"}); });
    };

    alone();
    program();
    if (QDir(out).entryList({QStringLiteral("tool-0*.mkv")}).isEmpty()) {
        std::printf("the program's split wrote no part\n");
        return 1;
    }
    std::vector<double> a, b, c, d;
    for (int i = 0; i < pairs; ++i) {
        a.push_back(program());
        b.push_back(alone());
    }
    ours(avi);
    ffmpegCopy(avi);
    for (int i = 0; i < pairs; ++i) {
        c.push_back(ours(avi));
        d.push_back(ffmpegCopy(avi));
    }
    const QString xvid = home.filePath(QStringLiteral("xvid.avi"));
    std::printf("making the Xvid AVI with ffmpeg...\n");
    std::fflush(stdout);
    if (!run(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-i", movie, "-map", "0", "-c:v", "libxvid", "-bf", "2", "-g", "250",
                                        "-q:v", "2", "-c:a", "copy", xvid}))
        return 1;
    std::printf("Xvid movie: %.1f MB\n", QFileInfo(xvid).size() / 1048576.0);
    std::vector<double> e, f;
    ours(xvid);
    ffmpegCopy(xvid);
    for (int i = 0; i < pairs; ++i) {
        e.push_back(ours(xvid));
        f.push_back(ffmpegCopy(xvid));
    }
    report("sMKV through the program / mkvmerge alone", a, b, "1.05");
    report("avisplit / ffmpeg -c copy -f avi (H.264, MP3)", c, d, "1.5");
    report("avisplit / ffmpeg -c copy -f avi (Xvid packed, MP3)", e, f, "1.5");
    return 0;
}
