// The thumbnail grid family: preview sizes, the grid's layout and painting, keys and mouse, the rendering
// worker, and the size slider's release cases.
#include "mainwindow/preview/PreviewCanvas.h"
#include "mainwindow/preview/PreviewCanvasGlobals.h"
#include "mainwindow/preview/cSlider.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>
#include <set>

using testsupport::waitFor;

namespace {

QString makePicture(const QDir& dir, const QString& name, int w, int h, QColor colour = Qt::red)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(img.save(path, "JPEG", 95)) << name.toStdString();
    return path;
}

// An item with a fixed picture that records where it was drawn.
class FixedItem : public PreviewableObject {
public:
    explicit FixedItem(QSize size, QColor colour = Qt::red) : size_(size), colour_(colour) {}
    void update(int, int) override
    {
        ++updates;
        image = QImage(size_, QImage::Format_RGB32);
        image.fill(colour_);
    }
    bool hit(int hx, int hy) const override
    {
        return !image.isNull() && x <= hx && hx <= x + image.width() && y <= hy && hy <= y + image.height();
    }
    QImage currentImage() const override { return image; }
    void setXY(int nx, int ny) override { x = nx; y = ny; }
    QImage image;
    int x = -1, y = -1, updates = 0;

private:
    QSize size_;
    QColor colour_;
};

// A shown grid of the main window's size with ratio 0.75 and n items of 640 x 480 shape (156 x 117 at 160).
struct Grid {
    explicit Grid(int n = 0, QSize canvas = QSize(590, 590))
    {
        c.onSetOriginalGridRatio = [] { return 0.75f; };
        c.onMaxScrollValue = [this](int m, int p, int l) { reported = {m, p, l}; };
        c.onMaxSizeChanged = [this](int s) { maxSize = s; };
        c.onScrollValueChanged = [this](int v) { scrolledTo = v; };
        c.onObjectHit = [this](int, int, PreviewableObject* o) { hits << o; return answer; };
        c.onMouseDrag = [this](int, int, PreviewableObject*) { ++drags; };
        c.resize(canvas);
        c.Event_Open();
        for (int i = 0; i < n; ++i) c.addObject(new FixedItem(QSize(156, 117)));
        c.show();
        c.repaint(-1);
    }
    FixedItem* item(int i) { return static_cast<FixedItem*>(c.item(i)); }
    PreviewCanvas c;
    std::tuple<int, int, int> reported{-1, -1, -1};
    int maxSize = -1;
    int scrolledTo = -1;
    QList<PreviewableObject*> hits;
    bool answer = false;
    int drags = 0;
};

QRgb px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

} // namespace

TEST(Previews, SizesFollowTheCellWithSinglePrecision)
{
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    struct Case { int pw, ph, cw, ch, w, h; } cases[] = {
        {640, 480, 160, 120, 156, 117}, {720, 480, 160, 120, 156, 104}, {1280, 720, 160, 120, 156, 87},
        {1920, 1080, 160, 120, 155, 87}, {480, 640, 160, 120, 87, 116}, {704, 576, 160, 120, 155, 127},
        {640, 480, 40, 30, 35, 26},      {640, 480, 320, 240, 316, 237},
    };
    for (const Case& c : cases) {
        const QString name = QStringLiteral("p%1x%2.jpg").arg(c.pw).arg(c.ph);
        FilePreviewer item(makePicture(dir, name, c.pw, c.ph));
        EXPECT_TRUE(item.currentImage().isNull());
        item.update(c.cw, c.ch);
        EXPECT_EQ(item.currentImage().size(), QSize(c.w, c.h)) << name.toStdString() << " in " << c.cw;
        EXPECT_EQ(previews::fit(QSize(c.pw, c.ph), c.cw, c.ch), QSize(c.w, c.h));
    }
}

TEST(Previews, SameWidthKeepsThePreviewAndAnotherWidthRendersAgain)
{
    QTemporaryDir tmp;
    FilePreviewer item(makePicture(QDir(tmp.path()), QStringLiteral("a.jpg"), 640, 480));
    item.update(160, 120);
    item.update(160, 200);   // the height is not compared
    EXPECT_EQ(item.currentImage().size(), QSize(156, 117));
    item.update(240, 180);
    EXPECT_EQ(item.currentImage().size(), QSize(236, 177));
    EXPECT_EQ(item.lastUpdatedRez(), 240);
}

