/*
 * Helpers shared by the import path: naming screenshots, finding a playlist's folder, reading and
 * writing pictures, placing the dialogs and refreshing the main window after cataloguing.
 * freeShotName combines two checks, the playlist folder on disk and the DVDs table of the open
 * catalogue, and takes a name only when neither holds it. loadPicture reads through Qt first and
 * falls back to external converters for JPEG 2000 and PDF, reading their PNG from a temporary
 * folder. refreshMainWindow clicks the main window's own update buttons and then restores the list
 * selection from a stored row number.
 */
#include "import/ImportCommon.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "mainwindow/Window1.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "platform/Programs.h"
#include "platform/Resources.h"
#include "platform/Text.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryDir>

#include <cmath>

namespace importing {

QString shotName(const QDateTime& when)
{
    // Because the minute and second are unpadded, 12:01:23 and 12:12:03 on one day both give a
    // name ending in "123"; freeShotName is what keeps such names apart.
    return when.date().toString(QStringLiteral("yyyy-MM-dd")).remove(QLatin1Char('-'))
        + QString::number(when.time().minute()) + QString::number(when.time().second());
}

QString playlistFolder(const QString& playName)
{
    App* app = App::existing();
    // An empty result also comes when no App exists or its dFdr3 root is unset; callers treat ""
    // as no folder.
    if (!app || !text::isPlainName(playName) || app->dFdr3.isEmpty()) return QString();
    return app->dFdr3 + QLatin1Char('/') + playName;
}

static bool shotInCatalogue(const QString& playName, const QString& fileName)
{
    App* app = App::existing();
    // Without an open catalogue nothing counts as taken, so the name is judged by the file check
    // alone.
    if (!app || !app->myDB || !app->myDB->isOpen()) return false;
    bool ok = false;
    const Rows rows = app->myDB->select(
        QStringLiteral("SELECT COUNT(*) FROM DVDs WHERE dPlayName = ? AND dShotname = ?"), {playName, fileName}, &ok);
    // COUNT(*) returns one row with one cell; a failed query or a row without a cell also counts
    // as not taken.
    return ok && !rows.isEmpty() && !rows.first().isEmpty() && rows.first().first().toLongLong() > 0;
}

QString freeShotName(const QString& playName, const QString& name, const QString& extension)
{
    const QString folder = playlistFolder(playName);
    // The loop has no upper bound: it tries name, name_2, name_3 and so on, and stops at the first
    // candidate found neither on disk nor in the catalogue.
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? name : name + QLatin1Char('_') + QString::number(n);
        const QString file = candidate + QLatin1Char('.') + extension;
        // The disk check and the catalogue check both use the full file name with its extension,
        // such as 2026121459_2.jpg.
        if (QFileInfo::exists(folder + QLatin1Char('/') + file)) continue;
        if (shotInCatalogue(playName, file)) continue;
        return candidate;
    }
}

QString shortDate(const QDate& d) { return QLocale::system().toString(d, QLocale::ShortFormat); }

QString longTime(const QTime& t) { return QLocale::system().toString(t, QLocale::LongFormat); }

QString placeholderJpeg() { return res::path(QStringLiteral("NotAvailable.jpg")); }
QString placeholderPng() { return res::path(QStringLiteral("NotAvailable.png")); }

QImage loadPicture(const QString& path)
{
    QImageReader reader(path);
    // The bytes decide the format, so a picture whose extension does not match its content still
    // loads.
    reader.setDecideFormatFromContent(true);
    QImage img = reader.read();
    if (!img.isNull()) return img;

    // Qt reads neither JPEG 2000 nor PDF: let ImageMagick or Ghostscript make a PNG of it first.
    const QString ext = text::GetExtension(QFileInfo(path).fileName()).toLower();
    // Any other kind that Qt cannot read gives the null image straight away.
    if (ext != QLatin1String("jp2") && ext != QLatin1String("pdf")) return img;
    // The temporary folder and the PNG inside it are deleted when tmp goes out of scope, which
    // happens only after QImage has read the file.
    QTemporaryDir tmp;
    if (!tmp.isValid()) return img;
    const QString png = tmp.filePath(QStringLiteral("picture.png"));
    const QString abs = QFileInfo(path).absoluteFilePath();
    if (ext == QLatin1String("jp2"))
        programs::run(QStringLiteral("convert"), {QStringLiteral("jp2:") + abs, QStringLiteral("png:") + png}, 30000);
    else
        programs::run(QStringLiteral("gs"),
                      {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                       QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=png16m"), QStringLiteral("-dFirstPage=1"),
                       QStringLiteral("-dLastPage=1"), QStringLiteral("-r72"), QStringLiteral("-sOutputFile=") + png,
                       QStringLiteral("--"), abs},
                      30000);
    // If a converter failed or was not found, no PNG exists and the result is a null image, the
    // same as for any unreadable picture.
    return QImage(png);
}

