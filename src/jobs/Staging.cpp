#include "jobs/Staging.h"

#include "jobs/Owner.h"
#include "platform/Files.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jobs {

namespace {
const QLatin1String kPrefix(".vistrelle_split_");
const QLatin1String kAsidePrefix(".earlier_");
const QLatin1String kKeptPrefix(".vistrelle_kept_");
const QLatin1String kJournal(".vistrelle_journal");

// The notes folder's files: a staging folder's note; the same once the user was told that its
// folder is not there; something to tell the user; any of them while it is being written.
const QLatin1String kNote("split-");
const QLatin1String kWaitingNote("waiting-");
const QLatin1String kNewsNote("news-");
const QLatin1String kPendingNote("pending-");
// A note a crash stopped while it was being written goes once it is this old.
constexpr qint64 kPendingAgeSecs = 24 * 60 * 60;

// Not an errno: an entry is not the one the plan names (another program wrote there).
constexpr int kChanged = -1;

struct Hooks {
    std::function<int(int)> point;
    std::function<int(const QString&)> flush;
    std::function<void(int)> make;
};
Hooks& hooks()
{
    static Hooks h;
    return h;
}

// A flush to disk that the last step makes; the test hook may refuse it first.
int flush(const QString& path, bool folder)
{
    if (hooks().flush)
        if (const int err = hooks().flush(path)) return err;
    return folder ? files::syncFolder(path) : files::syncFile(path);
}

// Writes `bytes` whole at the descriptor's place; 0 or the errno.
int writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n > 0) at += n;
        else if (n < 0 && errno != EINTR) return errno;
        else if (n == 0) return EIO;
    }
    return 0;
}

// A name of an entry right in a folder: no folder in it, not "." nor "..".
bool plainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

QString idText(const files::Identity& id)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6").arg(id.device).arg(id.inode).arg(id.kind).arg(id.born).arg(id.size).arg(id.modified);
}

// An identity as idText() writes it (older journals leave out the modification time, or that and
// the size, or those and the birth time: not known then), of an entry that is not a folder; false
// for anything else.
bool readId(const QString& text, files::Identity* id)
{
    const QStringList words = text.split(QLatin1Char(' '));
    if (words.size() < 3 || words.size() > 6) return false;
    bool ok[6] = {false, false, false, true, true, true};
    *id = {};
    id->device = words[0].toULongLong(&ok[0]);
    id->inode = words[1].toULongLong(&ok[1]);
    id->kind = words[2].toUInt(&ok[2]);
    if (words.size() > 3) id->born = words[3].toLongLong(&ok[3]);
    if (words.size() > 4) id->size = words[4].toLongLong(&ok[4]);
    if (words.size() > 5) id->modified = words[5].toLongLong(&ok[5]);
    return std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) && id->born >= 0 && id->size >= -1 && id->exists()
           && !id->isFolder() && (id->kind & ~unsigned(S_IFMT)) == 0;
}

// Whether the entry at `path` is the one `id` names, as it was when the identity was taken (the
// drive may have come back under another device number since).
bool is(const QString& path, const files::Identity& id) { return files::sameEntry(id, files::identityOf(path)); }

// The last step of a split: renames in the folder, in order, each of a part from the staging folder
// into its place ("place"), or of a file of the folder into the staging folder's aside folder,
// where it waits until the end ("aside"). Each names the entry it moves by its identity.
struct Plan {
    enum class State { Forward, Undo, Done };
    struct Step {
        bool place = false;
        QString name;   // the file's name, the same in both folders
        files::Identity id;
    };
    QString folder, staging;
    QString aside;   // the aside folder's name in the staging folder; "" when nothing goes aside
    QList<Step> steps;
    State state = State::Forward;

