#pragma once
// The thumbnail grid: a list of picture items shown as equal cells, as many columns as whole cells fit across,
// rows running downwards, scrolled by a pixel value its owner sets (or by the mouse wheel). One item can be
// selected with the mouse or the arrow keys. Picture files are decoded by the rendering workers, never by the
// painter: the cells on screen first, then the next and previous screens, and after a change of the cell size
// (update) outward as far as the preview cache holds them. Until its new picture is ready a cell shows its old
// one scaled, or an empty frame.
#include "mainwindow/preview/PreviewableObject.h"
#include "mainwindow/preview/UpdatingThread.h"

#include <QImage>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class PreviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PreviewCanvas(QWidget* parent = nullptr);
    ~PreviewCanvas() override;

    // The owner's handlers; an event without a handler is not raised (its answer counts as 0 or false).
    std::function<float()> onSetOriginalGridRatio;
    std::function<void(int maxScroll, int pageHeight, int lineHeight)> onMaxScrollValue;
    std::function<void(int size)> onMaxSizeChanged;
    std::function<void(int value)> onScrollValueChanged;
    std::function<bool(int x, int y, PreviewableObject* item)> onObjectHit;
    std::function<void(int x, int y, PreviewableObject* item)> onMouseDrag;

    // Opening: asks the owner for the cell aspect ratio, sets the cell to 160 wide and lays the grid out.
    // Runs by itself when the grid is first shown; an owner that wires handlers calls it after wiring.
    void Event_Open();

    void addObject(PreviewableObject* item, bool show = false);   // takes ownership
    void addObjects(std::vector<std::unique_ptr<PreviewableObject>> items);   // the same, with one range update
    void setGridSize(int width);   // the cell width; the height follows from the aspect ratio
    int previewWidth() const { return gridWidth_; }
    int previewHeight() const { return gridHeight_; }
    using QWidget::repaint;
    void repaint(int index);       // -1: the whole grid
    void setScrollValue(int value);
    int scrollValue() const { return yScrollValue_; }
    using QWidget::update;
    void update();                 // starts a rendering pass when the cell or grid size changed since the last
    PreviewableObject* selectedItem() const;
    void clear();                  // empties the grid (a running pass is stopped)
    int selectedIndex() const { return selectedIdx_; }
    void setSelectedIndex(int index) { selectedIdx_ = index; }

    int count() const { return int(objects_.size()); }
    PreviewableObject* item(int index) const { return objects_.at(size_t(index)).get(); }
    float gridAspectRatio() const { return gridAspectRatio_; }
    int columns() const { return hcnt_; }
    int rows() const { return vcnt_; }
    float hsep() const { return hsep_; }
    float vsep() const { return vsep_; }
    int maxScrollValue() const { return maxScrollVal_; }
    bool needsUpdate() const { return needsUpdate_; }
    bool isRendering() const { return updater_->isRunning(); }
    const std::vector<int>& visibles() const { return visibles_; }
    int visibleQueueSize();        // cells on screen still waiting for the workers
    bool isRendered(int index);
    int renderWorkers() const { return updater_->workerCount(); }

    // The items of the rows around rows [firstRow, firstRow + rowsShown), nearest first, the row after before
    // the row before, at most maxItems of them: the order in which the workers render beyond the screen.
    static std::vector<int> outwardOrder(int firstRow, int rowsShown, int columns, int count, int maxItems);
    // What the grid shows (its drawing surface) and how many full paints reached the screen.
    const QImage& surface() const { return surface_; }
    int screenPaints() const { return screenPaints_; }

    // The event handlers, callable as such.
    bool Event_MouseDown(int x, int y);
    void Event_MouseDrag(int x, int y);
    bool Event_KeyDown(int key);   // Qt::Key_Left/Right/Up/Down
    void Event_Close();

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    bool repaintSurface(int index);   // D without showing; true when something was drawn
    void paintCells(QPainter& g, int index);
    void updateBuffer();
    void layoutCells();
    void calcMaxScrollValue();
    bool setScrollToSelection();
    void abortUpdate();
    int pitch() const;
    void onRendered(int generation, int index, int w, int h);
    void drawWorking();
    void schedule(const std::vector<int>& visibleWanted);
    int firstDrawn() const;

    std::vector<std::unique_ptr<PreviewableObject>> objects_;
    std::vector<int> visibles_;
    bool needsUpdate_ = false;
    RenderShared shared_;            // the visible queue and the rendered-items set
    int selectedIdx_ = -1;
    int yScrollValue_ = 0;
    int hcnt_ = 1;
    int vcnt_ = 1;
    int maxScrollVal_ = 0;
    UpdatingThread* updater_ = nullptr;
    float vsep_ = 0;
    float hsep_ = 0;
    float gridAspectRatio_ = 1.0f;
    int gridWidth_ = 160;
    int gridHeight_ = 160;
    int lastMouseX_ = 0;
    int lastMouseY_ = 0;
    int lastWidth_ = 0;
    int lastHeight_ = 0;
    bool opened_ = false;
    bool claimed_ = false;           // the owner took the last press: drags follow
    int generation_ = 0;             // changes when the items are replaced
    bool sizePending_ = false;       // the cell size was set and no pass has started since (the slider moves)
    QTimer* sizeMoving_ = nullptr;   // runs while the cell size keeps changing
    QSet<int> placeholders_;         // cells on screen drawn as an empty frame
    int wheelRest_ = 0;              // wheel turn not yet worth a row
    QImage surface_;
    int screenPaints_ = 0;
    int colIdx_ = 0;
};
