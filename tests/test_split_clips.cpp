// sQTime run for real through its window: clips cut, checked and put in place, past 999 clips, of
// movies shown from later than 0 and with odd sound, a cancel at each moment of the check, and a
// clip that cannot be written.
#include "media/Media.h"
#include "support/Decoding.h"
#include "support/SplitRun.h"
#include "support/TestSupport.h"
#include "tools/common/OutputCheck.h"
#include "tools/launch/HandOffs.h"
#include "tools/split/SplitRules.h"

#include <QSet>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>

using namespace testsupport;

namespace {
const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);
} // namespace

// sQTime hands its fields to ProgressBar4K, which cuts the clips; a clip already there is
// replaced once the user chose to.
TEST_F(SplitRun, DurationSplitCutsTheClips)
{
    const QString folder = hostileFolder(tmp);
    const QString movie = folder + QStringLiteral("/trip $(touch canary).mov");
    ASSERT_TRUE(makeMovie(movie, 25, QStringLiteral("160x120"), {QStringLiteral("-g"), QStringLiteral("50")}));
    const QString old = folder + QStringLiteral("/Trip_3.mov");
    ASSERT_TRUE(writeFile(old, "old"));
    tools::handOff10(movieAt(movie));
    Window4k* k = Window4k::existing();
    ASSERT_TRUE(k);
    k->OutField1->setText(folder + QStringLiteral("/Trip.mov"));
    k->DurationField1->setText(QStringLiteral("10"));
    EXPECT_EQ(k->SplitText->text(), QStringLiteral("The file would be split into 3 clips."));
    rec.answers = {1};
    k->CreateButton1->click();
    EXPECT_EQ(rec.confirms.size(), 1);
    ASSERT_TRUE(waitFor([] { return Window4k::existing() && Window4k::existing()->DoneField1->text() == QLatin1String("1"); }, 60000))
        << rec.messages.join('|').toStdString();
    const double expected[] = {10, 10, 5};
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(movieSeconds(folder + QStringLiteral("/Trip_%1.mov").arg(i)), expected[i - 1], 0.3) << i;
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Trip.mov")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Trip_4.mov")));
    EXPECT_TRUE(noCanary(tmp));
    closeTool<Window4k>();
}

// The real case past 999 clips: an 1,100 s movie (a tiny picture, two frames a second) cut into
// clips of 1 s where the user's own Movie_1050.mov stands. Kept: nothing starts and nothing
// changes. Replaced: every clip is cut, checked and put in its place, Movie_1050.mov among them,
// and a file past the last clip's number stays as it was.
TEST_F(SplitRun, ADurationSplitPast999ClipsReplacesTheUsersFileOnlyOnceAgreed)
{
    const QString folder = hostileFolder(tmp);
    const QString movie = folder + QStringLiteral("/long $(touch canary).mov");
    ASSERT_TRUE(ffmpegMakes({"-f", "lavfi", "-i", "testsrc=duration=1100:size=32x32:rate=2", "-c:v", "mpeg4", "-g", "4", movie}));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/Movie_1050.mov"), "mine"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/Movie_1101.mov"), "mine too"));
    const auto before = folderPrint(folder);
    tools::handOff10(movieAt(movie));
    Window4k* k = Window4k::existing();
    ASSERT_TRUE(k);
    k->OutField1->setText(folder + QStringLiteral("/Movie.mov"));
    k->DurationField1->setText(QStringLiteral("1"));
    ASSERT_EQ(k->SplitText->text(), QStringLiteral("The file would be split into 1100 clips."));

    rec.answers = {0};
    k->CreateButton1->click();
    EXPECT_EQ(rec.confirms, QStringList{"A file named \"Movie_1050.mov\" already exists."});
    EXPECT_FALSE(ProgressBar4K::existing());
    EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();

    rec.confirms.clear();
    rec.answers = {1};
    k->CreateButton1->click();
    EXPECT_EQ(rec.confirms, QStringList{"A file named \"Movie_1050.mov\" already exists."});
    ASSERT_TRUE(waitFor([] { return Window4k::existing() && Window4k::existing()->DoneField1->text() == QLatin1String("1"); }, 300000))
        << rec.messages.join('|').toStdString();
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
    ASSERT_TRUE(waitFor([] { return !ProgressBar4K::existing(); }));
    ProgressBar4K::waitForWorkers();
    auto after = folderPrint(folder);
    for (int n = 1; n <= 1100; ++n) EXPECT_TRUE(after.remove(QStringLiteral("Movie_%1.mov").arg(n))) << n;
    auto untouched = before;
    untouched.remove(QStringLiteral("Movie_1050.mov"));
    EXPECT_TRUE(after == untouched) << printDiff(untouched, after).toStdString();
    EXPECT_NEAR(movieSeconds(folder + QStringLiteral("/Movie_1050.mov")), 1.0, 0.3);
    EXPECT_NEAR(movieSeconds(folder + QStringLiteral("/Movie_1100.mov")), 1.0, 0.3);
    EXPECT_EQ(readAll(folder + QStringLiteral("/Movie_1101.mov")), QStringLiteral("mine too"));
    EXPECT_TRUE(noCanary(tmp));
    closeTool<Window4k>();
}