    QString inFolder(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QString inStaging(const QString& name) const { return staging + QLatin1Char('/') + name; }
    QString inAside(const QString& name) const { return staging + QLatin1Char('/') + aside + QLatin1Char('/') + name; }
    QString asideFolder() const { return staging + QLatin1Char('/') + aside; }
    QString journal() const { return staging + QLatin1Char('/') + kJournal; }
    // The part that takes `name`, or nullptr.
    const Step* placing(const QString& name) const
    {
        for (const Step& s : steps)
            if (s.place && s.name == name) return &s;
        return nullptr;
    }
};
using State = Plan::State;

const char* stateName(State s) { return s == State::Forward ? "forward" : s == State::Undo ? "undo" : "done"; }

// The plan a staging folder's journal holds. 0 with *p filled; ENOENT when there is none; another
// errno when it cannot be read or is not one of ours: every name a plain name in its folder, every
// entry named by an identity that is not a folder's, the aside folder a real folder of ours.
int readJournal(const QString& staging, Plan* p)
{
    p->staging = staging;
    p->folder = QFileInfo(staging).absolutePath();
    const files::Identity journal = files::identityOf(p->journal());
    if (!journal.exists()) return ENOENT;
    if (journal.kind != S_IFREG) return EINVAL;
    QFile f(p->journal());
    if (!f.open(QIODevice::ReadOnly)) return EACCES;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    const QString state = o.value(QStringLiteral("state")).toString();
    const State states[] = {State::Forward, State::Undo, State::Done};
    const auto known = std::find_if(std::begin(states), std::end(states), [&](State s) { return state == QLatin1String(stateName(s)); });
    if (known == std::end(states)) return EINVAL;
    p->state = *known;
    p->aside = o.value(QStringLiteral("aside")).toString();
    if (!p->aside.isEmpty() && (!plainName(p->aside) || !p->aside.startsWith(kAsidePrefix) || !files::isOwnFolder(p->asideFolder())))
        return EINVAL;
    QSet<QString> asides, places;
    for (const QJsonValue& v : o.value(QStringLiteral("steps")).toArray()) {
        const QJsonArray a = v.toArray();
        const QString kind = a.at(0).toString();
        Plan::Step s{kind == QLatin1String("place"), a.at(1).toString(), {}};
        if ((!s.place && kind != QLatin1String("aside")) || a.size() != 3 || !plainName(s.name) || !readId(a.at(2).toString(), &s.id)
            || (!s.place && p->aside.isEmpty()))
            return EINVAL;
        QSet<QString>& seen = s.place ? places : asides;
        if (seen.contains(s.name)) return EINVAL;
        seen.insert(s.name);
        p->steps.append(s);
    }
    return places.isEmpty() ? EINVAL : 0;   // a split places at least one part
}

// Runs a plan, forwards or backwards. Each step looks at where its entry is first, so that a plan
// stopped anywhere (a crash) can be run again from its start: a step already made, or whose file
// is gone, is passed over; an entry that is not the one the step names is never moved. Each rename
// is one of the test hook's crash points.
class Run {
public:
    explicit Run(Plan& p) : p(p) {}

    Plan& p;
    const Plan::Step* failed = nullptr;   // the step forward() stopped at
    bool stray = false;                   // an entry not ours could not go back where it was

    // Where a crash may come; the errno a test makes the coming rename fail with.
    int at()
    {
        const int n = point_++;
        return hooks().point ? hooks().point(n) : 0;
    }

    // The plan written whole under another name and renamed over the journal, on disk (file and
    // folder).
    int writeJournal()
    {
        QJsonArray steps;
        for (const Plan::Step& s : p.steps) steps.append(QJsonArray{s.place ? QStringLiteral("place") : QStringLiteral("aside"), s.name, idText(s.id)});
        const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("aside"), p.aside},
                                                           {QStringLiteral("state"), QString::fromLatin1(stateName(p.state))},
                                                           {QStringLiteral("steps"), steps}})
                                     .toJson(QJsonDocument::Compact);
        const QString fresh = p.journal() + QStringLiteral(".new");
        const int fd = ::open(QFile::encodeName(fresh).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
        int err = writeAll(fd, bytes);
        ::close(fd);
        if (err == 0) err = flush(fresh, false);
        if (err == 0) err = files::renameReplacing(fresh, p.journal());
        if (err == 0) err = flush(p.staging, true);
        return err;
    }

    // Takes the journal away, on disk; 0 when there is none left.
    int dropJournal()
    {
        ::unlink(QFile::encodeName(p.journal() + QStringLiteral(".new")).constData());
        if (::unlink(QFile::encodeName(p.journal()).constData()) != 0 && errno != ENOENT) return errno;
        return flush(p.staging, true);
    }

    // From now on the step is only ever undone: the journal says "undo", or there is none. False
    // when neither could be made.
    bool markUndo()
    {
        p.state = State::Undo;
        return writeJournal() == 0 || dropJournal() == 0;
    }

    // Every step forwards, from the first; 0, or what stopped it (kChanged or an errno) with
    // `failed` set.
    int forward()
    {
        for (const Plan::Step& s : p.steps) {
            const int err = s.place ? place(s) : setAside(s);
            if (err == 0) continue;
            failed = &s;
            return err;
        }
        return 0;
    }

    // With every step made: the renames on disk, then the journal says they are done, and from
    // then on nothing undoes them.
    int conclude()
    {
        at();
        int err = flush(p.folder, true);
        if (err == 0 && !p.aside.isEmpty()) err = flush(p.asideFolder(), true);
        if (err != 0) return err;
        p.state = State::Done;
        return writeJournal();
    }

    // Every step backwards; false when a file of the user's is not back at its name, or an entry
    // that is not ours could not go back.
    bool undo()
    {
        for (qsizetype i = p.steps.size() - 1; i >= 0; --i) {
            const Plan::Step& s = p.steps.at(i);
            s.place ? unplace(s) : putBack(s);
        }
        for (const Plan::Step& s : p.steps)
            if (!s.place && is(p.inAside(s.name), s.id)) return false;
        return !stray;
    }

    // Once done: removes what was set aside, only the entries the journal names (by identity).
    void removeAside()
    {
        for (const Plan::Step& s : p.steps)
            if (!s.place && is(p.inAside(s.name), s.id)) ::unlink(QFile::encodeName(p.inAside(s.name)).constData());
    }

    // The folders whose entries the steps changed, then the journal's end, on disk in that order.
    // 0 when no journal is left.
    int close()
    {
        files::syncFolder(p.folder);
        if (!p.aside.isEmpty()) files::syncFolder(p.asideFolder());
        return dropJournal();
    }

