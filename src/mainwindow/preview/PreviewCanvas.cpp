/*
 * A scrolling grid of preview cells, painted into an offscreen RGB32 surface that paintEvent
 * copies onto the widget. Items live in objects_, and their file paths are mirrored at the same
 * indices in shared_.files under shared_.mutex. The UpdatingThread reads those paths and renders
 * pictures into the previews cache. Its queued rendered signal reaches onRendered, which takes the
 * picture from the cache and repaints just that cell. paintCells lays the cells out from the
 * scroll value and draws pictures, empty frames or older pictures scaled. It collects the
 * on-screen cells still lacking a picture, and schedule orders those outward from the screen and
 * hands them to the updater. generation_ and the size carried with each result make stale results
 * drop.
 */
#include "mainwindow/preview/PreviewCanvas.h"

#include "mainwindow/preview/PreviewCanvasGlobals.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
const QColor kBackground(213, 213, 213);
const QColor kFrame(187, 187, 187);
const QColor kSelection(65, 140, 229);
// The four shades are listed twice, so colIdx_ + 3 − i stays within 0..6 for colIdx_ 0..3 and i
// 0..3.
const QColor kWorking[8] = {QColor(0x777777), QColor(0x999999), QColor(0xBBBBBB), QColor(0xDDDDDD),
                            QColor(0x777777), QColor(0x999999), QColor(0xBBBBBB), QColor(0xDDDDDD)};
} // namespace

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent)
{
    // The surface always covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setFocusPolicy(Qt::StrongFocus);
    updater_ = new UpdatingThread(&shared_, this);
    // Queued connections make onRendered and drawWorking run on the GUI thread, not on the
    // updater's threads.
    connect(updater_, &UpdatingThread::rendered, this, &PreviewCanvas::onRendered, Qt::QueuedConnection);
    connect(updater_, &UpdatingThread::working, this, &PreviewCanvas::drawWorking, Qt::QueuedConnection);
    // While the slider moves, every size is gone again at once: cells without any picture wait until it rests.
    sizeMoving_ = new QTimer(this);
    sizeMoving_->setSingleShot(true);
    // Each setGridSize call restarts the timer, so 250 ms after the last call a full repaint lets
    // cells with no picture at all ask for one (see the condition at the wanted list).
    sizeMoving_->setInterval(250);
    connect(sizeMoving_, &QTimer::timeout, this, [this] {
        if (sizePending_) repaint(-1);
    });
}

PreviewCanvas::~PreviewCanvas()
{
    delete updater_;   // its workers use shared_: they end first
    updater_ = nullptr;
}

void PreviewCanvas::Event_Open()
{
    opened_ = true;
    selectedIdx_ = -1;
    // A ratio of 0, whether returned by the callback or because no callback is set, is treated as
    // 1. With ratio 0.75 a cell is 160×120.
    float ratio = onSetOriginalGridRatio ? onSetOriginalGridRatio() : 0.0f;
    if (ratio == 0.0f) ratio = 1.0f;
    gridAspectRatio_ = ratio;
    gridWidth_ = 160;
    gridHeight_ = qMax(1, int(160 * double(gridAspectRatio_)));
    {
        QMutexLocker lock(&shared_.mutex);
        // Pictures marked as done were made for the old size, and the workers read the new w and
        // h.
        shared_.lastUpdated.clear();
        shared_.w = gridWidth_;
        shared_.h = gridHeight_;
    }
    needsUpdate_ = false;
    sizePending_ = false;
    updateBuffer();
}

namespace {
QString fileOf(const PreviewableObject* item)
{
    // Items that are not FilePreviewer get an empty path, which schedule skips.
    const auto* file = dynamic_cast<const FilePreviewer*>(item);
    return file ? file->filePtr : QString();
}
} // namespace

void PreviewCanvas::addObject(PreviewableObject* item, bool)
{
    // objects_ and shared_.files must keep the same indices, so each item and its path are
    // appended together.
    objects_.emplace_back(item);
    {
        QMutexLocker lock(&shared_.mutex);
        shared_.files << fileOf(item);
    }
    calcMaxScrollValue();
}

