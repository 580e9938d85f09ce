#pragma once
// The actions of the movie-list panel (Window4) that do real work: revealing the movie file and its
// screenshot, the web link, the screenshot page (replace, export, unique name), the "Search 2" page
// and playing in an external player. Each function takes what it needs and gives its own messages
// and beeps through msg::, so a handler of the panel is a few lines around one call.
//
// Which handler of Window4 calls what ("row" is the selected movie's Listbox1X row, rowCells(r) for
// r = Listbox1's selected row, an empty list when no row is selected; its cell 28 is the movie's ID).
// The handlers that act on a selected movie (both "Show", "Change", the "Play" choice) first make sure
// that the catalogue still holds it as the list shows it (profile/RowCheck.h); these functions do not:
//
//   ShowButton1_Action ("Show", File tab)      panel::revealMovie(row)
//   CanvasCopy1_MouseDown / _MouseExit         backdrop "Web2.png" / "Web.png" (the panel's own)
//   CanvasCopy1_MouseUp (web-link button)      backdrop "Web.png", then panel::openWebLink(TextFieldC2->text())
//   CanvasSc2 (DropWell, Screenshot tab)       AcceptFileDrop for each of FileTypes::pictureDropTypes()
//   CanvasSc2_DropObject(path)                 d = panel::takeDroppedPicture(path); when d.accepted:
//                                              s2 = path, CanvasSc2 shows d.thumbnail, CanvasSc2X shows
//                                              "SCBack76.png", ChangeButton1 enabled
//   CanvasDel_MouseUp (cancel icon)            the panel's own: s2 cleared, drop area and frame emptied
//   ChangeButton1_Action ("Change")            last = Window1.LastlistField1 text;
//                                              when panel::changeScreenshot(s2, row) == Changed: reset the
//                                              drop area (s2 cleared, "DropScreenshot76.png", no frame,
//                                              ChangeButton1 disabled), push ChangeButton0, then Window1:
//                                              PreviewCanvas1->clear(), UpdateButton2, UpdateButton1, and
//                                              select Listbox1 row text::Val(last)
//   ShowButton2_Action ("Show", Screenshot)    panel::revealScreenshot(row)
//   ExportButton1_Action ("Export")            panel::exportScreenshot(ExportField1->text(), SCAddressField1->text())
//   CheckBox1_Action (unique name)             ExportField1->setText(panel::exportFieldText(CheckBox1->isChecked()))
//   SearchButton1_Action ("Search", Search 2)  panel::descriptiveSearch(ListboxS model, PopupMenu1->currentIndex(),
//                                              SearchField1->text())
//   ListboxS_Change (a hit chosen)             MovieEditing::selectHit(panel, panel::hitMovie(ListboxS model,
//                                              its selected row)): the hit's movie, when still catalogued
//   Toolbar4_DropDownMenuAction(item, text)    panel::playMovie(row, text, {MediaPlayer1 .. MediaPlayer5})
#include "profile/RowCheck.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

class Database;
class ListModel;