private:
    int point_ = 0;

    int setAside(const Plan::Step& s)
    {
        if (is(p.inAside(s.name), s.id)) {   // aside already
            dropSecondName(p.inFolder(s.name), s);
            return 0;
        }
        const files::Identity here = files::identityOf(p.inFolder(s.name));
        if (!here.exists()) return 0;   // gone meanwhile: nothing to set aside
        if (!files::sameEntry(s.id, here)) {
            // After a crash a part may stand at its name already; anything else is not ours.
            const Plan::Step* part = p.placing(s.name);
            return part && files::sameEntry(part->id, here) ? 0 : kChanged;
        }
        if (const int err = at()) return err;
        return moveIn(p.inFolder(s.name), p.inAside(s.name), s.id);
    }
    int place(const Plan::Step& s)
    {
        if (is(p.inFolder(s.name), s.id)) return 0;         // in place already
        if (!is(p.inStaging(s.name), s.id)) return ENOENT;   // the part is gone
        if (const int err = at()) return err;
        const int err = files::renameNoReplace(p.inStaging(s.name), p.inFolder(s.name));
        return err == EEXIST ? kChanged : err;   // a file took the name after the earlier one went aside
    }
    void unplace(const Plan::Step& s)
    {
        // Only the part itself leaves the folder, never a file that took its name.
        if (!is(p.inFolder(s.name), s.id)) return;
        if (is(p.inStaging(s.name), s.id)) {   // a second name of it (a rename through a link)
            ::unlink(QFile::encodeName(p.inFolder(s.name)).constData());
            return;
        }
        if (at() == 0) moveIn(p.inFolder(s.name), p.inStaging(s.name), s.id);
    }
    void putBack(const Plan::Step& s)
    {
        if (!is(p.inAside(s.name), s.id)) return;   // never set aside, or back already
        if (is(p.inFolder(s.name), s.id)) {
            // Back already, its name in the aside folder left by a crash (no other program writes there).
            ::unlink(QFile::encodeName(p.inAside(s.name)).constData());
            return;
        }
        if (at() == 0) files::renameNoReplace(p.inAside(s.name), p.inFolder(s.name));   // EEXIST: its name is taken now
    }
    // A second name of the step's entry at `path`, which a crash between the two halves of a rename
    // without RENAME_NOREPLACE (files.h) leaves: moved into the staging folder, and removed there
    // only while it is that entry (its other name keeps it); anything else goes back.
    void dropSecondName(const QString& path, const Plan::Step& s)
    {
        if (!is(path, s.id)) return;
        const QString spare = p.inStaging(QStringLiteral(".second_") + s.name);
        if (files::renameNoReplace(path, spare) != 0) return;
        if (is(spare, s.id)) ::unlink(QFile::encodeName(spare).constData());
        else if (files::renameNoReplace(spare, path) != 0) stray = true;
    }
    // Renames `from` to `to` in the staging folder, then checks that what arrived is the entry `id`:
    // another program may have put another file at `from` between our look and the rename. One
    // that is not ours goes back at once; kChanged then.
    int moveIn(const QString& from, const QString& to, const files::Identity& id)
    {
        if (const int err = files::renameNoReplace(from, to)) return err;
        if (is(to, id)) return 0;
        if (files::renameNoReplace(to, from) != 0) stray = true;
        return kChanged;
    }
};

// The names of our own that a crash inside a rename without RENAME_NOREPLACE (Files.h) leaves in
// the folders a plan's steps touch, where they name an entry of the plan a second time: they go, the
// entry keeps its other name. Anything else at such a name stays.
void dropMovingNames(const Plan& p)
{
    QList<files::Identity> ours;
    QStringList folders{p.folder, p.staging};
    if (!p.aside.isEmpty()) folders << p.asideFolder();
    for (const Plan::Step& s : p.steps)
        for (const QString& at : {p.inFolder(s.name), p.inStaging(s.name), p.inAside(s.name)})
            if (const files::Identity now = files::identityOf(at); files::sameEntry(s.id, now)) ours << now;
    for (const QString& folder : folders) {
        for (const QString& name :
             QDir(folder).entryList({QStringLiteral(".vistrelle_moving_*")}, QDir::Files | QDir::Hidden | QDir::System)) {
            const QString path = folder + QLatin1Char('/') + name;
            const files::Identity id = files::identityOf(path);
            if (std::any_of(ours.cbegin(), ours.cend(), [&](const files::Identity& o) { return files::sameEntry(o, id); }))
                ::unlink(QFile::encodeName(path).constData());
        }
    }
}

// The name that keeps a staging folder from every clean-up: one that no start takes for a staging
// folder's.
QString keptPath(const QString& staging)
{
    return QFileInfo(staging).absolutePath() + QLatin1Char('/') + kKeptPrefix + QFileInfo(staging).fileName().right(6);
}

// Renames a staging folder that still holds a file of the user's to keptPath(); its new path, or
// "" when it keeps its name.
QString keepFolder(const QString& staging)
{
    const QString kept = keptPath(staging);
    return files::renameNoReplace(staging, kept) == 0 ? kept : QString();
}