void PreviewCanvas::addObjects(std::vector<std::unique_ptr<PreviewableObject>> items)
{
    if (items.empty()) return;
    // The path list is built without the lock and appended in one locked step.
    objects_.reserve(objects_.size() + items.size());
    QStringList files;
    files.reserve(qsizetype(items.size()));
    for (auto& item : items) {
        files << fileOf(item.get());
        objects_.push_back(std::move(item));
    }
    {
        QMutexLocker lock(&shared_.mutex);
        shared_.files << files;
    }
    calcMaxScrollValue();
}

// The row step. Example: height 500 with vcnt_ 4 gives 125.
int PreviewCanvas::pitch() const { return qMax(1, height() / vcnt_); }

void PreviewCanvas::layoutCells()
{
    // A cell larger than the grid still gives one column and one row, centred.
    hcnt_ = qMax(1, width() / gridWidth_);
    vcnt_ = qMax(1, height() / gridHeight_);
    // The spare space is split evenly into gaps, including both edges. Width 500 with cells 160
    // wide gives 3 columns and hsep_ (500 − 480) / 4 = 5. A cell wider than the widget gives a
    // negative gap, which centres it.
    vsep_ = float(double(height() - vcnt_ * gridHeight_) / (vcnt_ + 1));
    hsep_ = float(double(width() - hcnt_ * gridWidth_) / (hcnt_ + 1));
}

void PreviewCanvas::updateBuffer()
{
    lastHeight_ = height();
    lastWidth_ = width();
    layoutCells();
    calcMaxScrollValue();
    setScrollToSelection();
}

void PreviewCanvas::calcMaxScrollValue()
{
    const int n = count();
    // Rows round up. Example: 10 items in 3 columns make 4 rows; at pitch 125 and height 500,
    // maxScrollVal_ is 0.
    const int rowCount = int(std::ceil(double(n) / hcnt_));
    const int p = pitch();
    maxScrollVal_ = qMax(0, rowCount * p - height());
    if (onMaxScrollValue) onMaxScrollValue(maxScrollVal_, height(), p);
}

void PreviewCanvas::setGridSize(int width)
{
    width = qMax(1, width);
    // The running pass made pictures of the old size, so it is stopped before the size changes.
    abortUpdate();
    needsUpdate_ = true;
    sizePending_ = true;
    sizeMoving_->start();
    gridWidth_ = width;
    gridHeight_ = qMax(1, int(width * double(gridAspectRatio_)));
    {
        QMutexLocker lock(&shared_.mutex);
        shared_.lastUpdated.clear();
        shared_.w = gridWidth_;
        shared_.h = gridHeight_;
    }
    layoutCells();
    calcMaxScrollValue();
    // setScrollToSelection repaints whenever it scrolls, so the repaint here is only needed when
    // it did not.
    if (selectedIdx_ < 0 || !setScrollToSelection()) repaint(-1);
}

void PreviewCanvas::setScrollValue(int value)
{
    yScrollValue_ = value;
    repaint(-1);
}

void PreviewCanvas::update()
{
    if (!needsUpdate_) return;
    abortUpdate();
    {
        QMutexLocker lock(&shared_.mutex);
        // passActive lets schedule reach as far out as the cache can hold, not just two screens.
        shared_.passActive = true;
        shared_.passSpentNs = 0;
    }
    needsUpdate_ = false;
    sizePending_ = false;
    repaint(-1);   // what is on screen decides where the pass starts
}

void PreviewCanvas::abortUpdate() { updater_->abort(); }

PreviewableObject* PreviewCanvas::selectedItem() const
{
    return selectedIdx_ >= 0 && selectedIdx_ < count() ? objects_[size_t(selectedIdx_)].get() : nullptr;
}

void PreviewCanvas::clear()
{
    // Late results of a stopped pass belong to no item any more.
    abortUpdate();
    // Results still in flight carry the old generation, and onRendered drops them.
    ++generation_;
    {
        QMutexLocker lock(&shared_.mutex);
        shared_.generation = generation_;
        shared_.files.clear();
        shared_.lastUpdated.clear();
    }
    objects_.clear();
    sizePending_ = false;   // new items have no old pictures to show scaled
    repaint(-1);
}

int PreviewCanvas::visibleQueueSize()
{
    QMutexLocker lock(&shared_.mutex);
    return shared_.visibleLeft;
}

bool PreviewCanvas::isRendered(int index)
{
    QMutexLocker lock(&shared_.mutex);
    return shared_.lastUpdated.contains(index);
}

