// A parts check stops when asked: the check each split runs (tools::partsCheck, as the jobs of sMKV
// and sAVI and sQTime's cutting thread run it, with their stop flag) on movies whose packets are all
// alike (a still picture with silent AAC, or with a steady PCM tone), stopped early (while it reads)
// and late (once everything is read), returns soon after the stop. The promise is 0.1 s, measured by
// bench_split check; here the bound is generous, for a busy machine. And a check given no parts
// answers.
#include "jobs/Job.h"
#include "media/Media.h"
#include "media/Shown.h"
#include "platform/Programs.h"
#include "support/TestSupport.h"
#include "tools/common/OutputCheck.h"
#include "tools/split/ProgressBar4K.h"
#include "tools/split/SplitRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace testsupport;

namespace {

// How long a stopped check may go on, on a busy machine.
constexpr double kStopBound = 2.0;

bool ffmpegMakes(const QStringList& args)
{
    return programs::run(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args, 120000).ok();
}

// A still picture, two a second with a key frame every 10 s, of `seconds`, with silent AAC or a 750 Hz
// PCM tone, at `path` (its kind by its name).
bool makeStill(const QString& path, int seconds, bool tone)
{
    return ffmpegMakes({"-f", "lavfi", "-i", QStringLiteral("color=c=gray:s=64x48:r=2:d=%1").arg(seconds), "-f", "lavfi", "-i",
                        tone ? QStringLiteral("sine=f=750:r=44100:d=%1").arg(seconds) : QStringLiteral("anullsrc=r=48000:cl=mono"), "-t",
                        QString::number(seconds), "-c:v", "libx264", "-tune", "stillimage", "-g", "20", "-pix_fmt", "yuv420p", "-c:a",
                        tone ? "pcm_s16le" : "aac", path});
}

// What a check that ran on its own thread did: when it ended (on the test's clock) and what it said.
// Shared with the thread, which may outlive a failed test.
struct CheckRun {
    std::mutex m;
    std::condition_variable ended;
    bool done = false;
    double endedAt = 0;
    QString answer;
    std::atomic_bool stop{false};
};

struct Split {
    const char* name;
    QString movie;
    std::function<QString(int)> part;
};

class SplitQuit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        const auto at = [](const QString& name) { return dir_->filePath(name); };
        // sMKV: ten minutes of silence in Matroska, in parts of about a minute.
        const QString mkv = at("silent.mkv");
        ASSERT_TRUE(makeStill(mkv, 600, false));
        ASSERT_TRUE(programs::run(QStringLiteral("mkvmerge"),
                                  {"--ui-language", "en_US", "-o", at("Part.mkv"), mkv, "--split",
                                   QStringLiteral("size:%1k").arg(QFileInfo(mkv).size() / 10 / 1024)})
                        .exitCode <= 1);
        splits_.push_back({"sMKV", mkv, [at](int n) { return at(split::mkvPartName(QStringLiteral("Part.mkv"), n)); }});
        // sAVI: the same in an AVI, by avisplit.
        const QString avi = at("silent.avi");
        ASSERT_TRUE(ffmpegMakes({"-i", mkv, "-map", "0", "-c", "copy", "-bsf:v", "h264_mp4toannexb", avi}));
        const QString base = at("Piece");
        ASSERT_TRUE(programs::run(programs::resourcesDir() + QStringLiteral("/avisplit"),
                                  {"-s", QString::number(double(QFileInfo(avi).size()) / 10 / 1048576, 'f', 3), "-i", avi, "-o", base})
                        .ok());
        splits_.push_back({"sAVI", avi, [base](int n) { return split::aviPartName(base, n); }});
        // sQTime: two minutes of a steady tone in a MOV, in clips of 10 s; and the silence in an MP4,
        // in clips of a minute.
        for (const auto& [movie, seconds, clip] : {std::tuple{at("tone.mov"), 120, 10.0}, std::tuple{at("silent.mp4"), 600, 60.0}}) {
            ASSERT_TRUE(makeStill(movie, seconds, movie.endsWith(QLatin1String(".mov"))));
            const QString dest = at(QFileInfo(movie).completeBaseName() + QStringLiteral(" clip.mov"));
            media::Cutter cutter(movie);
            const int clips = int(std::lround(seconds / clip));
            for (int n = 1; n <= clips; ++n) ASSERT_TRUE(cutter.cut(clip * (n - 1), n < clips ? clip : HUGE_VAL, tools::clipPath(dest, n)));
            splits_.push_back({"sQTime", movie, [dest](int n) { return tools::clipPath(dest, n); }});
        }
        for (const Split& s : splits_) ASSERT_GE(jobs::existingParts(s.part).size(), 3) << s.name;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
        splits_.clear();
    }

    // The check of a split started on its own thread, its stop flag set `after` seconds (or never,
    // when negative): how long it went on after the stop (0 when it ended before), waiting for it at
    // most `wait` seconds past the stop (HUGE_VAL when it was still running then). *answer: what it
    // said, when it ended before the stop.
    static double checkStopped(const Split& s, double after, double wait, QString* answer)
    {
        const auto run = std::make_shared<CheckRun>();
        QElapsedTimer clock;
        clock.start();
        std::thread([run, s, clock] {
            const QString a = splitsCheck(s.movie, s.part)(&run->stop);
            const std::lock_guard<std::mutex> lock(run->m);
            run->answer = a;
            run->endedAt = double(clock.nsecsElapsed()) / 1e9;
            run->done = true;
            run->ended.notify_all();
        }).detach();
        std::unique_lock<std::mutex> lock(run->m);
        double stoppedAt = HUGE_VAL;
        if (after >= 0) {
            run->ended.wait_for(lock, std::chrono::duration<double>(after), [&] { return run->done; });
            if (!run->done) {
                stoppedAt = double(clock.nsecsElapsed()) / 1e9;
                run->stop = true;
            }
        }
        const bool ended = run->ended.wait_for(lock, std::chrono::duration<double>(after >= 0 ? wait : 600), [&] { return run->done; });
        *answer = run->done ? run->answer : QString();
        // A check still running keeps the run alive; the test fails.
        if (!ended) return HUGE_VAL;
        return std::max(0.0, run->endedAt - stoppedAt);
    }

    // How long reading the movie and its parts takes, side by side, as the check reads them.
    static double readingSeconds(const Split& s)
    {
        QElapsedTimer t;
        t.start();
        QtConcurrent::blockingMapped(QStringList{s.movie} + jobs::existingParts(s.part),
                                     [](const QString& path) { return media::shown(path).readable; });
        return double(t.nsecsElapsed()) / 1e9;
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline std::vector<Split> splits_;
};

} // namespace