TEST(Previews, WhatIsNoPictureGivesTheCautionPictureAndHitsOnlyItsSquare)
{
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    testsupport::writeFile(dir.filePath("garbage.jpg"), "not a picture at all");
    dir.mkdir("folder.jpg");
    testsupport::writeFile(dir.filePath("empty.png"), "");
    const QString locked = makePicture(dir, "locked.jpg", 64, 48);
    QFile::setPermissions(locked, QFileDevice::Permissions());
    for (const char* name : {"garbage.jpg", "folder.jpg", "empty.png", "missing.jpg", "locked.jpg"}) {
        FilePreviewer item(dir.filePath(QString::fromLatin1(name)));
        item.update(160, 120);
        EXPECT_EQ(item.currentImage(), previews::caution()) << name;
        item.setXY(10, 20);
        EXPECT_TRUE(item.hit(10, 20));
        EXPECT_TRUE(item.hit(42, 52));   // both far edges count
        EXPECT_FALSE(item.hit(43, 52));
        EXPECT_FALSE(item.hit(9, 30));
    }
    EXPECT_EQ(previews::caution().size(), QSize(32, 32));
    EXPECT_EQ(previews::fit(QSize(32, 32), 160, 120), QSize(116, 116));
}

TEST(Previews, TinyCellsAndFlatPicturesStillGiveAPicture)
{
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    FilePreviewer flat(makePicture(dir, "flat.jpg", 2000, 1));
    for (int w : {1, 3, 4, 5, 160}) {
        flat.update(w, w * 3 / 4);
        EXPECT_FALSE(flat.currentImage().isNull()) << w;
        EXPECT_GE(flat.currentImage().width(), 1);
        EXPECT_GE(flat.currentImage().height(), 1);
    }
}

TEST(Previews, ChangingTheCellDecodesAtCellSizeAndTheCacheServesNewItems)
{
    QTemporaryDir tmp;
    const QString path = makePicture(QDir(tmp.path()), "big.jpg", 1600, 1200);
    const qint64 before = previews::decodeCount();
    FilePreviewer a(path);
    a.update(80, 60);
    FilePreviewer b(path);   // a rebuild makes new items for the same files
    b.update(80, 60);
    EXPECT_EQ(previews::decodeCount() - before, 1);
    EXPECT_EQ(b.currentImage().size(), QSize(75, 56));   // 76 / 1600 in single precision falls short
    // A changed file is read again.
    QThread::msleep(20);
    makePicture(QDir(tmp.path()), "big.jpg", 800, 800);
    FilePreviewer c(path);
    c.update(80, 60);
    EXPECT_EQ(c.currentImage().size(), QSize(56, 56));
}

TEST(Shadows, AreMadeOnceFromOurPicturesAndDarkMeansOpaque)
{
    const QImage right = PreviewCanvasGlobals::getRightShadow();
    const QImage lower = PreviewCanvasGlobals::getLowerShadow();
    const QImage corner = PreviewCanvasGlobals::getCornerShadow();
    ASSERT_FALSE(right.isNull());
    ASSERT_FALSE(corner.isNull());
    ASSERT_GT(lower.width(), 10);
    EXPECT_GT(qAlpha(right.pixel(0, 5)), qAlpha(right.pixel(right.width() - 1, 5)));
    EXPECT_EQ(qAlpha(lower.pixel(5, lower.height() - 1)), 0);   // white: fully transparent
    EXPECT_EQ(PreviewCanvasGlobals::getRightShadow().constBits(), right.constBits());
}

TEST(GridLayout, MainWindowGridPositionsAndScrollRange)
{
    Grid g(25);
    EXPECT_EQ(g.c.previewWidth(), 160);
    EXPECT_EQ(g.c.previewHeight(), 120);
    EXPECT_EQ(g.c.columns(), 3);
    EXPECT_EQ(g.c.rows(), 4);
    EXPECT_FLOAT_EQ(g.c.hsep(), 27.5f);
    EXPECT_FLOAT_EQ(g.c.vsep(), 22.0f);
    EXPECT_EQ(g.reported, std::make_tuple(733, 590, 147));
    EXPECT_EQ(g.item(0)->x, 29);
    EXPECT_EQ(g.item(0)->y, 23);
    EXPECT_EQ(g.item(1)->x, 217);
    EXPECT_EQ(g.item(3)->x, 29);
    EXPECT_EQ(g.item(3)->y, 165);
    // Rows on screen plus the partly visible one: 5 rows of 3.
    EXPECT_EQ(g.c.visibles().size(), 15u);

    struct Case { int items, maxScroll; } cases[] = {{0, 0}, {12, 0}, {13, 145}, {25, 733}};
    for (const Case& c : cases) {
        Grid h(c.items);
        EXPECT_EQ(h.c.maxScrollValue(), c.maxScroll) << c.items;
    }
    // Cell heights follow the ratio 0.75, truncated.
    for (auto [w, hgt] : {std::pair{40, 30}, {80, 60}, {160, 120}, {240, 180}, {320, 240}, {61, 45}}) {
        g.c.setGridSize(w);
        EXPECT_EQ(g.c.previewHeight(), hgt);
    }
}