void PreviewCanvas::repaint(int index)
{
    // The widget is refreshed only if the surface was actually drawn, which needs the widget to be
    // visible and of non-zero size.
    if (repaintSurface(index)) QWidget::update();
}

bool PreviewCanvas::repaintSurface(int index)
{
    if (!isVisible()) return false;
    bool sizeChanged = false;
    if (width() != lastWidth_ || height() != lastHeight_) {
        updateBuffer();
        sizeChanged = true;
    }
    if (width() <= 0 || height() <= 0) return false;
    if (surface_.size() != size()) {
        surface_ = QImage(size(), QImage::Format_RGB32);
        surface_.fill(kBackground);
        // A new, blank surface forces a full repaint even when only one cell was asked for.
        index = -1;
    }
    {
        QPainter g(&surface_);
        paintCells(g, index);
    }
    if (sizeChanged) {
        needsUpdate_ = true;
        if (onMaxSizeChanged)
            onMaxSizeChanged(int(std::min<double>(width(), double(height()) / double(gridAspectRatio_))));
    }
    return true;
}

// The index of the first cell in the partly scrolled top row: scroll 300 at pitch 125 is row 2, so
// in 3 columns it is cell 6.
int PreviewCanvas::firstDrawn() const { return qMax(0, yScrollValue_ / pitch()) * hcnt_; }

