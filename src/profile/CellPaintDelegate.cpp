#include "profile/CellPaintDelegate.h"

#include <QPainter>

CellPaintDelegate::CellPaintDelegate(Handler background, Handler text, QObject* parent)
    : QStyledItemDelegate(parent), background_(std::move(background)), text_(std::move(text))
{
}

void CellPaintDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect cell = option.rect;
    if (background_) {
        painter->save();
        painter->setClipRect(cell);
        painter->translate(cell.topLeft());
        background_(painter, cell.size(), index.row(), index.column());
        painter->restore();
    }
    if (!text_) {
        // The list's own drawing: the selection highlight over the background, then the text.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setClipRect(cell);
    painter->translate(cell.topLeft());
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    text_(painter, cell.size(), index.row(), index.column());
    // The text in the colour, weight and size the handler left on the painter.
    const QVariant align = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment a = align.isValid() ? Qt::Alignment(align.toInt()) : (Qt::AlignLeft | Qt::AlignVCenter);
    painter->drawText(QRect(QPoint(0, 0), cell.size()), int(a), index.data(Qt::DisplayRole).toString());
    painter->restore();
}