TEST(GridLayout, ResizeReportsTheLargestCellAndScrollingShiftsRows)
{
    Grid g(25);
    g.c.resize(590, 590);
    EXPECT_EQ(g.maxSize, -1);   // not raised before the size changes
    g.c.resize(400, 300);
    g.c.repaint(-1);
    EXPECT_EQ(g.maxSize, 400);   // the smaller of 400 and 300 / 0.75
    EXPECT_TRUE(g.c.needsUpdate());
    g.c.resize(590, 590);
    g.c.repaint(-1);
    EXPECT_EQ(g.maxSize, 590);
    g.c.setScrollValue(150);   // one row (147) and 3 pixels down
    EXPECT_EQ(g.c.visibles().front(), 3);
    EXPECT_EQ(g.item(3)->y, 20);
}

TEST(GridLayout, CellsLargerThanTheGridOrTinyDoNotBreakIt)
{
    Grid g(5, QSize(200, 150));
    g.c.setGridSize(320);   // "200%" on a small window
    EXPECT_EQ(g.c.columns(), 1);
    EXPECT_EQ(g.c.rows(), 1);
    EXPECT_GE(g.c.maxScrollValue(), 0);
    // The cell is centred on the grid.
    EXPECT_EQ(g.item(0)->x + previews::fit(QSize(156, 117), 320, 240).width() / 2, 100);
    g.c.addObject(new FixedItem(QSize(0, 40)));   // a picture of width 0 (a null image)
    g.c.addObject(new FixedItem(QSize(40, 0)));
    g.c.repaint(-1);
    for (int w : {4, 2, 1, 0, -5}) {
        g.c.setGridSize(w);
        g.c.repaint(-1);
        EXPECT_TRUE(g.c.Event_KeyDown(Qt::Key_Down));
    }
    g.c.resize(0, 0);
    g.c.repaint(-1);
    g.c.resize(200, 150);
    g.c.repaint(-1);
}

TEST(GridPaint, BackgroundFrameShadowsPicturesAndSelection)
{
    Grid empty(0);
    const QImage& e = empty.c.surface();
    EXPECT_EQ(px(e, 295, 295), 0xD5D5D5u);
    EXPECT_EQ(px(e, 0, 300), 0xBBBBBBu);
    EXPECT_EQ(px(e, 589, 300), 0xBBBBBBu);
    EXPECT_LT(qGray(e.pixel(300, 1)), 0xD5);   // the shadow along the top edge
    EXPECT_TRUE(empty.c.visibles().empty());
    EXPECT_EQ(empty.c.visibleQueueSize(), 0);

    Grid g(4);
    g.c.setSelectedIndex(0);
    g.c.repaint(-1);
    const QImage& s = g.c.surface();
    EXPECT_EQ(px(s, 29, 23), 0xFF0000u);       // the picture's corners
    EXPECT_EQ(px(s, 29 + 155, 23 + 116), 0xFF0000u);
    EXPECT_NE(px(s, 29 + 156, 23 + 50), 0xFF0000u);
    EXPECT_EQ(px(s, 26, 80), 0x418CE5u);       // selection frame, 2 pixels wide, 3 out
    EXPECT_EQ(px(s, 27, 80), 0x418CE5u);
    EXPECT_EQ(px(s, 26 + 161, 80), 0x418CE5u);
    EXPECT_EQ(px(s, 100, 20), 0x418CE5u);
    EXPECT_EQ(px(s, 100, 20 + 122), 0x418CE5u);
    // Cell 1 is not selected: its right neighbourhood shows a shadow, darker than the background.
    EXPECT_LT(qGray(s.pixel(217 + 156 + 1, 23 + 60)), 0xD5);
    EXPECT_EQ(px(s, 217 - 3, 80), 0xD5D5D5u);

    // One cell: only its picture, nothing else.
    g.c.setSelectedIndex(-1);
    g.item(1)->image.fill(Qt::green);
    g.c.repaint(1);
    EXPECT_EQ(px(g.c.surface(), 220, 30), 0x00FF00u);
    EXPECT_EQ(px(g.c.surface(), 26, 80), 0x418CE5u);   // the old frame of cell 0 stays
    // The screen shows the surface.
    QApplication::processEvents();
    EXPECT_EQ(px(g.c.grab().toImage(), 220, 30), 0x00FF00u);
}

