#pragma once
// Deleting files without surprises: whether an entry can be removed, asked without changing it, and
// removing an entry with the system's reason when it refuses. Used by the playlist delete and the
// movie delete, which check everything first so that a delete either happens whole or not at all.
#include <QString>
#include <QStringList>

namespace removal {

// Why the entry at path cannot be removed now, or "" when it can (or is gone already). Looks at the
// folder holding it (the right to change it, its sticky bit, its immutable and append-only marks)
// and at the entry's own immutable and append-only marks. A link is judged as itself.
QString blocker(const QString& path);

// The first entry of a folder tree, the folder itself included, that cannot be removed ("" when all
// can); reason receives why. Links are not entered.
QString firstBlocked(const QString& folder, QString* reason);

// Removes one file, link or empty folder; false with the system's reason.
bool removeEntry(const QString& path, QString* reason);

// Removes a folder tree, deepest entries first, and stops at the first entry that cannot be removed:
// failedPath and reason then name it. removed lists every entry that went. Links are removed
// themselves, never entered. True when the folder is gone.
bool removeTree(const QString& folder, QStringList* removed, QString* failedPath, QString* reason);

} // namespace removal
