#pragma once
// Making folders with the system's own reason when it refuses, and the text that names both.
#include <QString>

namespace files {

// The system's text for an errno value ("Permission denied").
QString systemReason(int errnum);
// Makes the folder (with `withParents`, also the missing folders above it); false with the
// system's reason, also when the name is taken already.
bool makeFolder(const QString& path, QString* reason, bool withParents = true);
// A path and its reason as a message shows them: the path on one line, the reason on the next.
QString pathAndReason(const QString& path, const QString& reason);

} // namespace files
