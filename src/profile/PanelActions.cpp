/*
 * Carries out the movie-list panel's work on a selected movie: it reveals the movie's file and
 * screenshot, opens its web link, replaces and exports its screenshot, runs the descriptive search
 * and hands the file to an external player. Rows arrive as Listbox1X cell lists read through the
 * RowCell indices, and screenshot paths are built from the App's dFdr3 folder plus the row's
 * playlist and screenshot names. Picture work goes through readPicture, flattened and
 * writePicture, so a replaced or exported file is only put in place once it is written whole. Each
 * function reports its own refusals through msg:: and returns an outcome for the handler to act
 * on.
 */
#include "profile/PanelActions.h"

#include "core/App.h"
#include "core/FileTypes.h"
#include "core/WindowP.h"
#include "platform/Database.h"
#include "platform/ListModel.h"
#include "platform/Messages.h"
#include "platform/Programs.h"
#include "platform/Resources.h"
#include "platform/Reveal.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QSoundEffect>
#include <QStandardPaths>

namespace panel {
namespace {

const QString kError0001 = QStringLiteral("An error has occured. Error - 0001");
const QString kError0002 = QStringLiteral("An error has occured. Error - 0002");
const QString kError2225 = QStringLiteral("An error has occured. Error - 2225");
const QString kChangeFailed = QStringLiteral("An error has occured. The new screenshot could not be saved.");
const QString kExportFailed = QStringLiteral("An error has occured. The picture could not be exported.");

// value() yields an empty string for a cell past the row's end, so a short row or the empty row of
// no selection reads as empty cells rather than failing.
QString cell(const QStringList& row, int c) { return row.value(c); }

// An empty path is refused before QFileInfo is asked; a directory or a missing path also gives
// false.
bool isExistingFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// Reads a whole picture; a null image when the file is not one.
QImage readPicture(const QString& path)
{
    QImageReader reader(path);
    // The format comes from the file's bytes, so a picture whose ending does not match its
    // contents still reads.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// Writes an image whole through a QSaveFile, so the target changes only once everything is written.
bool writePicture(const QImage& image, const QString& target, const QByteArray& format, int quality = -1)
{
    QSaveFile file(target);
    // Until commit() the target keeps its old contents; cancelWriting after a failed encode
    // discards the partial temporary file, so the old picture stays.
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, format);
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    // commit() can still fail when the finished file is put in place, and that is reported as
    // false too.
    return file.commit();
}

// JPEG and BMP keep no transparency: transparent parts become white rather than black.
QImage flattened(const QImage& image)
{
    // An image without alpha comes back as it is; otherwise it is drawn over an opaque white RGB32
    // canvas, so fully transparent pixels come out white.
    if (!image.hasAlphaChannel()) return image;
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
}

QSoundEffect* jetSound()
{
    // QPointer turns null if the sound object is destroyed, so the next call loads it again; the
    // result may be null, which callers check.
    static QPointer<QSoundEffect> sound;
    if (!sound) sound = res::sound(QStringLiteral("Jet.wav"), QCoreApplication::instance());
    return sound.data();
}

QLineEdit* playerField(int slot)
{
    // Slots are 1-based and match the five player fields; any other slot gives nullptr.
    WindowP* prefs = WindowP::instance();
    QLineEdit* fields[] = {prefs->PlayerField1, prefs->PlayerField2, prefs->PlayerField3, prefs->PlayerField4,
                           prefs->PlayerField5};
    return slot >= 1 && slot <= 5 ? fields[slot - 1] : nullptr;
}

} // namespace

// --- Movie file and screenshot reveal ---

bool revealMovie(const QStringList& row)
{
    const QString path = cell(row, cAddress);
    // The path must name an existing file and be absolute, because a relative path would resolve
    // against the working directory.
    if (!isExistingFile(path) || !QDir::isAbsolutePath(path)) return false;
    reveal::showItem(path);
    return true;
}

QString screenshotPath(const QStringList& row)
{
    const QString playlist = cell(row, cPlayName);
    const QString shot = cell(row, cShotname);
    App* app = App::existing();
    // Both names must be plain names so the path stays within dFdr3's playlist folder. With no App
    // or an empty dFdr3 the empty result makes callers refuse. Example: playlist "Drama" and shot
    // "a.jpg" give dFdr3/Drama/a.jpg.
    if (!app || app->dFdr3.isEmpty() || !text::isPlainName(playlist) || !text::isPlainName(shot)) return QString();
    return QDir(app->dFdr3).filePath(playlist + QLatin1Char('/') + shot);
}

bool revealScreenshot(const QStringList& row)
{
    const QString path = screenshotPath(row);
    if (!isExistingFile(path)) return false;
    reveal::showItem(path);
    return true;
}

// --- Web link ---

bool linkPasses(const QString& text)
{
    if (text.isEmpty()) return false;
    // The scheme may appear anywhere in the text, not only at its start; linkAddress makes the
    // stricter check.
    if (!text.contains(QStringLiteral("http://"), Qt::CaseInsensitive)
        && !text.contains(QStringLiteral("https://"), Qt::CaseInsensitive))
        return false;
    if (!text.contains(QLatin1Char('.'))) return false;
    return text.trimmed().size() > 12;
}

QUrl linkAddress(const QString& text)
{
    // Only a web address is handed on: text such as "file:///...?http://x.y" passes the four tests but
    // must not open a local file or start a program.
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return QUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return QUrl();
    return url;
}

bool openWebLink(const QString& text)
{
    // The sound plays only after both filters accept, and a missing sound file does not stop the
    // link from opening.
    if (!linkPasses(text)) return false;
    const QUrl url = linkAddress(text);
    if (!url.isValid()) return false;
    if (QSoundEffect* s = jetSound()) s->play();
    QDesktopServices::openUrl(url);
    return true;
}

// --- Screenshot page ---

QImage thumbnail(const QImage& picture)
{
    // The longer side is scaled to 64 and the other side in proportion. Example: 200 x 100 gives
    // w/64 = 3.125 > h/64 = 1.5625, so dh = round(100 * 0.32) = 32 and the picture fills 64 x 32.
    // qMax keeps a very thin picture at least one pixel wide.
    QImage thumb(64, 64, QImage::Format_ARGB32);
    thumb.fill(Qt::white);
    // A null picture returns before the loop below, so its thumbnail stays opaque white.
    if (picture.isNull()) return thumb;
    const double w = picture.width(), h = picture.height();
    int dw = 64, dh = 64;
    if (h / 64.0 < w / 64.0)
        dh = qMax(1, qRound(h * (64.0 / w)));
    else if (w / 64.0 < h / 64.0)
        dw = qMax(1, qRound(w * (64.0 / h)));
    {
        QPainter p(&thumb);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, dw, dh), picture, picture.rect());
    }
    // White is transparent, so the frame beneath shows around a picture that is not square.
    for (int y = 0; y < 64; ++y) {
        // 0xffffffff is opaque white in ARGB32 and becomes 0, which is fully transparent;
        // pure-white pixels inside the picture itself turn transparent as well.
        auto* line = reinterpret_cast<QRgb*>(thumb.scanLine(y));
        for (int x = 0; x < 64; ++x)
            if (line[x] == 0xffffffffu) line[x] = 0;
    }
    return thumb;
}

