/*
 * Checks that a movie seen in a list, identified by its ID, file path and screenshot name, is
 * still a row of the DVDs table, and reacts when it is not. fromListRow takes the three values
 * from a Listbox1X row. condition and params together form the bound WHERE clause that find runs.
 * stillListed turns find's answer into true, the gone message followed by a main-window refresh,
 * or a database message.
 */
#include "profile/RowCheck.h"

#include "core/App.h"
#include "mainwindow/Window1.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "platform/Database.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "profile/MovieEditing.h"

namespace rowcheck {

const QString kMovieGone = QStringLiteral("This movie is no longer in the catalogue.");

Movie fromListRow(const QStringList& row)
{
    return {row.value(MovieEditing::colID), row.value(MovieEditing::colAddress), row.value(MovieEditing::colShotname)};
}

QString condition() { return QStringLiteral("ID = ? AND IFNULL(dAddress, '') = ? AND IFNULL(dShotname, '') = ?"); }

QVariantList params(const Movie& m)
{
    bool isNumber = false;
    // A non-numeric ID is bound as null, and "ID = NULL" matches no row, so such a movie reads as
    // Gone rather than as a failure.
    const qint64 id = text::trim(m.id).toLongLong(&isNumber);
    // An ID that is no number names no row.
    return {isNumber ? QVariant(id) : QVariant(), m.address, m.shotname};
}

Found find(Database* db, const Movie& m)
{
    if (!db) return Found::Failed;
    bool ok = false;
    const Rows rows = db->select(QStringLiteral("SELECT 1 FROM DVDs WHERE ") + condition() + QStringLiteral(" LIMIT 1"),
                                 params(m), &ok);
    if (!ok) return Found::Failed;
    return rows.isEmpty() ? Found::Gone : Found::Listed;
}

bool stillListed(const Movie& m, QWidget* parent, bool messageAlone)
{
    App* app = App::instance();
    switch (find(app->myDB, m)) {
    case Found::Listed:
        return true;
    case Found::Gone:
        movieGone(parent);
        return false;
    case Found::Failed:
        // messageAlone chooses which of the App's two database reports the failure gets.
        if (messageAlone) app->DisplayDatabaseMessage(false);
        else app->DisplayDatabaseError(false);
        return false;
    }
    return false;
}

void movieGone(QWidget* parent)
{
    Window1* main = Window1::existing();
    // The playlist row is read before the refresh so that the same playlist can be selected again
    // afterwards; with no main window it is empty.
    const QString playlistRow = main ? main->LastlistField1->text() : QString();
    msg::show(kMovieGone, parent);
    refreshMainWindow(playlistRow);
}

void refreshMainWindow(const QString& playlistRow)
{
    Window1* main = Window1::instance();
    main->PreviewCanvas1->clear();
    main->UpdateButton2->click();
    main->UpdateButton1->click();
    // Selecting the row runs Listbox1's own change handling, as a click would.
    MovieEditing::setListIndex(main->Listbox1, int(text::Val(playlistRow)));
}

} // namespace rowcheck
