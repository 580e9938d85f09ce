// The last step of a size split against a crash at any instant: a helper process runs a split's
// job and is killed (kill -9, by itself) at each point of its commit; then the start-up clean-up
// runs, and the destination's folder must be as it was before the split or as a successful split
// leaves it, nothing between.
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
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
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
// point VISTRELLE_TEST_KILL_AT and has the rename at point VISTRELLE_TEST_FAIL_AT refused (EIO).
// Prints "ended OUTCOME" and the job's message once the job has ended.
TEST(StagingHelper, DISABLED_SplitsAndDiesAtAPoint)
{
    const QString folder = qEnvironmentVariable("VISTRELLE_TEST_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP();
    bool ok = false;
    int killAt = qEnvironmentVariableIntValue("VISTRELLE_TEST_KILL_AT", &ok);
    if (!ok) killAt = -1;
    int failAt = qEnvironmentVariableIntValue("VISTRELLE_TEST_FAIL_AT", &ok);
    if (!ok) failAt = -1;
    jobs::setStagingHook([killAt, failAt](int point) {
        if (point == killAt) ::kill(::getpid(), SIGKILL);
        return point == failAt ? EIO : 0;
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
// folders, and the refused rename's message names the file in the folder.
TEST(StagingCrash, TheLastStepEndsWholeOrNotAtAllWhereverItStops)
{
    struct Case {
        const char* what;
        int failAt;      // the rename refused; -1: none
        bool wipeTemp;   // the temporary folder emptied before the start
    };
    const Case cases[] = {
        {"forwards", -1, false},
        {"forwards, temporary folder emptied", -1, true},
        {"a refused rename undone", 7, false},
        {"a refused rename undone, temporary folder emptied", 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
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
                                              + QFile::encodeName(files::systemReason(EIO)))))
                        << out.constData();
                }
            } else {
                // Killed: nothing of the helper ran after the point. A start cleans up.
                const QStringList jobDirs = QDir(temp.path()).entryList({QStringLiteral("vistrelle-job-*")}, QDir::Dirs | QDir::Hidden);
                ASSERT_EQ(jobDirs.size(), 1);
                if (c.wipeTemp)
                    for (const QString& d : jobDirs) ASSERT_TRUE(QDir(temp.filePath(d)).removeRecursively());
                jobs::removeLeftovers(temp.path(), notes);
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
}