// sQTime from the hand-off to the clips in place, through its own window and count: movies shown
// from later than 0, with sound that stops early, starts late or is not there, and an ordinary one.
// The window counts the clips the cutter fills; the cut succeeds with no message and leaves nothing
// but the clips; together they show every picture of the movie once and in order, and play every
// sample of its sound once and in order, each where the movie plays it (a clip whose stretch holds
// none of the sound has no sound track). A clip copies whole sound frames: the frame a cut falls in
// is played by the clips on both sides of the cut, each from or up to the cut.
TEST_F(SplitRun, DurationSplitsOfMoviesWithOffsetsAndOddSound)
{
    const QString folder = hostileFolder(tmp);
    // Tiny pictures, ten a second, a key frame every 2 s (so that most cuts fall between key frames).
    const auto picture = [](int seconds) {
        return QStringList{"-f", "lavfi", "-i", QStringLiteral("testsrc=duration=%1:size=64x48:rate=10").arg(seconds)};
    };
    // The sound, from `from` s on: a later start gives it no packet before then.
    const auto sine = [](int seconds, const char* from = "0") {
        return QStringList{"-itsoffset", from, "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
    };
    const QStringList h264{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "20"};
    const QStringList aac{"-c:a", "aac"}, pcm{"-c:a", "pcm_s16le"};
    // A movie shown from 2.5 s is this one's streams moved as they are (an encoder would fill the
    // first 2.5 s with copies of the first picture).
    const QString base = tmp.filePath(QStringLiteral("base.mov"));
    ASSERT_TRUE(ffmpegMakes(picture(25) + sine(25) + h264 + aac + QStringList{base}));
    const struct Row {
        const char* name;
        QStringList make;     // ffmpeg's arguments before the movie's name
        double origin;        // where the first picture is shown
        double soundFrom;     // where the sound starts (an AAC encoder's priming frame comes first); -1: none
        int clipSeconds;
        QString shown;        // the window's Duration1
        int count;
        // How far the clips' samples may stray from the movie's: AAC's noise substitution draws its
        // noise afresh in each file (a few units where the sine stops), while a sample out of place
        // is hundreds of units off.
        int units;
    } rows[] = {
        {"offset $(touch canary).mov", {"-i", base, "-c", "copy", "-output_ts_offset", "2.5"}, 2.5, 2.5, 3, "25", 9, 32},
        {"empty edit.mp4", {"-itsoffset", "2.5", "-i", base, "-c", "copy"}, 2.5, 2.5, 3, "25", 9, 32},
        {"short sound.mov", picture(30) + sine(9) + h264 + pcm, 0, 0, 4, "30", 8, 0},
        {"late sound.mov", picture(30) + sine(18, "12") + h264 + pcm, 0, 12, 4, "30", 8, 0},
        {"late sound within a clip.mov", picture(30) + sine(16, "13.5") + h264 + aac, 0, 13.5, 4, "30", 8, 32},
        {"silent.mov", picture(30) + h264, 0, -1, 4, "30", 8, 0},
        {"ordinary.mov", picture(30) + sine(30) + h264 + aac, 0, 0, 4, "30", 8, 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString film = folder + QLatin1Char('/') + QString::fromLatin1(row.name);
        ASSERT_TRUE(ffmpegMakes(row.make + QStringList{film}));
        const Probed movie = probed(film);
        ASSERT_NEAR(movie.pictureStart, row.origin, 1e-6);
        ASSERT_EQ(movie.sound, row.soundFrom >= 0);
        if (movie.sound) ASSERT_NEAR(movie.soundStart, row.soundFrom, 0.03);

        tools::handOff10(movieAt(film));
        Window4k* k = Window4k::existing();
        ASSERT_TRUE(k);
        EXPECT_EQ(k->Duration1->text(), row.shown);
        const QString dest = folder + QStringLiteral("/Cut.mov");
        k->OutField1->setText(dest);
        k->DurationField1->setText(QString::number(row.clipSeconds));
        EXPECT_EQ(k->CountField1->text(), QString::number(row.count));
        EXPECT_EQ(k->SplitText->text(), QStringLiteral("The file would be split into %1 clips.").arg(row.count));
        EXPECT_TRUE(clipsSplit(k, rec.messages, 60000));
        EXPECT_TRUE(rec.confirms.isEmpty()) << rec.confirms.join('|').toStdString();
        EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join('|').toStdString();
        ASSERT_FALSE(ProgressBar4K::existing());

        // Just the clips, at their names: no staging folder or temporary is left.
        QStringList clips, found;
        for (int i = 1; i <= row.count; ++i) clips << tools::clipPath(dest, i);
        for (const QString& f : QDir(folder).entryList({QStringLiteral("Cut*")}, QDir::AllEntries | QDir::Hidden))
            found << folder + QLatin1Char('/') + f;
        EXPECT_EQ(QSet<QString>(found.begin(), found.end()), QSet<QString>(clips.begin(), clips.end()));
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".vistrelle*")}, QDir::AllEntries | QDir::Hidden).isEmpty());

        expectPicturesSplit(film, clips, row.clipSeconds, row.origin);
        if (movie.sound) {
            const std::vector<qint16> played = expectSoundSplit(film, clips, row.clipSeconds, row.origin, 1024);
            const std::vector<qint16> whole = samples(film);
            EXPECT_EQ(played.size(), whole.size());
            int worst = 0;
            for (size_t n = 0; n < std::min(played.size(), whole.size()); ++n) worst = std::max(worst, std::abs(int(played[n]) - int(whole[n])));
            EXPECT_LE(worst, row.units);
        } else {
            for (const QString& clip : clips) EXPECT_FALSE(probed(clip).sound) << clip.toStdString();
        }
        for (const QString& clip : clips) QFile::remove(clip);
        closeTool<Window4k>();
    }
    EXPECT_TRUE(noCanary(tmp));
}

