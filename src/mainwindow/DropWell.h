#pragma once
// A drop area that accepts files of the named file types and hands each dropped file on.
#include <QStringList>
#include <QWidget>

class QMimeData;

class DropWell : public QWidget {
    Q_OBJECT
public:
    explicit DropWell(QWidget* parent = nullptr);
    // AcceptFileDrop: adds a type name (see FileTypes) to the accepted list.
    void AcceptFileDrop(const QString& typeName);
    const QStringList& acceptedTypes() const { return types_; }
    bool accepts(const QString& path) const;
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }
    // Also take drops that carry no file (text, a picture's data): DropObject then gets "".
    void setTakesDropsWithoutFile(bool on) { takesNoFile_ = on; }
signals:
    // Emitted after the drop has returned (queued), so a handler may open a dialog.
    void DropObject(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QStringList types_;
    QPixmap picture_;
    bool takesNoFile_ = false;
    QString pending_;   // the file of the drag in progress, as seen when it entered
    bool wanted(const QMimeData* m) const;
};