namespace panel {

// Cells of a Listbox1X row.
enum RowCell { cPlayName = 0, cTitle = 1, cAddress = 2, cShotname = 13, cMore1 = 20, cID = 28 };

// --- Movie file and screenshot reveal ---

// "Show" on the File tab: reveals the movie file when it exists; otherwise nothing, silently.
bool revealMovie(const QStringList& row);
// The movie's screenshot file: Playlists/<dPlayName>/<dShotname>; "" when the names do not make one
// (no row, or a name that is not a single plain path component).
QString screenshotPath(const QStringList& row);
// "Show" on the Screenshot tab: reveals the screenshot file when it exists; otherwise nothing.
bool revealScreenshot(const QStringList& row);

// --- Web link ---

// The four tests of the web-link button: not empty; holds "http://" or "https://" (any case); holds ".";
// longer than 12 characters once trimmed.
bool linkPasses(const QString& text);
// The address that is opened for a text that passes: only an http or https address, else invalid.
QUrl linkAddress(const QString& text);
// The web-link button's release: when the text passes and is an http(s) address, plays "Jet.wav" and
// opens it in the default browser. False when refused (silently).
bool openWebLink(const QString& text);

// --- Screenshot page ---

// The 64 x 64 thumbnail of a dropped picture: the whole picture drawn from the top-left corner with its
// aspect ratio kept, white made transparent.
QImage thumbnail(const QImage& picture);

struct DropOutcome {
    bool accepted = false;
    QImage thumbnail;
};
// A picture dropped on the replacement drop area. Under 64 pixels wide or high: the message, refused.
// A file that does not read as a picture: a beep, refused.
DropOutcome takeDroppedPicture(const QString& path);

enum class ChangeOutcome { Changed, NothingPending, PendingGone, NoMovie, Failed };
// "Change": writes the pending picture as a JPEG in place of the selected movie's screenshot (at
// Playlists/<dPlayName>/<dShotname>). The new file is written completely before it takes the old one's
// place, so a failure leaves the old screenshot as it was. Every refusal and failure is reported; only
// Changed ends the pending replacement.
ChangeOutcome changeScreenshot(const QString& pending, const QStringList& row);

enum class ExportOutcome { Exported, NoName, NoSource, SourceMissing, Cancelled, UnknownType, Failed };
// "Export": asks where to save a copy of the screenshot at source, named from name, and writes it as
// BMP, JPEG, PNG or TIFF by the chosen name's last three letters. The source is never changed.
ExportOutcome exportScreenshot(const QString& name, const QString& source);

// The unique export name: the date as eight digits, the minute and the second without leading zeros,
// then the last three digits of the tick counter.
QString uniqueExportName(const QDateTime& now, qint64 ticks);
// Sixtieths of a second since the system started.
qint64 ticks();
// The text of ExportField1 after the check box changed: a unique name when set, "Picture" when cleared.
QString exportFieldText(bool checked);

// --- Descriptive search ("Search 2") ---

// The columns of PopupMenu1's items 1 to 6; item 0 chooses none.
const QStringList& searchColumns();

enum class SearchOutcome { Listed, NoColumn, Failed };
// Lists in hits every movie whose chosen column contains text, taken literally (quotes, "%" and "_"
// included). Each hit row holds title, release, genre, director, cast, notes and, in cells the list
// does not show, the movie's ID, file path and screenshot name (hitID, hitAddress, hitShotname).
// No column chosen: a beep and the hits stay.
enum HitCell { hitID = 6, hitAddress = 7, hitShotname = 8 };
SearchOutcome descriptiveSearch(ListModel* hits, int columnIndex, const QString& text, Database* db = nullptr);

// The movie a hit names (ID, file path, screenshot name); empty when hitIndex names no hit.
rowcheck::Movie hitMovie(const ListModel* hits, int hitIndex);
// The row of the movie list (Listbox1X) that the chosen hit names, matched by the movie's ID, file
// path and screenshot name; -1 when there is none.
int hitRow(const ListModel* hits, int hitIndex, const ListModel* listbox1X);
// The row of the movie list holding this ID, file path and screenshot name, -1 when none does: the
// database hands a freed ID to the next movie, so a hit listed before a delete must not take the ID alone.
int movieRow(const ListModel* listbox1X, const rowcheck::Movie& movie);

// --- Playing ---

enum class PlayOutcome { Started, MovieMissing, NoSlot, NoPlayer, StartFailed };
// A choice in the "Play" menu: the slot is the first of the names equal to the entry's text, its player
// the live WindowP::PlayerField of that slot. The player is started on the movie without waiting for
// it; a .desktop file is started through "gio launch". A missing movie beeps; nothing else is reported.
// playerUsed, when given, receives the player's path.
PlayOutcome playMovie(const QStringList& row, const QString& entryText, const QStringList& playerNames,
                      QString* playerUsed = nullptr);

} // namespace panel
