#include "support/TestSupport.h"

#include "core/App.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace testsupport {

TempHome::TempHome()
{
    oldHome_ = qgetenv("HOME");
    qputenv("HOME", dir_.path().toUtf8());
    QDir(dir_.path()).mkpath(QStringLiteral("Documents"));
    QDir(dir_.path()).mkpath(QStringLiteral("Desktop"));
    // The program's lock and socket beside the home, so that programs the tests kill leave nothing behind.
    oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    const QString run = dir_.path() + QStringLiteral("/run");
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
}

TempHome::~TempHome()
{
    qputenv("HOME", oldHome_);
    if (oldRuntime_.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", oldRuntime_);
}

QString TempHome::dataFolder() const { return dir_.path() + QStringLiteral("/Documents/Vistrelle"); }

void StartedProgram::SetUp()
{
    home_ = new TempHome();
    ASSERT_TRUE(App::start());
}

void StartedProgram::TearDown()
{
    App::destroy();
    delete home_;
    home_ = nullptr;
}

bool makeMovie(const QString& path, int seconds, const QString& size, const QStringList& extraArgs)
{
    QStringList args{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=duration=%1:size=%2:rate=25").arg(seconds).arg(size),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
    args << extraArgs;
    args << QStringLiteral("-shortest") << path;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), args);
    if (!p.waitForFinished(60000)) return false;
    return p.exitCode() == 0 && QFile::exists(path);
}

QString programPath() { return QStringLiteral(VISTRELLE_BINARY_DIR "/vistrelle"); }

ChildResult runProgram(const QStringList& env, int msecsBeforeTerminate, const QStringList& args)
{
    ChildResult r;
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& kv : env) {
        const int eq = int(kv.indexOf(QLatin1Char('=')));
        e.insert(kv.left(eq), kv.mid(eq + 1));
    }
    p.setProcessEnvironment(e);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(programPath(), args);
    if (!p.waitForStarted(10000)) return r;
    r.finished = p.waitForFinished(msecsBeforeTerminate);
    if (!r.finished) {
        // SIGKILL: SIGTERM makes the program quit as Quit does, which writes its settings.
        p.kill();
        p.waitForFinished(5000);
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QString readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(content) == content.size();
}

} // namespace testsupport