// A cancel at each moment of sQTime's check of its clips, stopped there through the split's hook
// (the cutting thread waits while the window cancels): before the check reads, once it has failed,
// once it has passed; and, with the real check run by the thread itself, in the middle of its
// reading. A stopped check places nothing and says so; a failed one places nothing and says why;
// a passed one places every clip and says nothing. A cancel while cutting, before the check, keeps
// the clips written whole, and says nothing. The folder is otherwise as it was.
TEST_F(SplitRun, ACancelDuringTheClipsCheckPlacesOnlyWhatItPassed)
{
    const QString folder = hostileFolder(tmp);
    const QString movie = QDir(folder).filePath(QStringLiteral("film.mov"));
    ASSERT_TRUE(makeMovie(movie, 6, QStringLiteral("32x24")));
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("Movie_2.mov")), "mine"));
    const QString shown = QFileInfo(folder).absoluteFilePath();
    const QString stopped = QStringLiteral("The split was cancelled while its clips were being checked, so none of them was put in place. "
                                           "The folder \"%1\" is as it was.").arg(shown);
    const QString failed = QStringLiteral("The split has failed. The part \"Movie_2.mov\" cannot be read. The folder \"%1\" is as it was.").arg(shown);
    const struct Case {
        const char* what;
        tools::SplitStep at;
        bool spoil;   // clip 2 in the staging folder made unreadable before the check
        QString message;
        int placed;   // clips 1 to `placed` in place
    } cases[] = {
        {"while cutting, clip 1 written", tools::SplitStep::ClipWritten, false, {}, 1},
        {"before the check reads", tools::SplitStep::Written, false, stopped, 0},
        {"after the check failed", tools::SplitStep::Checked, true, failed, 0},
        {"after the check passed", tools::SplitStep::Checked, false, {}, 3},
    };
    auto cancelNow = [] {
        QMetaObject::invokeMethod(qApp, [] { if (ProgressBar4K* w = ProgressBar4K::existing()) w->cancel(); }, Qt::BlockingQueuedConnection);
    };
    // The window's split into clips of 2 s, Replace answered: false where the window did not open or
    // the split did not end.
    const auto splitInTheWindow = [&] {
        tools::handOff10(movieAt(movie));
        Window4k* k = Window4k::existing();
        if (!k) return false;
        k->OutField1->setText(QDir(folder).filePath(QStringLiteral("Movie.mov")));
        k->DurationField1->setText(QStringLiteral("2"));
        rec.messages.clear();
        rec.answers = {1};
        k->CreateButton1->click();
        return waitFor([] { return !ProgressBar4K::existing(); }, 60000);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = folderPrint(folder);
        tools::setSplitHook([&](tools::SplitStep step, const QString& answer) {
            if (step == tools::SplitStep::Written && c.spoil) EXPECT_TRUE(writeFile(stagedPart(folder, QStringLiteral("Movie_2.mov")), "spoilt"));
            if (step == c.at && (step != tools::SplitStep::ClipWritten || answer == QLatin1String("1"))) cancelNow();
        });
        ASSERT_TRUE(splitInTheWindow());
        Window4k* k = Window4k::existing();
        ProgressBar4K::waitForWorkers();
        tools::setSplitHook({});
        if (!c.message.isEmpty()) ASSERT_TRUE(waitFor([&] { return !rec.messages.isEmpty(); }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(rec.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_TRUE(k->DoneField1->text().isEmpty());
        auto after = folderPrint(folder);
        auto rest = before;
        for (int n = 1; n <= c.placed; ++n) {
            const QString name = QStringLiteral("Movie_%1.mov").arg(n);
            EXPECT_NEAR(movieSeconds(QDir(folder).filePath(name)), 2, 0.2) << n;
            after.remove(name);
            rest.remove(name);
        }
        EXPECT_TRUE(after == rest) << printDiff(rest, after).toStdString();
        for (int n : {1, 3}) QFile::remove(QDir(folder).filePath(QStringLiteral("Movie_%1.mov").arg(n)));
        ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("Movie_2.mov")), "mine"));
        closeTool<Window4k>();
    }

    // Quit during the check: it returns once the thread has ended, nothing placed and no staging
    // folder left.
    {
        const auto before = folderPrint(folder);
        tools::setSplitHook([&](tools::SplitStep step, const QString&) {
            if (step != tools::SplitStep::Written) return;
            auto* self = static_cast<tools::SplitThread*>(QThread::currentThread());
            QMetaObject::invokeMethod(qApp, [] { ProgressBar4K::stopForQuit(); }, Qt::QueuedConnection);
            while (!self->stopRequested()) QThread::yieldCurrentThread();
        });
        ASSERT_TRUE(splitInTheWindow());
        Window4k* k = Window4k::existing();
        tools::setSplitHook({});
        EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
        EXPECT_TRUE(QDir(folder).entryList({".vistrelle*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
        EXPECT_TRUE(k->DoneField1->text().isEmpty());
        closeTool<Window4k>();
    }

    // In the middle of the real check's reading: the movie read, then the stop, then the clips.
    const auto before = folderPrint(folder);
    tools::SplitPlan plan =
        threeClips(movie, 2, QDir(folder).filePath(QStringLiteral("Movie.mov")), {QDir(folder).filePath(QStringLiteral("Movie_2.mov"))});
    ASSERT_TRUE(plan.staging->valid());
    tools::SplitThread* thread = nullptr;
    plan.check = [&](const QStringList& written, const std::atomic_bool* stop) {
        EXPECT_TRUE(media::streams(movie, media::Lengths::Measured, stop).readable);
        thread->stop();
        return splitsCheck(movie, [&written](int n) { return written.value(n - 1); })(stop);
    };
    thread = new tools::SplitThread(plan, nullptr);
    plan.staging.reset();
    QString unplaced;
    bool ended = false;
    QObject::connect(thread, &tools::SplitThread::stoppedUnplaced, thread, [&](const QString& why) { unplaced = why; });
    QObject::connect(thread, &tools::SplitThread::splitEnded, thread, [&](const QString&) { ended = true; });
    thread->start();
    ASSERT_TRUE(waitFor([&] { return thread->isFinished() && !unplaced.isEmpty(); }, 60000));
    delete thread;
    EXPECT_FALSE(ended);
    EXPECT_EQ(unplaced, stopped);
    EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
    EXPECT_TRUE(noCanary(tmp));
}

// A clip that cannot be cut fails the split with the reason: the system's where the writing was
// refused (here a file size limit: "File too large"; a full drive is in the table of faults of
// test_split), else that the movie cannot be read, or not to its end (a read that fails within the
// last clip's stretch, also where the clips of a movie whose pictures are proved by decoding them
// are compared with the movie's decoding); the folder is as it was, and the message says so.
TEST_F(SplitRun, AClipThatCannotBeWrittenSaysWhy)
{
    const QString folder = hostileFolder(tmp);
    const QString movie = QDir(folder).filePath(QStringLiteral("film.mov"));
    ASSERT_TRUE(makeMovie(movie, 6, QStringLiteral("64x48")));
    // (Their headers first, so that a reading that fails late in the file opens them.)
    const QString plain = QDir(folder).filePath(QStringLiteral("plain.mp4")), refresh = QDir(folder).filePath(QStringLiteral("refresh.mp4"));
    ASSERT_TRUE(makeMovie(plain, 6, QStringLiteral("64x48"), {"-movflags", "+faststart"}));
    ASSERT_TRUE(makeMovie(refresh, 6, QStringLiteral("64x48"), {"-c:v", "libx264", "-x264-params", "intra-refresh=1:keyint=25", "-movflags", "+faststart"}));
    const QString pieces = QDir(folder).filePath(QStringLiteral("pieces.mp4"));
    ASSERT_TRUE(QFile::copy(refresh, pieces));
    ASSERT_TRUE(writeFile(QDir(folder).filePath(QStringLiteral("Movie_2.mov")), "mine"));
    const auto before = folderPrint(folder);
    const QString unread = QStringLiteral("The movie \"%1\" could not be read to its end: %2.");
    const struct Case {
        const char* what;
        QString movie;
        bool limited;
        QString why;
        double failsFrom = 0;   // reads of the movie fail from this part of its size on
        double pieces = 0;      // the movie's decoding for the proofs in pieces of so many seconds
    } cases[] = {
        {"a file size limit", movie, true, QStringLiteral("The split could not write its own files: File too large.")},
        {"no movie", QDir(folder).filePath(QStringLiteral("gone.mov")), false,
         QStringLiteral("Clip 1 could not be cut: the movie \"gone.mov\" cannot be read.")},
        {"a read error", plain, false, unread.arg(QStringLiteral("plain.mp4"), QStringLiteral("Input/output error")), 0.85},
        {"a read error, the clips proved by decoding", refresh, false, unread.arg(QStringLiteral("refresh.mp4"), QStringLiteral("Input/output error")), 0.85},
        {"a read error, the movie decoded in pieces", pieces, false, unread.arg(QStringLiteral("pieces.mp4"), QStringLiteral("Input/output error")), 0.85, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        media::setReadFaultForTests(c.failsFrom > 0 ? c.movie : QString(), qint64(double(QFileInfo(c.movie).size()) * c.failsFrom));
        media::setDecodingPiecesForTests(c.pieces);
        tools::SplitPlan plan =
            threeClips(c.movie, 2, QDir(folder).filePath(QStringLiteral("Movie.mov")), {QDir(folder).filePath(QStringLiteral("Movie_2.mov"))});
        ASSERT_TRUE(plan.staging->valid());
        auto* thread = new tools::SplitThread(plan, nullptr);
        plan.staging.reset();
        QString ended = QStringLiteral("(not ended)");
        QObject::connect(thread, &tools::SplitThread::splitEnded, thread, [&](const QString& problem) { ended = problem; });
        rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
        if (c.limited) {
            const rlimit small{1024, old.rlim_max};
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        thread->start();
        thread->wait();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, xfsz);
        media::setReadFaultForTests(QString(), 0);
        media::setDecodingPiecesForTests(0);
        ASSERT_TRUE(waitFor([&] { return ended != QLatin1String("(not ended)"); }, 10000));
        delete thread;
        EXPECT_EQ(ended, QStringLiteral("The split has failed. %1 The folder \"%2\" is as it was.").arg(c.why, QFileInfo(folder).absoluteFilePath()));
        EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
    }

    EXPECT_TRUE(noCanary(tmp));
}