DropOutcome takeDroppedPicture(const QString& path)
{
    DropOutcome out;
    const QImage picture = readPicture(path);
    // A file that is not a picture only beeps, a picture that is too small only shows the message,
    // and only a readable picture of at least 64 x 64 is accepted.
    if (picture.isNull()) {
        msg::beep();
        return out;
    }
    // Example: 64 x 200 passes, while 63 x 200 is refused.
    if (picture.width() < 64 || picture.height() < 64) {
        msg::show(QStringLiteral("A snapshot must have at least 64 pixels in width and height."));
        return out;
    }
    out.accepted = true;
    out.thumbnail = thumbnail(picture);
    return out;
}

ChangeOutcome changeScreenshot(const QString& pending, const QStringList& row)
{
    if (pending.isEmpty()) {
        msg::show(kError0001);
        return ChangeOutcome::NothingPending;
    }
    // The pending file is checked again at Change time because it may have been moved or deleted
    // since it was dropped.
    if (!QFileInfo(pending).isFile()) {
        msg::show(kError0002);
        return ChangeOutcome::PendingGone;
    }
    // The target is the selected movie's own screenshot, never a path left from another movie.
    const QString target = screenshotPath(row);
    if (target.isEmpty()) {
        msg::show(kError0001);
        return ChangeOutcome::NoMovie;
    }
    const QImage picture = readPicture(pending);
    // Whatever the pending file's format, it is written as JPEG at quality 90 after flattening,
    // under the path the row names; the catalogue is not touched here.
    if (picture.isNull() || !writePicture(flattened(picture), target, "jpeg", 90)) {
        msg::show(kChangeFailed);
        return ChangeOutcome::Failed;
    }
    return ChangeOutcome::Changed;
}