TEST(GridInput, MouseSelectsReportsAndDrags)
{
    Grid g(4);
    ASSERT_FALSE(g.c.Event_MouseDown(10, 10));   // between the pictures
    EXPECT_EQ(g.c.selectedIndex(), -1);
    EXPECT_TRUE(g.hits.isEmpty());
    EXPECT_FALSE(g.c.Event_MouseDown(217, 23));
    EXPECT_EQ(g.c.selectedIndex(), 1);
    ASSERT_EQ(g.hits.size(), 1);
    EXPECT_EQ(g.hits.first(), g.c.item(1));

    g.answer = true;
    EXPECT_TRUE(g.c.Event_MouseDown(100, 100));
    g.c.Event_MouseDrag(105, 95);
    EXPECT_EQ(g.drags, 0);
    g.c.Event_MouseDrag(106, 100);
    EXPECT_EQ(g.drags, 1);
    // The same through real mouse events: a press the owner claims, then a move.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&g.c, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 110), QPointF(100, 110), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&g.c, &move);
    EXPECT_EQ(g.drags, 2);
}

TEST(GridInput, TheWheelScrollsByRows)
{
    Grid g(25);   // rows 147 apart, 4 on screen, at most 733 down
    const auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(100, 100), g.c.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&g.c, &e);
    };
    const int rows = std::min(QApplication::wheelScrollLines(), 4);
    wheel(-120);   // one notch down
    EXPECT_EQ(g.c.scrollValue(), rows * 147);
    EXPECT_EQ(g.scrolledTo, rows * 147);   // the owner's scroll bar follows
    EXPECT_EQ(g.c.visibles().front(), rows * 3);
    wheel(-120 * 10);
    EXPECT_EQ(g.c.scrollValue(), 733);   // no further than the end
    g.c.setScrollValue(147 * 3);
    for (int i = 0; i < 120 / rows / 10; ++i) wheel(10);   // a touchpad's small turns add up to one row
    EXPECT_EQ(g.c.scrollValue(), 147 * 2);
    wheel(120 * 10);
    EXPECT_EQ(g.c.scrollValue(), 0);
}

TEST(GridInput, ArrowKeys)
{
    Grid none(0);
    EXPECT_TRUE(none.c.Event_KeyDown(Qt::Key_Right));
    EXPECT_EQ(none.c.selectedIndex(), -1);
    EXPECT_TRUE(none.hits.isEmpty());
    EXPECT_FALSE(none.c.Event_KeyDown(Qt::Key_A));

    Grid g(25);
    EXPECT_TRUE(g.c.Event_KeyDown(Qt::Key_Down));
    EXPECT_EQ(g.c.selectedIndex(), 2);   // from none, down selects hcnt - 1
    g.c.setSelectedIndex(24);
    g.c.Event_KeyDown(Qt::Key_Right);
    EXPECT_EQ(g.c.selectedIndex(), 24);
    g.c.Event_KeyDown(Qt::Key_Down);
    EXPECT_EQ(g.c.selectedIndex(), 24);
    EXPECT_EQ(g.scrolledTo, 733);   // brought into view, as far as the range allows
    EXPECT_EQ(g.c.scrollValue(), 733);
    g.c.setSelectedIndex(0);
    g.c.Event_KeyDown(Qt::Key_Up);
    EXPECT_EQ(g.c.selectedIndex(), 0);
    EXPECT_EQ(g.c.scrollValue(), 0);
    EXPECT_EQ(g.hits.size(), 4);
    for (auto* h : g.hits) EXPECT_NE(h, nullptr);
}

namespace {
FilePreviewer* fileItem(PreviewCanvas& c, int i) { return static_cast<FilePreviewer*>(c.item(i)); }

std::set<int> renderedSet(PreviewCanvas& c)
{
    std::set<int> out;
    for (int i = 0; i < c.count(); ++i)
        if (c.isRendered(i)) out.insert(i);
    return out;
}

// The workers are done and every picture they made has reached its item.
bool screenReady(PreviewCanvas& c)
{
    const bool idle = !c.isRendering();
    QApplication::processEvents();
    for (int k : c.visibles())
        if (fileItem(c, k)->lastUpdatedRez() != c.previewWidth()) return false;
    return idle;
}
} // namespace

