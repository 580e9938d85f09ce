#include "jobs/Staging.h"

#include "jobs/ProcessGuard.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jobs {

namespace {
const QLatin1String kPrefix(".vistrelle_split_");
const QLatin1String kAsidePrefix(".earlier_");
const QLatin1String kKeptPrefix(".vistrelle_kept_");
const QLatin1String kJournal(".vistrelle_journal");

std::function<int(int)>& hook()
{
    static std::function<int(int)> h;
    return h;
}

bool exists(const QString& path)
{
    struct stat st {};
    return files::lstatOf(path, &st) == 0;
}

// A name of an entry right in a folder: no folder in it, not "." nor "..".
bool plainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

// The last step of a split: renames in the folder, in order, each of a part from the staging folder
// into its place ("place"), or of a file of the folder into the staging folder's aside folder,
// where it waits until the end ("aside").
struct Plan {
    struct Step {
        bool place = false;
        QString name;   // the file's name, the same in both folders
    };
    QString folder, staging;
    QString aside;   // the aside folder's name in the staging folder; "" when nothing goes aside
    QList<Step> steps;
    bool undoing = false;

    QString from(const Step& s) const { return (s.place ? staging : folder) + QLatin1Char('/') + s.name; }
    QString to(const Step& s) const
    {
        return s.place ? folder + QLatin1Char('/') + s.name : staging + QLatin1Char('/') + aside + QLatin1Char('/') + s.name;
    }
};

// The journal: the plan, written whole under another name and renamed over the journal, on disk
// (file and folder) before anything it names moves.
int writeJournal(const Plan& p)
{
    QJsonArray steps;
    for (const Plan::Step& s : p.steps)
        steps.append(QJsonArray{s.place ? QStringLiteral("place") : QStringLiteral("aside"), s.name});
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("aside"), p.aside},
                                                       {QStringLiteral("state"), p.undoing ? QStringLiteral("undo") : QStringLiteral("forward")},
                                                       {QStringLiteral("steps"), steps}})
                                 .toJson(QJsonDocument::Compact);
    const QString journal = p.staging + QLatin1Char('/') + kJournal;
    const QByteArray fresh = QFile::encodeName(journal + QStringLiteral(".new"));
    const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int err = 0;
    for (qsizetype at = 0; at < bytes.size() && err == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n > 0) at += n;
        else if (errno != EINTR) err = errno;
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    ::close(fd);
    if (err == 0) err = files::renameReplacing(QFile::decodeName(fresh), journal);
    if (err == 0) err = files::syncFolder(p.staging);
    return err;
}

// The plan a staging folder's journal holds. 0 with *p filled; ENOENT when there is none; another
// errno when it cannot be read or is not one of ours.
int readJournal(const QString& staging, Plan* p)
{
    QFile f(staging + QLatin1Char('/') + kJournal);
    if (!f.open(QIODevice::ReadOnly)) return exists(f.fileName()) ? EACCES : ENOENT;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    const QString state = o.value(QStringLiteral("state")).toString();
    p->staging = staging;
    p->folder = QFileInfo(staging).absolutePath();
    p->aside = o.value(QStringLiteral("aside")).toString();
    p->undoing = state == QLatin1String("undo");
    if (state != QLatin1String("forward") && !p->undoing) return EINVAL;
    if (!p->aside.isEmpty() && (!plainName(p->aside) || !p->aside.startsWith(kAsidePrefix))) return EINVAL;
    for (const QJsonValue& v : o.value(QStringLiteral("steps")).toArray()) {
        const QJsonArray a = v.toArray();
        const QString kind = a.at(0).toString();
        Plan::Step s{kind == QLatin1String("place"), a.at(1).toString()};
        if ((!s.place && kind != QLatin1String("aside")) || !plainName(s.name) || (!s.place && p->aside.isEmpty())) return EINVAL;
        p->steps.append(s);
    }
    return p->steps.isEmpty() ? EINVAL : 0;
}

