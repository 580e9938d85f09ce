#include "profile/MovieEditing.h"
#include "profile/PanelActions.h"
#include "profile/RowCheck.h"

#include "core/App.h"
#include "platform/Removal.h"
#include "mainwindow/Window1.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "platform/Files.h"
#include "platform/ListModel.h"
#include "platform/Messages.h"
#include "platform/Programs.h"
#include "platform/Text.h"
#include "profile/Window4.h"
#include "profile/Window4a.h"
#include "profile/Window5.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace MovieEditing {

namespace {

QString g_infoProgram;

// How long the file check of the report may take before the movie counts as unreachable.
constexpr int kFileCheckMs = 5000;

// The playlist row the main window shows now, to select again after its lists are rebuilt.
QString lastPlaylistRow()
{
    Window1* main = Window1::existing();
    return main ? main->LastlistField1->text() : QString();
}

// The screenshot file of a movie, or "" when its names do not name a plain file inside the
// playlist's own folder (an empty or unsafe name, a link, a folder, anything outside Playlists).
QString screenshotFile(const QString& playName, const QString& shotName, bool* named)
{
    *named = false;
    App* app = App::instance();
    if (!text::isPlainName(playName) || !text::isPlainName(shotName)) return QString();
    *named = true;
    const QString folder = app->dFdr3 + QLatin1Char('/') + playName;
    const QString path = folder + QLatin1Char('/') + shotName;
    QFileInfo fi(path);
    if (fi.isSymLink() || !fi.isFile()) return QString();
    // The folder itself must lie inside Playlists (a link there would lead elsewhere).
    const QString root = QFileInfo(app->dFdr3).canonicalFilePath();
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || real != root + QLatin1Char('/') + playName) return QString();
    return path;
}

// Checks off the event loop whether a path names an existing file: a stat on a dead mount may hang,
// so a check that takes too long counts as "no file". done runs on the event loop, at most once.
void checkFileAsync(const QString& path, QObject* context, std::function<void(bool)> done)
{
    struct State {
        std::atomic<bool> answered{false};
    };
    auto state = std::make_shared<State>();
    QPointer<QObject> ctx(context);
    auto answer = [state, ctx, done](bool exists) {
        if (state->answered.exchange(true) || !ctx) return;
        done(exists);
    };
    std::thread([path, answer] {
        const bool exists = QFileInfo(path).isFile();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [answer, exists] { answer(exists); },
                                  Qt::QueuedConnection);
    }).detach();
    QTimer::singleShot(kFileCheckMs, context, [answer] { answer(false); });
}

int g_infoGeneration = 0;

} // namespace

