#pragma once
// Commands act only on the movie the user saw. A row of the movie list is matched against the
// catalogue by its ID together with its file path and screenshot name: the database hands a freed ID
// to the next movie, so the ID alone may name another movie by now. Every command on a movie (edit,
// delete, play, reveal, a search hit) asks here first; a row that changed or went away is refused
// with "This movie is no longer in the catalogue." and the lists are rebuilt.
#include <QString>
#include <QStringList>
#include <QVariantList>

class Database;
class QWidget;

namespace rowcheck {

extern const QString kMovieGone;   // "This movie is no longer in the catalogue."

// One movie row as the user saw it.
struct Movie {
    QString id, address, shotname;
};
// From a row of the panel's hidden list (Listbox1X: address in cell 2, screenshot name in 13, ID in 28).
Movie fromListRow(const QStringList& row);

// The SQL condition that names exactly that row, and the values it binds, in order.
QString condition();   // "ID = ? AND IFNULL(dAddress, '') = ? AND IFNULL(dShotname, '') = ?"
QVariantList params(const Movie& m);

enum class Found { Listed, Gone, Failed };
// Whether the catalogue still holds the row; Failed when the query failed.
Found find(Database* db, const Movie& m);

// The whole check for a command: true when the row is still there. Otherwise false, after saying
// that the movie is gone and rebuilding the lists, or after showing the database's error
// (messageAlone: its message alone, as the movie delete shows the database's refusals).
bool stillListed(const Movie& m, QWidget* parent = nullptr, bool messageAlone = false);

// Says that the movie is gone and rebuilds the lists.
void movieGone(QWidget* parent = nullptr);

// Rebuilds the main window's thumbnail grid, the movie lists and the playlist list, then selects the
// playlist row (as text, from Window1.LastlistField1) that was selected before.
void refreshMainWindow(const QString& playlistRow);

} // namespace rowcheck
