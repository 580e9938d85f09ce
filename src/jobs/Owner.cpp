#include "jobs/Owner.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QString>

namespace jobs::owner {

namespace {
// A process's start time (clock ticks since boot, /proc/PID/stat field 22): with the PID it names
// one process, even after the PID is used again. "" when there is no such process.
QByteArray startTime(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray stat = f.readAll();
    const int close = int(stat.lastIndexOf(')'));   // the command name may hold blanks and parentheses
    if (close < 0) return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');   // from field 3 on
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}
} // namespace

QByteArray line()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return QByteArray::number(pid) + ' ' + startTime(pid) + '\n';
}

int runs(const QByteArray& line)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    bool ok = false;
    const qint64 pid = words.value(0).toLongLong(&ok);
    if (!ok || pid <= 0) return -1;
    const QByteArray started = startTime(pid);
    return !started.isEmpty() && started == words.value(1) ? 1 : 0;
}

} // namespace jobs::owner
