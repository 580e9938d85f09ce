#include "jobs/Staging.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace jobs {

namespace {
const QLatin1String kPrefix(".vistrelle_split_");
} // namespace

bool isStagingName(const QString& fileName) { return fileName.startsWith(kPrefix) && fileName.size() > kPrefix.size(); }

bool removeStagingFolder(const QString& path)
{
    struct stat st {};
    if (files::lstatOf(path, &st) == ENOENT) return true;
    if (!files::isOwnFolder(path) || !isStagingName(QFileInfo(path).fileName())) return false;
    // Entries inside are never followed: a link goes as a link.
    return QDir(path).removeRecursively();
}

Staging::Staging(const QString& folder) : folder_(folder)
{
    int err = 0;
    path_ = files::makeTemporaryFolder(folder, kPrefix, &err);
    if (path_.isEmpty()) error_ = files::systemReason(err);
}

Staging::~Staging() { remove(); }

void Staging::remove()
{
    if (path_.isEmpty() || keep_) return;
    if (removeStagingFolder(path_)) path_.clear();
}

QString Staging::commit(const QStringList& staged, const QStringList& others)
{
    if (!valid()) return QStringLiteral("%1 could not be written: %2").arg(folder_, error_);
    // Every step is a rename in one file system; what it replaces or takes away waits in a folder
    // of the staging folder until the last step is done, so that any step can be undone.
    QString aside;
    struct Step { QString from, to; };
    QList<Step> done;
    auto undo = [&](QString why) {
        QStringList kept;
        for (qsizetype i = done.size() - 1; i >= 0; --i) {
            if (files::renameNoReplace(done.at(i).to, done.at(i).from) == 0) continue;
            keep_ = true;
            if (!aside.isEmpty() && done.at(i).to.startsWith(aside + QLatin1Char('/'))) kept << done.at(i).from;
        }
        if (keep_) {
            // Never lose a file of the user's: the folder stays, under a name that no later start
            // takes for a staging folder's, and the message says where.
            const QString keptPath = QDir(folder_).filePath(QStringLiteral(".vistrelle_kept_") + path_.right(6));
            if (files::renameNoReplace(path_, keptPath) == 0) {
                if (!aside.isEmpty()) aside = QDir(keptPath).filePath(QFileInfo(aside).fileName());
                path_ = keptPath;
            }
            for (const QString& file : kept) why += QStringLiteral("\n\nThe earlier %1 is kept in %2.").arg(file, aside);
        }
        return why;
    };
    // Moves a file of the folder aside; 0 or the errno.
    auto setAside = [&](const QString& path) {
        int err = 0;
        if (aside.isEmpty()) aside = files::makeTemporaryFolder(path_, QStringLiteral(".earlier_"), &err);
        if (aside.isEmpty()) return err;
        const QString to = QDir(aside).filePath(QFileInfo(path).fileName());
        if ((err = files::renameReplacing(path, to)) == 0) done.append({path, to});
        return err;
    };

    QSet<QString> placed;
    for (const QString& file : staged) {
        const QString name = QFileInfo(file).fileName();
        const QString target = QDir(folder_).filePath(name);
        struct stat st {};
        int err = files::lstatOf(target, &st);
        if (err == ENOENT) {
            err = 0;
        } else if (err == 0 && S_ISDIR(st.st_mode)) {
            err = EISDIR;
        } else if (err == 0) {
            err = setAside(target);
        }
        if (err == 0 && (err = files::renameReplacing(file, target)) == 0) done.append({file, target});
        if (err != 0) return undo(QStringLiteral("%1 could not be written: %2").arg(target, files::systemReason(err)));
        placed.insert(name);
    }
    for (const QString& other : others) {
        if (placed.contains(QFileInfo(other).fileName())) continue;   // replaced above
        struct stat st {};
        if (files::lstatOf(other, &st) != 0 || S_ISDIR(st.st_mode)) continue;   // gone already, or a folder
        if (const int err = setAside(other)) return undo(QStringLiteral("%1 could not be removed: %2").arg(other, files::systemReason(err)));
    }
    files::syncFolder(folder_);
    return {};
}

} // namespace jobs