ExportOutcome exportScreenshot(const QString& name, const QString& source)
{
    if (name.isEmpty()) {
        msg::beep();
        msg::show(QStringLiteral("Set a file name."));
        return ExportOutcome::NoName;
    }
    // Only an absolute source is used, since a relative one would resolve against the working
    // directory.
    if (source.isEmpty() || !QDir::isAbsolutePath(source)) {
        msg::show(kError0001);
        return ExportOutcome::NoSource;
    }
    if (!QFileInfo(source).isFile()) {
        msg::show(kError0002);
        return ExportOutcome::SourceMissing;
    }
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The dialog opens on the desktop with name proposed as the file name; an empty answer means
    // the user cancelled.
    const QString target = msg::saveFile(
        QStringLiteral("Save"), QDir(desktop).filePath(name),
        FileTypes::dialogFilters(QStringLiteral("image/x-bmp;image/jpeg;image/png;image/tiff")));
    if (target.isEmpty()) return ExportOutcome::Cancelled;

    // Only the chosen name's last three letters pick the format, in any case: "x.JPG" gives jpeg,
    // while "x.jpeg" ends in "peg" and "x.tiff" in "iff", so both of those are refused with the
    // message.
    const QString ending = QFileInfo(target).fileName().right(3).toLower();
    QByteArray format;
    if (ending == QLatin1String("bmp")) format = "bmp";
    else if (ending == QLatin1String("jpg")) format = "jpeg";
    else if (ending == QLatin1String("png")) format = "png";
    else if (ending == QLatin1String("tif")) format = "tiff";
    else {
        msg::show(kError2225);
        return ExportOutcome::UnknownType;
    }

    QImage picture = readPicture(source);
    // JPEG and BMP get the white-flattened copy because they lose transparency, while PNG and TIFF
    // keep alpha. The source is only read.
    if (!picture.isNull() && (format == "jpeg" || format == "bmp")) picture = flattened(picture);
    if (picture.isNull() || !writePicture(picture, target, format)) {
        msg::show(kExportFailed);
        return ExportOutcome::Failed;
    }
    return ExportOutcome::Exported;
}

QString uniqueExportName(const QDateTime& now, qint64 ticks)
{
    // Example: minute 5, second 7 and ticks 123456 give the eight date digits followed by "57" and
    // "456". A tick count under 100 contributes fewer than three digits.
    const QString t = QString::number(ticks);
    return now.date().toString(QStringLiteral("yyyyMMdd")) + QString::number(now.time().minute()) +
           QString::number(now.time().second()) + t.right(3);
}

qint64 ticks()
{
    // The monotonic clock counts from the system's start.
    QElapsedTimer clock;
    clock.start();
    // msecsSinceReference is in milliseconds, and multiplying by 60 before dividing by 1000 gives
    // sixtieths: 2500 ms gives 150. Integer division drops the remainder.
    return clock.msecsSinceReference() * 60 / 1000;
}

QString exportFieldText(bool checked)
{
    return checked ? uniqueExportName(QDateTime::currentDateTime(), ticks()) : QStringLiteral("Picture");
}

// --- Descriptive search ---

const QStringList& searchColumns()
{
    // The order follows PopupMenu1's items 1 to 6, so item n reads columns[n - 1]. Only these
    // fixed names enter the SQL text; the user's text is always bound.
    static const QStringList columns{QStringLiteral("dTitle"),    QStringLiteral("dRelease"),
                                     QStringLiteral("dGenre"),    QStringLiteral("dDirector"),
                                     QStringLiteral("dCast"),     QStringLiteral("dNotes")};
    return columns;
}

