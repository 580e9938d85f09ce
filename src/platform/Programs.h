#pragma once
// External programs: looked up in the Resources folder beside the executable, else on the path;
// always run directly with an argument list (never through a shell), standard input closed.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace programs {

// The folder of pictures, sounds and helper programs beside the executable.
QString resourcesDir();
// Path of a program, or "" when it is nowhere to be found.
QString find(const QString& name);

struct Result {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
    bool ok() const { return started && !timedOut && !crashed && exitCode == 0; }
};

// The environment every program we start gets: ours, in a locale that exists everywhere and
// speaks English (LC_ALL=C.UTF-8, no LANGUAGE), whatever the user's LANG. An uninstalled LANG
// makes some programs abort; an installed one translates the lines we read.
QProcessEnvironment childEnvironment();

// Runs program (a name or a path) to its end, or kills it after timeoutMs.
Result run(const QString& program, const QStringList& args, int timeoutMs = 60000);

// POSIX single quoting: the text that a command line carries as one word.
QString quote(const QString& word);
QString join(const QStringList& words);
// Splits a line made by join() back into its words; false on text join() does not make.
bool split(const QString& line, QStringList* words);

} // namespace programs
