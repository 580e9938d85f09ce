#pragma once
// What the split tests share: the real split through a tool's window (SplitRun), and small looks
// at what a split left.
#include "support/TestSupport.h"
#include "platform/Programs.h"
#include "tools/split/ProgressBar4K.h"
#include "tools/split/SplitProgress.h"
#include "tools/split/Window4j.h"
#include "tools/split/Window4k.h"
#include "tools/split/Window4l.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

// The length ffprobe gives a movie, in seconds; -1 when it cannot.
inline double movieSeconds(const QString& path)
{
    const programs::Result r = programs::run(QStringLiteral("ffprobe"),
                                             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                              QStringLiteral("format=duration"), QStringLiteral("-of"),
                                              QStringLiteral("csv=p=0"), path});
    return r.ok() ? QString::fromUtf8(r.out).trimmed().toDouble() : -1;
}

template <class W>
void closeTool()
{
    if (W* w = W::existing()) {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A split writes its parts in a staging folder in the destination's folder until it has
// succeeded: the path of the part `name` there ("" while there is no staging folder).
inline QString stagedPart(const QString& folder, const QString& name)
{
    const QStringList s = QDir(folder).entryList({QStringLiteral(".vistrelle_split_*")}, QDir::Dirs | QDir::Hidden);
    return s.isEmpty() ? QString() : QDir(folder).filePath(s.first() + QLatin1Char('/') + name);
}

inline bool ffmpegMakes(const QStringList& args)
{
    return programs::run(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-loglevel", "error", "-y"} + args).ok();
}

// sQTime's Split clicked in `k` and its job waited for, up to `ms`: true when DoneField1 turned "1"
// before anything was said in `said` (a recorder's messages). The cutting thread has ended either way.
// (DoneField1 keeps the "1" of the window's job before: it is cleared first.)
inline bool clipsSplit(Window4k* k, const QStringList& said, int ms)
{
    k->DoneField1->clear();
    k->CreateButton1->click();
    const auto done = [] { return Window4k::existing() && Window4k::existing()->DoneField1->text() == QLatin1String("1"); };
    waitFor([&] { return done() || !said.isEmpty(); }, ms);
    const bool ended = done();
    EXPECT_TRUE(waitFor([] { return !ProgressBar4K::existing(); }, 30000));
    ProgressBar4K::waitForWorkers();
    return ended;
}

class SplitRun : public ::testing::Test {
protected:
    void TearDown() override
    {
        closeTool<Window4j>();
        closeTool<Window4l>();
    }
    // Runs the tool's Split and waits for its job to end: true when DoneField1 turned "1", false
    // on a message.
    template <class W>
    bool split(const QString& movie, const QString& dest, const QString& size)
    {
        W* w = W::instance();
        w->InputField1->setText(movie);
        w->DataSize1->setText(QString::number(QFileInfo(movie).size()));
        w->OutField1->setText(dest);
        w->DataField1->setText(size);
        w->DoneField1->clear();
        w->CreateButton1->click();
        auto done = [] { return W::existing() && W::existing()->DoneField1->text() == QLatin1String("1"); };
        waitFor([&] { return done() || !rec.messages.isEmpty(); }, 60000);
        const bool ended = done();
        waitFor([] { return !ProgressBar4J::existing() && !ProgressBar4L::existing(); }, 10000);
        return ended;
    }
    // sMKV's Split with `script` standing in for mkvmerge (a shell script found first on the path).
    bool splitWithFakeMkvmerge(const QByteArray& script, const QString& movie, const QString& dest)
    {
        EXPECT_FALSE(QFile::exists(programs::resourcesDir() + QStringLiteral("/mkvmerge")));
        QTemporaryDir bin;
        const QString fake = bin.filePath(QStringLiteral("mkvmerge"));
        EXPECT_TRUE(writeFile(fake, script));
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        const bool done = split<Window4j>(movie, dest, QStringLiteral("1"));
        qputenv("PATH", path);
        return done;
    }
    // A recorder that keeps the questions' explanations too.
    struct AskRecorder : Recorder {
        int confirm(const msg::Confirm& c) override
        {
            explanations << c.explanation;
            return Recorder::confirm(c);
        }
        QStringList explanations;
    };
    AskRecorder rec;
    QTemporaryDir tmp;
};

} // namespace testsupport
