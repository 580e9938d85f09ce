/*
 * Gives the owner one MouseUp per press, even when the button is released where Qt sends the
 * slider no release event. A MouseUpTimer polls the global button state every 200 ms and calls
 * MouseUpAction. A press records InitialValue and starts the timer. A release, a move or leave
 * with no button held, or the timer tick then ends in DoMouseUp, which clears IsDown. The Updating
 * flag tells onValueChanged to ignore the restoring setValue.
 */
#include "mainwindow/preview/cSlider.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

MouseUpTimer::MouseUpTimer(QObject* parent) : QTimer(parent)
{
    setInterval(200);
    connect(this, &QTimer::timeout, this, [this] { Action(); });
}

void MouseUpTimer::Start(DragControl* owner)
{
    Owner = owner;
    start();
}

void MouseUpTimer::Stop()
{
    Owner = nullptr;
    stop();
}

void MouseUpTimer::Action()
{
    if (!Owner) {
        stop();
        return;
    }
    if (QGuiApplication::mouseButtons() == Qt::NoButton) {
        stop();
        // Owner is cleared before the callback, so a Stop or Start made inside MouseUpAction finds
        // no stale owner.
        DragControl* owner = Owner;
        Owner = nullptr;
        owner->MouseUpAction();
    }
}

cSlider::cSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    InitialValue = value();
    EndTimer = new MouseUpTimer(this);
    connect(this, &QSlider::valueChanged, this, [this] { onValueChanged(); });
}

void cSlider::Event_MouseDown(int, int)
{
    Changed = false;
    IsDown = true;
    InitialValue = value();
    EndTimer->Start(this);
}

void cSlider::onValueChanged()
{
    if (Updating) {
        Updating = false;
        return;
    }
    // With tracking, every value change counts; without it, only a value that differs from the one
    // at the press.
    Changed = hasTracking() || InitialValue != value();
    if (Changed) emit ValueChanged();
}

void cSlider::Event_MouseMove(int x, int y, bool buttonUp)
{
    if (IsDown && buttonUp) {
        IsDown = false;
        EndTimer->Stop();
        DoMouseUp(x, y, Changed);
    }
}

void cSlider::Event_MouseExit()
{
    if (IsDown && QGuiApplication::mouseButtons() == Qt::NoButton) {
        EndTimer->Stop();
        MouseUpAction();
    }
}

void cSlider::MouseUpAction()
{
    // A press already ended by another path has cleared IsDown, so a late timer tick does nothing.
    if (!IsDown) return;
    const QPoint pos = mapFromGlobal(QCursor::pos());
    DoMouseUp(pos.x(), pos.y(), Changed);
}

void cSlider::DoMouseUp(int x, int y, bool changed)
{
    // The right and bottom edges are exclusive: on a 100×20 slider a release at (100, 5) counts as
    // outside.
    inControlRect = x >= 0 && x < width() && y >= 0 && y < height();
    // The press is cancelled only with tracking and AllowAbort, when released outside after a
    // change. Then ValueChanged is emitted in place of MouseUp.
    if (hasTracking() && AllowAbort && !inControlRect && value() != InitialValue) {
        Updating = true;
        setValue(InitialValue);
        Updating = false;   // in case the value could not change (outside the range)
        Changed = false;
        emit ValueChanged();
        IsDown = false;
        return;
    }
    IsDown = false;
    emit MouseUp(x, y, changed);
}

void cSlider::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    Event_MouseDown(pos.x(), pos.y());
    QSlider::mousePressEvent(e);
}

void cSlider::mouseReleaseEvent(QMouseEvent* e)
{
    QSlider::mouseReleaseEvent(e);
    if (!IsDown) return;
    EndTimer->Stop();
    const QPoint pos = e->position().toPoint();
    DoMouseUp(pos.x(), pos.y(), Changed);
}

void cSlider::mouseMoveEvent(QMouseEvent* e)
{
    QSlider::mouseMoveEvent(e);
    const QPoint pos = e->position().toPoint();
    Event_MouseMove(pos.x(), pos.y(), e->buttons() == Qt::NoButton);
}

void cSlider::leaveEvent(QEvent* e)
{
    QSlider::leaveEvent(e);
    Event_MouseExit();
}
