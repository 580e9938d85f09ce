// The relaunch helper: a real child process in place of the quitting program.
#include "core/WindowP.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace testsupport;

namespace {
QString helper() { return QStringLiteral(VISTRELLE_BINARY_DIR "/Resources/Relaunch"); }
} // namespace

TEST(Relaunch, StartsTheProgramOnlyAfterTheOldProcessHasEnded)
{
    ASSERT_TRUE(QFileInfo(helper()).isExecutable());
    QTemporaryDir dir;
    const QString canary = QDir::current().filePath(QStringLiteral("canary"));
    const QString marker = dir.filePath(QStringLiteral("started it's $(touch canary)"));

    // The stand-in for the quitting program: it runs for a second and a half.
    QProcess old;
    old.setStandardInputFile(QProcess::nullDevice());
    old.start(QStringLiteral("/bin/sleep"), {QStringLiteral("1.5")});
    ASSERT_TRUE(old.waitForStarted());

    // The stand-in for the program to start again: touch, given the marker as its one argument.
    qint64 helperPid = 0;
    ASSERT_TRUE(QProcess::startDetached(helper(), {QString::number(old.processId()), QStringLiteral("/usr/bin/touch"), marker},
                                        QString(), &helperPid));
    QThread::msleep(700);
    EXPECT_FALSE(QFile::exists(marker)) << "started while the old process was still running";
    ASSERT_TRUE(old.waitForFinished(5000));
    EXPECT_TRUE(waitFor([&] { return QFile::exists(marker); }, 5000));
    EXPECT_FALSE(QFile::exists(canary));
}

TEST(Relaunch, RefusesWhatIsNoProcessIdOrNoProgram)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("m"));
    struct Case { QStringList args; int exitCode; };
    const Case cases[] = {
        {{}, 2},
        {{QStringLiteral("12x"), QStringLiteral("/usr/bin/touch"), marker}, 2},
        {{QStringLiteral("-1"), QStringLiteral("/usr/bin/touch"), marker}, 2},
        {{QStringLiteral("1"), QStringLiteral("touch"), marker}, 2},                    // never the search path
        {{QStringLiteral("1"), dir.path(), marker}, 2},                                  // a folder
    };
    for (const Case& c : cases) {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(helper(), c.args);
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(Relaunch, TheProgramRunsAtOnceWhenTheProcessIsAlreadyGone)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("m"));
    const qint64 pid = 0x7ffffff0;   // no such process
    QProcess p;
    p.start(helper(), {QString::number(pid), QStringLiteral("/usr/bin/touch"), marker});
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(marker));
}