// The folders whose entries the steps changed, then the journal's end, on disk in that order.
void closeJournal(const Plan& p)
{
    files::syncFolder(p.folder);
    if (!p.aside.isEmpty()) files::syncFolder(p.staging + QLatin1Char('/') + p.aside);
    ::unlink(QFile::encodeName(p.staging + QLatin1Char('/') + kJournal).constData());
    files::syncFolder(p.staging);
}

// Runs the steps of a plan, forwards or backwards. Each step looks at where its file is first, so
// that a plan stopped anywhere (a crash) can be run again from its start: a step already made, or
// whose file is gone, is passed over. A rename the step makes is one of the commit's crash points
// (the test hook's, when `hooked`).
struct Runner {
    const Plan& p;
    bool hooked = false;
    int point = 0;

    // Where a crash may come; the errno a test makes the coming rename fail with.
    int at()
    {
        const int n = point++;
        return hooked && hook() ? hook()(n) : 0;
    }
    int forward(const Plan::Step& s)
    {
        const QString from = p.from(s), to = p.to(s);
        if (s.place && !exists(from)) return exists(to) ? 0 : ENOENT;   // in place already; or the part is gone
        if (!s.place && (exists(to) || !exists(from))) return 0;       // aside already, or gone already
        if (const int err = at()) return err;
        return files::renameNoReplace(from, to);
    }
    int backward(const Plan::Step& s)
    {
        const QString from = p.from(s), to = p.to(s);
        if (exists(from) || !exists(to)) return 0;   // never made, or undone already
        if (const int err = at()) return err;
        return files::renameNoReplace(to, from);
    }
    // Every step backwards; false when a file of the user's is not back at its name.
    bool undo()
    {
        for (qsizetype i = p.steps.size() - 1; i >= 0; --i)
            if (backward(p.steps.at(i)) != 0) return false;
        for (const Plan::Step& s : p.steps)
            if (!s.place && exists(p.to(s))) return false;
        return true;
    }
};

// Renames a staging folder that still holds a file of the user's to a name that no start takes
// for a staging folder's; its new path, or "" when it keeps its name.
QString keepFolder(const QString& staging)
{
    const QString kept = QFileInfo(staging).absolutePath() + QLatin1Char('/') + kKeptPrefix + QFileInfo(staging).fileName().right(6);
    return files::renameNoReplace(staging, kept) == 0 ? kept : QString();
}
} // namespace

EarlierFiles identify(const QStringList& paths)
{
    EarlierFiles found;
    for (const QString& p : paths)
        if (const files::Identity id = files::identityOf(p); id.exists()) found.append({p, id});
    return found;
}

bool isStagingName(const QString& fileName) { return fileName.startsWith(kPrefix) && fileName.size() > kPrefix.size(); }

void setStagingHook(const std::function<int(int)>& h) { hook() = h; }

bool clearStagingFolder(const QString& path)
{
    struct stat st {};
    if (files::lstatOf(path, &st) == ENOENT) return true;
    if (!files::isOwnFolder(path) || !isStagingName(QFileInfo(path).fileName())) return false;
    Plan p;
    const int read = readJournal(path, &p);
    if (read != 0 && read != ENOENT) {
        keepFolder(path);   // a journal that cannot be read: nothing in the folder is taken away
        return false;
    }
    if (read == 0) {
        // The last step of a split stopped by a crash: its parts passed their check, so it goes on
        // to its end, unless it was being undone or one of its steps can no longer be made.
        Runner run{p};
        if (!p.undoing) {
            for (const Plan::Step& s : p.steps) {
                if (run.forward(s) == 0) continue;
                p.undoing = true;
                writeJournal(p);
                break;
            }
        }
        if (p.undoing && !run.undo()) {
            keepFolder(path);
            return false;
        }
        closeJournal(p);
    }
    // Entries inside are never followed: a link goes as a link.
    return QDir(path).removeRecursively();
}

