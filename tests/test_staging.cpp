// The last step of a size split against a crash at any instant: a helper process runs a split's
// job and is killed (kill -9, by itself) at each point of its commit; then the start-up clean-up
// runs, and the destination's folder must be as it was before the split or as a successful split
// leaves it, nothing between (also with the drive back under another device number, and on a file
// system without a rename that refuses to replace). Then the tables of what may change around that
// step (entries written at its names by another program, failed flushes, a note that cannot be
// written, a kill while the staging folder is made, a folder away at the start, hand-made journals,
// two clean-ups at once, a real drive mounted again through another loop device) and the real
// program telling at start what a clean-up kept.
#include "core/CatalogueLock.h"
#include "jobs/Job.h"
#include "jobs/ProcessGuard.h"
#include "jobs/Staging.h"
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// The parts the helper's split writes, and the earlier files named like parts in the folder: some
// written again, some only removed (a link among them, which goes as a link).
const QStringList kParts{"x-001.mkv", "x-002.mkv", "x-003.mkv", "x-004.mkv"};
const QStringList kRewritten{"x-001.mkv", "x-003.mkv"};
const QStringList kRemoved{"x-007.mkv", "x-009.mkv"};

QByteArray newPart(const QString& name) { return "new " + name.toUtf8(); }

// The folder as the helper's split finds it: the earlier files, a file and a folder of the user's.
void fillFolder(const QString& folder)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/keep.txt"), "mine"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/x-050.mkv")));   // a folder named like a far part
    for (const QString& f : kRewritten) ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + f, "earlier " + f.toUtf8()));
    ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + kRemoved.first(), "earlier"));
    ASSERT_TRUE(QFile::link(QStringLiteral("keep.txt"), folder + QLatin1Char('/') + kRemoved.last()));
    for (const QString& f : kRewritten + kRemoved) ASSERT_TRUE(ageFile(folder + QLatin1Char('/') + f));
}

// The folder after a successful split: the parts in place, the earlier files gone, the rest as it was.
QMap<QString, QString> afterPrint(const QMap<QString, QString>& before)
{
    QMap<QString, QString> after = before;
    for (const QString& f : kRewritten + kRemoved) after.remove(f);
    for (const QString& p : kParts)
        after.insert(p, QString::number(S_IFREG, 8) + QLatin1Char(' ')
                            + QString::fromLatin1(QCryptographicHash::hash(newPart(p), QCryptographicHash::Sha256).toHex()));
    return after;
}

} // namespace

