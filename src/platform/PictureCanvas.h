#pragma once
// A canvas that shows one backdrop picture at its top-left corner and reports mouse presses.
// The panel's marks, thumbnails and small buttons are these.
#include <QPixmap>
#include <QWidget>

class PictureCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PictureCanvas(QWidget* parent = nullptr);

    // A null pixmap means no backdrop. Setting the same picture again repaints nothing.
    void setBackdrop(const QPixmap& picture);
    const QPixmap& backdrop() const { return backdrop_; }
    bool hasBackdrop() const { return !backdrop_.isNull(); }

signals:
    void MouseDown(const QPoint& pos, Qt::MouseButton button);
    void MouseUp(const QPoint& pos);
    void MouseExit();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QPixmap backdrop_;
};

// The canvases' pictures, each loaded once from the Resources folder and handed out as the same
// object from then on (so a canvas showing one of them can be told by its cacheKey).
namespace canvasart {
const QPixmap& picture(const QString& fileName);
} // namespace canvasart