TEST(GridRendering, WorkersDecodeTheScreenThenItsNeighboursAndThePainterNever)
{
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    Grid g(0);
    const int n = 90;
    for (int i = 0; i < n; ++i)
        g.c.addObject(new FilePreviewer(makePicture(dir, QStringLiteral("p%1.jpg").arg(i), 320, 180, QColor(i * 2, 0, 0))));
    EXPECT_GE(g.c.renderWorkers(), 2);
    qint64 before = previews::decodeCount();
    g.c.repaint(-1);
    // The painter decodes nothing: empty frames until the workers' pictures arrive through the event loop.
    EXPECT_EQ(fileItem(g.c, 0)->lastUpdatedRez(), 0);
    EXPECT_EQ(px(g.c.surface(), 29 + 70, 23 + 50), 0xD5D5D5u);
    EXPECT_EQ(px(g.c.surface(), 29, 23 + 50), 0xBBBBBBu);   // a frame of 156 x 116
    EXPECT_EQ(px(g.c.surface(), 100, 24), 0xBBBBBBu);
    ASSERT_TRUE(waitFor([&] { return screenReady(g.c); }, 20000));
    EXPECT_EQ(px(g.c.surface(), 29 + 70, 23 + 50), 0x000000u);   // item 0's picture (156 x 87) replaced its frame
    EXPECT_EQ(px(g.c.surface(), 100, 24), 0xD5D5D5u);
    // The screen (5 rows of 3) and the next two screens' worth, nothing further.
    EXPECT_EQ(previews::decodeCount() - before, 45);
    for (int i = 0; i < n; ++i) EXPECT_EQ(g.c.isRendered(i), i < 45) << i;

    // A page down comes from the cache at once; a jump to the end shows frames until the workers are done.
    g.c.setScrollValue(4 * 147);
    EXPECT_EQ(fileItem(g.c, g.c.visibles().back())->lastUpdatedRez(), 160);
    g.c.setScrollValue(g.c.maxScrollValue());
    EXPECT_EQ(fileItem(g.c, n - 1)->lastUpdatedRez(), 0);
    ASSERT_TRUE(waitFor([&] { return screenReady(g.c); }, 20000));

    g.c.update();   // nothing changed: no pass
    EXPECT_FALSE(g.c.isRendering());
    g.c.setScrollValue(0);
    ASSERT_TRUE(waitFor([&] { return screenReady(g.c); }, 20000));
    g.c.setGridSize(100);
    EXPECT_EQ(fileItem(g.c, 0)->currentImage().width(), 156);   // old pictures, drawn scaled
    g.c.update();
    ASSERT_TRUE(waitFor([&] { return screenReady(g.c); }, 20000));
    for (int i = 0; i < n; ++i) {   // the cache holds them all: the pass renders every one
        EXPECT_TRUE(g.c.isRendered(i)) << i;
        FilePreviewer again(fileItem(g.c, i)->filePtr);
        EXPECT_TRUE(again.takeCached(100, 75)) << i;
        EXPECT_EQ(again.currentImage().width(), 96) << i;
    }
    EXPECT_EQ(fileItem(g.c, 0)->currentImage().width(), 96);   // on screen: drawn with it
}

TEST(GridRendering, OutwardOrderAlternatesTheRowAfterAndTheRowBefore)
{
    struct Case { int firstRow, shown, columns, count, max; std::vector<int> order; } cases[] = {
        {2, 2, 3, 20, 100, {12, 13, 14, 3, 4, 5, 15, 16, 17, 0, 1, 2, 18, 19}},
        {2, 2, 3, 20, 4, {12, 13, 14, 3}},
        {0, 2, 3, 11, 100, {6, 7, 8, 9, 10}},
        {0, 4, 3, 11, 100, {}},
        {3, 1, 2, 8, 100, {0, 1, 2, 3, 4, 5}},   // the last row: only rows before, nearest first... reversed below
        {1, 1, 4, 10, 0, {}},
    };
    cases[4].order = {4, 5, 2, 3, 0, 1};
    for (const Case& c : cases)
        EXPECT_EQ(PreviewCanvas::outwardOrder(c.firstRow, c.shown, c.columns, c.count, c.max), c.order)
            << c.firstRow << " " << c.count << " " << c.max;
}

