/*
 * Draws two stacked button bevels, an up arrow in the upper half and a down arrow in the lower,
 * and turns a left press into Up() or Down() depending on the half it lands in.
 */
#include "platform/UpDownArrows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

UpDownArrows::UpDownArrows(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void UpDownArrows::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOption opt;
    opt.initFrom(this);
    const int half = height() / 2;
    opt.rect = QRect(0, 0, width(), half);
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowUp, &opt, &p, this);
    // The lower half takes the remainder, so a height of 21 paints 10 pixels above and 11 below.
    opt.rect = QRect(0, half, width(), height() - half);
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, &p, this);
}

void UpDownArrows::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    if (e->position().y() < height() / 2.0)
        emit Up();
    else
        emit Down();
}