// The helper: in VISTRELLE_TEST_FOLDER, a split's job whose program writes the parts into its
// staging folder, replacing the earlier files named like parts; its commit is killed (SIGKILL) at
// point VISTRELLE_TEST_KILL_AT and has the rename at point VISTRELLE_TEST_FAIL_AT refused (EIO); or
// it is killed at step VISTRELLE_TEST_MAKE_KILL_AT of making its staging folder (0: before the
// note, 1: the note written, 2: the folder made). Prints "ended OUTCOME" and the job's message once
// the job has ended.
TEST(StagingHelper, DISABLED_SplitsAndDiesAtAPoint)
{
    const QString folder = qEnvironmentVariable("VISTRELLE_TEST_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP();
    bool ok = false;
    int killAt = qEnvironmentVariableIntValue("VISTRELLE_TEST_KILL_AT", &ok);
    if (!ok) killAt = -1;
    int failAt = qEnvironmentVariableIntValue("VISTRELLE_TEST_FAIL_AT", &ok);
    if (!ok) failAt = -1;
    // Without a no-replace rename (VISTRELLE_TEST_FALLBACK_STEP: 1 or 2), the kill at a point that
    // renames comes inside that rename, at that step of the fallback.
    const int fallbackStep = qEnvironmentVariableIntValue("VISTRELLE_TEST_FALLBACK_STEP");
    static int current = -1;
    jobs::setStagingHook([killAt, failAt, fallbackStep](int point) {
        current = point;
        if (point == killAt && (fallbackStep == 0 || point == 0 || point == failAt)) ::kill(::getpid(), SIGKILL);
        return point == failAt ? EIO : 0;
    });
    if (fallbackStep)
        files::setNoReplaceFallbackForTests(true, [killAt, fallbackStep](int step, const QString&, const QString&) {
            if (current == killAt && step == fallbackStep) ::kill(::getpid(), SIGKILL);
        });
    const int makeKillAt = qEnvironmentVariableIntValue("VISTRELLE_TEST_MAKE_KILL_AT", &ok);
    if (ok)
        jobs::setStagingMakeHook([makeKillAt](int step) {
            if (step == makeKillAt) ::kill(::getpid(), SIGKILL);
        });
    const jobs::StagingPtr staging = jobs::StagingPtr::create(folder);
    ASSERT_TRUE(staging->valid());
    QString script;
    for (const QString& p : kParts) script += QStringLiteral("printf '%1' > '%2';").arg(QString::fromUtf8(newPart(p)), p);
    auto* job = new jobs::Job({QStringLiteral("sh"), QStringLiteral("-c"), script});
    job->setWorkingDirectory(staging->path());
    const QString stage = staging->path();
    job->expectParts([stage](int n) { return QDir(stage).filePath(QStringLiteral("x-%1.mkv").arg(n, 3, 10, QLatin1Char('0'))); });
    QStringList others;
    for (const QString& f : kRewritten + kRemoved) others << QDir(folder).filePath(f);
    job->stageParts(staging, jobs::identify(others));
    QString said;
    jobs::Outcome outcome = jobs::Outcome::Cancelled;
    bool ended = false;
    QObject::connect(job, &jobs::Job::ended, [&](jobs::Outcome o, const QString& why) {
        outcome = o;
        said = why;
        ended = true;
    });
    job->start();
    ASSERT_TRUE(waitFor([&] { return ended; }, 30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the job and its folder
    std::printf("ended %s\n%s\n", outcome == jobs::Outcome::Success ? "success" : "failure", said.toUtf8().constData());
    std::fflush(stdout);
}

// The table: for a commit that goes well and for one whose seventh rename is refused (then undone),
// the helper killed at every point of its commit in turn, and the start-up clean-up run after each
// kill, with the job's notes in the temporary folder and with that folder emptied (a power cut,
// then a start of the system). Killed before its journal was written, nothing had moved: the folder
// is as before. Killed going forwards, the split is finished: the folder is as after. Killed while
// undoing, it is undone: as before. Past the last point the helper ends by itself, with the same
// folders, and the refused rename's message names the file in the folder. The same holds where the
// drive came back under another device number before the start (a USB drive plugged in again):
// every entry, and the folder itself, is the same one, nothing is told and no note waits; and where
// the file system has no rename that refuses to replace, with the kill inside a rename, between its
// link and its move or after the move (no second name of a file is left behind).
namespace {

struct CrashCase {
    const char* name;
    int failAt;      // the rename refused; -1: none
    bool wipeTemp;   // the temporary folder emptied before the start
    bool remount = false;   // the start sees every device number changed
    int fallbackStep = 0;   // no no-replace rename: killed inside the rename, after its link (1) or the move (2)
};

const CrashCase kCrashCases[] = {
    {"Forwards", -1, false},
    {"ForwardsTemporaryFolderEmptied", -1, true},
    {"ARefusedRenameUndone", 7, false},
    {"ARefusedRenameUndoneTemporaryFolderEmptied", 7, true},
    {"ForwardsTheDriveBackUnderAnotherNumber", -1, false, true},
    {"ForwardsTemporaryFolderEmptiedTheDriveBackUnderAnotherNumber", -1, true, true},
    {"ARefusedRenameUndoneTheDriveBackUnderAnotherNumber", 7, false, true},
    {"ForwardsWithoutANoReplaceRenameKilledAfterALink", -1, false, false, 1},
    {"ForwardsWithoutANoReplaceRenameKilledAfterAMove", -1, false, false, 2},
    {"ARefusedRenameUndoneWithoutANoReplaceRenameKilledAfterALink", 7, false, false, 1},
    {"ARefusedRenameUndoneWithoutANoReplaceRenameKilledAfterAMove", 7, false, false, 2},
};

class StagingCrash : public ::testing::TestWithParam<CrashCase> {};

} // namespace

TEST_P(StagingCrash, TheLastStepEndsWholeOrNotAtAllWhereverItStops)
{
    const CrashCase& c = GetParam();
    bool finished = false;
    for (int kill = 0; !finished && kill < 40; ++kill) {
        SCOPED_TRACE(kill);
        QTemporaryDir tmp, temp, cache;
        const QString folder = tmp.filePath(QStringLiteral("it's a $(touch canary) dir"));
        fillFolder(folder);
        const auto before = folderPrint(folder);
        const auto after = afterPrint(before);

        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
        env.insert(QStringLiteral("VISTRELLE_TEST_FOLDER"), folder);
        env.insert(QStringLiteral("VISTRELLE_TEST_KILL_AT"), QString::number(kill));
        env.insert(QStringLiteral("VISTRELLE_TEST_FAIL_AT"), QString::number(c.failAt));
        if (c.fallbackStep) env.insert(QStringLiteral("VISTRELLE_TEST_FALLBACK_STEP"), QString::number(c.fallbackStep));
        helper.setProcessEnvironment(env);
        helper.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests", "--gtest_filter=StagingHelper.DISABLED_SplitsAndDiesAtAPoint"});
        ASSERT_TRUE(helper.waitForFinished(60000));
        const QByteArray out = helper.readAllStandardOutput();
        const QString notes = cache.filePath(QStringLiteral("vistrelle-splits"));
        bool rolledBack = c.failAt >= 0;
        if (helper.exitStatus() == QProcess::NormalExit) {
            // Past the last point: the helper's split has ended by itself.
            finished = true;
            ASSERT_EQ(helper.exitCode(), 0) << out.constData();
            if (c.failAt < 0) {
                EXPECT_TRUE(out.contains("\nended success\n")) << out.constData();
            } else {
                EXPECT_TRUE(out.contains(("\nended failure\n" + QFile::encodeName(folder) + "/x-007.mkv could not be removed: "
                                          + QFile::encodeName(files::systemReason(EIO)) + ". The folder is as it was before.")))
                    << out.constData();
            }
        } else {
            // Killed: nothing of the helper ran after the point. A start cleans up.
            const QStringList jobDirs = QDir(temp.path()).entryList({QStringLiteral("vistrelle-job-*")}, QDir::Dirs | QDir::Hidden);
            ASSERT_EQ(jobDirs.size(), 1);
            if (c.wipeTemp)
                for (const QString& d : jobDirs) ASSERT_TRUE(QDir(temp.filePath(d)).removeRecursively());
            if (c.remount) files::setDeviceOffsetForTests(quint64(1) << 40);
            files::setNoReplaceFallbackForTests(c.fallbackStep != 0);
            jobs::removeLeftovers(temp.path(), notes);
            files::setNoReplaceFallbackForTests(false);
            files::setDeviceOffsetForTests(0);
            // Before the journal nothing had moved, and up to the refused rename it went forwards.
            rolledBack = kill == 0 || (c.failAt >= 0 && kill > c.failAt);
        }
        const QSet<QString> parts(kParts.begin(), kParts.end());
        if (rolledBack) EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
        else EXPECT_TRUE(folderPrint(folder, parts) == after) << printDiff(after, folderPrint(folder, parts)).toStdString();
        EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("vistrelle-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(notes).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("canary"))));
    }
    EXPECT_TRUE(finished);
}

INSTANTIATE_TEST_SUITE_P(Cases, StagingCrash, ::testing::ValuesIn(kCrashCases),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

namespace {

// The folder's print without the program's own hidden folders (a staging folder, a kept one).
QMap<QString, QString> userPrint(const QString& folder, const QSet<QString>& loose = {})
{
    QMap<QString, QString> print = folderPrint(folder, loose);
    for (auto it = print.begin(); it != print.end();)
        it = it.key().startsWith(QLatin1String(".vistrelle_")) ? print.erase(it) : std::next(it);
    return print;
}

// The entries of `folder` whose names start with `prefix`.
QStringList entriesLike(const QString& folder, const QString& prefix)
{
    return QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// `before` with the entries at `names` (and below them) as they are in the folder now.
QMap<QString, QString> withNow(QMap<QString, QString> before, const QString& folder, const QStringList& names)
{
    const QMap<QString, QString> now = userPrint(folder);
    auto touched = [&](const QString& key) {
        return std::any_of(names.begin(), names.end(), [&](const QString& n) { return key == n || key.startsWith(n + QLatin1Char('/')); });
    };
    for (auto it = before.begin(); it != before.end();) it = touched(it.key()) ? before.erase(it) : std::next(it);
    for (auto it = now.begin(); it != now.end(); ++it)
        if (touched(it.key())) before.insert(it.key(), it.value());
    return before;
}

// Puts a new file of the user's at `path`, in one rename (another program saving its file).
void replaceWithNew(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(writeFile(path + QStringLiteral(".saving"), bytes));
    ASSERT_EQ(files::renameReplacing(path + QStringLiteral(".saving"), path), 0);
}

void makeFolderWithFile(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(writeFile(path + QStringLiteral("/inside.txt"), "the user's"));
}

QStringList earlierPaths(const QString& folder)
{
    QStringList paths;
    for (const QString& f : kRewritten + kRemoved) paths << QDir(folder).filePath(f);
    return paths;
}

// The notes folder's entries of the given kinds.
QStringList notesLike(const QString& notes, const QStringList& prefixes)
{
    QStringList found;
    for (const QString& p : prefixes) found += entriesLike(notes, p);
    return found;
}

// A split's helper process (StagingHelper above) killed at `killAt`, with its notes in `temp` and
// `cache`; true when it was killed there.
bool crashAt(const QString& folder, const QString& temp, const QString& cache, int killAt)
{
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    env.insert(QStringLiteral("VISTRELLE_TEST_FOLDER"), folder);
    env.insert(QStringLiteral("VISTRELLE_TEST_KILL_AT"), QString::number(killAt));
    helper.setProcessEnvironment(env);
    helper.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=StagingHelper.DISABLED_SplitsAndDiesAtAPoint"});
    return helper.waitForFinished(60000) && helper.exitStatus() == QProcess::CrashExit;
}

// The cache folder (where the staging folders' notes are) and the temporary folder in folders of
// their own, and no test hook.
class StagingRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        hadCache_ = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        oldCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        jobs::setStagingHook({});
    }
    void TearDown() override
    {
        jobs::setStagingHook({});
        files::setNoReplaceFallbackForTests(false);
        if (hadCache_) qputenv("XDG_CACHE_HOME", oldCache_);
        else qunsetenv("XDG_CACHE_HOME");
    }
    QString notes() const { return cache.filePath(QStringLiteral("vistrelle-splits")); }
    // The start-up clean-up, then what it tells the user (taken: told once).
    QStringList recover()
    {
        jobs::removeLeftovers(temp.path(), notes());
        return told();
    }
    QStringList told()
    {
        QStringList said;
        jobs::tellStagingNews([&](const QString& text) { return said << text, true; }, notes());
        return said;
    }
    // A staging folder in `folder` holding the parts, as the split's program leaves it.
    jobs::StagingPtr staged(const QString& folder, QStringList* parts)
    {
        auto s = jobs::StagingPtr::create(folder);
        EXPECT_TRUE(s->valid());
        for (const QString& p : kParts) {
            EXPECT_TRUE(writeFile(QDir(s->path()).filePath(p), newPart(p)));
            *parts << QDir(s->path()).filePath(p);
        }
        return s;
    }

    QTemporaryDir cache, temp, tmp;

private:
    bool hadCache_ = false;
    QByteArray oldCache_;
};

// Whether `text` tells every file a kept folder holds, with its size (the journal aside).
::testing::AssertionResult tellsWhatItHolds(const QString& text, const QString& kept)
{
    QDirIterator it(kept, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (f.fileName().startsWith(QLatin1String(".vistrelle_journal"))) continue;
        ++files;
        const QString line = QStringLiteral("\"%1\" (%2)").arg(f.fileName(), QLocale::c().formattedDataSize(f.size(), 1, QLocale::DataSizeSIFormat));
        if (!text.contains(line)) return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" lacks " << line.toStdString();
    }
    if (files == 0) return ::testing::AssertionFailure() << kept.toStdString() << " holds no file";
    return ::testing::AssertionSuccess();
}

// Whether `text` holds each of `parts` ("%1" standing for the destination's folder).
::testing::AssertionResult says(const QString& text, const QStringList& parts, const QString& folder)
{
    for (const QString& p : parts)
        if (!text.contains(QString(p).replace(QStringLiteral("%1"), folder)))
            return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" lacks \"" << p.toStdString() << "\"";
    return ::testing::AssertionSuccess();
}

} // namespace

// The earlier files are taken by their identity, as they were when the user was asked: an entry
// that another program put at a planned name afterwards, or an earlier file it changed in place
// (rewritten, appended to, truncated, touched), before the last step or between the look and the
// rename of one of its steps, is never moved nor removed; the step is undone and the user is told
// which file changed. A file of the user's that cannot be put back (its name taken meanwhile) is
// kept, and the message says where.
TEST_F(StagingRows, AnEntryThatChangedSinceTheQuestionIsNeverTaken)
{
    struct Row {
        std::string what;
        int at;                                       // the commit's point where the change comes; -1: before the commit
        std::function<void(const QString&)> change;   // in the destination's folder
        QStringList touched;                          // the names the change writes
        QStringList said;                             // what the message holds; empty: the split succeeds
        QString keptEarlier;                          // an earlier file that stays in a kept folder
    };
    // "When you were asked" only of a file the user was asked about.
    const QString isNot = QStringLiteral(" is not the file it was when you were asked");
    const QString wrote = QStringLiteral(" was written by another program while the split ran.");
    QList<Row> rows{
        {"nothing changed", -1, [](const QString&) {}, {}, {}, {}},
        {"an earlier file removed meanwhile", -1, [](const QString& f) { QFile::remove(f + "/x-009.mkv"); }, {"x-009.mkv"}, {}, {}},
        {"a file written at a part's free name", -1, [](const QString& f) { writeFile(f + "/x-002.mkv", "someone's"); }, {"x-002.mkv"},
         {"%1/x-002.mkv" + wrote, "Nothing in the folder was changed."}, {}},
        {"a folder with contents made at a part's free name", -1, [](const QString& f) { makeFolderWithFile(f + "/x-004.mkv"); },
         {"x-004.mkv"}, {"%1/x-004.mkv is a folder, so the part of that name cannot take its place. Nothing in the folder was changed."}, {}},
        {"an earlier file replaced by another", -1, [](const QString& f) { replaceWithNew(f + "/x-003.mkv", "newer"); }, {"x-003.mkv"},
         {"%1/x-003.mkv" + isNot, "Nothing in the folder was changed."}, {}},
        {"a removed earlier file replaced by a folder", -1,
         [](const QString& f) {
             QFile::remove(f + "/x-009.mkv");
             makeFolderWithFile(f + "/x-009.mkv");
         },
         {"x-009.mkv"}, {"%1/x-009.mkv" + isNot}, {}},
        // Point 1 comes just before the first earlier file goes aside, point 2 before its part
        // takes its name, point 8 before the last earlier file goes aside.
        {"an earlier file replaced between the look and the rename", 1,
         [](const QString& f) { replaceWithNew(f + "/x-001.mkv", "newer"); }, {"x-001.mkv"},
         {"%1/x-001.mkv" + isNot, "The folder is as it was before."}, {}},
        {"the last earlier file replaced between the look and the rename", 8,
         [](const QString& f) { replaceWithNew(f + "/x-009.mkv", "newer"); }, {"x-009.mkv"},
         {"%1/x-009.mkv" + isNot, "The folder is as it was before."}, {}},
        {"a file written at a part's name once its earlier file went aside", 2,
         [](const QString& f) { writeFile(f + "/x-001.mkv", "someone's"); }, {"x-001.mkv"},
         {"%1/x-001.mkv" + isNot, "The earlier %1/x-001.mkv is kept in %1/.vistrelle_kept_"}, "x-001.mkv"},
    };
    // Changed in place: an earlier file that a part replaces, before the last step; one that only
    // goes, between the look and the rename (point 7).
    for (const InPlaceChange& c : inPlaceChanges()) {
        const auto in = [c](const QString& name) { return [c, name](const QString& f) { EXPECT_TRUE(c.change(f + "/" + name)); }; };
        rows.append({std::string("x-003.mkv ") + c.what + " before the last step", -1, in("x-003.mkv"), {"x-003.mkv"},
                     {"%1/x-003.mkv" + isNot, "Nothing in the folder was changed."}, {}});
        rows.append({std::string("x-007.mkv ") + c.what + " between the look and the rename", 7, in("x-007.mkv"), {"x-007.mkv"},
                     {"%1/x-007.mkv" + isNot, "The folder is as it was before."}, {}});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmpRow;
        const QString folder = tmpRow.filePath(QStringLiteral("it's a $(touch canary) dir"));
        fillFolder(folder);
        auto expected = userPrint(folder);
        QStringList parts;
        const jobs::StagingPtr staging = staged(folder, &parts);
        const jobs::EarlierFiles asked = jobs::identify(earlierPaths(folder));   // the question
        auto change = [&] {
            row.change(folder);
            expected = withNow(expected, folder, row.touched);
        };
        if (row.at < 0) change();
        jobs::setStagingHook([&](int point) {
            if (point == row.at) change();
            return 0;
        });
        const QString said = staging->commit(parts, asked);
        jobs::setStagingHook({});
        staging->remove();
        if (row.said.isEmpty()) {
            EXPECT_EQ(said, QString());
            expected = afterPrint(expected);
        } else {
            EXPECT_TRUE(says(said, row.said, folder));
            EXPECT_EQ(said.contains(QLatin1String("when you were asked")), row.said.join(' ').contains(QLatin1String("when you were asked")))
                << said.toStdString();
        }
        // The parts are new files: their inodes and times are not compared.
        const QSet<QString> loose = row.said.isEmpty() ? QSet<QString>(kParts.begin(), kParts.end()) : QSet<QString>();
        EXPECT_TRUE(userPrint(folder, loose) == expected) << printDiff(expected, userPrint(folder, loose)).toStdString();
        const QStringList kept = entriesLike(folder, QStringLiteral(".vistrelle_kept_"));
        EXPECT_EQ(kept.size(), row.keptEarlier.isEmpty() ? 0 : 1);
        if (!row.keptEarlier.isEmpty() && kept.size() == 1) {
            const QStringList aside = entriesLike(folder + QLatin1Char('/') + kept.first(), QStringLiteral(".earlier_"));
            ASSERT_EQ(aside.size(), 1);
            const QString keptFile = folder + QLatin1Char('/') + kept.first() + QLatin1Char('/') + aside.first() + QLatin1Char('/') + row.keptEarlier;
            EXPECT_EQ(readAll(keptFile), QStringLiteral("earlier ") + row.keptEarlier);
            EXPECT_TRUE(said.contains(folder + QLatin1Char('/') + kept.first() + QLatin1Char('/') + aside.first()));
            EXPECT_TRUE(tellsWhatItHolds(said, folder + QLatin1Char('/') + kept.first()));
        }
        // Nothing is left that a clean-up could finish. A kept folder is told again by the next
        // start (the message may not have reached the user); nothing else is.
        EXPECT_TRUE(entriesLike(folder, QStringLiteral(".vistrelle_split_")).isEmpty());
        const auto now = userPrint(folder);
        const QStringList later = recover();
        EXPECT_EQ(later.size(), kept.size());
        if (!kept.isEmpty() && !later.isEmpty()) EXPECT_TRUE(tellsWhatItHolds(later.first(), folder + QLatin1Char('/') + kept.first()));
        EXPECT_TRUE(userPrint(folder) == now) << printDiff(now, userPrint(folder)).toStdString();
        EXPECT_FALSE(QFileInfo::exists(tmpRow.filePath(QStringLiteral("canary"))));
    }
}

// A flush to disk that fails anywhere in the last step fails the split, and leaves nothing that a
// clean-up could finish later (the same job's, or the next start's): the folder stays as it was,
// and the message gives the system's reason and says that it is so, naming no file of the folder
// (the split wrote none: its parts bear the names of the user's files). Nothing of the user's is
// then in the staging folder, so nothing is kept: not even where the journal cannot surely be
// taken away (every flush of the staging folder fails), where the parts go before it.
TEST_F(StagingRows, AFailedFlushLeavesTheFolderAsItWas)
{
    enum class What { Part, Journal, Staging, Aside, Folder };
    struct Row {
        const char* what;
        What flushOf;
        int nth;   // which flush of that kind fails, from 0; -1: every one
        QString said;
    };
    // Before the renames the split's own files could not be written; after them, its record of them.
    const QString unchanged = "The split could not write its own files: " + files::systemReason(EIO) + ". Nothing in the folder was changed.";
    const QString asBefore = "The split's last step could not be written to disk: " + files::systemReason(EIO) + ". The folder is as it was before.";
    const Row rows[] = {
        {"a part", What::Part, 1, unchanged},
        {"the journal", What::Journal, 0, unchanged},
        {"the staging folder once the journal took its name", What::Staging, 0, unchanged},
        {"the folder before the renames", What::Folder, 0, unchanged},
        {"the folder after the renames", What::Folder, 1, asBefore},
        {"the aside folder after the renames", What::Aside, 0, asBefore},
        {"the journal that says the renames are done", What::Journal, 1, asBefore},
        {"every part", What::Part, -1, unchanged},
        {"the journal, every time", What::Journal, -1, unchanged},
        {"the staging folder, every time", What::Staging, -1, unchanged},
        {"the aside folder, every time", What::Aside, -1, asBefore},
        {"the folder, every time", What::Folder, -1, unchanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmpRow;
        const QString folder = tmpRow.filePath(QStringLiteral("it's a $(touch canary) dir"));
        fillFolder(folder);
        const auto before = userPrint(folder);
        QStringList parts;
        const jobs::StagingPtr staging = staged(folder, &parts);
        const QString stage = staging->path();
        int seen = 0;
        jobs::setStagingHook({}, [&](const QString& path) {
            const What what = path.contains(QLatin1String("/.earlier_")) ? What::Aside
                              : path.startsWith(stage + QLatin1Char('/'))
                                  ? (path.contains(QLatin1String(".vistrelle_journal")) ? What::Journal : What::Part)
                              : path == stage ? What::Staging
                                              : What::Folder;
            if (what != row.flushOf) return 0;
            return row.nth < 0 || seen++ == row.nth ? EIO : 0;
        });
        const QString said = staging->commit(parts, jobs::identify(earlierPaths(folder)));
        staging->remove();
        jobs::setStagingHook({});
        EXPECT_EQ(said, row.said);
        EXPECT_TRUE(userPrint(folder) == before) << printDiff(before, userPrint(folder)).toStdString();
        EXPECT_TRUE(entriesLike(folder, QStringLiteral(".vistrelle_")).isEmpty()) << entriesLike(folder, ".vistrelle_").join(' ').toStdString();
        EXPECT_TRUE(recover().isEmpty());
        EXPECT_TRUE(userPrint(folder) == before) << printDiff(before, userPrint(folder)).toStdString();
        EXPECT_TRUE(notesLike(notes(), {"split-", "waiting-", "news-", "pending-"}).isEmpty());
    }
}

// A note that cannot be written (the cache folder is a file, or full, or open to others) refuses
// the split before anything is made: no staging folder, the folder unchanged, the system's reason
// told; and a commit of it changes nothing either.
TEST_F(StagingRows, ANoteThatCannotBeWrittenStopsTheSplitBeforeItChangesAnything)
{
    struct Row {
        const char* what;
        int err;
        std::function<bool(const QString& cache)> make;   // false: cannot be made here (skipped)
    };
    const Row rows[] = {
        {"the cache folder is a file", ENOTDIR, [](const QString& c) { return writeFile(c, "a file"); }},
        {"the notes folder is open to others", EACCES,
         [](const QString& c) { return QDir().mkpath(c + "/vistrelle-splits") && ::chmod(QFile::encodeName(c + "/vistrelle-splits").constData(), 0777) == 0; }},
        {"the cache folder is full", ENOSPC,
         [](const QString& c) {
             // A small file system of its own, filled up.
             if (!QDir().mkpath(c) || QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", c}) != 0) return false;
             QFile fill(c + "/fill");
             if (!fill.open(QIODevice::WriteOnly)) return false;
             const QByteArray block(4096, 'x');
             while (fill.write(block) == block.size() && fill.flush()) {}
             return true;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmpRow;
        const QString folder = tmpRow.filePath(QStringLiteral("it's a $(touch canary) dir"));
        fillFolder(folder);
        const auto before = folderPrint(folder);
        const QString cacheRow = tmpRow.filePath(QStringLiteral("cache"));
        qputenv("XDG_CACHE_HOME", cacheRow.toUtf8());
        const bool made = row.make(cacheRow);
        struct Unmount {
            QString at;
            ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
        } unmount{row.err == ENOSPC ? cacheRow : QString()};
        if (!made) {
            qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
            std::printf("skipped: %s cannot be made here\n", row.what);
            continue;
        }
        {
            jobs::Staging staging(folder);
            EXPECT_FALSE(staging.valid());
            EXPECT_TRUE(staging.error().contains(files::systemReason(row.err))) << staging.error().toStdString();
            EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
            const QString said = staging.commit({}, jobs::identify(earlierPaths(folder)));
            EXPECT_TRUE(says(said, {"The folder for its parts could not be made in \"%1\": ", files::systemReason(row.err), "Nothing in the folder was changed."}, folder))
                << said.toStdString();
        }
        EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
        EXPECT_TRUE(notesLike(cacheRow + QStringLiteral("/vistrelle-splits"), {"split-", "pending-"}).isEmpty());
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    }
}

// A kill while a staging folder is being made (before its note, with its note written, with the
// folder made) leaves nothing that the next start does not take away: no folder that no note
// names, no note that waits, nothing told.
TEST_F(StagingRows, AKillWhileTheStagingFolderIsMadeLeavesNothingBehind)
{
    for (int step = 0; step <= 2; ++step) {
        SCOPED_TRACE(step);
        QTemporaryDir tmpRow, tempRow;
        const QString folder = tmpRow.filePath(QStringLiteral("it's a $(touch canary) dir"));
        fillFolder(folder);
        const auto before = folderPrint(folder);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tempRow.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
        env.insert(QStringLiteral("VISTRELLE_TEST_FOLDER"), folder);
        env.insert(QStringLiteral("VISTRELLE_TEST_MAKE_KILL_AT"), QString::number(step));
        helper.setProcessEnvironment(env);
        helper.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests", "--gtest_filter=StagingHelper.DISABLED_SplitsAndDiesAtAPoint"});
        ASSERT_TRUE(helper.waitForFinished(60000));
        ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit);
        // Once the folder is made, its note names it.
        if (step == 2) EXPECT_EQ(entriesLike(folder, QStringLiteral(".vistrelle_split_")).size(), 1);
        const QStringList said = recover();
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
        EXPECT_TRUE(notesLike(notes(), {"split-", "waiting-", "news-"}).isEmpty());
    }
}

// Where the file system has no rename that refuses to replace, the fallback (a link, then the old
// name moved away) never removes a file that another program saved at the old name between its
// steps: the file stays at its name. An earlier file that only goes is gone all the same (the user
// agreed); where a part was to take the name, the step is undone and the earlier file is kept and
// told. An earlier file changed in place between the steps (both names show the change) is not the
// one agreed to: the step is undone, and the file is back at its name as the other program left it.
TEST_F(StagingRows, WithoutANoReplaceRenameAFileSavedMeanwhileIsNeverRemoved)
{
    enum class Outcome { Done, Undone, Kept };
    struct Row {
        const char* what;
        QString name;   // the earlier file being set aside when the other program writes
        int step;       // 1: after the link; 2: after the old name was moved away
        bool inPlace;   // rewritten in place (else a new file saved at its name)
        Outcome outcome;
    };
    const Row rows[] = {
        {"an earlier file that goes, saved after the link", "x-007.mkv", 1, false, Outcome::Done},
        {"an earlier file that goes, saved after the move", "x-007.mkv", 2, false, Outcome::Done},
        {"an earlier file that a part replaces, saved after the link", "x-001.mkv", 1, false, Outcome::Kept},
        {"an earlier file that a part replaces, saved after the move", "x-003.mkv", 2, false, Outcome::Kept},
        {"an earlier file that goes, rewritten in place after the link", "x-007.mkv", 1, true, Outcome::Undone},
        {"an earlier file that a part replaces, rewritten in place after the link", "x-001.mkv", 1, true, Outcome::Undone},
    };
    const QByteArray written = "saved by another program";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmpRow;
        const QString folder = tmpRow.filePath(QStringLiteral("it's a $(touch canary) dir"));
        fillFolder(folder);
        auto expected = userPrint(folder);
        QStringList parts;
        const jobs::StagingPtr staging = staged(folder, &parts);
        const jobs::EarlierFiles asked = jobs::identify(earlierPaths(folder));
        const QString at = folder + QLatin1Char('/') + row.name;
        bool saved = false;
        files::setNoReplaceFallbackForTests(true, [&](int step, const QString& from, const QString&) {
            if (saved || step != row.step || from != at) return;
            saved = true;
            if (row.inPlace) EXPECT_TRUE(writeFile(at, written));
            else replaceWithNew(at, written);
        });
        const QString said = staging->commit(parts, asked);
        files::setNoReplaceFallbackForTests(false);
        staging->remove();
        ASSERT_TRUE(saved);
        EXPECT_EQ(readAll(at), QString::fromUtf8(written));
        QSet<QString> loose{row.name};
        const QStringList kept = entriesLike(folder, QStringLiteral(".vistrelle_kept_"));
        switch (row.outcome) {
        case Outcome::Done:
            EXPECT_EQ(said, QString());
            expected = afterPrint(expected);
            loose.unite(QSet<QString>(kParts.begin(), kParts.end()));
            EXPECT_TRUE(entriesLike(folder, QStringLiteral(".vistrelle_")).isEmpty());
            break;
        case Outcome::Undone:
            EXPECT_TRUE(says(said, {"%1/" + row.name + " is not the file it was when you were asked", "The folder is as it was before."}, folder))
                << said.toStdString();
            EXPECT_TRUE(kept.isEmpty());
            break;
        case Outcome::Kept:
            EXPECT_TRUE(says(said, {"%1/" + row.name + " is not the file it was when you were asked", "The earlier %1/" + row.name + " is kept in"}, folder))
                << said.toStdString();
            ASSERT_EQ(kept.size(), 1);
            EXPECT_TRUE(tellsWhatItHolds(said, folder + QLatin1Char('/') + kept.first()));
            break;
        }
        expected.insert(row.name, userPrint(folder, loose).value(row.name));
        EXPECT_TRUE(userPrint(folder, loose) == expected) << printDiff(expected, userPrint(folder, loose)).toStdString();
        // No file of our own is left beside the user's.
        EXPECT_TRUE(entriesLike(folder, QStringLiteral(".vistrelle_moving_")).isEmpty());
        EXPECT_EQ(recover().size(), row.outcome == Outcome::Kept ? 1 : 0);
    }
}

// After a crash in the last step, the next start finishes it only while every entry is still the
// one its journal names: a file of the user's written or a folder made at a planned name between
// the crash and the start is never taken, the step is undone, and the user is told. An earlier file
// that cannot get its name back is kept, and the user is told where.
TEST_F(StagingRows, TheStartUndoesAStepWhoseEntriesChangedAfterTheCrash)
{
    struct Row {
        const char* what;
        int killAt;   // 1, 4, 7, 8: before an earlier file goes aside; 2, 3, 5, 6: before a part takes its name
        std::function<void(const QString&)> change;
        QStringList touched;
        QStringList said;
        QString keptEarlier;
    };
    const QString isNot = QStringLiteral(" is not the file it was when you were asked");
    const QString stopped = QStringLiteral("A split into the folder \"%1\" was stopped when the program ended.");
    const QList<Row> rows{
        {"an earlier file replaced", 7, [](const QString& f) { replaceWithNew(f + "/x-007.mkv", "newer"); }, {"x-007.mkv"},
         {stopped, "%1/x-007.mkv" + isNot, "The folder is as it was before the split."}, {}},
        {"a folder made at an earlier file's name", 8,
         [](const QString& f) {
             QFile::remove(f + "/x-009.mkv");
             makeFolderWithFile(f + "/x-009.mkv");
         },
         {"x-009.mkv"}, {stopped, "%1/x-009.mkv" + isNot, "The folder is as it was before the split."}, {}},
        {"an earlier file appended to", 7,
         [](const QString& f) {
             QFile file(f + "/x-007.mkv");
             EXPECT_TRUE(file.open(QIODevice::Append) && file.write("more") == 4);
         },
         {"x-007.mkv"}, {stopped, "%1/x-007.mkv" + isNot, "The folder is as it was before the split."}, {}},
        {"a file written at a part's name", 3, [](const QString& f) { writeFile(f + "/x-002.mkv", "someone's"); }, {"x-002.mkv"},
         {stopped, "%1/x-002.mkv was written by another program while the split ran.", "The folder is as it was before the split."}, {}},
        {"a placed part replaced by a file of the user's", 3, [](const QString& f) { replaceWithNew(f + "/x-001.mkv", "mine now"); },
         {"x-001.mkv"}, {stopped, "could not be finished, nor undone", "The earlier %1/x-001.mkv is kept in %1/.vistrelle_kept_"},
         "x-001.mkv"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmpRow, tempRow;
        const QString folder = tmpRow.filePath(QStringLiteral("it's a $(touch canary) dir"));
        fillFolder(folder);
        auto expected = userPrint(folder);
        ASSERT_TRUE(crashAt(folder, tempRow.path(), cache.path(), row.killAt));
        row.change(folder);
        expected = withNow(expected, folder, row.touched);
        jobs::removeLeftovers(tempRow.path(), notes());
        const QStringList said = told();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(says(said.first(), row.said, folder));
        EXPECT_EQ(said.first().contains(QLatin1String("when you were asked")), row.said.join(' ').contains(QLatin1String("when you were asked")))
            << said.first().toStdString();
        EXPECT_TRUE(userPrint(folder) == expected) << printDiff(expected, userPrint(folder)).toStdString();
        const QStringList kept = entriesLike(folder, QStringLiteral(".vistrelle_kept_"));
        EXPECT_EQ(kept.size(), row.keptEarlier.isEmpty() ? 0 : 1);
        if (!row.keptEarlier.isEmpty() && kept.size() == 1) {
            const QString aside = folder + QLatin1Char('/') + kept.first() + QLatin1Char('/')
                                  + entriesLike(folder + QLatin1Char('/') + kept.first(), QStringLiteral(".earlier_")).value(0);
            EXPECT_EQ(readAll(aside + QLatin1Char('/') + row.keptEarlier), QStringLiteral("earlier ") + row.keptEarlier);
            EXPECT_TRUE(said.first().contains(aside)) << said.first().toStdString();
            EXPECT_TRUE(tellsWhatItHolds(said.first(), folder + QLatin1Char('/') + kept.first()));
        }
        EXPECT_TRUE(entriesLike(folder, QStringLiteral(".vistrelle_split_")).isEmpty());
        EXPECT_TRUE(notesLike(notes(), {"split-", "waiting-", "news-"}).isEmpty());
        EXPECT_TRUE(QDir(tempRow.path()).entryList({QStringLiteral("vistrelle-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

// A start after a crash whose flushes to disk fail (the folder, the journal, the staging folder,
// each every time) cannot finish the split: it undoes it, says so once with the system's reason,
// keeps nothing, and a later start finds nothing more to do.
TEST_F(StagingRows, AStartWhoseFlushesFailUndoesTheSplitAndSaysSo)
{
    const char* rows[] = {"the folder", "the journal", "the staging folder"};
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        QTemporaryDir tmpRow, tempRow;
        const QString folder = tmpRow.filePath(QStringLiteral("it's a $(touch canary) dir"));
        fillFolder(folder);
        const auto before = userPrint(folder);
        ASSERT_TRUE(crashAt(folder, tempRow.path(), cache.path(), 5));
        const QString staging = folder + QLatin1Char('/') + entriesLike(folder, QStringLiteral(".vistrelle_split_")).value(0);
        jobs::setStagingHook({}, [&](const QString& path) {
            const bool journal = path.endsWith(QLatin1String(".vistrelle_journal.new"));
            const bool hit = row == rows[0] ? path == folder : row == rows[1] ? journal : path == staging;
            return hit ? EIO : 0;
        });
        jobs::removeLeftovers(tempRow.path(), notes());
        jobs::setStagingHook({});
        const QStringList said = told();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(says(said.first(), {"A split into the folder \"%1\" was stopped", "The split's last step could not be written to disk: " + files::systemReason(EIO),
                                        "The folder is as it was before the split."},
                         folder));
        EXPECT_TRUE(userPrint(folder) == before) << printDiff(before, userPrint(folder)).toStdString();
        EXPECT_TRUE(entriesLike(folder, QStringLiteral(".vistrelle_")).isEmpty());
        EXPECT_TRUE(recover().isEmpty());
        EXPECT_TRUE(userPrint(folder) == before) << printDiff(before, userPrint(folder)).toStdString();
        EXPECT_TRUE(notesLike(notes(), {"split-", "waiting-", "news-"}).isEmpty());
    }
}

// A start while the destination's folder is not there (a drive not mounted, another folder mounted
// in its place) keeps the note and says so once; a later start, with the folder back, finishes the
// split.
TEST_F(StagingRows, AStartWithoutTheFolderLeavesTheSplitForALaterStart)
{
    const QString drive = tmp.filePath(QStringLiteral("drive"));
    const QString folder = drive + QStringLiteral("/it's a $(touch canary) dir");
    fillFolder(folder);
    const auto after = afterPrint(userPrint(folder));
    ASSERT_TRUE(crashAt(folder, temp.path(), cache.path(), 4));
    ASSERT_EQ(notesLike(notes(), {"split-"}).size(), 1);

    ASSERT_TRUE(QDir().rename(drive, drive + QStringLiteral("-away")));
    QStringList said = recover();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(says(said.first(), {"A split into the folder \"%1\" was stopped", "cannot be found now", "at a later start"}, folder));
    EXPECT_EQ(notesLike(notes(), {"split-", "waiting-"}).size(), 1);

    // Another, empty folder at the same path: still not the split's folder. Nothing is told again.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(recover().isEmpty());
    EXPECT_EQ(notesLike(notes(), {"split-", "waiting-"}).size(), 1);
    ASSERT_TRUE(QDir(drive).removeRecursively());

    ASSERT_TRUE(QDir().rename(drive + QStringLiteral("-away"), drive));
    EXPECT_TRUE(recover().isEmpty());
    const QSet<QString> loose(kParts.begin(), kParts.end());
    EXPECT_TRUE(folderPrint(folder, loose) == after) << printDiff(after, folderPrint(folder, loose)).toStdString();
    EXPECT_TRUE(notesLike(notes(), {"split-", "waiting-", "news-", "pending-"}).isEmpty());
    EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("vistrelle-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// Journals the program did not write as they are (damaged, made by hand) are never acted on beyond
// what they may: names that leave the folder, an aside folder that is a link, a folder's identity
// refuse the whole journal (the staging folder is kept and the user told where); identities that
// do not match move nothing (the step is undone, the user told); a journal naming a file of the
// user's that was never set aside takes nothing away.
TEST_F(StagingRows, AJournalIsActedOnOnlyWhereItMatches)
{
    struct Row {
        const char* what;
        QByteArray journal;   // %ASIDE: the aside folder's name; %KEEP, %PART, %FOLDER: the identities of keep.txt, the part, x-050.mkv
                              // (as older journals wrote them); %LATER: x-001.mkv's, one nanosecond later
        const char* said;     // "": nothing told
        bool kept;
        bool asideIsLink = false;
    };
    const QByteArray place = R"(["place","x-001.mkv","%PART"])";
    const Row rows[] = {
        {"garbage", "not a journal {", "cannot be used", true},
        {"a name with a slash", R"({"state":"forward","aside":"%ASIDE","steps":[["aside","sub/keep.txt","%KEEP"],)" + place + "]}",
         "cannot be used", true},
        {"a name \"..\"", R"({"state":"forward","aside":"%ASIDE","steps":[["aside","..","%KEEP"],)" + place + "]}", "cannot be used", true},
        {"an absolute path", R"({"state":"done","aside":"%ASIDE","steps":[["aside","/etc/hostname","%KEEP"],)" + place + "]}",
         "cannot be used", true},
        {"an aside folder outside", R"({"state":"done","aside":"../x","steps":[["aside","keep.txt","%KEEP"],)" + place + "]}",
         "cannot be used", true},
        {"an aside folder that is a link to the folder",
         R"({"state":"done","aside":"%ASIDE","steps":[["aside","keep.txt","%KEEP"],)" + place + "]}", "cannot be used", true, true},
        {"a folder's identity", R"({"state":"forward","aside":"%ASIDE","steps":[["aside","x-050.mkv","%FOLDER"],)" + place + "]}",
         "cannot be used", true},
        {"no part", R"({"state":"forward","aside":"%ASIDE","steps":[["aside","keep.txt","%KEEP"]]})", "cannot be used", true},
        {"an identity that does not match", R"({"state":"forward","aside":"%ASIDE","steps":[["aside","keep.txt","1 2 32768"],)" + place + "]}",
         "keep.txt is not the file it was when you were asked", false},
        {"an earlier file's identity that does not match",
         R"({"state":"forward","aside":"%ASIDE","steps":[["aside","x-001.mkv","1 2 32768"],)" + place + "]}",
         "x-001.mkv is not the file it was when you were asked", false},
        {"an earlier file's identity whose time does not match", R"({"state":"forward","aside":"%ASIDE","steps":[["aside","x-001.mkv","%LATER"],)" + place + "]}",
         "x-001.mkv is not the file it was when you were asked", false},
        {"a file of the user's never set aside, done", R"({"state":"done","aside":"%ASIDE","steps":[["aside","keep.txt","%KEEP"],)" + place + "]}",
         "", false},
        {"a file of the user's never set aside, undone", R"({"state":"undo","aside":"%ASIDE","steps":[["aside","keep.txt","%KEEP"],)" + place + "]}",
         "", false},
    };
    auto idText = [](const files::Identity& id) { return QByteArray::number(id.device) + ' ' + QByteArray::number(id.inode) + ' ' + QByteArray::number(id.kind); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmpRow;
        const QString folder = tmpRow.filePath(QStringLiteral("it's a $(touch canary) dir"));
        fillFolder(folder);
        const auto before = userPrint(folder);
        int err = 0;
        const QString staging = files::makeTemporaryFolder(folder, QStringLiteral(".vistrelle_split_"), &err);
        ASSERT_FALSE(staging.isEmpty());
        ASSERT_TRUE(writeFile(staging + QStringLiteral("/x-001.mkv"), newPart(QStringLiteral("x-001.mkv"))));
        QString aside = QStringLiteral(".earlier_abcdef");
        if (row.asideIsLink) ASSERT_TRUE(QFile::link(QStringLiteral(".."), staging + QLatin1Char('/') + aside));
        else ASSERT_TRUE(QDir().mkdir(staging + QLatin1Char('/') + aside));
        QByteArray journal = row.journal;
        journal.replace("%ASIDE", aside.toUtf8())
            .replace("%KEEP", idText(files::identityOf(folder + QStringLiteral("/keep.txt"))))
            .replace("%PART", idText(files::identityOf(staging + QStringLiteral("/x-001.mkv"))))
            .replace("%FOLDER", idText(files::identityOf(folder + QStringLiteral("/x-050.mkv"))));
        // x-001.mkv in the journal's whole form, as if it had been written one nanosecond later.
        const files::Identity later = files::identityOf(folder + QStringLiteral("/x-001.mkv"));
        journal.replace("%LATER", idText(later) + ' ' + QByteArray::number(later.born) + ' ' + QByteArray::number(later.size) + ' '
                                      + QByteArray::number(later.modified + 1));
        ASSERT_TRUE(writeFile(staging + QStringLiteral("/.vistrelle_journal"), journal));
        // The note of a program that is gone.
        ASSERT_EQ(files::makeFolderDurably(notes(), 0700), 0);
        ASSERT_TRUE(writeFile(notes() + QStringLiteral("/split-abcdef"), "999999999 1\n" + QFile::encodeName(staging) + '\n'));

        const QStringList said = recover();
        EXPECT_TRUE(userPrint(folder) == before) << printDiff(before, userPrint(folder)).toStdString();
        EXPECT_EQ(said.size(), *row.said ? 1 : 0);
        if (*row.said && !said.isEmpty()) EXPECT_TRUE(said.first().contains(QLatin1String(row.said))) << said.first().toStdString();
        const QStringList kept = entriesLike(folder, QStringLiteral(".vistrelle_kept_"));
        EXPECT_EQ(kept.size(), row.kept ? 1 : 0);
        if (row.kept && !kept.isEmpty() && !said.isEmpty()) {
            EXPECT_TRUE(said.first().contains(folder + QLatin1Char('/') + kept.first())) << said.first().toStdString();
            EXPECT_EQ(readAll(folder + QLatin1Char('/') + kept.first() + QStringLiteral("/.vistrelle_journal")), QString::fromUtf8(journal));
            EXPECT_TRUE(tellsWhatItHolds(said.first(), folder + QLatin1Char('/') + kept.first()));
        }
        EXPECT_TRUE(entriesLike(folder, QStringLiteral(".vistrelle_split_")).isEmpty());
        EXPECT_TRUE(notesLike(notes(), {"split-", "waiting-", "news-"}).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(tmpRow.filePath(QStringLiteral("canary"))));
    }
}

namespace {

// Runs one of the system's programs; its standard output, with *ok whether it ended well.
QByteArray runTool(const QString& program, const QStringList& args, bool* ok)
{
    QProcess p;
    p.start(program, args);
    *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput().trimmed();
}

// A drive: an ext4 file system in a file, mounted through a loop device. Each mount() takes a new
// loop device while the earlier one is still attached, so the same drive comes back under another
// device number, as a USB drive plugged in again does.
class LoopDrive {
public:
    LoopDrive(const QString& image, const QString& at) : image_(image), at_(at) {}
    ~LoopDrive()
    {
        unmount();
        for (const QString& d : devices_) run("losetup", {"-d", d});
    }
    bool mount()
    {
        bool ok = false;
        const QString device = QString::fromUtf8(runTool("losetup", {"-f", "--show", image_}, &ok));
        if (!ok || device.isEmpty()) return false;
        devices_ << device;
        return run("mount", {device, at_});
    }
    bool unmount() { return run("umount", {at_}); }

private:
    static bool run(const QString& program, const QStringList& args)
    {
        bool ok = false;
        runTool(program, args, &ok);
        return ok;
    }
    QString image_, at_;
    QStringList devices_;
};

dev_t deviceOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

} // namespace

// The real thing: the split's folder on a drive that is unmounted after the crash and comes back
// under another device number. The start finishes the split (or, killed before its journal, leaves
// the folder as before), tells nothing and keeps no note waiting. Needs the super-user's loop
// devices; skipped elsewhere.
TEST(StagingRemount, ADriveBackUnderAnotherDeviceNumberIsTheSameDrive)
{
    if (::getuid() != 0) GTEST_SKIP() << "loop devices need the super-user";
    QTemporaryDir tmp, temp, cache;
    const QString image = tmp.filePath(QStringLiteral("drive.img"));
    const QString media = tmp.filePath(QStringLiteral("media"));
    ASSERT_TRUE(QDir().mkpath(media));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(16 << 20));
    }
    bool ok = false;
    runTool("mkfs.ext4", {"-q", "-F", image}, &ok);
    if (!ok) GTEST_SKIP() << "mkfs.ext4 cannot make a file system here";
    LoopDrive drive(image, media);
    if (!drive.mount()) GTEST_SKIP() << "no loop device can be mounted here";
    const QString notes = cache.filePath(QStringLiteral("vistrelle-splits"));
    // 0: before the journal; 3, 6: going forwards; 9: every rename made, before the journal says so.
    for (int kill : {0, 3, 6, 9}) {
        SCOPED_TRACE(kill);
        const QString folder = media + QStringLiteral("/it's a $(touch canary) dir");
        ASSERT_TRUE(QDir(folder).removeRecursively());
        fillFolder(folder);
        const auto before = folderPrint(folder);
        const auto after = afterPrint(before);
        ASSERT_TRUE(crashAt(folder, temp.path(), cache.path(), kill));
        const dev_t was = deviceOf(folder);
        ASSERT_TRUE(drive.unmount());
        ASSERT_TRUE(drive.mount());
        ASSERT_NE(deviceOf(folder), was);
        jobs::removeLeftovers(temp.path(), notes);
        QStringList said;
        jobs::tellStagingNews([&](const QString& text) { return said << text, true; }, notes);
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        const QSet<QString> parts(kParts.begin(), kParts.end());
        if (kill == 0) EXPECT_TRUE(folderPrint(folder) == before) << printDiff(before, folderPrint(folder)).toStdString();
        else EXPECT_TRUE(folderPrint(folder, parts) == after) << printDiff(after, folderPrint(folder, parts)).toStdString();
        EXPECT_TRUE(QDir(notes).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("vistrelle-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

// A file system that keeps no birth time (ext4 with 128-byte inodes, as mke2fs makes small file
// systems): an earlier file deleted during the split and a new one of the same size saved at its
// name gets the inode the old one had. Before the last step or between its look and its rename,
// the last step keeps the new file and says so; nothing of the folder is lost. Needs the
// super-user's loop devices; skipped elsewhere.
TEST_F(StagingRows, WithoutBirthTimesAFileSavedAnewOnTheOldInodeIsKept)
{
    if (::getuid() != 0) GTEST_SKIP() << "loop devices need the super-user";
    const QString image = tmp.filePath(QStringLiteral("drive.img"));
    const QString media = tmp.filePath(QStringLiteral("media"));
    ASSERT_TRUE(QDir().mkpath(media));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(8 << 20));
    }
    bool ok = false;
    runTool("mke2fs", {"-q", "-F", "-t", "ext4", "-I", "128", image}, &ok);
    if (!ok) GTEST_SKIP() << "mke2fs cannot make a file system here";
    LoopDrive drive(image, media);
    if (!drive.mount()) GTEST_SKIP() << "no loop device can be mounted here";
    struct Row {
        const char* what;
        QString name;
        int at;   // the commit's point where the file is saved anew; -1: before the commit
        const char* said;
    };
    const Row rows[] = {
        {"an earlier file that a part replaces, before the last step", "x-003.mkv", -1, "Nothing in the folder was changed."},
        {"an earlier file that goes, between the look and the rename", "x-007.mkv", 7, "The folder is as it was before."},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder = media + QStringLiteral("/case %1 $(touch canary)").arg(++n);
        fillFolder(folder);
        const QString at = folder + QLatin1Char('/') + row.name;
        const files::Identity old = files::identityOf(at);
        ASSERT_EQ(old.born, 0) << "this ext4 keeps birth times";
        auto expected = userPrint(folder);
        QStringList parts;
        const jobs::StagingPtr staging = staged(folder, &parts);
        const jobs::EarlierFiles asked = jobs::identify(earlierPaths(folder));
        // Deleted, and saved anew until the new file has the old one's inode: each one that got
        // another inode goes out of the way, taking that inode, so that the next gets the following one.
        const QString others = media + QStringLiteral("/others %1").arg(n);
        ASSERT_TRUE(QDir().mkpath(others));
        const QByteArray bytes = QByteArray(readAll(at).toUtf8().size(), 'n');
        bool sameInode = false;
        auto saveAnew = [&] {
            ASSERT_TRUE(QFile::remove(at));
            for (int i = 0; i < 200 && !sameInode; ++i) {
                ASSERT_TRUE(writeFile(at, bytes));
                sameInode = files::identityOf(at).inode == old.inode;
                if (!sameInode) ASSERT_EQ(files::renameReplacing(at, others + QStringLiteral("/%1").arg(i)), 0);
            }
            expected = withNow(expected, folder, {row.name});
        };
        if (row.at < 0) saveAnew();
        jobs::setStagingHook([&](int point) {
            if (point == row.at) saveAnew();
            return 0;
        });
        const QString said = staging->commit(parts, asked);
        jobs::setStagingHook({});
        staging->remove();
        if (!sameInode) GTEST_SKIP() << "the file system gave the old inode to no new file";
        EXPECT_TRUE(says(said, {"%1/" + row.name + " is not the file it was when you were asked", row.said}, folder)) << said.toStdString();
        EXPECT_EQ(readAll(at), QString::fromUtf8(bytes));
        EXPECT_TRUE(userPrint(folder) == expected) << printDiff(expected, userPrint(folder)).toStdString();
        EXPECT_TRUE(entriesLike(folder, QStringLiteral(".vistrelle_")).isEmpty());
        EXPECT_TRUE(recover().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/canary")));
    }
}

// The helper: the start-up clean-up of VISTRELLE_TEST_TEMP and the notes in the cache folder, begun
// the instant the file VISTRELLE_TEST_GO appears, each of its renames slowed down.
TEST(StagingHelper, DISABLED_CleansUpOnGo)
{
    const QString go = qEnvironmentVariable("VISTRELLE_TEST_GO");
    if (go.isEmpty()) GTEST_SKIP();
    jobs::setStagingHook([](int) {
        ::usleep(2000);
        return 0;
    });
    std::printf("waiting\n");
    std::fflush(stdout);
    while (!QFileInfo::exists(go)) ::usleep(100);
    jobs::removeLeftovers(qEnvironmentVariable("VISTRELLE_TEST_TEMP"));
    std::printf("cleaned up\n");
    std::fflush(stdout);
}

// Two starts that clean up at once never interleave: round after round, the split that a crash
// stopped is finished whole, by one of them.
TEST_F(StagingRows, TwoCleanUpsAtOnceNeverMix)
{
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir tmpRow, tempRow;
        const QString folder = tmpRow.filePath(QStringLiteral("it's a $(touch canary) dir"));
        fillFolder(folder);
        const auto after = afterPrint(userPrint(folder));
        ASSERT_TRUE(crashAt(folder, tempRow.path(), cache.path(), 1 + round % 8));
        const QString go = tmpRow.filePath(QStringLiteral("go"));
        QProcess starts[2];
        for (QProcess& p : starts) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
            env.insert(QStringLiteral("VISTRELLE_TEST_TEMP"), tempRow.path());
            env.insert(QStringLiteral("VISTRELLE_TEST_GO"), go);
            p.setProcessEnvironment(env);
            p.start(QCoreApplication::applicationFilePath(), {"--gtest_also_run_disabled_tests", "--gtest_filter=StagingHelper.DISABLED_CleansUpOnGo"});
        }
        for (QProcess& p : starts) ASSERT_TRUE(waitFor([&] { return p.readAllStandardOutput().contains("waiting"); }, 30000));
        ASSERT_TRUE(writeFile(go, ""));
        for (QProcess& p : starts) {
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.exitCode(), 0);
        }
        const QSet<QString> loose(kParts.begin(), kParts.end());
        EXPECT_TRUE(userPrint(folder, loose) == after) << printDiff(after, userPrint(folder, loose)).toStdString();
        EXPECT_TRUE(entriesLike(folder, QStringLiteral(".vistrelle_")).isEmpty());
        EXPECT_TRUE(notesLike(notes(), {"split-", "waiting-", "news-"}).isEmpty());
    }
}

namespace {

// A home where a split was stopped by a crash and its record was damaged since: the next start
// keeps the staging folder and tells the user where.
struct StoppedSplitHome {
    TempHome home;
    QString folder, staging, notes;
    StoppedSplitHome()
    {
        folder = home.path(QStringLiteral("Movies it's $(touch canary)"));
        fillFolder(folder);
        int err = 0;
        staging = files::makeTemporaryFolder(folder, QStringLiteral(".vistrelle_split_"), &err);
        writeFile(staging + QStringLiteral("/.vistrelle_journal"), "damaged");
        notes = home.path(QStringLiteral(".cache/vistrelle-splits"));
        files::makeFolderDurably(notes, 0700);
        writeFile(notes + QStringLiteral("/split-abcdef"), "999999999 1\n" + QFile::encodeName(staging) + '\n');
    }
    QProcessEnvironment env(const QString& log) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("XDG_CACHE_HOME"), home.path(QStringLiteral(".cache")));
        e.insert(QStringLiteral("VISTRELLE_DB_KEY"), QStringLiteral("k"));
        if (log.isEmpty()) e.remove(QStringLiteral("VISTRELLE_MESSAGE_LOG"));
        else e.insert(QStringLiteral("VISTRELLE_MESSAGE_LOG"), log);
        return e;
    }
    // Starts the program; true once it has answered a later start (it runs its event loop, or a
    // message's).
    bool start(QProcess* p, const QString& log) const
    {
        p->setProcessEnvironment(env(log));
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(programPath(), {});
        return p->waitForStarted(10000) && waitFor([&] { return CatalogueLock::askToRaise(home.dataFolder(), 1000); }, 30000);
    }
    QString kept() const { return entriesLike(folder, QStringLiteral(".vistrelle_kept_")).value(0); }
};

bool endsWithin(QProcess* p, int ms)
{
    const bool ended = p->waitForFinished(ms);
    if (!ended) {
        p->kill();
        p->waitForFinished(5000);
    }
    return ended && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
}

} // namespace

// The real program: a start tells the user about the files a clean-up kept (where, and why) once
// the catalogue is open, and a later start does not tell it again.
TEST(StagingStart, TheProgramTellsWhereTheFilesAreKept)
{
    StoppedSplitHome h;
    const auto before = userPrint(h.folder);
    const QString log = h.home.path(QStringLiteral("start.log"));
    QProcess p;
    ASSERT_TRUE(h.start(&p, log));
    ::kill(pid_t(p.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(&p, 10000));
    ASSERT_FALSE(h.kept().isEmpty());
    const QString said = readAll(log);
    EXPECT_TRUE(said.contains(QStringLiteral("A split into the folder \"%1\" was stopped").arg(h.folder))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("cannot be used"))) << said.toStdString();
    EXPECT_TRUE(said.contains(h.folder + QLatin1Char('/') + h.kept())) << said.toStdString();
    EXPECT_TRUE(QFileInfo::exists(h.home.dataFolder() + QStringLiteral("/vistrelle")));   // told once the catalogue was open
    EXPECT_TRUE(userPrint(h.folder) == before) << printDiff(before, userPrint(h.folder)).toStdString();
    EXPECT_TRUE(QDir(h.notes).entryList(QDir::Files | QDir::Hidden).isEmpty());

    const QString again = h.home.path(QStringLiteral("again.log"));
    QProcess later;
    ASSERT_TRUE(h.start(&later, again));
    ::kill(pid_t(later.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(&later, 10000));
    EXPECT_FALSE(QFileInfo::exists(again)) << readAll(again).toStdString();
    EXPECT_FALSE(QFileInfo::exists(h.home.path(QStringLiteral("canary"))));
}

// Each quit signal ends the real program while a start-up message is shown (a message box, not
// the log): it ends there, without going on into its event loop, and the message it cut short is
// told again at the next start.
TEST(StagingStart, AQuitSignalEndsTheProgramDuringAStartUpMessage)
{
    StoppedSplitHome h;
    for (int sig : jobs::kQuitSignals) {
        SCOPED_TRACE(sig);
        // One ignored here is ignored by the program too (started so, it stays so).
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        QProcess p;
        ASSERT_TRUE(h.start(&p, QString()));
        // The start-up's message is up: its news waits to be told.
        ASSERT_EQ(entriesLike(h.notes, QStringLiteral("news-")).size(), 1);
        ::kill(pid_t(p.processId()), sig);
        EXPECT_TRUE(endsWithin(&p, 10000));
        EXPECT_EQ(entriesLike(h.notes, QStringLiteral("news-")).size(), 1);
    }
    const QString log = h.home.path(QStringLiteral("start.log"));
    QProcess p;
    ASSERT_TRUE(h.start(&p, log));
    ::kill(pid_t(p.processId()), SIGTERM);
    EXPECT_TRUE(endsWithin(&p, 10000));
    EXPECT_TRUE(readAll(log).contains(h.folder + QLatin1Char('/') + h.kept())) << readAll(log).toStdString();
}

// A file made anew at a name is another entry, even where the file system hands it the inode of the
// file that had the name before (ext4 does so at once): its birth time tells them apart, and a
// rename keeps it.
TEST(StagingIdentity, AFileMadeAnewIsAnotherEntryEvenOnTheSameInode)
{
    QTemporaryDir tmp;
    const QString name = tmp.filePath(QStringLiteral("Movie_3.mov"));
    ASSERT_TRUE(writeFile(name, "the earlier one"));
    const files::Identity earlier = files::identityOf(name);
    ASSERT_TRUE(earlier.exists());
    if (earlier.born == 0) GTEST_SKIP() << "this file system keeps no birth times";
    const QString moved = tmp.filePath(QStringLiteral("moved"));
    ASSERT_EQ(files::renameNoReplace(name, moved), 0);
    EXPECT_TRUE(files::sameEntry(earlier, files::identityOf(moved)));
    ASSERT_TRUE(QFile::remove(moved));
    bool sameInode = false;
    for (int i = 0; i < 50 && !sameInode; ++i) {
        QFile::remove(name);
        ::usleep(1000);   // a later birth time, whatever the clock's grain
        ASSERT_TRUE(writeFile(name, "the user's new one"));
        const files::Identity now = files::identityOf(name);
        sameInode = now.device == earlier.device && now.inode == earlier.inode;
        EXPECT_FALSE(files::sameEntry(earlier, now));
    }
    if (!sameInode) GTEST_SKIP() << "the file system gave no inode twice";
}

// The one comparison of identities. A file is the one recorded while it is that entry and its
// contents cannot have changed: renamed it still is; rewritten in place, appended to, truncated or
// touched it is not, nor with a time one nanosecond later, another birth time, inode or kind. A
// value that one side does not know (an older record) and the device number (a drive back under
// another one) make no difference. A folder is judged without its size and time: its contents
// change while a split works in it.
TEST(StagingIdentity, AnEntryIsTheOneRecordedOnlyWhileItsContentsCannotHaveChanged)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("Movie_1.mov"));
    auto fresh = [&] {
        QFile::remove(file);
        EXPECT_TRUE(writeFile(file, "asked about, 21 bytes") && ageFile(file));
        return files::identityOf(file);
    };
    for (const InPlaceChange& c : inPlaceChanges()) {
        SCOPED_TRACE(c.what);
        const files::Identity recorded = fresh();
        ASSERT_TRUE(c.change(file));
        const files::Identity now = files::identityOf(file);
        EXPECT_EQ(now.inode, recorded.inode);
        EXPECT_FALSE(files::sameEntry(recorded, now));
    }
    const files::Identity recorded = fresh();
    const QString moved = tmp.filePath(QStringLiteral("aside"));
    ASSERT_EQ(files::renameNoReplace(file, moved), 0);
    EXPECT_TRUE(files::sameEntry(recorded, files::identityOf(moved)));
    ASSERT_EQ(files::renameNoReplace(moved, file), 0);

    struct Row {
        const char* what;
        std::function<void(files::Identity&)> change;   // to the identity read now
        bool same;
    };
    const Row rows[] = {
        {"as it is", [](files::Identity&) {}, true},
        {"a time one nanosecond later", [](files::Identity& i) { ++i.modified; }, false},
        {"another size", [](files::Identity& i) { ++i.size; }, false},
        {"another birth time", [](files::Identity& i) { ++i.born; }, recorded.born == 0},   // none known on this file system
        {"another inode", [](files::Identity& i) { ++i.inode; }, false},
        {"a folder", [](files::Identity& i) { i.kind = S_IFDIR; }, false},
        {"nothing there", [](files::Identity& i) { i = {}; }, false},
        {"another device number", [](files::Identity& i) { i.device += quint64(1) << 40; }, true},
        {"no time known", [](files::Identity& i) { i.modified = files::Identity::kUnknownTime; }, true},
        {"no size known", [](files::Identity& i) { i.size = -1; }, true},
        {"no birth time known", [](files::Identity& i) { i.born = 0; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        files::Identity now = files::identityOf(file);
        row.change(now);
        EXPECT_EQ(files::sameEntry(recorded, now), row.same);
        EXPECT_EQ(files::sameEntry(now, recorded), row.same && now.exists());
    }

    const files::Identity folder = files::identityOf(tmp.path());
    ASSERT_TRUE(writeFile(tmp.filePath(QStringLiteral("new in it")), "new"));
    EXPECT_TRUE(files::sameEntry(folder, files::identityOf(tmp.path())));
}

// The rename that refuses to replace, where the file system has none (forced here): a file or a
// folder takes a free name, whole, and leaves no name of its own behind; a taken name is refused
// and both entries stay as they were.
TEST(StagingIdentity, WithoutANoReplaceRenameANameTakenIsStillRefused)
{
    struct Row {
        const char* what;
        bool folder;
        bool taken;
    };
    const Row rows[] = {{"a file to a free name", false, false}, {"a file to a taken name", false, true},
                        {"a folder to a free name", true, false}, {"a folder to a taken name", true, true}};
    files::setNoReplaceFallbackForTests(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("from")), to = dir.filePath(QStringLiteral("to"));
        if (row.folder) makeFolderWithFile(from);
        else ASSERT_TRUE(writeFile(from, "moving"));
        if (row.taken) ASSERT_TRUE(writeFile(to, "the user's"));
        const auto before = folderPrint(dir.path());
        const files::Identity moving = files::identityOf(from);
        const int err = files::renameNoReplace(from, to);
        if (row.taken) {
            EXPECT_EQ(err, EEXIST);
            EXPECT_TRUE(folderPrint(dir.path()) == before) << printDiff(before, folderPrint(dir.path())).toStdString();
        } else {
            EXPECT_EQ(err, 0);
            EXPECT_FALSE(files::identityOf(from).exists());
            EXPECT_TRUE(files::sameEntry(moving, files::identityOf(to)));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"to"});
        }
    }
    files::setNoReplaceFallbackForTests(false);
}