void PreviewCanvas::paintCells(QPainter& g, int index)
{
    const int p = pitch();
    const int first = firstDrawn();
    // A single-cell repaint is ignored when the cell lies outside the vcnt_ + 1 rows that can be
    // on screen.
    if (index >= 0 && (index < first || index >= first + (vcnt_ + 1) * hcnt_)) return;
    if (index == -1) {
        g.fillRect(surface_.rect(), kBackground);
        placeholders_.clear();
    }

    // visibles_ lists every cell laid out, even during a single-cell repaint, because mouse hits
    // are checked against it.
    visibles_.clear();
    std::vector<int> wanted;        // cells on screen whose picture for this cell size the workers should make
    std::vector<int> taken, lost;   // cells whose picture came from the cache, cells whose picture is gone
    float x = hsep_;
    float y = vsep_;
    const int halfW = gridWidth_ / 2;
    const int halfH = gridHeight_ / 2;
    // How far the top row is pushed up out of view.
    const int scrolledAway = yScrollValue_ % p;
    const int last = count() - 1;
    const QImage cornerShadow = PreviewCanvasGlobals::getCornerShadow();
    const QImage rightShadow = PreviewCanvasGlobals::getRightShadow();
    const QImage lowerShadow = PreviewCanvasGlobals::getLowerShadow();
    int k = first;
    for (int row = 0; row <= vcnt_ && k <= last; ++row) {
        for (int col = 0; col < hcnt_ && k <= last; ++col) {
            visibles_.push_back(k);
            if (index == -1 || index == k) {
                PreviewableObject* item = objects_[size_t(k)].get();
                QImage pic = item->currentImage();
                if (auto* file = dynamic_cast<FilePreviewer*>(item)) {
                    // A file cell needs a new picture when it has none or its picture was made for
                    // another width. The cache is tried before the workers.
                    if (pic.isNull() || file->lastUpdatedRez() != gridWidth_) {
                        if (file->takeCached(gridWidth_, gridHeight_)) {
                            pic = file->currentImage();
                            taken.push_back(k);
                        } else {
                            // While the slider moves, an old picture drawn scaled will do.
                            lost.push_back(k);
                            // With no size change pending, every missing picture is wanted. While
                            // the slider moves, only cells with no picture at all are wanted, and
                            // only once the timer has run out.
                            if (!sizePending_ || (pic.isNull() && !sizeMoving_->isActive())) wanted.push_back(k);
                        }
                    }
                } else if (pic.isNull()) {
                    // Items that are not files render right here on the GUI thread.
                    item->update(gridWidth_, gridHeight_);
                    pic = item->currentImage();
                    taken.push_back(k);
                }
                const bool placeholder = pic.isNull();
                const QSize fitted = placeholder ? QSize(qMax(1, gridWidth_ - 4), qMax(1, gridHeight_ - 4))
                                                 : previews::fit(pic.size(), gridWidth_, gridHeight_);
                const int pw = fitted.width();
                const int ph = fitted.height();
                // Centred in the cell. Example: x 5, halfW 80 and pw 156 give px 5 + 80 − 78 = 7.
                const int px = int(double(x) + halfW - pw / 2.0);
                const int py = int(double(y) + halfH - scrolledAway - ph / 2.0);
                item->setXY(px, py);
                // Only a single-cell repaint over a cell that had an empty frame clears that frame
                // first.
                const bool replacesFrame = index == k && placeholders_.remove(k);
                if (replacesFrame) {
                    // The empty frame drawn before (and a selection frame around it) makes way for the picture,
                    // shadows and all.
                    const QSize was(qMax(1, gridWidth_ - 4), qMax(1, gridHeight_ - 4));
                    g.fillRect(QRect(int(double(x) + halfW - was.width() / 2.0) - 3,
                                     int(double(y) + halfH - scrolledAway - was.height() / 2.0) - 3,
                                     was.width() + 6, was.height() + 6), kBackground);
                }
                if (placeholder) {
                    placeholders_.insert(k);
                    g.setPen(QPen(kFrame, 1));
                    g.setBrush(Qt::NoBrush);
                    g.drawRect(px, py, pw - 1, ph - 1);
                } else {
                    // Shadows are drawn only on a full repaint or over a cleared frame; otherwise
                    // the shadows already drawn stay.
                    if (index == -1 || replacesFrame) {
                        if (!cornerShadow.isNull()) g.drawImage(px + pw, py + ph, cornerShadow);
                        if (!rightShadow.isNull()) g.drawImage(QRect(px + pw, py, rightShadow.width(), ph), rightShadow);
                        if (!lowerShadow.isNull()) g.drawImage(QRect(px, py + ph, pw, lowerShadow.height()), lowerShadow);
                    }
                    // A picture that matches the fitted size is copied as is. An older picture of
                    // another size is scaled smoothly.
                    if (pw == pic.width() && ph == pic.height()) {
                        g.drawImage(px, py, pic);
                    } else {
                        g.setRenderHint(QPainter::SmoothPixmapTransform, true);
                        g.drawImage(QRect(px, py, pw, ph), pic);
                        g.setRenderHint(QPainter::SmoothPixmapTransform, false);
                    }
                }
                if (k == selectedIdx_) {
                    // A 2-pixel frame inside the rectangle 3 pixels around the picture.
                    g.setPen(QPen(kSelection, 2));
                    g.setBrush(Qt::NoBrush);
                    g.drawRoundedRect(QRectF(px - 3 + 1, py - 3 + 1, pw + 6 - 2, ph + 6 - 2), 2.5, 2.5);
                }
            }
            x = float(double(x) + gridWidth_ + hsep_);
            ++k;
        }
        x = hsep_;
        y = float(double(y) + gridHeight_ + vsep_);
    }
    // All changes to lastUpdated happen under a single lock.
    if (!taken.empty() || !lost.empty()) {
        QMutexLocker lock(&shared_.mutex);
        for (int t : taken) shared_.lastUpdated.insert(t);
        for (int l : lost) shared_.lastUpdated.remove(l);
    }
    if (index == -1) {
        g.setPen(QPen(kFrame, 1));
        g.setBrush(Qt::NoBrush);
        g.drawRect(0, 0, surface_.width() - 1, surface_.height() - 1);
        // The top edge gets the lower shadow's strip without its first 10 columns.
        if (!lowerShadow.isNull() && lowerShadow.width() > 10)
            g.drawImage(QRect(0, 0, surface_.width(), lowerShadow.height()), lowerShadow,
                        QRect(10, 0, lowerShadow.width() - 10, lowerShadow.height()));
        // Work is scheduled only after a full repaint, because only then does wanted cover the
        // whole screen.
        schedule(wanted);
    }
}

// Lists rows alternately below and above the shown rows, nearest first. Example: firstRow 2,
// rowsShown 3 and 4 columns give row 5 (20..23), then row 1 (4..7), then row 6, then row 0, and so
// on, until maxItems is reached or both ends are passed.
std::vector<int> PreviewCanvas::outwardOrder(int firstRow, int rowsShown, int columns, int count, int maxItems)
{
    std::vector<int> order;
    if (columns <= 0 || count <= 0 || maxItems <= 0) return order;
    const int rowCount = (count + columns - 1) / columns;
    const auto addRow = [&](int row) {
        for (int k = row * columns; k < qMin(count, (row + 1) * columns) && int(order.size()) < maxItems; ++k)
            order.push_back(k);
    };
    for (int d = 1; int(order.size()) < maxItems; ++d) {
        const int after = firstRow + rowsShown - 1 + d;
        const int before = firstRow - d;
        if (after >= rowCount && before < 0) break;
        if (after < rowCount) addRow(after);
        if (before >= 0) addRow(before);
    }
    return order;
}