Staging::Staging(const QString& folder) : folder_(folder)
{
    int err = 0;
    path_ = files::makeTemporaryFolder(folder, kPrefix, &err);
    if (path_.isEmpty()) error_ = files::systemReason(err);
    else note_ = noteStagingFolder(path_);
}

Staging::~Staging() { remove(); }

void Staging::remove()
{
    if (path_.isEmpty()) return;
    if (keep_ || clearStagingFolder(path_)) {
        dropStagingNote(note_);
        note_.clear();
        if (!keep_) path_.clear();
    }
}

QString Staging::commit(const QStringList& staged, const EarlierFiles& earlier)
{
    QStringList others;
    for (const Earlier& e : earlier) others << e.path;
    if (!valid()) return QStringLiteral("%1 could not be written: %2").arg(folder_, error_);
    Plan p;
    p.folder = QFileInfo(folder_).absoluteFilePath();
    p.staging = path_;
    auto inFolder = [&](const QString& name) { return QDir(folder_).filePath(name); };

    // The whole plan first: a part that cannot take its place (a folder has its name) refuses the
    // commit before anything has moved.
    QSet<QString> placed, parts;
    for (const QString& file : staged) {
        const QString name = QFileInfo(file).fileName();
        struct stat st {};
        int err = files::lstatOf(inFolder(name), &st);
        if (err == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
        else if (err == 0) p.steps.append({false, name});
        if (err != 0 && err != ENOENT) return QStringLiteral("%1 could not be written: %2").arg(inFolder(name), files::systemReason(err));
        p.steps.append({true, name});
        placed.insert(name);
        parts.insert(name);
    }
    for (const QString& other : others) {
        const QString name = QFileInfo(other).fileName();
        if (placed.contains(name) || QFileInfo(other).absolutePath() != p.folder) continue;   // replaced above
        struct stat st {};
        if (files::lstatOf(other, &st) != 0 || S_ISDIR(st.st_mode)) continue;   // gone already, or a folder
        p.steps.append({false, name});
        placed.insert(name);
    }
    // Each part's data is on disk before it takes its name in the folder.
    for (const QString& file : staged)
        if (const int err = files::syncFile(file))
            return QStringLiteral("%1 could not be written: %2").arg(inFolder(QFileInfo(file).fileName()), files::systemReason(err));
    bool asides = false;
    for (const Plan::Step& s : p.steps) asides = asides || !s.place;
    if (asides) {
        int err = 0;
        const QString aside = files::makeTemporaryFolder(path_, kAsidePrefix, &err);
        if (aside.isEmpty()) return QStringLiteral("%1 could not be written: %2").arg(path_, files::systemReason(err));
        p.aside = QFileInfo(aside).fileName();
    }

    Runner run{p, true};
    run.at();
    if (const int err = writeJournal(p)) return QStringLiteral("%1 could not be written: %2").arg(path_, files::systemReason(err));
    files::syncFolder(folder_);   // the staging folder's own entry
    for (const Plan::Step& s : p.steps) {
        const int err = run.forward(s);
        if (err == 0) continue;
        // Undone in the journal's terms too: a crash from here on is undone by the next start.
        QString why = (parts.contains(s.name) ? QStringLiteral("%1 could not be written: %2") : QStringLiteral("%1 could not be removed: %2"))
                          .arg(inFolder(s.name), files::systemReason(err));
        p.undoing = true;
        writeJournal(p);
        if (run.undo()) {
            closeJournal(p);
            return why;
        }
        // Never lose a file of the user's: the folder stays, under a name that no later start takes
        // for a staging folder's, and the message says where.
        keep_ = true;
        if (const QString kept = keepFolder(path_); !kept.isEmpty()) {
            path_ = kept;
            p.staging = kept;
        }
        for (const Plan::Step& k : p.steps)
            if (!k.place && exists(p.to(k)))
                why += QStringLiteral("\n\nThe earlier %1 is kept in %2.").arg(inFolder(k.name), QFileInfo(p.to(k)).absolutePath());
        return why;
    }
    run.at();
    closeJournal(p);
    return {};
}

} // namespace jobs
