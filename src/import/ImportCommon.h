#pragma once
// What the drop wells and the two import dialogs share: screenshot names, the playlist folder,
// picture reading and JPEG writing, the dialogs' placement, menus and refresh of the main window.
#include <QDateTime>
#include <QImage>
#include <QString>

class QWidget;

namespace importing {

// The screenshot name of a moment: the date as YYYYMMDD, then the minute and the second as plain
// numbers (no hour, no leading zeros). 14:05:09 on 2026-12-14 gives "2026121459".
QString shotName(const QDateTime& when);

// The folder of a playlist inside "Playlists"; "" when the key is not a plain name.
QString playlistFolder(const QString& playName);

// A screenshot name (without extension) that neither names a file in the playlist's folder nor a
// picture of another movie of that playlist in the catalogue: the name itself, else name_2, name_3 ...
QString freeShotName(const QString& playName, const QString& name, const QString& extension);

// The catalogue's date and time forms: the system's short date and long time (to the second).
QString shortDate(const QDate& d);
QString longTime(const QTime& t);

// The placeholder pictures among the resources.
QString placeholderJpeg();   // "NotAvailable.jpg"
QString placeholderPng();    // "NotAvailable.png"

// Opens a picture file of any of the screenshot kinds (JPEG 2000 and PDF through ImageMagick and
// Ghostscript, run with argument lists); a null image when it cannot be read.
QImage loadPicture(const QString& path);

// Writes a picture as a JPEG file (written whole, then put in place); false on failure.
bool writeJpeg(const QImage& picture, const QString& path);

// The 64 x 64 preview of a dropped picture: scaled to fit from the top-left corner, white transparent.
QImage wellPreview(const QImage& picture);

// Places an import dialog 56 pixels above the main window's top, centred on it.
void placeOverMainWindow(QWidget* dialog);

// The menu state of an import dialog in front.
void importMenus();

// Pops up the shared Edit menu at the mouse.
void popUpEditMenu();

// After cataloguing: empty the grid, rebuild the movie lists, reload the playlists, reselect a row.
void refreshMainWindow(const QString& lastField);

} // namespace importing