// What a step says when another program wrote at the name `name`: "when you were asked" only where
// the user was asked about a file of that name.
QString changedAt(const Plan& p, const QString& name, bool asked)
{
    return asked ? QStringLiteral("%1 is not the file it was when you were asked: another program wrote there meanwhile.").arg(p.inFolder(name))
                 : QStringLiteral("%1 was written by another program while the split ran.").arg(p.inFolder(name));
}

// What a failed step says. It names an entry of the folder only where the step acted on it: the
// earlier file it was setting aside (one of the question's: the plan takes no other), or the name
// a part was moving to, whose earlier file had gone aside first. A flush to disk after the renames
// names none.
QString stepFailure(const Plan& p, const Plan::Step* s, int err)
{
    if (!s) return QStringLiteral("The split's last step could not be written to disk: %1.").arg(files::systemReason(err));
    if (err == kChanged)
        return changedAt(p, s->name, std::any_of(p.steps.cbegin(), p.steps.cend(), [&](const Plan::Step& o) { return !o.place && o.name == s->name; }));
    return (s->place ? QStringLiteral("A part could not be moved to %1: %2.") : QStringLiteral("%1 could not be removed: %2."))
        .arg(p.inFolder(s->name), files::systemReason(err));
}

// Where the user's earlier files wait, one line each, with the staging folder named `stagingAs`
// (where it is about to be kept); "" when none waits.
QString keptLines(const Plan& p, const QString& stagingAs)
{
    QString lines;
    for (const Plan::Step& s : p.steps)
        if (!s.place && files::identityOf(p.inAside(s.name)).exists())
            lines += QStringLiteral(" The earlier %1 is kept in %2.").arg(p.inFolder(s.name), stagingAs + QLatin1Char('/') + p.aside);
    return lines;
}

// What a kept staging folder holds, for the user: the files of the destination's folder that the
// split had set aside there, then the split's own files, each with its size (a few names, then how
// many more). "" when it holds no file.
QString keptContents(const QString& kept)
{
    struct File {
        QString name;
        qint64 size;
    };
    QList<File> users, own;
    QDirIterator it(kept, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);   // links are not followed
    while (it.hasNext()) {
        const QString path = it.next();
        const QString inside = QDir(kept).relativeFilePath(path);
        if (inside == kJournal || inside == kJournal + QStringLiteral(".new")) continue;
        const File f{QFileInfo(path).fileName(), std::max<qint64>(files::identityOf(path).size, 0)};
        (inside.startsWith(kAsidePrefix) ? users : own).append(f);
    }
    auto size = [](qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); };
    auto line = [&](const QList<File>& list, const QString& what) {
        if (list.isEmpty()) return QString();
        constexpr int kNamed = 8;
        qint64 total = 0;
        QStringList named;
        for (const File& f : list) {
            total += f.size;
            if (named.size() < kNamed) named << QStringLiteral("\"%1\" (%2)").arg(f.name, size(f.size));
        }
        const QString more = list.size() > kNamed ? QStringLiteral(" and %1 more").arg(list.size() - kNamed) : QString();
        return QStringLiteral(" Kept there: %1 %2 (%3 in all): %4%5.")
            .arg(list.size())
            .arg(list.size() == 1 ? QStringLiteral("file ") + what : QStringLiteral("files ") + what, size(total), named.join(QStringLiteral(", ")), more);
    };
    return line(users, QStringLiteral("of the folder that the split had set aside")) + line(own, QStringLiteral("that the split wrote"));
}

