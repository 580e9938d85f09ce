#include "platform/TypedPath.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace typedpath {
namespace {

// A folder path in its plain form. "//" and "." change nothing the system would find, so they are
// dropped as text; a ".." after a linked folder leads where the link's target lies, so a path
// holding one is asked of the system (the folder exists when this is called).
QString plainFolder(const QString& folder)
{
    const QStringList parts = folder.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral(".."))) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (!real.isEmpty()) return real;
    }
    return QDir::cleanPath(folder);
}

QString inFolder(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// 0 when `path` is a folder; else the errno, ENOTDIR for something that is no folder.
int folderState(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

Outcome refused(const QString& why)
{
    Outcome o;
    o.why = why;
    return o;
}

Outcome folderOutcome(const QString& folder)
{
    switch (const int err = folderState(folder)) {
    case 0: {
        Outcome o;
        o.kind = Outcome::Folder;
        o.path = plainFolder(folder);
        return o;
    }
    case ENOENT:
        return refused(QStringLiteral("The folder \"%1\" does not exist.").arg(folder));
    case ENOTDIR:
        return refused(QFileInfo::exists(folder) ? QStringLiteral("\"%1\" is not a folder.").arg(folder)
                                                 : QStringLiteral("The folder \"%1\" does not exist.").arg(folder));
    default:
        return refused(QStringLiteral("The folder \"%1\" cannot be reached: %2.").arg(folder, files::systemReason(err)));
    }
}

} // namespace

Outcome resolve(const QString& typed, const QString& folder)
{
    if (typed.isEmpty()) return refused(QStringLiteral("Please type a name for the file."));
    if (typed.contains(QLatin1Char('\n')) || typed.contains(QLatin1Char('\r')) || typed.contains(QChar(0)))
        return refused(QStringLiteral("A file name cannot hold a line break."));
    const QString full = typed.startsWith(QLatin1Char('/')) ? typed : inFolder(folder, typed);

    // A path that ends in "/" names a folder, and so do "." and "..".
    const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
    const QString name = full.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        QString f = full;
        while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
        return folderOutcome(f);
    }
    if (folderState(full) == 0) return folderOutcome(full);

    const QString parent = slash <= 0 ? QStringLiteral("/") : full.left(slash);
    const Outcome where = folderOutcome(parent);
    if (where.kind != Outcome::Folder) return where;

    const QByteArray nameBytes = QFile::encodeName(name);
    long nameMax = ::pathconf(QFile::encodeName(parent).constData(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = NAME_MAX;
    if (nameBytes.size() > nameMax)
        return refused(QStringLiteral("The name \"%1\" is too long: a file name in this folder has at most %2 bytes.")
                           .arg(name)
                           .arg(nameMax));
    Outcome o;
    o.kind = Outcome::File;
    o.path = inFolder(where.path, name);
    if (QFile::encodeName(o.path).size() >= PATH_MAX)
        return refused(QStringLiteral("The path \"%1\" is too long: a path has at most %2 bytes.").arg(o.path).arg(PATH_MAX - 1));
    return o;
}

} // namespace typedpath
