/*
 * Finds and runs helper programs, and turns argument lists into one quoted line and back. find()
 * prefers an executable in the Resources folder beside the application over one on the search
 * path; run() starts it with input from the null device and a C.UTF-8 locale, and waits with a
 * timeout. quote() and join() wrap each word in single quotes; split() accepts only lines in that
 * form.
 */
#include "platform/Programs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace programs {

QString resourcesDir()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Resources");
}

QString find(const QString& name)
{
    // A name with a slash is taken as a path as it stands, relative to the current directory when
    // not absolute, with no search.
    if (name.contains(QLatin1Char('/'))) {
        QFileInfo fi(name);
        return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    }
    QFileInfo local(resourcesDir() + QLatin1Char('/') + name);
    if (local.isFile() && local.isExecutable()) return local.absoluteFilePath();
    // Empty when the search path holds no such program either.
    return QStandardPaths::findExecutable(name);
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // LANGUAGE is removed because it can override LC_ALL for message language, which would change
    // the child's messages.
    e.remove(QStringLiteral("LANGUAGE"));
    return e;
}

Result run(const QString& program, const QStringList& args, int timeoutMs)
{
    Result r;
    const QString path = find(program);
    if (path.isEmpty()) return r;
    QProcess p;
    p.setProgram(path);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessEnvironment(childEnvironment());
    p.start();
    // A program that does not start within 10 s gives a Result with started false.
    if (!p.waitForStarted(10000)) return r;
    r.started = true;
    // On timeout the child is killed and given 2 s to end; what it wrote so far is still returned,
    // with timedOut set.
    if (!p.waitForFinished(timeoutMs)) {
        r.timedOut = true;
        p.kill();
        p.waitForFinished(2000);
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    return r;
}

QString quote(const QString& word)
{
    QString q = word;
    // Example: it's becomes 'it'\''s', which closes the quote, adds an escaped quote and reopens
    // it.
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString join(const QStringList& words)
{
    QStringList q;
    for (const QString& w : words) q << quote(w);
    return q.join(QLatin1Char(' '));
}

bool split(const QString& line, QStringList* words)
{
    words->clear();
    QString cur;
    bool inWord = false;
    int i = 0;
    const int n = int(line.size());
    while (i < n) {
        const QChar c = line.at(i);
        // Runs of spaces end a word once and make no empty words.
        if (c == QLatin1Char(' ')) {
            if (inWord) { *words << cur; cur.clear(); inWord = false; }
            ++i;
        } else if (c == QLatin1Char('\'')) {
            // A quoted stretch runs to the next quote with no escapes inside; an unclosed quote
            // fails.
            const int end = int(line.indexOf(QLatin1Char('\''), i + 1));
            if (end < 0) return false;
            cur += line.mid(i + 1, end - i - 1);
            // Setting inWord here keeps an empty word, as from '', in the list.
            inWord = true;
            i = end + 1;
        } else if (c == QLatin1Char('\\') && i + 1 < n && line.at(i + 1) == QLatin1Char('\'')) {
            cur += QLatin1Char('\'');
            inWord = true;
            i += 2;
        } else {
            return false;   // an unquoted character: not a line that join() made
        }
    }
    if (inWord) *words << cur;
    return true;
}

} // namespace programs