// A failed step whose files of the user's are all back, but whose journal could not be made to say
// so: the parts go first, then the journal and the rest, so that a journal that a power cut might
// bring back finds nothing to finish; then the staging folder, its removal on disk.
void discard(const Plan& p)
{
    for (const Plan::Step& s : p.steps)
        if (s.place && is(p.inStaging(s.name), s.id)) ::unlink(QFile::encodeName(p.inStaging(s.name)).constData());
    ::unlink(QFile::encodeName(p.journal()).constData());
    ::unlink(QFile::encodeName(p.journal() + QStringLiteral(".new")).constData());
    if (!p.aside.isEmpty()) ::rmdir(QFile::encodeName(p.asideFolder()).constData());   // only when empty
    if (QDir(p.staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        ::rmdir(QFile::encodeName(p.staging).constData());
    files::syncFolder(p.folder);
}

// The message of a last step stopped before anything moved, by a fault in the split's own files.
QString unchangedFailure(int err)
{
    return ownFilesUnwritten({files::systemReason(err)}) + QStringLiteral(" Nothing in the folder was changed.");
}

// Plans the last step of a split in `folder` from its staging folder `staging`, before anything
// moves: each part of `staged` flushed to disk and placed under its own name, and the files of
// `earlier` at the names the parts take, then the others, set aside. A part's name may be taken
// only by an earlier file that is still the one the user was asked about; a folder is never
// replaced. "" with *p filled (its aside folder made where anything goes aside), else why not
// (nothing in the folder changed).
QString planLastStep(const QString& folder, const QString& staging, const QStringList& staged, const EarlierFiles& earlier, Plan* p)
{
    p->folder = folder;
    p->staging = staging;

    // The earlier files of this folder as they were when the user was asked; never a folder.
    // In the order given: the steps, and so the test hook's points, come in that order.
    QHash<QString, files::Identity> asked;
    QStringList askedNames;
    for (const Earlier& e : earlier) {
        const QString name = QFileInfo(e.path).fileName();
        if (QFileInfo(e.path).absolutePath() != folder || !plainName(name) || !e.id.exists() || e.id.isFolder() || asked.contains(name))
            continue;
        asked.insert(name, e.id);
        askedNames << name;
    }

    QSet<QString> planned;
    QString changed;
    for (const QString& file : staged) {
        const QString name = QFileInfo(file).fileName();
        if (!plainName(name) || planned.contains(name)) continue;
        // Each part's data is on disk before it takes its name in the folder.
        if (const int err = flush(p->inStaging(name), false)) return unchangedFailure(err);
        const files::Identity part = files::identityOf(p->inStaging(name));
        const files::Identity here = files::identityOf(p->inFolder(name));
        if (part.isFolder()) return unchangedFailure(EISDIR);
        if (here.isFolder())
            return QStringLiteral("%1 is a folder, so the part of that name cannot take its place. Nothing in the folder was changed.")
                .arg(p->inFolder(name));
        if (here.exists()) {
            if (!files::sameEntry(asked.value(name), here)) changed = name;
            p->steps.append({false, name, here});
        }
        p->steps.append({true, name, part});
        planned.insert(name);
    }
    for (const QString& name : askedNames) {
        if (planned.contains(name)) continue;   // replaced above
        const files::Identity here = files::identityOf(p->inFolder(name));
        if (!here.exists()) continue;   // gone already
        if (!files::sameEntry(asked.value(name), here)) changed = name;
        p->steps.append({false, name, asked.value(name)});
    }
    if (!changed.isEmpty()) return changedAt(*p, changed, asked.contains(changed)) + QStringLiteral(" Nothing in the folder was changed.");
    if (std::any_of(p->steps.cbegin(), p->steps.cend(), [](const Plan::Step& s) { return !s.place; })) {
        int err = 0;
        const QString aside = files::makeTemporaryFolder(staging, kAsidePrefix, &err);
        if (aside.isEmpty()) return unchangedFailure(err);
        p->aside = QFileInfo(aside).fileName();
    }
    return {};
}

// Makes the last step a plan holds: its journal on disk (or nothing moves), every step forwards,
// then the journal says "done". A step that fails is undone, in the journal's terms too. "" when
// done, else why not (naming the file in the folder) and, where every file of the user's is back
// (*undone), that the folder is as it was.
QString applyPlan(Plan& p, bool* undone)
{
    Run run(p);
    run.at();
    // The journal and the staging folder's own entry on disk, or nothing moves. A journal that may
    // have reached the disk goes again: no clean-up may finish a step that failed.
    int err = run.writeJournal();
    if (err == 0) err = flush(p.folder, true);
    if (err != 0) {
        // A journal that cannot go surely (the staging folder cannot be flushed) goes with its
        // parts: nothing of the user's is in the folder yet.
        if (run.dropJournal() != 0) discard(p);
        return unchangedFailure(err);
    }
    err = run.forward();
    if (err == 0) err = run.conclude();
    if (err == 0) {
        run.removeAside();
        run.close();   // what is left goes with the staging folder
        return {};
    }
    const QString why = stepFailure(p, run.failed, err);
    // Undone in the journal's terms too: a crash from here on is undone by the next start.
    const bool marked = run.markUndo();
    *undone = run.undo();
    if (!*undone) return why;
    // Every file of the user's is back. A journal left says "undo": a clean-up finishes nothing
    // forwards. Where it could say nothing, it goes with the parts.
    if (marked) run.close();
    else discard(p);
    return why + QStringLiteral(" The folder is as it was before.");
}

// Writes `bytes` whole into a new note named `prefix` and six random characters in `folder`, on
// disk; its path, "" when it could not (*err, when given, gets the errno).
QString writeNote(const QString& folder, const QString& prefix, const QByteArray& bytes, int* err = nullptr)
{
    int failed = 0;
    if (!err) err = &failed;
    if (folder.isEmpty()) return *err = ENOENT, QString();
    QByteArray pending = QFile::encodeName(folder + QLatin1Char('/') + kPendingNote) + "XXXXXX";
    const int fd = ::mkostemp(pending.data(), O_CLOEXEC);
    if (fd < 0) return *err = errno, QString();
    *err = writeAll(fd, bytes);
    if (*err == 0 && ::fsync(fd) != 0) *err = errno;
    ::close(fd);
    const QString name = folder + QLatin1Char('/') + prefix + QFile::decodeName(pending.right(6));
    if (*err == 0) *err = files::renameNoReplace(QFile::decodeName(pending), name);
    if (*err == 0) *err = files::syncFolder(folder);
    if (*err != 0) {
        ::unlink(pending.constData());
        QFile::remove(name);
    }
    return *err == 0 ? name : QString();
}

// The notes folder, made (with the cache folder above it) when missing; "" when there is no
// folder of the user's alone (*err, when given, gets the errno).
QString notesFolder(const QString& given, int* err = nullptr)
{
    int failed = 0;
    if (!err) err = &failed;
    const QString folder = given.isEmpty() ? stagingNotesFolder() : given;
    if (folder.isEmpty()) return *err = ENOENT, QString();
    if ((*err = files::makeFolderDurably(folder, 0700)) != 0) return {};
    unsigned mode = 0;
    if (files::isOwnFolder(folder, &mode) && (mode & 077) == 0) return folder;
    *err = EACCES;
    return {};
}

// Something the next start tells the user; the note's path.
QString tellLater(const QString& notes, const QString& text) { return writeNote(notesFolder(notes), kNewsNote, text.toUtf8()); }

QString stoppedSplit(const QString& folder)
{
    return QStringLiteral("A split into the folder \"%1\" was stopped when the program ended.").arg(folder);
}

// What became of a staging folder: gone; waiting for its folder to come back; kept from every
// clean-up (the user told where); still there, for the next start to try again.
enum class Cleared { Gone, Waiting, Kept, Stuck };

// Keeps the staging folder `path` from every clean-up, telling the user first (`news` gets the
// path where the files are then): a crash between the two tells too much, never nothing. Where the
// folder cannot take its kept name, the user is told its own path, and the next start tries again.
Cleared keepAndTell(const QString& path, const QString& notes, const std::function<QString(const QString& kept)>& news)
{
    const QString contents = keptContents(path);
    const QString told = tellLater(notes, news(keptPath(path)) + contents);
    if (files::renameNoReplace(path, keptPath(path)) == 0) return Cleared::Kept;
    dropStagingNote(told);
    tellLater(notes, news(path) + contents);
    return Cleared::Stuck;
}

// Removes a staging folder whose journal is done with or that has none. An aside folder that still
// holds something (a file of the user's that no journal names) keeps the whole folder, and the user
// is told where.
Cleared removeFolder(const QString& path, const QString& notes)
{
    const QDir dir(path);
    for (const QString& name : dir.entryList({kAsidePrefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System)) {
        const QString aside = dir.filePath(name);
        if (!files::isOwnFolder(aside) || ::rmdir(QFile::encodeName(aside).constData()) == 0 || errno == ENOENT) continue;
        return keepAndTell(path, notes, [&](const QString& kept) {
            return stoppedSplit(QFileInfo(path).absolutePath())
                   + QStringLiteral(" Files it had set aside could not be put back, and are kept in \"%1\".").arg(kept + QLatin1Char('/') + name);
        });
    }
    // Entries inside are never followed: a link goes as a link.
    return QDir(path).removeRecursively() ? Cleared::Gone : Cleared::Stuck;
}

// What a start does with the staging folder `path` of a program that is gone; `folderId`, when
// known, is the identity of the folder it stands in. Whatever the user must know goes to `notes`.
Cleared clearFolder(const QString& path, const files::Identity& folderId, const QString& notes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!files::identityOf(path).exists()) {
        // Gone, unless its folder is not there (a drive not mounted, or another folder mounted on
        // its place): then it may come back with the folder.
        const files::Identity here = files::identityOf(folder);
        return here.isFolder() && (!folderId.exists() || files::sameEntry(folderId, here)) ? Cleared::Gone : Cleared::Waiting;
    }
    if (!files::isOwnFolder(path) || !isStagingName(QFileInfo(path).fileName())) return Cleared::Gone;   // not ours: left alone
    Plan p;
    const int read = readJournal(path, &p);
    if (read != 0 && read != ENOENT) {
        // Nothing in it is acted on: the folder stays whole, and the user learns where.
        return keepAndTell(path, notes, [&](const QString& kept) {
            return stoppedSplit(folder)
                   + QStringLiteral(" The record of its last step cannot be used (%1), so nothing of it was done. "
                                    "What the split had written or set aside is kept in \"%2\".")
                         .arg(read == EINVAL ? QStringLiteral("it is damaged or not one of ours") : files::systemReason(read), kept);
        });
    }
    if (read == 0) {
        // The last step of a split stopped by a crash: its parts passed their check, so it goes on
        // to its end, unless it was being undone or one of its steps can no longer be made.
        Run run(p);
        QString why;
        bool marked = true;
        if (p.state == State::Forward) {
            int err = run.forward();
            if (err == 0) err = run.conclude();
            if (err != 0) {
                why = stepFailure(p, run.failed, err);
                marked = run.markUndo();
            }
        }
        dropMovingNames(p);
        if (p.state == State::Undo) {
            if (!run.undo()) {
                return keepAndTell(path, notes, [&](const QString& kept) {
                    return stoppedSplit(folder) + QStringLiteral(" It could not be finished, nor undone")
                           + (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why) + keptLines(p, kept);
                });
            }
            if (!why.isEmpty())
                tellLater(notes, stoppedSplit(folder) + QStringLiteral(" It could not be finished: ") + why
                                     + QStringLiteral(" The folder is as it was before the split."));
            if (!marked) {
                // A journal that may still say "forward" after a power cut finds no part to place.
                discard(p);
                return removeFolder(path, notes);
            }
        } else {
            run.removeAside();
        }
        if (run.close() != 0) return Cleared::Stuck;
    }
    return removeFolder(path, notes);
}

// A note's lines: the owner, the identity of the destination's folder (device, inode and birth time;
// notes of older starts have no birth time, or no identity), the staging folder's path (which may hold any character but NUL: it runs to the end).
struct Note {
    QByteArray owner;
    files::Identity folderId;
    QString staging;
    bool valid = false;
};
Note readNote(const QByteArray& bytes)
{
    Note n;
    qsizetype eol = bytes.indexOf('\n');
    if (eol < 0 || !bytes.endsWith('\n')) return n;
    n.owner = bytes.left(eol);
    QByteArray rest = bytes.mid(eol + 1).chopped(1);
    if (!rest.isEmpty() && rest.at(0) >= '0' && rest.at(0) <= '9') {
        eol = rest.indexOf('\n');
        const QList<QByteArray> id = rest.left(eol).split(' ');
        if (eol < 0 || id.size() < 2 || id.size() > 3) return n;
        n.folderId = {id[0].toULongLong(), id[1].toULongLong(), unsigned(S_IFDIR), id.value(2).toLongLong(), -1};
        rest = rest.mid(eol + 1);
    }
    n.staging = QFile::decodeName(rest);
    n.valid = !n.staging.isEmpty();
    return n;
}
} // namespace

EarlierFiles identify(const QStringList& paths)
{
    EarlierFiles found;
    for (const QString& p : paths)
        if (const files::Identity id = files::identityOf(p); id.exists()) found.append({p, id});
    return found;
}

QString sentences(const QStringList& said)
{
    static const QRegularExpression ended(QStringLiteral("[.!?\u2026][\"')]?$"));
    QStringList out;
    for (const QString& s : said) {
        const QString t = s.trimmed();
        if (t.isEmpty()) continue;
        out << (ended.match(t).hasMatch() ? t : t + QLatin1Char('.'));
    }
    return out.join(QLatin1Char(' '));
}

QString ownFilesUnwritten(const QStringList& reasons)
{
    return QStringLiteral("The split could not write its own files: %1.").arg(reasons.join(QStringLiteral("; ")));
}

QString failedSplit(const QString& why, const QString& unchangedFolder)
{
    QStringList said{QStringLiteral("The split has failed."), why};
    if (!unchangedFolder.isEmpty()) said << QStringLiteral("The folder \"%1\" is as it was.").arg(unchangedFolder);
    return sentences(said);
}

bool isStagingName(const QString& fileName) { return fileName.startsWith(kPrefix) && fileName.size() > kPrefix.size(); }

void setStagingHook(const std::function<int(int)>& hook, const std::function<int(const QString&)>& flush)
{
    hooks().point = hook;
    hooks().flush = flush;
}

void setStagingMakeHook(const std::function<void(int)>& hook) { hooks().make = hook; }

QString stagingNotesFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/vistrelle-splits");
}