TEST(GridRendering, APassRendersOutwardOnlyAsFarAsTheCacheHoldsAndTheCacheStaysInItsBudget)
{
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    previews::clearCache();
    previews::setCacheBudget(4 * 1024 * 1024);
    Grid g(0);
    const int n = 400;
    for (int i = 0; i < n; ++i)
        g.c.addObject(new FilePreviewer(makePicture(dir, QStringLiteral("c%1.jpg").arg(i), 64, 48)));
    g.c.setScrollValue(40 * 147);   // rows 40 to 44 on screen, items 120 to 134
    ASSERT_TRUE(waitFor([&] { return screenReady(g.c); }, 20000));

    const qint64 before = previews::decodeCount();
    g.c.setGridSize(120);   // 4 columns, 6 rows and the partly visible one
    g.c.update();
    ASSERT_TRUE(waitFor([&] { return screenReady(g.c); }, 20000));
    const int shown = int(g.c.visibles().size());
    const int holds = previews::cacheHolds(120, 90);
    ASSERT_GT(holds, shown + 20);
    ASSERT_LT(holds, n / 2);
    std::set<int> expected(g.c.visibles().begin(), g.c.visibles().end());
    const int firstRow = g.c.visibles().front() / 4;
    for (int k : PreviewCanvas::outwardOrder(firstRow, 7, 4, n, holds - shown)) expected.insert(k);
    EXPECT_EQ(renderedSet(g.c), expected);
    EXPECT_EQ(previews::decodeCount() - before, qint64(expected.size()));   // each once, none thrown away
    for (int k : expected) {
        FilePreviewer again(fileItem(g.c, k)->filePtr);
        EXPECT_TRUE(again.takeCached(120, 90)) << k;
    }
    EXPECT_LE(previews::cacheBytes(), previews::cacheBudget());

    // The cache itself: least recently used out first, never over its budget.
    previews::setCacheBudget(256 * 1024);   // six previews of 116 x 87
    EXPECT_LE(previews::cacheBytes(), 256 * 1024);
    for (int i = 0; i < 40; ++i) previews::render(dir.filePath(QStringLiteral("c%1.jpg").arg(i)), 120, 90);
    EXPECT_LE(previews::cacheBytes(), 256 * 1024);
    FilePreviewer oldest(dir.filePath(QStringLiteral("c0.jpg"))), newest(dir.filePath(QStringLiteral("c39.jpg")));
    EXPECT_FALSE(oldest.takeCached(120, 90));
    EXPECT_TRUE(newest.takeCached(120, 90));
    previews::setCacheBudget(previews::kDefaultCacheBudget);
}

TEST(GridRendering, ClearAndSizeChangesDuringAPassStopItCleanly)
{
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    Grid g(0);
    for (int i = 0; i < 200; ++i)
        g.c.addObject(new FilePreviewer(makePicture(dir, QStringLiteral("q%1.jpg").arg(i), 64, 48)));
    for (int round = 0; round < 5; ++round) {
        g.c.setGridSize(90 + round);
        g.c.update();
        g.c.setGridSize(120 + round);   // waits for the pass to stop: none of its pictures lands
        QApplication::processEvents();
        const std::set<int> shown(g.c.visibles().begin(), g.c.visibles().end());
        for (int k : renderedSet(g.c)) {
            EXPECT_TRUE(shown.count(k)) << k;   // only cells on screen, at the new size
            EXPECT_NE(fileItem(g.c, k)->lastUpdatedRez(), 90 + round) << k;
        }
        g.c.update();
    }
    g.c.clear();
    EXPECT_FALSE(g.c.isRendering());
    EXPECT_EQ(g.c.count(), 0);
    QApplication::processEvents();   // late results of the stopped pass find no items
    g.c.Event_KeyDown(Qt::Key_Left);
    EXPECT_EQ(g.c.selectedItem(), nullptr);
}

namespace {
struct SliderRig {
    SliderRig()
    {
        s.setRange(60, 320);
        s.setValue(160);
        s.setTracking(true);
        s.AllowAbort = true;
        s.setGeometry(0, 0, 200, 27);
        s.show();
        QObject::connect(&s, &cSlider::ValueChanged, [this] { ++changes; });
        QObject::connect(&s, &cSlider::MouseUp, [this](int x, int y, bool c) { ups.push_back({x, y, c}); });
    }
    QPoint thumb()
    {
        QStyleOptionSlider opt;
        opt.initFrom(&s);
        opt.orientation = s.orientation();
        opt.minimum = s.minimum();
        opt.maximum = s.maximum();
        opt.sliderPosition = s.sliderPosition();
        opt.sliderValue = s.value();
        opt.subControls = QStyle::SC_SliderHandle;
        return s.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &s).center();
    }
    void send(QEvent::Type type, QPoint p, Qt::MouseButtons held)
    {
        QMouseEvent e(type, p, s.mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(&s, &e);
    }
    void drag(std::initializer_list<QPoint> moves, QPoint release)
    {
        const QPoint start = thumb();
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (QPoint m : moves) send(QEvent::MouseMove, start + m, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, release, Qt::NoButton);
    }
    cSlider s;
    int changes = 0;
    struct Up { int x, y; bool changed; };
    std::vector<Up> ups;
};
} // namespace

