#pragma once
// Which process a note on disk belongs to, in a way that outlives it: its PID and its start time
// (the PID alone may name another process later). The job folders' notes (ProcessGuard.h) and the
// staging folders' notes (Staging.h) name their owner so.
#include <QByteArray>

namespace jobs::owner {

// "PID START\n" for this process.
QByteArray line();
// Whether the process an owner line names runs: 1 when it does, 0 when it is gone, -1 when the
// line names none.
int runs(const QByteArray& line);

} // namespace jobs::owner
