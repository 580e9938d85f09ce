#pragma once
// "Preferences.txt" (15 lines) and "URLs.txt" (10 lines): one trimmed value per line, no keys.
#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <sys/types.h>

class App;

namespace settings {

// Reads a settings file's content in passes of n lines; each pass replaces all n values, so the
// last pass decides. An empty content makes no pass and gives back `previous` unchanged.
QStringList readPasses(const QByteArray& content, int n, const QStringList& previous);

// The main-window placement rule: centred in the available area, half pixels dropped, or
// (480, 360) when the window's present position lies left of or above that area.
QPoint placement(const QRect& available, int width, int height, int presentLeft, int presentTop);
// The same on the main screen and the main window (which it makes when there is none).
QPoint placeMainWindow();

// The text of a value as one line: trimmed, with inner line breaks turned into blanks.
QString asLine(const QString& value);

// Writes the lines as a whole file, atomically through a temporary file; where the folder refuses
// one but the file itself can be written, in place. False (with the system's reason) when nothing
// could be written.
bool writeLines(const QString& path, const QStringList& lines, QString* reason = nullptr);

// The in-place write: reserves the room for the whole text (posix_fallocate by default), and
// writes nothing when it cannot; then the text over the old one, cut to length and synced. False
// with the system's reason.
using Reserve = int (*)(int fd, off_t offset, off_t length);
bool writeInPlace(const QString& path, const QByteArray& bytes, QString* reason = nullptr, Reserve reserve = nullptr);

// App.ReadSettings: both files into App, then (both present) into the Preferences window.
void readSettings(App* app);

} // namespace settings