TEST(SizeSlider, ReleaseCases)
{
    {   // press and release on the thumb without moving
        SliderRig r;
        const QPoint t = r.thumb();
        r.drag({}, t);
        EXPECT_EQ(r.changes, 0);
        ASSERT_EQ(r.ups.size(), 1u);
        EXPECT_FALSE(r.ups[0].changed);
        EXPECT_EQ(r.ups[0].x, t.x());
    }
    {   // drag and release inside
        SliderRig r;
        r.drag({QPoint(10, 0), QPoint(20, 0)}, QPoint(100, 10));
        EXPECT_EQ(r.changes, 2);
        EXPECT_NE(r.s.value(), 160);
        ASSERT_EQ(r.ups.size(), 1u);
        EXPECT_TRUE(r.ups[0].changed);
        EXPECT_TRUE(r.s.inControlRect);
    }
    {   // away and back to the start: still changed with live scrolling
        SliderRig r;
        r.drag({QPoint(15, 0), QPoint(0, 0)}, QPoint(100, 10));
        EXPECT_EQ(r.s.value(), 160);
        EXPECT_EQ(r.changes, 2);
        ASSERT_EQ(r.ups.size(), 1u);
        EXPECT_TRUE(r.ups[0].changed);
    }
    for (QPoint outside : {QPoint(100, -5), QPoint(100, 27), QPoint(200, 10), QPoint(-1, 10)}) {
        // released outside after a change: cancelled, one more ValueChanged with the old value, no MouseUp
        SliderRig r;
        r.drag({QPoint(20, 0)}, outside);
        EXPECT_EQ(r.s.value(), 160);
        EXPECT_EQ(r.changes, 2);
        EXPECT_TRUE(r.ups.empty());
        EXPECT_FALSE(r.s.inControlRect);
        EXPECT_FALSE(r.s.isDown());
    }
    {   // released outside without a change: a MouseUp outside
        SliderRig r;
        r.drag({}, QPoint(100, 40));
        ASSERT_EQ(r.ups.size(), 1u);
        EXPECT_EQ(r.ups[0].y, 40);
        EXPECT_FALSE(r.s.inControlRect);
    }
    {   // x = 0 and y = 0 count as inside
        SliderRig r;
        r.drag({QPoint(20, 0)}, QPoint(0, 0));
        ASSERT_EQ(r.ups.size(), 1u);
        EXPECT_TRUE(r.s.inControlRect);
    }
    {   // without AllowAbort (or without live scrolling) a release outside is never cancelled
        SliderRig r;
        r.s.AllowAbort = false;
        r.drag({QPoint(20, 0)}, QPoint(100, -10));
        EXPECT_NE(r.s.value(), 160);
        ASSERT_EQ(r.ups.size(), 1u);
        EXPECT_TRUE(r.ups[0].changed);
    }
    {   // a mouse-move with the button up ends the press at once, with its position
        SliderRig r;
        r.s.Event_MouseDown(50, 10);
        r.s.Event_MouseMove(60, 12, true);
        ASSERT_EQ(r.ups.size(), 1u);
        EXPECT_EQ(r.ups[0].x, 60);
        r.s.Event_MouseMove(70, 12, true);   // nothing left to end
        EXPECT_EQ(r.ups.size(), 1u);
    }
}

namespace {
// A still picture ffmpeg writes as a JPEG of `size` pixels whose shape it records as `sar` (as the
// import's grabs of movies with pixels that are not square used to record theirs).
QString ffmpegJpeg(const QDir& dir, const QString& name, const QString& size, const QString& sar)
{
    const QString path = dir.filePath(name);
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("color=c=lime:size=%1").arg(size),
                                       "-vf", QStringLiteral("setsar=%1").arg(sar), "-frames:v", "1", "-q:v", "2", path});
    EXPECT_TRUE(p.waitForFinished(30000) && p.exitCode() == 0) << p.readAllStandardError().constData();
    return path;
}

// The size a player shows a picture file at: ffmpeg's, its pixels' shape applied.
QSize ffmpegShown(const QString& picture, const QString& png)
{
    QFile::remove(png);
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-i", picture, "-vf", "scale='round(iw*sar)':ih", png});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QImage(png).size();
}
} // namespace

