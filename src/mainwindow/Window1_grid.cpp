// The movie lists of the movie-list panel and the thumbnail grid: building them from the catalogue and
// the playlist folders, the View menu's cell sizes, and the wiring of the grid, its scroll bar and its slider.
#include "mainwindow/Window1.h"

#include "core/App.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "mainwindow/preview/cSlider.h"
#include "platform/Text.h"
#include "profile/Window4.h"

#include <QDrag>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeData>
#include <algorithm>
#include <cmath>

namespace {

const char kMovieQuery[] =
    "SELECT dPlayName, dTitle, dAddress, dOrder, dFormat, dHour, dMin, dSec, dWidth, dHeight, dAspect, dFPS, "
    "dVBitrate, dShotname, dRelease, dGenre, dDirector, dCast, dRate, dNotes, dMore1, dMore2, dMore3, dMore4, "
    "dMore5, dMore6, theDate, theTime, ID FROM DVDs";
constexpr int kMovieColumns = 29;
constexpr int kShotColumn = 13;

QString two(double v) { return QString::number(qint64(std::floor(v))).rightJustified(2, QLatin1Char('0')); }

// hh:mm:ss from the hours, minutes and seconds cells; 24 hours or more show as 00:00:00.
QString durationText(const QString& hours, const QString& minutes, const QString& seconds)
{
    const double t = text::Val(hours) * 3600 + text::Val(minutes) * 60 + text::Val(seconds);
    const double secs = t - std::floor(t / 60) * 60;
    if (t < 60) return QStringLiteral("00:00:") + two(t);
    if (t < 3600) return QStringLiteral("00:") + two(t / 60) + QLatin1Char(':') + two(secs);
    if (t < 86400) {
        const double h = std::floor(t / 3600);
        return two(h) + QLatin1Char(':') + two((t - h * 3600) / 60) + QLatin1Char(':') + two(secs);
    }
    return QStringLiteral("00:00:00");
}

// "###,###.##": two decimals at most, trailing zeros dropped, the point always written, thousands grouped.
QString grouped(double v)
{
    const qint64 cents = qRound64(v * 100);
    const qint64 whole = cents / 100;
    const int fraction = int(cents % 100);
    QString digits = whole == 0 ? QString() : QString::number(whole);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    QString frac;
    if (fraction != 0) {
        frac = QString::number(fraction).rightJustified(2, QLatin1Char('0'));
        if (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    }
    return digits + QLatin1Char('.') + frac;
}

QString sizeText(const QString& bytes)
{
    const double s = text::Val(bytes);
    if (s < 1024.0) return bytes + QStringLiteral(" B");
    if (s < 1048576.0) return grouped(s / 1024) + QStringLiteral(" KB");
    if (s < 1073741824.0) return grouped(s / 1024 / 1024) + QStringLiteral(" MB");
    if (s < 1099511627776.0) return grouped(s / 1024 / 1024 / 1024) + QStringLiteral(" GB");
    return QString();
}

// A playlist folder's entry becomes a grid item when its name holds ".png", ".jpg" or ".jpeg" anywhere.
bool isPictureName(const QString& name)
{
    return name.contains(QLatin1String(".png"), Qt::CaseInsensitive)
           || name.contains(QLatin1String(".jpg"), Qt::CaseInsensitive)
           || name.contains(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

void selectRow(QTableView* view, int row)
{
    if (!view || !view->model()) return;
    if (row >= 0 && row < view->model()->rowCount()) {
        view->setCurrentIndex(view->model()->index(row, 0));
        view->selectRow(row);
        view->scrollTo(view->model()->index(row, 0));
    } else {
        view->clearSelection();
        view->setCurrentIndex(QModelIndex());
    }
}

} // namespace

void Window1::setupGrid()
{
    cSlider1->setRange(60, 320);
    cSlider1->setValue(160);
    cSlider1->setSingleStep(1);
    cSlider1->setPageStep(20);
    cSlider1->setTracking(true);
    cSlider1->AllowAbort = true;
    cSlider1->InitialValue = cSlider1->value();
    ScrollBar1->setRange(0, 300);
    ScrollBar1->setValue(0);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(20);
    ScrollBar1->setTracking(true);

    PreviewCanvas1->onSetOriginalGridRatio = [this] { return PreviewCanvas1_setOriginalGridRatio(); };
    PreviewCanvas1->onMaxSizeChanged = [this](int size) { PreviewCanvas1_maxSizeChanged(size); };
    PreviewCanvas1->onMaxScrollValue = [this](int m, int p, int l) { PreviewCanvas1_maxScrollValue(m, p, l); };
    PreviewCanvas1->onScrollValueChanged = [this](int v) { PreviewCanvas1_scrollValueChanged(v); };
    PreviewCanvas1->onObjectHit = [this](int x, int y, PreviewableObject* o) { return PreviewCanvas1_objectHit(x, y, o); };
    PreviewCanvas1->onMouseDrag = [this](int x, int y, PreviewableObject* o) { PreviewCanvas1_MouseDrag(x, y, o); };
    PreviewCanvas1->Event_Open();

    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { ScrollBar1_ValueChanged(); });
    connect(cSlider1, &cSlider::ValueChanged, this, [this] { cSlider1_ValueChanged(); });
    connect(cSlider1, &cSlider::MouseUp, this, [this](int x, int y, bool c) { cSlider1_MouseUp(x, y, c); });
}

void Window1::UpdateButton2_Action()
{
    if (gridRebuilding) {
        gridRebuildAgain = true;
        return;
    }
    gridRebuilding = true;
    // Making the panel runs its opening, which asks for a rebuild itself: the one below serves both.
    Window4* panel = Window4::instance();
    do {
        gridRebuildAgain = false;
        PreviewCanvas1->clear();

        Rows movies;
        App::instance()->myDB->forEach(QString::fromLatin1(kMovieQuery), {}, [&movies](sqlite3_stmt* st) {
            QStringList r;
            r.reserve(kMovieColumns);
            for (int c = 0; c < kMovieColumns; ++c) r << Database::columnText(st, c);
            movies.push_back(std::move(r));
            return true;
        });

        Rows shown;
        shown.reserve(movies.size());
        for (const QStringList& m : std::as_const(movies))
            shown.push_back({m[1], m[4], durationText(m[5], m[6], m[7]), m[8] + QStringLiteral(" x ") + m[9], m[10],
                             m[11], m[12], sizeText(m[21])});
        // From the last row up, so that the first row with a name wins.
        shotRows.clear();
        shotRows.reserve(movies.size());
        for (int i = int(movies.size()) - 1; i >= 0; --i) shotRows.insert(movies.at(i)[kShotColumn], i);
        panel->Listbox1X->setRows(std::move(movies));
        panel->Listbox1Model->setRows(std::move(shown));
        shotRowsOf = panel->Listbox1X->rows().constData();
        shotRowsCount = panel->Listbox1X->ListCount();

        // One item per picture file of the listed playlists' folders, playlist by playlist.
        std::vector<std::unique_ptr<PreviewableObject>> items;
        const QString playlists = App::instance()->dFdr3;
        for (int i = 1; i < Listbox1Model->ListCount(); ++i) {
            // The playlist's key, the name of its folder, is cell 1 of its row (cell 0 is the name shown).
            const QString key = Listbox1Model->Cell(i, 1);
            if (!text::isPlainName(key)) continue;   // only a single plain name is a playlist's folder
            const QString folder = playlists + QLatin1Char('/') + key + QLatin1Char('/');
            QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            QStringList names;
            while (it.hasNext()) {
                it.next();
                if (isPictureName(it.fileName())) names << it.fileName();
            }
            // In name order, as a file browser lists the folder.
            std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
                const int c = a.compare(b, Qt::CaseInsensitive);
                return c != 0 ? c < 0 : a < b;
            });
            for (const QString& name : std::as_const(names)) items.push_back(std::make_unique<FilePreviewer>(folder + name));
        }
        PreviewCanvas1->addObjects(std::move(items));
        PreviewCanvas1->repaint(-1);
    } while (gridRebuildAgain);
    gridRebuilding = false;
}