void PreviewCanvas::schedule(const std::vector<int>& visibleWanted)
{
    // The cells on screen first; then, unless the slider is still moving, the next and previous screens; and
    // in a pass after a size change further out, as far as the cache holds pictures of this size.
    std::vector<int> order = visibleWanted;
    int nearCount = int(order.size());
    if (!sizePending_ && hcnt_ > 0) {
        const int shown = int(visibles_.size());
        // holds is how many pictures of this size the cache keeps beyond those shown; screens is
        // two screens' worth, capped by holds.
        const int holds = qMax(0, previews::cacheHolds(gridWidth_, gridHeight_) - shown);
        const int screens = qMin(2 * (vcnt_ + 1) * hcnt_, holds);
        QMutexLocker lock(&shared_.mutex);
        const int limit = shared_.passActive ? holds : screens;
        const std::vector<int> around = outwardOrder(firstDrawn() / hcnt_, vcnt_ + 1, hcnt_, count(), limit);
        for (int i = 0; i < int(around.size()); ++i) {
            const int k = around[size_t(i)];
            // Cells already done and items without a file are not queued.
            if (shared_.lastUpdated.contains(k) || shared_.files.at(k).isEmpty()) continue;
            order.push_back(k);
            // nearCount ends at the last entry that came from within two screens; later entries
            // are the far-out ones.
            if (i < screens) nearCount = int(order.size());
        }
    }
    updater_->want(order, int(visibleWanted.size()), nearCount);
}

bool PreviewCanvas::setScrollToSelection()
{
    if (selectedIdx_ < 0) return false;
    // Scrolls when the selected row starts above the view or too low for a whole cell to show,
    // never past maxScrollVal_.
    const int top = (selectedIdx_ / hcnt_) * pitch();
    if (top < yScrollValue_ || top >= yScrollValue_ + height() - gridHeight_) {
        const int v = top > maxScrollVal_ ? maxScrollVal_ : top;
        setScrollValue(v);
        if (onScrollValueChanged) onScrollValueChanged(v);
        repaint(-1);
        return true;
    }
    return false;
}

void PreviewCanvas::onRendered(int generation, int index, int w, int h)
{
    // Results for other items or another size are dropped.
    if (generation != generation_ || w != gridWidth_ || h != gridHeight_ || index < 0 || index >= count()) return;
    // A cell off screen takes its picture from the cache when it comes on screen.
    const int first = firstDrawn();
    // A cell off screen takes its picture from the cache when it comes on screen.
    if (index < first || index >= first + (vcnt_ + 1) * hcnt_) return;
    auto* file = dynamic_cast<FilePreviewer*>(objects_[size_t(index)].get());
    if (!file) return;
    if (!file->takeCached(w, h)) {
        // Dropped by the cache already: rendered again when its cell comes on screen.
        QMutexLocker lock(&shared_.mutex);
        shared_.lastUpdated.remove(index);
        return;
    }
    repaint(index);
}

void PreviewCanvas::drawWorking()
{
    if (surface_.isNull() || !isVisible()) return;
    const int W = surface_.width();
    const int H = surface_.height();
    // A dark dot running round a small diamond with a fading trail, one step per frame.
    const QPoint dots[4] = {QPoint(W - 5, H - 4), QPoint(W - 7, H - 6), QPoint(W - 5, H - 8), QPoint(W - 3, H - 6)};
    for (int i = 0; i < 4; ++i)
        if (surface_.rect().contains(dots[i])) surface_.setPixelColor(dots[i], kWorking[colIdx_ + 3 - i]);
    // colIdx_ cycles through 0..3; only the 7×7 corner is refreshed.
    colIdx_ = colIdx_ >= 3 ? 0 : colIdx_ + 1;
    QWidget::update(QRect(W - 8, H - 9, 7, 7));
}