int listIndex(QTableView* view)
{
    if (!view || !view->selectionModel()) return -1;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void setListIndex(QTableView* view, int row)
{
    if (!view || !view->model() || !view->selectionModel()) return;
    QItemSelectionModel* sel = view->selectionModel();
    if (row < 0 || row >= view->model()->rowCount()) {
        sel->clearSelection();
        sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex i = view->model()->index(row, 0);
    sel->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(i);
}

// ---- Edit ----

void EditButton1_Action(Window4* panel)
{
    if (panel->Listbox1Model->ListCount() == 0) {
        msg::beep();
        return;
    }
    const int r = listIndex(panel->Listbox1);
    if (r < 0) return;
    const ListModel* x = panel->Listbox1X;
    if (!rowcheck::stillListed(rowcheck::fromListRow(x->rowCells(r)), panel)) return;
    Window4a* d = Window4a::instance();
    text::showFromStart(d->TextFieldA1, x->Cell(r, colTitle));
    text::showFromStart(d->LocationField1, x->Cell(r, colAddress));
    text::showFromStart(d->TextFieldA21, x->Cell(r, colHour));
    text::showFromStart(d->TextFieldA22, x->Cell(r, colMin));
    text::showFromStart(d->TextFieldA23, x->Cell(r, colSec));
    text::showFromStart(d->TextFieldA31, x->Cell(r, colWidth));
    text::showFromStart(d->TextFieldA32, x->Cell(r, colHeight));
    text::showFromStart(d->TextFieldA4, x->Cell(r, colAspect));
    text::showFromStart(d->TextFieldA5, x->Cell(r, colFPS));
    text::showFromStart(d->TextFieldA6, x->Cell(r, colVBitrate));
    text::showFromStart(d->TextFieldA7, x->Cell(r, colFormat));
    text::showFromStart(d->TextFieldB1, x->Cell(r, colRelease));
    if (const int g = Window4a::genreIndex(x->Cell(r, colGenre)); g > 0) d->PopupMenu1->setCurrentIndex(g);
    text::showFromStart(d->TextFieldB3, x->Cell(r, colDirector));
    d->TextFieldB4->setPlainText(x->Cell(r, colCast));
    if (const int k = Window4a::ratingIndex(x->Cell(r, colRate)); k > 0) d->PopupMenu2->setCurrentIndex(k);
    d->TextFieldC1->setPlainText(x->Cell(r, colNotes));
    text::showFromStart(d->TextFieldC2, x->Cell(r, colMore1));
    d->WinLastField1->setText(lastPlaylistRow());
    d->WinLastField2->setText(QString::number(r));
    d->MyDateField1->setText(x->Cell(r, colDate));
    d->MyTimeField1->setText(x->Cell(r, colTime));
    d->MyIDField1->setText(x->Cell(r, colID));
    d->MyAddressField1->setText(x->Cell(r, colAddress));
    d->MyShotField1->setText(x->Cell(r, colShotname));
    d->show();
    d->raise();
    d->activateWindow();
}

// ---- Delete ----

namespace {
const QString kShotNotDeleted = QStringLiteral("An error has occured: The screenshot cannot be deleted.");
const QString kShotNotPutBack = QStringLiteral("An error has occured: The screenshot cannot be put back.");

// Runs between the picture's move and the commit (tests only).
std::function<bool()> g_beforeDeleteCommit;

// The hidden name a picture takes while its movie's delete is being stored: ".NAME.vistrelle-delete-"
// and eight hex digits, in the picture's own folder.
QString setAsideName(const QString& fileName, quint32 tag)
{
    return QStringLiteral(".%1.vistrelle-delete-%2").arg(fileName).arg(tag, 8, 16, QLatin1Char('0'));
}
// The picture's own name inside a set-aside name, or "" when the name is no such name.
QString nameBeforeSetAside(const QString& setAside)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.vistrelle-delete-[0-9a-f]{8}$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = pattern.match(setAside);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Says that a picture set aside could not take its name back: the name, why, and where the picture
// lies meanwhile.
void tellNotPutBack(const QString& shot, const QString& parked, int err, QWidget* parent)
{
    const QString reason = err == EEXIST ? QStringLiteral("A file of this name exists already.") : files::systemReason(err);
    msg::show(kShotNotPutBack + QStringLiteral("\n\n") + files::pathAndReason(shot, reason)
                  + QStringLiteral("\n\nThe picture is kept as:\n") + parked,
              parent);
}

// Whether another row still names this picture (movies catalogued in the same second may share
// one); an unanswered question keeps the picture too.
bool shotNamedElsewhere(Database* db, const QString& playName, const QString& shotName)
{
    bool ok = false;
    const Rows rows = db->select(QStringLiteral("SELECT 1 FROM DVDs WHERE dPlayName = ? AND dShotname = ? LIMIT 1"),
                                 {playName, shotName}, &ok);
    return !ok || !rows.isEmpty();
}

// The same before the delete: whether a row other than this movie's names the picture.
bool shotNamedByOthers(Database* db, const QString& playName, const QString& shotName, const rowcheck::Movie& movie)
{
    bool ok = false;
    QVariantList params{playName, shotName};
    params += rowcheck::params(movie);
    const Rows rows = db->select(QStringLiteral("SELECT 1 FROM DVDs WHERE dPlayName = ? AND dShotname = ? AND NOT (")
                                     + rowcheck::condition() + QStringLiteral(") LIMIT 1"),
                                 params, &ok);
    return !ok || !rows.isEmpty();
}

// Moves the picture to a hidden name in its own folder, so that it can still come back when the
// catalogue refuses the row's delete at the commit. The new name, or "" with the system's reason.
QString parkPicture(const QString& shot, QString* reason)
{
    const QFileInfo fi(shot);
    int err = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString parked = fi.dir().filePath(setAsideName(fi.fileName(), QRandomGenerator::global()->generate()));
        err = files::renameNoReplace(shot, parked);
        if (err == 0) return parked;
        if (err != EEXIST) break;
    }
    *reason = files::systemReason(err);
    return QString();
}
} // namespace

void DeleteButton1_Action(Window4* panel, const QString& shownTitle)
{
    if (panel->Listbox1Model->ListCount() == 0) return;
    const int r = listIndex(panel->Listbox1);
    if (r < 0) return;
    const ListModel* x = panel->Listbox1X;
    const QString playName = x->Cell(r, colPlayName);
    const QString playlistRow = lastPlaylistRow();
    const QString shotName = x->Cell(r, colShotname);
    // The movie as the list shows it: by ID, file path and screenshot name, never by the ID alone.
    const rowcheck::Movie movie = rowcheck::fromListRow(x->rowCells(r));
    if (!rowcheck::stillListed(movie, panel, true)) return;

    msg::Confirm c;
    c.text = QStringLiteral("Are you sure you want to delete the selected Movie profile (") + shownTitle
             + QStringLiteral(")?");
    c.explanation = QStringLiteral("Once removed, you cannot recover the data.");
    c.buttons = {QStringLiteral("Remove"), QStringLiteral("Cancel")};
    c.defaultButton = 0;
    c.cancelButton = 1;
    if (msg::confirm(c, panel) != 0) return;

    App* app = App::instance();
    Database* db = app->myDB;
    bool named = false;
    const QString shot = screenshotFile(playName, shotName, &named);
    // A picture that cannot go keeps the movie: nothing is deleted then.
    if (!shot.isEmpty() && !shotNamedByOthers(db, playName, shotName, movie)) {
        const QString why = removal::blocker(shot);
        if (!why.isEmpty()) {
            msg::show(kShotNotDeleted + QStringLiteral("\n\n") + files::pathAndReason(shot, why), panel);
            return;
        }
    }

    // The row and its picture go together: the row's delete is undone when the picture stays. A
    // refusal shows the database's own words.
    if (!db->begin()) {
        app->DisplayDatabaseMessage(false);
        return;
    }
    if (!db->execute(QStringLiteral("DELETE FROM DVDs WHERE ") + rowcheck::condition(), rowcheck::params(movie))) {
        app->DisplayDatabaseMessage(true);
        return;
    }
    if (db->changes() == 0) {   // changed or deleted since the check
        db->rollback();
        rowcheck::movieGone(panel);
        return;
    }
    // The picture is only moved aside until the catalogue has stored the delete: a commit that fails
    // (the file became read-only, the disk is full) puts it back and nothing has changed.
    QString reason;
    QString parked;
    if (!shot.isEmpty() && !shotNamedElsewhere(db, playName, shotName)) {
        parked = parkPicture(shot, &reason);
        if (parked.isEmpty()) {
            db->rollback();
            msg::show(kShotNotDeleted + QStringLiteral("\n\n") + files::pathAndReason(shot, reason), panel);
            return;
        }
    }
    // Until the commit the picture is only set aside: a program that ends here finds it again at its
    // next start (restoreSetAsidePictures).
    if (g_beforeDeleteCommit && !g_beforeDeleteCommit()) return;
    if (!db->commit()) {
        const int err = parked.isEmpty() ? 0 : files::renameNoReplace(parked, shot);
        app->DisplayDatabaseMessage(true);
        // The row stays; its picture, where it could not come back, is put back at the next start.
        if (err != 0) tellNotPutBack(shot, parked, err, panel);
        return;
    }
    if (!parked.isEmpty() && !removal::removeEntry(parked, &reason))
        msg::show(kShotNotDeleted + QStringLiteral("\n\n") + files::pathAndReason(parked, reason), panel);
    if (!named)
        msg::show(QStringLiteral("An error has occured. Error - 0001"), panel);
    else if (shot.isEmpty())
        msg::show(QStringLiteral("An error has occured. Error - 0002"), panel);

    // The movie is gone from the catalogue, whatever became of its screenshot: show that.
    rowcheck::refreshMainWindow(playlistRow);
}

void restoreSetAsidePictures()
{
    App* app = App::instance();
    Database* db = app->myDB;
    if (!db || !db->isOpen() || app->dFdr3.isEmpty()) return;
    // Only real folders and real files: a delete never sets aside anything through a link.
    const QFileInfoList folders = QDir(app->dFdr3).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& folder : folders) {
        const QString playName = folder.fileName();
        if (!text::isPlainName(playName)) continue;
        const QDir dir(folder.filePath());
        const QStringList found = dir.entryList({QStringLiteral(".*.vistrelle-delete-*")},
                                                QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
        for (const QString& name : found) {
            const QString shotName = nameBeforeSetAside(name);
            if (!text::isPlainName(shotName)) continue;
            const QString parked = dir.filePath(name);
            const QString shot = dir.filePath(shotName);
            struct stat st {};
            if (::lstat(QFile::encodeName(parked).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            // A row names its picture by its playlist and its screenshot name (several rows may share
            // one picture): while any row names it, the picture is needed and gets its name back.
            bool ok = false;
            const Rows rows = db->select(
                QStringLiteral("SELECT 1 FROM DVDs WHERE dPlayName = ? AND dShotname = ? LIMIT 1"), {playName, shotName}, &ok);
            if (!ok) continue;   // unanswered: left for a later start
            if (!rows.isEmpty()) {
                // A file that took the name meanwhile is never replaced: the picture stays aside.
                if (const int err = files::renameNoReplace(parked, shot); err != 0) tellNotPutBack(shot, parked, err, nullptr);
                continue;
            }
            QString reason;
            if (!removal::removeEntry(parked, &reason))
                msg::show(kShotNotDeleted + QStringLiteral("\n\n") + files::pathAndReason(parked, reason));
        }
    }
}

void setBeforeDeleteCommit(std::function<bool()> hook) { g_beforeDeleteCommit = std::move(hook); }

// ---- Technical search ----

QStringList technicalSearchItems()
{
    return {QStringLiteral("- Choose one -"),     QStringLiteral("Title"),
            QStringLiteral("Format"),             QStringLiteral("Duration (hours)"),
            QStringLiteral("Duration (minutes)"), QStringLiteral("Duration (seconds)"),
            QStringLiteral("Dimensions (width)"), QStringLiteral("Dimensions (height)"),
            QStringLiteral("Aspect ratio"),       QStringLiteral("Frame rate"),
            QStringLiteral("Bitrate")};
}

QStringList shownHitRow(const QStringList& raw)
{
    auto cell = [&raw](int i) { return i < raw.size() ? raw.at(i) : QString(); };
    auto pad = [](const QString& s) {
        if (s.isEmpty()) return QStringLiteral("00");
        if (s.size() == 1) return QLatin1Char('0') + s;
        return s;
    };
    return {cell(0),
            cell(1),
            pad(cell(2)) + QLatin1Char(':') + pad(cell(3)) + QLatin1Char(':') + pad(cell(4)),
            cell(5) + QStringLiteral(" x ") + cell(6),
            cell(7),
            cell(8),
            cell(9)};
}

bool SearchButton2_Action(ListModel* hitsX, ListModel* hits, int columnItem, const QString& text)
{
    // The searched column comes from this fixed list, never from text.
    static const char* const columns[] = {nullptr, "dTitle", "dFormat", "dHour",  "dMin",     "dSec",
                                          "dWidth", "dHeight", "dAspect", "dFPS", "dVBitrate"};
    if (columnItem <= 0 || columnItem >= int(std::size(columns))) {
        msg::beep();
        return true;
    }
    hits->DeleteAllRows();
    hitsX->DeleteAllRows();

    // The text is data: bound, and its pattern characters made literal.
    QString literal = text;
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    literal.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    literal.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    const QString sql = QStringLiteral("SELECT dTitle, dFormat, dHour, dMin, dSec, dWidth, dHeight, dAspect, dFPS, "
                                       "dVBitrate, ID, IFNULL(dAddress, ''), IFNULL(dShotname, '') FROM DVDs WHERE ")
                        + QLatin1String(columns[columnItem]) + QStringLiteral(" LIKE ? ESCAPE '\\'");
    App* app = App::instance();
    if (!PopulateListBox(hitsX, app->myDB, sql, {QLatin1Char('%') + literal + QLatin1Char('%')})) {
        app->DisplayDatabaseError(false);
        return false;
    }
    Rows shown;
    shown.reserve(hitsX->ListCount());
    for (const QStringList& raw : hitsX->rows()) shown.push_back(shownHitRow(raw));
    hits->setRows(std::move(shown));
    return true;
}

void ListboxS1_Change(Window4* panel, ListModel* hitsX, int hitRow)
{
    const ListModel* x = panel->Listbox1X;
    if (x->ListCount() == 0 || hitsX->ListCount() == 0 || hitRow < 0 || hitRow >= hitsX->ListCount()) return;
    // The hit's own movie, by ID, file path and screenshot name: a title search would take "Storm" for a
    // hit on "Storm II", and the ID alone may have passed to another movie since the search.
    selectHit(panel, {hitsX->Cell(hitRow, hitID), hitsX->Cell(hitRow, hitAddress), hitsX->Cell(hitRow, hitShotname)});
}

void selectHit(Window4* panel, const rowcheck::Movie& movie)
{
    if (movie.id.isEmpty() || panel->Listbox1X->ListCount() == 0) return;
    if (!rowcheck::stillListed(movie, panel)) return;
    int r = panel::movieRow(panel->Listbox1X, movie);
    if (r < 0) {
        // Catalogued, but the list is older than the catalogue: rebuild it and look again.
        rowcheck::refreshMainWindow(lastPlaylistRow());
        r = panel::movieRow(panel->Listbox1X, movie);
    }
    if (r >= 0) setListIndex(panel->Listbox1, r);
}

// ---- Media information ----

void setInfoProgram(const QString& path) { g_infoProgram = path; }

QString infoProgram() { return g_infoProgram.isEmpty() ? programs::find(QStringLiteral("mediainfo")) : g_infoProgram; }

void InfoButton1_Action(Window4* panel)
{
    if (panel->Listbox1Model->ListCount() == 0) return;
    const int r = listIndex(panel->Listbox1);
    if (r < 0) return;   // nothing selected: nothing to report on
    const QString movie = panel->Listbox1X->Cell(r, colAddress);
    auto notFound = [panel] {
        msg::beep();
        msg::show(QStringLiteral("The movie cannot be found."), panel);
    };
    if (movie.isEmpty() || !QFileInfo(movie).isAbsolute()) {
        notFound();
        return;
    }
    const int generation = ++g_infoGeneration;
    QPointer<Window4> guard(panel);
    checkFileAsync(movie, panel, [guard, movie, generation, notFound](bool exists) {
        if (!guard || generation != g_infoGeneration) return;   // a newer command took over
        if (!exists) {
            notFound();
            return;
        }
        const QString program = infoProgram();
        if (program.isEmpty() || !QFileInfo(program).isFile()) {
            msg::show(QStringLiteral("An error has occured. Error - 0002"), guard);
            return;
        }
        Window5* w = Window5::instance();
        w->OutputArea->setPlainText(QString());
        w->runReport(program, movie);
    });
}

} // namespace MovieEditing