void Window1::RestoreButton1_Action()
{
    const QString last = LastlistField1->text();
    PreviewCanvas1->clear();
    UpdateButton2->click();
    UpdateButton1->click();
    selectPlaylistRow(int(text::Val(last)));
}

bool Window1::_View25_Action()
{
    PreviewCanvas1->setGridSize(40);
    RestoreButton1->click();
    return false;
}

bool Window1::_View50_Action()
{
    PreviewCanvas1->setGridSize(80);
    RestoreButton1->click();
    return false;
}

bool Window1::_ViewNormal_Action()
{
    PreviewCanvas1->setGridSize(160);
    RestoreButton1->click();
    return false;
}

bool Window1::_View150_Action()
{
    PreviewCanvas1->setGridSize(240);
    RestoreButton1->click();
    return false;
}

bool Window1::_View200_Action()
{
    PreviewCanvas1->setGridSize(320);
    RestoreButton1->click();
    return false;
}

float Window1::PreviewCanvas1_setOriginalGridRatio() { return 0.75f; }

void Window1::PreviewCanvas1_maxSizeChanged(int size) { cSlider1->setMaximum(size); }

void Window1::PreviewCanvas1_maxScrollValue(int maximum, int page, int line)
{
    ScrollBar1->setMaximum(maximum);
    ScrollBar1->setPageStep(page);
    ScrollBar1->setSingleStep(line);
}