bool PreviewCanvas::Event_MouseDown(int x, int y)
{
    setFocus(Qt::MouseFocusReason);
    lastMouseX_ = x;
    lastMouseY_ = y;
    // Selection clears first, so a click on empty space deselects. The callback's answer becomes
    // claimed_, which gates dragging.
    selectedIdx_ = -1;
    for (int v : visibles_) {
        if (v >= 0 && v < count() && objects_[size_t(v)]->hit(x, y)) {
            selectedIdx_ = v;
            break;
        }
    }
    repaint(-1);
    if (selectedIdx_ >= 0 && onObjectHit) return onObjectHit(x, y, objects_[size_t(selectedIdx_)].get());
    return false;
}

void PreviewCanvas::Event_MouseDrag(int x, int y)
{
    // A drag is reported only once the pointer is more than 5 pixels from the press point.
    if (std::abs(lastMouseX_ - x) > 5 || std::abs(lastMouseY_ - y) > 5)
        if (onMouseDrag) onMouseDrag(x, y, selectedItem());
}

bool PreviewCanvas::Event_KeyDown(int key)
{
    int sel = selectedIdx_;
    switch (key) {
    case Qt::Key_Left: sel -= 1; break;
    case Qt::Key_Right: sel += 1; break;
    case Qt::Key_Up: sel -= hcnt_; break;
    case Qt::Key_Down: sel += hcnt_; break;
    default: return false;
    }
    // Arrow keys count as handled even when there is nothing to select.
    if (objects_.empty()) return true;   // nothing to select
    sel = std::clamp(sel, 0, count() - 1);
    selectedIdx_ = sel;
    if (!setScrollToSelection()) repaint(-1);
    if (onObjectHit) onObjectHit(0, 0, objects_[size_t(selectedIdx_)].get());
    return true;
}

void PreviewCanvas::Event_Close() { abortUpdate(); }

void PreviewCanvas::paintEvent(QPaintEvent*)
{
    // The surface is redrawn here when the size changed since it was last drawn.
    if (surface_.size() != size() || width() != lastWidth_ || height() != lastHeight_ || surface_.isNull())
        repaintSurface(-1);
    if (surface_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, surface_);
    if (!visibles_.empty()) ++screenPaints_;
}

void PreviewCanvas::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The first show opens the canvas: the grid size and shared state are set.
    if (!opened_) Event_Open();
    // Repaints asked for while hidden drew nothing.
    repaintSurface(-1);
}

void PreviewCanvas::closeEvent(QCloseEvent* e)
{
    Event_Close();
    QWidget::closeEvent(e);
}

void PreviewCanvas::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPoint pos = e->position().toPoint();
    claimed_ = Event_MouseDown(pos.x(), pos.y());
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* e)
{
    // Drags count only after a press that onObjectHit claimed, and only while the left button
    // stays down.
    if (claimed_ && (e->buttons() & Qt::LeftButton)) {
        const QPoint pos = e->position().toPoint();
        Event_MouseDrag(pos.x(), pos.y());
    }
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent*) { claimed_ = false; }

void PreviewCanvas::keyPressEvent(QKeyEvent* e)
{
    if (!Event_KeyDown(e->key())) QWidget::keyPressEvent(e);
}

void PreviewCanvas::wheelEvent(QWheelEvent* e)
{
    // A notch (120) scrolls the desktop's wheel lines as rows, at most a screen; a touchpad's small turns add up.
    const int lines = qBound(1, QApplication::wheelScrollLines(), 120);
    // With 3 wheel lines a row takes 40 units, so one notch of 120 scrolls 3 rows.
    const int perRow = 120 / lines;
    wheelRest_ += e->angleDelta().y();
    const int rows = std::clamp(wheelRest_ / perRow, -vcnt_, vcnt_);
    // The remainder carries over unless the clamp cut the rows. Example: 100 units at 40 per row
    // gives 2 rows and keeps 20.
    wheelRest_ = rows == wheelRest_ / perRow ? wheelRest_ % perRow : 0;
    e->accept();
    if (rows == 0) return;
    // A positive delta scrolls up, toward smaller values.
    const int v = std::clamp(yScrollValue_ - rows * pitch(), 0, maxScrollVal_);
    if (v == yScrollValue_) return;
    if (onScrollValueChanged) onScrollValueChanged(v);   // the owner's scroll bar follows, and scrolls us
    // Set directly only if the callback did not already scroll the canvas.
    if (yScrollValue_ != v) setScrollValue(v);
}
