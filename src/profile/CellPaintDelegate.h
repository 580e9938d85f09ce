#pragma once
// Lets a window paint a list's cells the classic way: a background handler that may fill the cell,
// and a text handler that may draw under the text and choose its colour, weight and size.
// Each handler gets a painter whose origin is the cell's top-left corner and which is clipped to
// the cell; returning false leaves the rest of the drawing (selection highlight, text) to the list.
#include <QStyledItemDelegate>
#include <functional>

class CellPaintDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Handler = std::function<bool(QPainter* g, const QSize& cell, int row, int column)>;
    CellPaintDelegate(Handler background, Handler text, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Handler background_;
    Handler text_;
};