// Each split's check, stopped 0.05 s after its start (while it reads the files) and again once the
// files are read (within the judging), returns within the bound of the stop; where it ended before
// the stop, it passed.
TEST_F(SplitQuit, ACheckStopsSoonAfterTheStop)
{
    for (const Split& s : splits_) {
        const double reading = readingSeconds(s);
        for (const double after : {0.05, reading * 1.2 + 0.05}) {
            SCOPED_TRACE(std::string(s.name) + " on " + QFileInfo(s.movie).fileName().toStdString() + ", stopped after " +
                         std::to_string(after) + " s");
            QString answer;
            const double went = checkStopped(s, after, 30, &answer);
            std::printf("%s on %s: reading %.3f s, stopped after %.3f s, went on %.3f s\n", s.name,
                        qPrintable(QFileInfo(s.movie).fileName()), reading, after, went);
            EXPECT_LT(went, kStopBound);
            if (went == 0) EXPECT_EQ(answer, QString());
        }
    }
}

// A check given no parts answers, and says something: a split that left no part has not split the
// movie. (Run in a child, so that a crash fails this test alone.)
TEST(SplitCheck, ACheckOfNoPartsAnswers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir tmp;
    const QString movie = tmp.filePath(QStringLiteral("m.mkv"));
    ASSERT_TRUE(makeMovie(movie, 2, QStringLiteral("64x48")));
    EXPECT_EXIT(
        {
            const QString a = tools::partsProblem(media::shown(movie), {}, {}, tools::CutLoss::LeadingPictures);
            const QString b = splitsCheck(movie, [](int n) { return QStringLiteral("/nonexistent/part-%1.mkv").arg(n); })(nullptr);
            std::fprintf(stderr, "answers: \"%s\" and \"%s\"\n", qPrintable(a), qPrintable(b));
            std::_Exit(!a.isEmpty() && !b.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "answers: ");
}