SearchOutcome descriptiveSearch(ListModel* hits, int columnIndex, const QString& text, Database* db)
{
    // Item 0, or any index outside 1 to 6, beeps and leaves the previous hits in place, because
    // clearing only follows a valid choice.
    if (columnIndex < 1 || columnIndex > searchColumns().size()) {
        msg::beep();
        return SearchOutcome::NoColumn;
    }
    hits->DeleteAllRows();
    // Without a db argument the App's catalogue is used; with neither, the hits are already
    // cleared and the search fails with no message.
    if (!db) db = App::existing() ? App::existing()->myDB : nullptr;
    if (!db) return SearchOutcome::Failed;

    // The text is taken literally: "%" and "_" are escaped for LIKE, and the pattern is a bound value.
    QString literal = text;
    // The backslash is escaped first so the backslashes added for % and _ are not doubled again.
    // Example: 50%_a\b becomes 50\%\_a\\b, and the bound pattern is %50\%\_a\\b%.
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    // IFNULL turns a missing path or screenshot name into an empty string, which matches the
    // IFNULL form of rowcheck::condition when the hit is checked later.
    const QString sql = QStringLiteral("SELECT dTitle, dRelease, dGenre, dDirector, dCast, dNotes, ID, "
                                       "IFNULL(dAddress, ''), IFNULL(dShotname, '') FROM DVDs "
                                       "WHERE %1 LIKE ? ESCAPE '\\'")
                            .arg(searchColumns().at(columnIndex - 1));
    if (!PopulateListBox(hits, db, sql, {QStringLiteral("%") + literal + QStringLiteral("%")})) {
        // The error is shown only when the failed database is the App's own; a database passed in
        // by the caller gets no message.
        if (App* app = App::existing(); app && app->myDB == db) app->DisplayDatabaseError(false);
        return SearchOutcome::Failed;
    }
    return SearchOutcome::Listed;
}

rowcheck::Movie hitMovie(const ListModel* hits, int hitIndex)
{
    // A null list or an out-of-range index gives an empty Movie, whose empty ID movieRow never
    // matches.
    if (!hits || hitIndex < 0 || hitIndex >= hits->ListCount()) return {};
    const QStringList hit = hits->rowCells(hitIndex);
    return {hit.value(hitID), hit.value(hitAddress), hit.value(hitShotname)};
}

int hitRow(const ListModel* hits, int hitIndex, const ListModel* listbox1X)
{
    if (!hits || !listbox1X || listbox1X->ListCount() == 0 || hits->ListCount() == 0) return -1;
    if (hitIndex < 0 || hitIndex >= hits->ListCount()) return -1;
    return movieRow(listbox1X, hitMovie(hits, hitIndex));
}

int movieRow(const ListModel* listbox1X, const rowcheck::Movie& movie)
{
    if (!listbox1X || movie.id.isEmpty()) return -1;
    const Rows& rows = listbox1X->rows();
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList& r = rows.at(i);
        // All three cells must agree, and the first matching row wins.
        if (r.value(cID) == movie.id && r.value(cAddress) == movie.address && r.value(cShotname) == movie.shotname)
            return i;
    }
    return -1;
}

// --- Playing ---

PlayOutcome playMovie(const QStringList& row, const QString& entryText, const QStringList& playerNames,
                      QString* playerUsed)
{
    const QString movie = cell(row, cAddress);
    // A missing movie is the only refusal that beeps.
    if (!isExistingFile(movie) || !QDir::isAbsolutePath(movie)) {
        msg::beep();
        return PlayOutcome::MovieMissing;
    }
    int slot = 0;
    // Only the first five names are searched and the first equal name wins, so duplicate names
    // pick the lower slot. The slot then lies between 1 and 5, so playerField cannot return null
    // below.
    for (int n = 0; n < 5 && n < playerNames.size(); ++n)
        if (playerNames.at(n) == entryText) { slot = n + 1; break; }
    if (slot == 0) return PlayOutcome::NoSlot;

    const QString player = playerField(slot)->text();
    // "0" in a player field counts as no player, just as an empty field does.
    if (player.isEmpty() || player == QLatin1String("0")) return PlayOutcome::NoPlayer;
    const QFileInfo pi(player);
    if (!QDir::isAbsolutePath(player) || !pi.isFile()) return PlayOutcome::NoPlayer;
    if (playerUsed) *playerUsed = pi.absoluteFilePath();

    QString program;
    QStringList args;
    // A .desktop file is checked before the executable test: it is run through gio launch with the
    // movie as its argument, and a missing gio ends as StartFailed.
    if (player.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) {
        program = programs::find(QStringLiteral("gio"));
        if (program.isEmpty()) return PlayOutcome::StartFailed;
        args << QStringLiteral("launch") << pi.absoluteFilePath() << movie;
    } else if (pi.isExecutable()) {
        program = pi.absoluteFilePath();
        args << movie;
    } else {
        return PlayOutcome::NoPlayer;
    }
    // Started on its own: the panel goes on at once and nothing of the player is read back.
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    // All three standard streams go to the null device, so the detached player neither waits on
    // input nor writes into this program's output.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached() ? PlayOutcome::Started : PlayOutcome::StartFailed;
}

} // namespace panel