bool writeJpeg(const QImage& picture, const QString& path)
{
    if (picture.isNull()) return false;
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any earlier file at path untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QImageWriter w(&f, "jpg");
    w.setQuality(75);   // the exporter's high-quality level (768 of 1024)
    QImage opaque = picture;
    // JPEG has no alpha channel, so the picture is first drawn over white and transparent areas
    // come out white in the file.
    if (opaque.hasAlphaChannel()) {
        opaque = QImage(picture.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter p(&opaque);
        p.drawImage(0, 0, picture);
    }
    if (!w.write(opaque)) { f.cancelWriting(); return false; }
    return f.commit();
}

QImage wellPreview(const QImage& picture)
{
    QImage out(64, 64, QImage::Format_ARGB32);
    out.fill(Qt::white);
    const double w = picture.width(), h = picture.height();
    if (w > 0 && h > 0) {
        int sw = 64, sh = 64;
        // The longer side fills 64 pixels and the other is scaled in proportion, with a minimum of
        // 1: a 200 x 100 picture is drawn at 64 x 32 in the top-left corner, leaving white below
        // it.
        if (h / 64 < w / 64) sh = qMax(1, int(std::lround(h * 64 / w)));
        else if (w / 64 < h / 64) sw = qMax(1, int(std::lround(w * 64 / h)));
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, sw, sh), picture);
    }
    // White counts as transparent.
    for (int y = 0; y < out.height(); ++y) {
        // Format_ARGB32 stores each pixel as one QRgb, so a scan line can be walked as an array.
        // The mask ignores alpha, so every pure-white pixel, whether from the background or from
        // the picture itself, becomes 0.
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == 0x00FFFFFF) line[x] = 0;
    }
    return out;
}

void placeOverMainWindow(QWidget* dialog)
{
    Window1* w = Window1::existing();
    if (!w) return;
    // The dialog's size must already be set before this call, as the import dialogs do in their
    // constructor, because both the centring and the screen clamp use it.
    int left = int(std::lround(w->Left() + (w->Width() - dialog->width()) / 2.0));
    int top = w->Top() - 56;
    // A main window at the top of the screen would push the dialog off it: keep it on the screen.
    if (QScreen* screen = w->screen()) {
        const QRect avail = screen->availableGeometry();
        // The qMax covers a dialog wider or taller than the screen: the upper bound never drops
        // below the lower one, so the dialog is pinned to the left or top edge.
        left = qBound(avail.left(), left, qMax(avail.left(), avail.right() - dialog->width()));
        top = qBound(avail.top(), top, qMax(avail.top(), avail.bottom() - dialog->height()));
    }
    dialog->move(left, top);
}

void importMenus() { MenuBar1::lockForDialog(); }

void popUpEditMenu()
{
    // exec runs its own loop and returns once the menu is used or dismissed; when no menu has that
    // name, nothing happens.
    if (QMenu* m = MenuBar1::menu(QStringLiteral("EditMenu"))) m->exec(QCursor::pos());
}

void refreshMainWindow(const QString& lastField)
{
    Window1* w = Window1::existing();
    if (!w) return;
    // The order is clear the preview grid, then UpdateButton2, then UpdateButton1; the handlers
    // behind these buttons do the rebuilding.
    w->PreviewCanvas1->clear();
    w->UpdateButton2->click();
    w->UpdateButton1->click();
    const int row = int(text::Val(lastField));
    QAbstractItemModel* model = w->Listbox1->model();
    // A row number outside the model, such as -1, clears both the selection and the current index
    // instead of selecting a row.
    if (model && row >= 0 && row < model->rowCount()) {
        w->Listbox1->selectRow(row);
    } else if (w->Listbox1->selectionModel()) {
        w->Listbox1->selectionModel()->clearSelection();
        w->Listbox1->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
}

} // namespace importing