void Window1::PreviewCanvas1_scrollValueChanged(int value) { ScrollBar1->setValue(value); }

void Window1::ScrollBar1_ValueChanged() { PreviewCanvas1->setScrollValue(ScrollBar1->value()); }

void Window1::cSlider1_ValueChanged() { PreviewCanvas1->setGridSize(cSlider1->value()); }

void Window1::cSlider1_MouseUp(int, int, bool) { PreviewCanvas1->update(); }

QString Window1::GetExtension(const QString& file)
{
    if (file.isEmpty()) return QString();
    const QStringList pieces = QFileInfo(file).fileName().split(QLatin1Char('.'));
    return pieces.size() >= 2 ? pieces.last() : QString();
}

int Window1::movieRowForShot(const QString& name)
{
    Window4* panel = Window4::existing();
    if (!panel) return -1;
    ListModel* hidden = panel->Listbox1X;
    auto remap = [&] {
        shotRows.clear();
        for (int i = hidden->ListCount() - 1; i >= 0; --i) shotRows.insert(hidden->Cell(i, kShotColumn), i);
        shotRowsOf = hidden->rows().constData();
        shotRowsCount = hidden->ListCount();
    };
    // -2: the map names a row that no longer holds the name (the list was changed in place).
    auto lookup = [&] {
        const auto it = shotRows.constFind(name);
        if (it == shotRows.constEnd()) return -1;
        const int row = it.value();
        return row < hidden->ListCount() && hidden->Cell(row, kShotColumn) == name ? row : -2;
    };
    // The map follows the hidden list: made anew when the list was refilled by anyone else.
    if (shotRowsOf != hidden->rows().constData() || shotRowsCount != hidden->ListCount()) remap();
    int row = lookup();
    if (row == -2) {
        remap();
        row = lookup();
    }
    return qMax(row, -1);
}

bool Window1::PreviewCanvas1_objectHit(int, int, PreviewableObject* item)
{
    Window4* panel = Window4::existing();
    if (!panel || !panel->isVisible()) return false;
    const auto* file = dynamic_cast<const FilePreviewer*>(item);
    if (!file) return false;
    const QString name = QFileInfo(file->filePtr).fileName();
    const QString ext = GetExtension(file->filePtr);
    // First the name without its extension, then the whole name (as the import stores it).
    int row = movieRowForShot(name.left(qMax(0, int(name.size()) - int(ext.size()) - 1)));
    if (row < 0) row = movieRowForShot(name);
    if (row >= 0) selectRow(panel->Listbox1, row);
    return false;
}

void Window1::PreviewCanvas1_MouseDrag(int, int, PreviewableObject* item)
{
    if (!item) return;
    const QImage picture = item->currentImage();
    if (picture.isNull()) return;
    const int w = PreviewCanvas1->previewWidth();
    const int h = PreviewCanvas1->previewHeight();
    auto* data = new QMimeData;
    data->setImageData(picture);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(QPixmap::fromImage(picture).scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    drag->setHotSpot(QPoint(w / 2, h / 2));   // the picture centred on the pointer
    drag->exec(Qt::CopyAction);
}
