// The size splits on a movie of 200 MB or more: sMKV through the program (window, progress window,
// job) against mkvmerge alone, and our avisplit against ffmpeg's stream copy into one AVI, on the
// movie as H.264 with MP3 and again as Xvid with packed B-frames and MP3.
// Pairs are interleaved after one warm-up run of each (for sMKV, which runs first alternates); the
// figures are wall times and their ratios, with the median ratio last. For sMKV also the fixed cost of a job (window, checks, start,
// end, rename) in ms: the median of (through the program - alone), on the big movie and, where the
// noise of a long run does not hide it, on a 2-second movie in 15 pairs; and, less noisy, the wall
// time beyond mkvmerge's own CPU time with and without the program.
// The movies are made once in /tmp and kept. Usage: bench_split [pairs] [seconds of movie]
// `bench_split check`: the parts check's cost instead, on a 20-minute movie split into 10 parts by
// each split (sMKV's mkvmerge, sAVI's avisplit, sQTime's cutter): the whole check (the movie and
// its parts read side by side) against reading the movie alone, after one warm-up, medians of 5;
// then once each with the files dropped from the page cache.
// `bench_split check pcm`: the same on a 30-minute movie whose sound is PCM (16-bit stereo at
// 48 kHz, 330 MB of it), split each way as above.
// `bench_split check tone`: the check on a 120 s MOV of a steady 750 Hz PCM tone cut every 10 s,
// against the same with varied sound.
// `bench_split check long [minutes] [cap]`: the check on movies of a still picture (one a second)
// that last `minutes` (120 unless given), whose packets are alike where their sound is: silent AAC, a
// steady 750 Hz tone in AAC and in 16-bit PCM (a MOV), against the same with varied sound (pink noise
// in AAC). Each is cut every 60 s by our cutter, and the AAC ones also by mkvmerge (on the movie in
// Matroska); the check's seconds for each (a check that runs past `cap` seconds, 300 unless given, is
// stopped there), each against the varied sound's (target: within 2x), and how long a check goes on
// once stopped, early (while it reads) and late (once it has read) (target: 0.1 s).
#include "BenchFigures.h"
#include "core/App.h"
#include "tools/split/SplitProgress.h"
#include "media/Media.h"
#include "platform/Programs.h"
#include "media/Shown.h"
#include "tools/common/OutputCheck.h"
#include "tools/split/Window4j.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// CPU seconds of the children that have ended (user and system).
double childCpu()
{
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The wall time of the last run beyond its programs' own CPU time, in ms: with a program that is
// bound by the CPU, what is spent around it, and far less noisy than the wall time on a busy machine.
double g_beyondMs = 0;

double seconds(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    const double cpu0 = childCpu();
    f();
    const double wall = double(t.nsecsElapsed()) / 1e9;
    g_beyondMs = (wall - (childCpu() - cpu0)) * 1000.0;
    return wall;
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
    std::printf("%s: median ratio %.3f (target <= %s), best times %.3f s / %.3f s = %.3f\n", what, benchfig::median(ratios),
                target, *std::min_element(a.begin(), a.end()), *std::min_element(b.begin(), b.end()),
                *std::min_element(a.begin(), a.end()) / *std::min_element(b.begin(), b.end()));
}

// The median of a[i] - b[i], in ms.
double medianExtraMs(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> d;
    for (size_t i = 0; i < a.size(); ++i) d.push_back((a[i] - b[i]) * 1000.0);
    return benchfig::median(d);
}

// Drops the file's pages from the page cache, so that the next reading comes from the disk.
void evict(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The parts check on a 20-minute movie (a minute of 640x360 H.264 and MP3 encoded once, copied
// twenty times over) in 10 parts of each split.
int checkCost(bool pcm)
{
    const QString minute = QStringLiteral("/tmp/vistrelle-bench-check-1min.mkv");
    const QString stem = pcm ? QStringLiteral("/tmp/vistrelle-bench-check-30min-pcm") : QStringLiteral("/tmp/vistrelle-bench-check-20min");
    const QString movie = stem + QStringLiteral(".mkv");
    const QString avi = stem + QStringLiteral(".avi");
    const QString mp4 = stem + (pcm ? QStringLiteral(".mov") : QStringLiteral(".mp4"));
    std::printf("making a %d-minute movie with ffmpeg (once)...\n", pcm ? 30 : 20);
    std::fflush(stdout);
    auto once = [](const QString& path, const QStringList& args) {
        return QFileInfo::exists(path) || (run(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-y"} + args + QStringList{path + ".part." + QFileInfo(path).suffix()})
                                           && QFile::rename(path + ".part." + QFileInfo(path).suffix(), path));
    };
    const QString small = QStringLiteral("/tmp/vistrelle-bench-check-1min-small.mkv");
    const bool made =
        pcm ? once(small, {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=60", "-c:v", "libx264", "-preset", "veryfast", "-g", "50"})
                  && once(movie, {"-stream_loop", "29", "-i", small, "-f", "lavfi", "-i", "anoisesrc=duration=1800:color=pink:amplitude=0.3:sample_rate=48000",
                                  "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "pcm_s16le", "-ac", "2", "-shortest"})
                  && once(avi, {"-i", movie, "-map", "0", "-c", "copy", "-bsf:v", "h264_mp4toannexb"})
                  && once(mp4, {"-i", movie, "-map", "0", "-c", "copy"})
            : once(minute, {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=60", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=60", "-vf", "noise=alls=12:allf=t", "-c:v", "libx264", "-preset",
                            "veryfast", "-crf", "20", "-g", "50", "-bf", "2", "-c:a", "libmp3lame"})
                  && once(movie, {"-stream_loop", "19", "-i", minute, "-map", "0", "-c", "copy"})
                  && once(avi, {"-i", movie, "-map", "0", "-c", "copy", "-bsf:v", "h264_mp4toannexb"})
                  && once(mp4, {"-i", movie, "-map", "0", "-c", "copy"});
    if (!made) return 1;
    QTemporaryDir out;
    const qint64 tenth = QFileInfo(movie).size() / 10 / 1024;
    const auto mkvPart = [&](int n) { return out.filePath(QStringLiteral("sMKV-%1.mkv").arg(n, 3, 10, QLatin1Char('0'))); };
    const auto aviPart = [&](int n) { return out.filePath(QStringLiteral("sAVI-%1.avi").arg(n, 3, 10, QLatin1Char('0'))); };
    const auto movPart = [&](int n) { return out.filePath(QStringLiteral("sQTime_%1.mov").arg(n)); };
    std::printf("splitting it into 10 parts each way...\n");
    std::fflush(stdout);
    bool cut = run(QStringLiteral("mkvmerge"), {"-o", out.filePath(QStringLiteral("sMKV.mkv")), movie, "--split", QStringLiteral("size:%1k").arg(tenth)}, true)
               && run(programs::resourcesDir() + QStringLiteral("/avisplit"),
                      {"-s", QString::number(double(QFileInfo(avi).size()) / 10 / 1048576 * 1.01, 'f', 3), "-i", avi, "-o", out.filePath(QStringLiteral("sAVI"))});
    media::Cutter cutter(mp4);
    const double clip = pcm ? 180 : 120;
    for (int n = 1; n <= 10 && cut; ++n) cut = cutter.cut(clip * (n - 1), n < 10 ? clip : HUGE_VAL, movPart(n));
    if (!cut) return 1;
    const struct {
        const char* split;
        QString movie;
        std::function<QString(int)> part;
        tools::CutLoss loss;
    } kinds[] = {{"sMKV", movie, mkvPart, tools::CutLoss::LeadingPictures},
                 {"sAVI", avi, aviPart, tools::CutLoss::LeadingPictures},
                 {"sQTime", mp4, movPart, tools::CutLoss::None}};
    for (const auto& k : kinds) {
        const QStringList parts = jobs::existingParts(k.part);
        QString answer;
        std::vector<double> whole, alone;
        for (int i = 0; i < 6; ++i) {
            const double w = seconds([&] { answer = tools::partsCheck(k.movie, k.part, k.loss)(nullptr); });
            const double a = seconds([&] { media::shown(k.movie); });
            if (i == 0) continue;   // the warm-up
            whole.push_back(w);
            alone.push_back(a);
        }
        // Once more with none of the files in the page cache (a movie larger than the memory).
        for (const QString& f : QStringList{k.movie} + parts) evict(f);
        const double cold = seconds([&] { tools::partsCheck(k.movie, k.part, k.loss)(nullptr); });
        evict(k.movie);
        const double coldAlone = seconds([&] { media::shown(k.movie); });
        std::printf("%s, %.0f MB in %lld parts: the check %.2f s, the movie alone %.2f s; from the disk %.2f s and %.2f s (%s)\n", k.split,
                    double(QFileInfo(k.movie).size()) / 1048576.0, qint64(parts.size()), benchfig::median(whole), benchfig::median(alone),
                    cold, coldAlone, answer.isEmpty() ? "passed" : qPrintable(answer));
    }
    return 0;
}

// One check of `movie`'s parts on a thread of its own, stopped `after` seconds from its start (never,
// when negative): its seconds, whether it ended by itself (before the stop), and how long it went on
// after the stop (0 when it ended before).
struct Stopped {
    double seconds = 0;
    bool ended = false;
    double goneOn = 0;
    QString answer;
};
Stopped checkStoppedAfter(const QString& movie, const std::function<QString(int)>& part, double after)
{
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        double at = 0;
        QString answer;
        std::atomic_bool stop{false};
    };
    const auto shared = std::make_shared<Shared>();
    QElapsedTimer clock;
    clock.start();
    // sQTime's clips lose nothing at a cut; mkvmerge's and avisplit's parts may lose leading pictures.
    const tools::CutLoss loss = QFileInfo(part(1)).suffix() == QLatin1String("mov") ? tools::CutLoss::None : tools::CutLoss::LeadingPictures;
    std::thread worker([shared, movie, part, loss, clock] {
        const QString a = tools::partsCheck(movie, part, loss)(&shared->stop);
        const std::lock_guard<std::mutex> lock(shared->m);
        shared->answer = a;
        shared->at = double(clock.nsecsElapsed()) / 1e9;
        shared->done = true;
        shared->cv.notify_all();
    });
    Stopped r;
    double stoppedAt = HUGE_VAL;
    {
        std::unique_lock<std::mutex> lock(shared->m);
        if (after >= 0 && !shared->cv.wait_for(lock, std::chrono::duration<double>(after), [&] { return shared->done; })) {
            stoppedAt = double(clock.nsecsElapsed()) / 1e9;
            shared->stop = true;
        }
    }
    worker.join();
    r.seconds = shared->at;
    r.ended = stoppedAt == HUGE_VAL;
    r.goneOn = r.ended ? 0 : std::max(0.0, shared->at - stoppedAt);
    r.answer = shared->answer;
    return r;
}

// The check on long movies of a still picture whose sound packets are alike (silence, a steady tone)
// against the same with varied sound, each cut every minute.
int longCheckCost(int minutes, double cap)
{
    const int length = minutes * 60;
    const QString stem = QStringLiteral("/tmp/vistrelle-bench-long-%1min-").arg(minutes);
    const struct {
        const char* what;
        const char* name;
        QStringList sound;   // the lavfi source and the codec
    } kinds[] = {
        {"silent AAC", "silent.mp4", {"anullsrc=r=48000:cl=stereo", "-c:a", "aac"}},
        {"tone AAC", "tone.mp4", {"sine=f=750:r=48000", "-c:a", "aac"}},
        {"tone PCM", "tone.mov", {"sine=f=750:r=48000", "-c:a", "pcm_s16le"}},
        {"varied AAC", "varied.mp4", {"anoisesrc=color=pink:r=48000:a=0.3", "-c:a", "aac"}},
    };
    std::printf("making the %d-minute movies with ffmpeg (once)...\n", minutes);
    std::fflush(stdout);
    for (const auto& k : kinds) {
        const QString path = stem + QLatin1String(k.name);
        const QString temporary = path + QStringLiteral(".part.") + QFileInfo(path).suffix();
        if (QFileInfo::exists(path)) continue;
        const QStringList words = QStringList{"-nostdin", "-y", "-f", "lavfi", "-i", QStringLiteral("color=c=gray:s=160x90:r=1:d=%1").arg(length),
                                              "-f", "lavfi", "-i", k.sound.at(0), "-t", QString::number(length), "-c:v", "libx264", "-tune",
                                              "stillimage", "-g", "10", "-pix_fmt", "yuv420p"}
                                  + k.sound.mid(1) + QStringList{temporary};
        if (!run(QStringLiteral("ffmpeg"), words) || !QFile::rename(temporary, path)) return 1;
    }
    QTemporaryDir out;
    struct Case {
        QString what;
        QString movie;
        std::function<QString(int)> part;
        int kind;   // its place in kinds
    };
    std::vector<Case> cases;
    std::printf("cutting them every 60 s...\n");
    std::fflush(stdout);
    for (int i = 0; i < int(std::size(kinds)); ++i) {
        const QString movie = stem + QLatin1String(kinds[i].name);
        const QString clipStem = out.filePath(QStringLiteral("clip%1").arg(i));
        const auto clip = [clipStem](int n) { return clipStem + QStringLiteral("_%1.mov").arg(n); };
        media::Cutter cutter(movie);
        for (int n = 1; n <= minutes; ++n)
            if (!cutter.cut(60.0 * (n - 1), n < minutes ? 60 : HUGE_VAL, clip(n))) return 1;
        cases.push_back({QStringLiteral("%1, sQTime").arg(QLatin1String(kinds[i].what)), movie, clip, i});
        if (QFileInfo(movie).suffix() != QLatin1String("mp4")) continue;
        const QString mkv = out.filePath(QStringLiteral("movie%1.mkv").arg(i));
        if (!run(QStringLiteral("mkvmerge"), {"-q", "-o", mkv, movie}, true)
            || !run(QStringLiteral("mkvmerge"), {"-q", "-o", out.filePath(QStringLiteral("part%1.mkv").arg(i)), mkv, "--split", "duration:60s"}, true))
            return 1;
        const QString first = out.filePath(QStringLiteral("part%1-001.mkv").arg(i));
        cases.push_back({QStringLiteral("%1, sMKV").arg(QLatin1String(kinds[i].what)), mkv, [first](int n) { return jobs::partName(first, n); }, i});
    }
    std::vector<double> checked(cases.size());
    for (size_t c = 0; c < cases.size(); ++c) {
        const Case& k = cases[c];
        const qint64 parts = qint64(jobs::existingParts(k.part).size());
        // The reading alone (the movie and its parts side by side), which also warms the page cache.
        const double reading = seconds([&] {
            QtConcurrent::blockingMapped(QStringList{k.movie} + jobs::existingParts(k.part), [](const QString& p) { return media::shown(p).readable; });
        });
        Stopped whole = checkStoppedAfter(k.movie, k.part, cap);
        if (whole.ended && whole.seconds < 5) {
            std::vector<double> runs{whole.seconds};
            for (int i = 0; i < 2; ++i) runs.push_back(checkStoppedAfter(k.movie, k.part, cap).seconds);
            whole.seconds = benchfig::median(runs);
        }
        checked[c] = whole.ended ? whole.seconds : HUGE_VAL;
        const Stopped early = checkStoppedAfter(k.movie, k.part, 0.05);
        const Stopped late = checkStoppedAfter(k.movie, k.part, reading * 1.2 + 0.05);
        std::printf("%s, %.0f MB in %lld parts: the check %s%.2f s (reading alone %.2f s) (%s); stopped early, went on %.3f s%s; "
                    "stopped at %.2f s, went on %.3f s%s\n",
                    qPrintable(k.what), double(QFileInfo(k.movie).size()) / 1048576.0, parts, whole.ended ? "" : "stopped at ",
                    whole.ended ? whole.seconds : cap, reading,
                    !whole.ended ? "unfinished" : whole.answer.isEmpty() ? "passed" : qPrintable(whole.answer), early.goneOn,
                    early.ended ? " (it had ended)" : "", reading * 1.2 + 0.05, late.goneOn, late.ended ? " (it had ended)" : "");
        if (!whole.ended) std::printf("  the stopped check went on %.3f s after the stop at %.0f s\n", whole.goneOn, cap);
        std::fflush(stdout);
    }
    // Each against the varied sound's, split the same way.
    for (size_t c = 0; c < cases.size(); ++c) {
        if (std::string(kinds[cases[c].kind].what) == "varied AAC") continue;
        for (size_t v = 0; v < cases.size(); ++v)
            if (std::string(kinds[cases[v].kind].what) == "varied AAC" && cases[v].what.endsWith(cases[c].what.section(QLatin1Char(','), 1)))
                std::printf("%s against %s: %s%.2f (target <= 2)\n", qPrintable(cases[c].what), qPrintable(cases[v].what),
                            std::isfinite(checked[c]) ? "" : "more than ", (std::isfinite(checked[c]) ? checked[c] : cap) / checked[v]);
    }
    return 0;
}

} // namespace

// The check on a 120 s MOV whose sound is a steady 750 Hz PCM tone at 48 kHz (a period of exactly
// 64 samples: every place in its samples is told alike), cut every 10 s by our cutter, against the
// same with pink noise.
int toneCheckCost()
{
    const struct {
        const char* what;
        const char* path;
        const char* sound;
    } kinds[] = {{"tone PCM", "/tmp/vistrelle-bench-tone-120s.mov", "sine=f=750:r=48000"},
                 {"varied PCM", "/tmp/vistrelle-bench-varied-120s.mov", "anoisesrc=color=pink:r=48000:a=0.3"}};
    QTemporaryDir out;
    for (const auto& k : kinds) {
        const QString movie = QLatin1String(k.path);
        if (!QFileInfo::exists(movie)) {
            const QString temporary = movie + QStringLiteral(".part.mov");
            if (!run(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=120", "-f", "lavfi", "-i",
                                                QLatin1String(k.sound), "-t", "120", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                                "-c:a", "pcm_s16le", temporary})
                || !QFile::rename(temporary, movie))
                return 1;
        }
        const QString stem = out.filePath(QLatin1String(k.what));
        const auto clip = [stem](int n) { return stem + QStringLiteral("_%1.mov").arg(n); };
        media::Cutter cutter(movie);
        for (int n = 1; n <= 12; ++n)
            if (!cutter.cut(10.0 * (n - 1), n < 12 ? 10 : HUGE_VAL, clip(n))) return 1;
        std::vector<double> runs;
        QString answer;
        for (int i = 0; i < 3; ++i) {
            const Stopped r = checkStoppedAfter(movie, clip, 300);
            runs.push_back(r.seconds);
            answer = r.answer;
        }
        const Stopped late = checkStoppedAfter(movie, clip, benchfig::median(runs) * 0.7);
        std::printf("%s, 120 s MOV in 12 clips: the check %.2f s (%s); stopped at %.2f s, went on %.3f s%s\n", k.what, benchfig::median(runs),
                    answer.isEmpty() ? "passed" : qPrintable(answer), benchfig::median(runs) * 0.7, late.goneOn, late.ended ? " (it had ended)" : "");
        std::fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments().mid(1);
    if (args.value(0) == QLatin1String("check") && args.value(1) == QLatin1String("tone")) return toneCheckCost();
    if (args.value(0) == QLatin1String("check") && args.value(1) == QLatin1String("long"))
        return longCheckCost(args.size() > 2 ? std::max(2, args.at(2).toInt()) : 120, args.size() > 3 ? std::max(1.0, args.at(3).toDouble()) : 300);
    if (args.value(0) == QLatin1String("check")) return checkCost(args.value(1) == QLatin1String("pcm"));
    const int pairs = args.size() > 0 ? std::max(1, args.at(0).toInt()) : 3;
    const int length = args.size() > 1 ? std::max(10, args.at(1).toInt()) : 40;

    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("VISTRELLE_MESSAGE_LOG", home.filePath(QStringLiteral("messages.log")).toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    if (!App::start()) return 1;

    const QString movie = QStringLiteral("/tmp/vistrelle-bench-split-%1s.mkv").arg(length);
    const QString avi = QStringLiteral("/tmp/vistrelle-bench-split-%1s.avi").arg(length);
    const QString small = QStringLiteral("/tmp/vistrelle-bench-split-2s-small.mkv");
    const QString out = home.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    std::printf("making a %d s movie with ffmpeg (once)...\n", length);
    std::fflush(stdout);
    auto makeMovie = [](const QString& path, int length, const QString& size = QStringLiteral("1280x720")) {
        return QFileInfo::exists(path) || run(QStringLiteral("ffmpeg"),
                          {"-nostdin", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(length),
                           "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(length), "-vf",
                           "noise=alls=12:allf=t", "-c:v", "libx264", "-preset", "fast", "-crf", "14", "-g", "50",
                           "-c:a", "libmp3lame", "-shortest", path + ".part.mkv"})
                   && QFile::rename(path + ".part.mkv", path);
    };
    const bool made = makeMovie(movie, length) && makeMovie(small, 2, QStringLiteral("320x240"))
                      && (QFileInfo::exists(avi)
                          || (run(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-i", movie, "-map", "0", "-c", "copy", "-bsf:v", "h264_mp4toannexb", avi + ".part.avi"})
                              && QFile::rename(avi + ".part.avi", avi)));
    if (!made) return 1;
    std::printf("movie: %.1f MB (mkv), %.1f MB (avi)\n", QFileInfo(movie).size() / 1048576.0, QFileInfo(avi).size() / 1048576.0);
    if (QFileInfo(movie).size() < 200LL * 1048576) std::printf("warning: the movie is smaller than 200 MB; give more seconds\n");
    const QString partSize = QStringLiteral("50");

    // mkvmerge alone, with the words the tool gives it, in the same folder and locale. Nothing less
    // will do: how fast mkvmerge 74 runs depends on the lengths of its arguments. Some lengths make
    // it give its heap back and fault it in again all along (47,000 page faults instead of 20,000
    // on the big movie), which takes it 1.3 to 2 times as long.
    auto aloneOn = [&](const QString& m, const QString& size) {
        clear(out);
        return seconds([&] {
            QProcess p;
            p.setProcessEnvironment(programs::childEnvironment());
            p.setWorkingDirectory(out);
            p.setStandardInputFile(QProcess::nullDevice());
            p.setStandardOutputFile(QProcess::nullDevice());
            p.setStandardErrorFile(QProcess::nullDevice());
            p.start(programs::find(QStringLiteral("mkvmerge")),
                    {"--ui-language", "en_US", "-o", "./tool.mkv", m, "--split", "size:" + size + "m"});
            p.waitForFinished(-1);
        });
    };
    // From the Create button to the tool's DoneField1 with the progress window gone; also the parts
    // of it before mkvmerge starts (window, checks, start) and after the job's end (rename, report).
    std::vector<double> beforeMs, afterMs;
    auto programOn = [&](const QString& m, const QString& size) {
        clear(out);
        Window4j* w = Window4j::instance();
        w->InputField1->setText(m);
        w->DataSize1->setText(QString::number(QFileInfo(m).size()));
        w->OutField1->setText(out + "/tool.mkv");
        w->DataField1->setText(size);
        w->DoneField1->clear();
        QElapsedTimer t;
        qint64 started = 0, ended = 0;
        const double s = seconds([&] {
            t.start();
            w->CreateButton1->click();
            started = t.nsecsElapsed();
            QPointer<ProgressBar4J> p = ProgressBar4J::existing();
            if (p && p->job())
                QObject::connect(p->job(), &jobs::Job::ended, p, [&] { ended = t.nsecsElapsed(); });
            while (p && w->DoneField1->text() != QLatin1String("1")) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            while (p && p->isVisible()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            // The closed window goes now, as it would in the running program's event loop; left for
            // later, it would take the next run's job with it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        beforeMs.push_back(started / 1e6);
        afterMs.push_back((t.nsecsElapsed() - ended) / 1e6);
        return s;
    };
    auto alone = [&] { return aloneOn(movie, partSize); };
    auto program = [&] { return programOn(movie, partSize); };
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
    std::vector<double> a, b, c, d, beyondA, beyondB;
    beforeMs.clear();
    afterMs.clear();
    for (int i = 0; i < pairs; ++i) {
        if (i % 2) {
            a.push_back(program());
            beyondA.push_back(g_beyondMs);
            b.push_back(alone());
            beyondB.push_back(g_beyondMs);
        } else {
            b.push_back(alone());
            beyondB.push_back(g_beyondMs);
            a.push_back(program());
            beyondA.push_back(g_beyondMs);
        }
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
    const double before = benchfig::median(beforeMs), after = benchfig::median(afterMs);
    std::vector<double> sa, sb;
    programOn(small, QStringLiteral("1"));
    aloneOn(small, QStringLiteral("1"));
    for (int i = 0; i < 15; ++i) {
        sa.push_back(programOn(small, QStringLiteral("1")));
        sb.push_back(aloneOn(small, QStringLiteral("1")));
    }
    report("sMKV through the program / mkvmerge alone", a, b, "1.05");
    std::printf("sMKV fixed cost of a job: %.0f ms on the big movie, %.0f ms on a 2 s movie (%.0f ms alone) (target <= 50 ms)\n",
                medianExtraMs(a, b), medianExtraMs(sa, sb), benchfig::median(sb) * 1000.0);
    std::printf("sMKV on the big movie: %.1f ms from the Create button to mkvmerge's start, %.1f ms from the job's end to done\n",
                before, after);
    std::printf("sMKV on the big movie, wall time beyond mkvmerge's CPU time: %.0f ms through the program, %.0f ms alone: %.0f ms more (medians)\n",
                benchfig::median(beyondA), benchfig::median(beyondB), benchfig::median(beyondA) - benchfig::median(beyondB));
    report("avisplit / ffmpeg -c copy -f avi (H.264, MP3)", c, d, "1.5");
    report("avisplit / ffmpeg -c copy -f avi (Xvid packed, MP3)", e, f, "1.5");
    QFile log(home.filePath(QStringLiteral("messages.log")));
    if (log.open(QIODevice::ReadOnly)) std::printf("messages the program showed:\n%s\n", log.readAll().constData());
    return 0;
}
