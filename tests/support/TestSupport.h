#pragma once
// Shared test fixtures: a temporary HOME, a recording message responder, real small movies.
#include "platform/Messages.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>

namespace testsupport {

// Records every message, beep and dialog; answers confirmations and dialogs from queues.
class Recorder : public msg::Responder {
public:
    Recorder() { msg::setResponder(this); }
    ~Recorder() override { msg::setResponder(nullptr); }
    void message(const QString& text) override { messages << text; }
    void beep() override { ++beeps; }
    int confirm(const msg::Confirm& c) override
    {
        confirms << c.text;
        return answers.isEmpty() ? c.defaultButton : answers.takeFirst();
    }
    QString openFile(const QString&, const QStringList&) override { return files.isEmpty() ? QString() : files.takeFirst(); }
    QString saveFile(const QString&, const QString&, const QStringList&) override
    {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString selectFolder(const QString&, const QString&) override { return files.isEmpty() ? QString() : files.takeFirst(); }

    QStringList messages;
    QStringList confirms;
    int beeps = 0;
    QList<int> answers;    // button indexes for the next confirmations
    QStringList files;     // answers for the next file dialogs
};

// HOME (and so Documents) in a fresh temporary folder for the fixture's life.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString home() const { return dir_.path(); }
    QString dataFolder() const;   // Documents/Vistrelle
    QString path(const QString& rel) const { return dir_.path() + QLatin1Char('/') + rel; }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldRuntime_;
};

// One started program (App::start) in a temporary HOME for a whole test program; register it with
// ::testing::AddGlobalTestEnvironment(new testsupport::StartedProgram). home() is valid between.
class StartedProgram : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static TempHome* home() { return home_; }

private:
    static inline TempHome* home_ = nullptr;
};

// Makes a small real movie with ffmpeg (testsrc + sine). Extra args go before the output name.
bool makeMovie(const QString& path, int seconds = 2, const QString& size = QStringLiteral("160x120"),
               const QStringList& extraArgs = {});

// A long AVI made quickly: `minutes` of tiny still pictures (one minute encoded, then copied over
// and over) and `soundSeconds` of sound from the start, so that nothing in the file's last minutes
// tells where the sound ends and media::streams reads the whole file.
bool makeLongMovie(const QString& path, int minutes, int soundSeconds);

// How far into `path` this process's furthest open descriptor of it has read (its offset); -1 while
// none is open.
qint64 readOffset(const QString& path);

// Runs the built program as a child with the given environment additions; returns its exit code.
struct ChildResult { int exitCode = -1; bool finished = false; QByteArray out; QByteArray err; };
ChildResult runProgram(const QStringList& env, int msecsBeforeTerminate, const QStringList& args = {});
QString programPath();

// Spins the event loop until pred() or the timeout; returns pred().
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

// Deletes the windows closed so far (deferred deletes) and handles what is pending.
void flushDeletes();
// A new instance of the window class W: an open one is closed and deleted first.
template <class W>
W* freshTool()
{
    if (W* w = W::existing()) w->close();
    flushDeletes();
    return W::instance();
}

QString readAll(const QString& path);
bool writeFile(const QString& path, const QByteArray& content);

} // namespace testsupport

#include <ostream>
// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
