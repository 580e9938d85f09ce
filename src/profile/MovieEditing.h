#pragma once
// The movie-list panel's commands on the selected movie: edit, delete, the technical search and
// the media-information report. The panel's handlers call them in one line each:
//
//   Window4::EditButton1_Action()   -> MovieEditing::EditButton1_Action(this);
//   Window4::DeleteButton1_Action() -> MovieEditing::DeleteButton1_Action(this, TextFieldA1->text());
//   Window4::InfoButton1_Action()   -> MovieEditing::InfoButton1_Action(this);
//   Window4::SearchButton2_Action() -> MovieEditing::SearchButton2_Action(ListboxS1X, ListboxS1Model,
//                                          PopupMenu2->currentIndex(), SearchField2->text());
//   Window4::ListboxS1_Change()     -> MovieEditing::ListboxS1_Change(this, ListboxS1X,
//                                          MovieEditing::listIndex(ListboxS1));
//   "Search 1" page layout: PopupMenu2 items are MovieEditing::technicalSearchItems();
//                           ListboxS1 (7 columns) and ListboxS1X (11 columns: the ten facts, then
//                           the movie's ID) are ListModels.
//
// The toolbar's Edit/Delete/Info items and the Movies menu only push EditButton1, DeleteButton1
// and InfoButton1; each function makes its own checks.
//
// A movie's row of DVDs is found by its ID, the hidden column after theTime in Listbox1X (two movies
// catalogued in the same second share theDate and theTime), together with its file path and
// screenshot name (profile/RowCheck.h).
#include "profile/RowCheck.h"

#include <QString>
#include <QStringList>
#include <functional>

class ListModel;
class QTableView;
class Window4;

namespace MovieEditing {

// Listbox1X columns used here.
enum Column {
    colPlayName = 0, colTitle = 1, colAddress = 2, colFormat = 4, colHour = 5, colMin = 6, colSec = 7,
    colWidth = 8, colHeight = 9, colAspect = 10, colFPS = 11, colVBitrate = 12, colShotname = 13,
    colRelease = 14, colGenre = 15, colDirector = 16, colCast = 17, colRate = 18, colNotes = 19, colMore1 = 20,
    colDate = 26, colTime = 27, colID = 28
};
// The cells of a raw technical-search hit (ListboxS1X) that hold the movie's ID, file path and
// screenshot name.
constexpr int hitID = 10;
constexpr int hitAddress = 11;
constexpr int hitShotname = 12;

// A list view's selected row (-1 when none), and selecting one (-1 removes the selection); selecting
// runs the list's own change handling, as a click would.
int listIndex(QTableView* view);
void setListIndex(QTableView* view, int row);

// Fills the edit dialog from the selected movie and shows it. An empty list only beeps; a list with
// nothing selected does nothing.
void EditButton1_Action(Window4* panel);

// Asks, then deletes the selected movie's row (by ID, file path and screenshot name) and its
// screenshot, both or neither, then refreshes the main window's lists and selects its playlist row
// again. shownTitle is the title the profile shows.
void DeleteButton1_Action(Window4* panel, const QString& shownTitle);

// Start-up, once the catalogue is open: a picture that a movie delete set aside (".NAME.vistrelle-
// delete-XXXXXXXX" in its playlist's folder) and that the program left there when it ended before
// the delete was stored gets its name back while a row still names it (same playlist, same
// screenshot name), and goes when none does. A file that took the name meanwhile is never replaced:
// the picture then stays aside and the user is told, as for a picture that cannot come back or go.
void restoreSetAsidePictures();
// Tests: runs between the picture's move and the delete's commit; false ends the delete there with
// its transaction open, as a program that dies at that instant leaves it.
void setBeforeDeleteCommit(std::function<bool()> hook);

// The technical search. columnItem is the pop-up's index (0 = none chosen: a beep and nothing else).
// The text is matched literally anywhere in the column (its % and _ are no wildcards).
// hitsX gets the ten raw columns and the movie's ID, hits the seven shown ones. False when the
// query failed (the database's error is shown).
QStringList technicalSearchItems();
bool SearchButton2_Action(ListModel* hitsX, ListModel* hits, int columnItem, const QString& text);
// The shown row of one raw hit row (title, format, h:m:s, w x h, aspect, frame rate, bit rate).
QStringList shownHitRow(const QStringList& raw);
// A click on a hit: selects in Listbox1 the hit's movie (by its ID, file path and screenshot name).
void ListboxS1_Change(Window4* panel, ListModel* hitsX, int hitRow);
// Selects a search hit's movie in Listbox1 when the catalogue still holds it as the hit showed it;
// otherwise says the movie is gone and rebuilds the lists. Both search pages use it.
void selectHit(Window4* panel, const rowcheck::Movie& movie);

// Runs mediainfo on the selected movie's file and shows its whole report in Window5. The file check
// and the program run off the event loop, so a slow report or a dead mount never freezes the program.
void InfoButton1_Action(Window4* panel);
// The program the report runs; tests may point it elsewhere ("" restores the lookup).
void setInfoProgram(const QString& path);
QString infoProgram();

} // namespace MovieEditing