// A grab of a movie with pixels that are not square, made square (as the import makes them now) or
// recording the movie's pixel shape in its header (as older grabs did), is drawn in the grid at the
// shape players show, upright or turned; square pictures as they are.
TEST(GridPaint, PicturesAreDrawnAtTheShapePlayersShow)
{
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    struct Case { QString path; QSize shown, preview; } cases[] = {
        {ffmpegJpeg(dir, "recorded 8 by 3.jpg", "320x240", "2/1"), {640, 240}, {156, 58}},
        {ffmpegJpeg(dir, "recorded 8 by 3 turned.jpg", "240x320", "1/2"), {120, 320}, {43, 116}},
        {ffmpegJpeg(dir, "recorded dvd 16 by 9.jpg", "720x480", "32/27"), {853, 480}, {155, 87}},
        {ffmpegJpeg(dir, "square 8 by 3.jpg", "640x240", "1"), {640, 240}, {156, 58}},
        {makePicture(dir, "square 4 by 3.jpg", 320, 240, Qt::green), {320, 240}, {156, 117}},
    };
    Grid g(0);
    for (const Case& c : cases) {
        EXPECT_EQ(ffmpegShown(c.path, dir.filePath("shown.png")), c.shown) << c.path.toStdString();
        g.c.addObject(new FilePreviewer(c.path));
    }
    g.c.repaint(-1);
    ASSERT_TRUE(waitFor([&] { return screenReady(g.c); }, 20000));
    const QImage& s = g.c.surface();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].path.toStdString());
        FilePreviewer* item = fileItem(g.c, i);
        EXPECT_EQ(item->previewSize(), cases[i].preview);
        // The drawn rectangle: the green pixels where it was drawn, and a little around.
        const QRect cell = QRect(item->position(), item->previewSize()).adjusted(-3, -3, 3, 3);
        QRect drawn;
        for (int y = std::max(0, cell.top()); y <= std::min(s.height() - 1, cell.bottom()); ++y)
            for (int x = std::max(0, cell.left()); x <= std::min(s.width() - 1, cell.right()); ++x) {
                const QRgb p = s.pixel(x, y);
                if (qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60) drawn |= QRect(x, y, 1, 1);
            }
        EXPECT_EQ(drawn.size(), cases[i].preview);
    }
}

namespace {
// `jpeg` with its JFIF header rewritten to say `unit` and the densities x and y.
QString withDensity(const QString& jpeg, const QString& path, int unit, int x, int y)
{
    QFile in(jpeg);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    EXPECT_EQ(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
    bytes[13] = char(unit);
    bytes[14] = char(x >> 8), bytes[15] = char(x & 0xff);
    bytes[16] = char(y >> 8), bytes[17] = char(y & 0xff);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    return path;
}
} // namespace

// A JFIF density is a pixel shape only when its unit says so (0); dots per inch or per centimetre,
// and shapes no real picture has, leave the pixels square. Nothing overflows on the widest.
TEST(Previews, AJfifDensityIsAPixelShapeOnlyWhenItsUnitSaysSo)
{
    QTemporaryDir tmp;
    QDir dir(tmp.path());
    const QString small = ffmpegJpeg(dir, "small.jpg", "320x240", "1");
    const QString wide = ffmpegJpeg(dir, "wide.jpg", "65000x16", "1");
    const struct Case { const char* name; QString base; int unit, x, y; media::PixelShape shape; QSize preview; } cases[] = {
        {"shape 2 by 1", small, 0, 2, 1, {2, 1}, {195, 73}},
        {"shape 32 by 27", small, 0, 64, 54, {32, 27}, {195, 123}},
        {"72 by 96 dots per inch", small, 1, 72, 96, {1, 1}, {195, 146}},
        {"2 by 1 dots per centimetre", small, 2, 2, 1, {1, 1}, {195, 146}},
        {"shape 10000 by 1", small, 0, 10000, 1, {1, 1}, {195, 146}},
        {"shape 1 by 11", small, 0, 1, 11, {1, 1}, {195, 146}},
        {"shape 10 by 1, the widest kept", small, 0, 10, 1, {10, 1}, {195, 14}},
        {"no shape", small, 0, 0, 0, {1, 1}, {195, 146}},
        {"65535 by 1 on 65000 x 16", wide, 0, 65535, 1, {1, 1}, {195, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = withDensity(c.base, dir.filePath(QString::fromLatin1(c.name) + ".jpg"), c.unit, c.x, c.y);
        EXPECT_EQ(previews::pixelShape(path), c.shape);
        EXPECT_EQ(previews::render(path, 199, 150).size(), c.preview);
    }
}