QString noteStagingFolder(const QString& staging, int* err)
{
    int failed = 0;
    if (!err) err = &failed;
    const QString folder = QFileInfo(staging).absolutePath();
    const files::Identity id = files::identityOf(folder);
    if (!id.isFolder()) return *err = id.exists() ? ENOTDIR : ENOENT, QString();
    const QString notes = notesFolder({}, err);
    if (notes.isEmpty()) return {};
    return writeNote(notes, kNote,
                     owner::line() + QByteArray::number(id.device) + ' ' + QByteArray::number(id.inode) + ' ' + QByteArray::number(id.born)
                         + '\n' + QFile::encodeName(QFileInfo(staging).absoluteFilePath()) + '\n',
                     err);
}

void dropStagingNote(const QString& note)
{
    if (note.isEmpty()) return;
    QFile::remove(note);
    files::syncFolder(QFileInfo(note).absolutePath());
}

bool clearStagingFolder(const QString& path) { return clearFolder(path, {}, {}) == Cleared::Gone; }

StagingRecovery::StagingRecovery(const QString& notesDir) : notes_(notesFolder(notesDir))
{
    if (notes_.isEmpty()) return;
    lock_ = ::open(QFile::encodeName(notes_).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (lock_ >= 0 && ::flock(lock_, LOCK_EX) != 0 && errno == EINTR) {}
}

StagingRecovery::~StagingRecovery()
{
    if (lock_ >= 0) ::close(lock_);   // the lock goes with it
}

bool StagingRecovery::clear(const QString& staging)
{
    // A folder whose destination is not there now waits: its note tells the user so.
    const Cleared c = clearFolder(staging, {}, notes_);
    return c == Cleared::Gone || c == Cleared::Kept;
}

void StagingRecovery::clearNoted()
{
    if (notes_.isEmpty()) return;
    const QDir dir(notes_);
    // A note a crash stopped while it was being written named no folder yet that anything was moved to.
    for (const QFileInfo& pending : dir.entryInfoList({kPendingNote + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System))
        if (pending.lastModified().secsTo(QDateTime::currentDateTime()) > kPendingAgeSecs) QFile::remove(pending.filePath());
    const QStringList names =
        dir.entryList({kNote + QLatin1Char('*'), kWaitingNote + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const Note note = readNote(file.readAll());
        if (note.valid && owner::runs(note.owner) == 1) continue;
        // Only a staging folder: the note cannot lead us to anything else.
        const Cleared c = note.valid && isStagingName(QFileInfo(note.staging).fileName())
                              ? clearFolder(note.staging, note.folderId, notes_)
                              : Cleared::Gone;
        if (c == Cleared::Stuck) continue;   // tried again at the next start
        if (c == Cleared::Waiting) {
            // Told once; the note waits for its folder.
            if (!name.startsWith(kWaitingNote)) {
                tellLater(notes_, stoppedSplit(QFileInfo(note.staging).absolutePath())
                                      + QStringLiteral(" The folder cannot be found now (on a drive that is not connected?), so the "
                                                       "split will be finished at a later start, once the folder is back."));
                files::renameNoReplace(file.fileName(), dir.filePath(kWaitingNote + name.mid(kNote.size())));
            }
            continue;
        }
        dropStagingNote(file.fileName());   // done, or a note that names nothing
    }
}

void tellStagingNews(const std::function<bool(const QString&)>& tell, const QString& notesDir)
{
    const QString notes = notesDir.isEmpty() ? stagingNotesFolder() : notesDir;
    if (notes.isEmpty() || !files::isOwnFolder(notes)) return;
    const QFileInfoList news =
        QDir(notes).entryInfoList({kNewsNote + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System, QDir::Time | QDir::Reversed);
    for (const QFileInfo& n : news) {
        QFile f(n.filePath());
        if (!f.open(QIODevice::ReadOnly)) continue;
        if (tell(QString::fromUtf8(f.readAll()))) dropStagingNote(n.filePath());
    }
}

Staging::Staging(const QString& folder) : folder_(folder)
{
    // The note names the folder before it is made: a crash between the two leaves a note whose
    // folder is not there (the next start drops it), never a folder that nothing names.
    static const QLatin1String letters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const QString where = QFileInfo(folder).absoluteFilePath();
    // A folder that is not there, or that we may not write, needs no note to be refused.
    const files::Identity here = files::identityOf(where);
    int err = !here.exists() ? ENOENT : !here.isFolder() && !QFileInfo(where).isDir() ? ENOTDIR : 0;
    if (err == 0 && ::access(QFile::encodeName(where).constData(), W_OK | X_OK) != 0) err = errno;
    if (err != 0) {
        error_ = files::systemReason(err);
        return;
    }
    err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        QString name = kPrefix;
        for (int i = 0; i < 6; ++i) name += letters.at(QRandomGenerator::system()->bounded(int(letters.size())));
        const QString path = where + QLatin1Char('/') + name;
        if (files::identityOf(path).exists()) continue;
        if (hooks().make) hooks().make(0);
        note_ = noteStagingFolder(path, &err);
        if (note_.isEmpty()) {
            error_ = QStringLiteral("the split cannot be noted in \"%1\" (%2)").arg(stagingNotesFolder(), files::systemReason(err));
            return;
        }
        if (hooks().make) hooks().make(1);
        err = ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 ? 0 : errno;
        if (err == 0) {
            path_ = path;
            if (hooks().make) hooks().make(2);
            return;
        }
        // Not made (a name taken meanwhile, or the folder refuses): its note goes too.
        dropStagingNote(note_);
        note_.clear();
    }
    error_ = files::systemReason(err);
}

Staging::~Staging() { remove(); }

void Staging::remove()
{
    if (path_.isEmpty()) return;
    if (keep_) {
        // The commit's message has told the user where the folder is.
        dropStagingNote(note_);
        note_.clear();
        return;
    }
    const Cleared c = clearFolder(path_, {}, {});
    if (c == Cleared::Stuck) return;   // the note stays: a later start tries again
    dropStagingNote(note_);
    note_.clear();
    path_.clear();
}

QString Staging::commit(const QStringList& staged, const EarlierFiles& earlier)
{
    if (!valid())
        return QStringLiteral("The folder for its parts could not be made in \"%1\": %2. Nothing in the folder was changed.").arg(folder_, error_);
    Plan p;
    if (const QString refused = planLastStep(QFileInfo(folder_).absoluteFilePath(), path_, staged, earlier, &p); !refused.isEmpty())
        return refused;
    bool undone = true;
    const QString why = applyPlan(p, &undone);
    if (why.isEmpty() || undone) return why;
    // Never lose a file of the user's: the folder stays, under a name that no later start takes for
    // a staging folder's, and the message says where and what it holds. The next start tells it
    // too: the message may never reach the user (a split stopped by Quit).
    keep_ = true;
    if (const QString kept = keepFolder(path_); !kept.isEmpty()) path_ = kept;
    p.staging = path_;
    const QString said = why + keptLines(p, p.staging) + keptContents(p.staging);
    tellLater({}, QStringLiteral("A split into the folder \"%1\" failed: ").arg(p.folder) + said);
    return said;
}

} // namespace jobs
