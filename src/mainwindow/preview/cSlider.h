#pragma once
// The thumbnail-size slider. The slider tracks its thumb itself; on top of that it tells its owner when the
// user lets go (MouseUp, with whether the value changed during the press), and a drag released outside the
// slider after a change is cancelled: the value returns to where the press began.
#include <QSlider>
#include <QTimer>

// A control that wants to hear when the mouse button pressed on it has been released.
class DragControl {
public:
    virtual ~DragControl() = default;
    virtual void MouseUpAction() = 0;
};

// Polls the mouse button every 200 ms while a press lasts, for a release the control did not see itself.
class MouseUpTimer : public QTimer {
    Q_OBJECT
public:
    explicit MouseUpTimer(QObject* parent = nullptr);
    void Start(DragControl* owner);
    void Stop();
    DragControl* Owner = nullptr;

private:
    void Action();
};

class cSlider : public QSlider, public DragControl {
    Q_OBJECT
public:
    explicit cSlider(QWidget* parent = nullptr);

    int InitialValue = 0;        // the value when the current press began
    bool inControlRect = false;  // whether the last release was inside the slider
    bool AllowAbort = false;     // a release outside after a change restores InitialValue

    void MouseUpAction() override;
    bool isDown() const { return IsDown; }
    bool changed() const { return Changed; }

    // The handlers, callable as such (x, y relative to the slider).
    void Event_MouseDown(int x, int y);
    void Event_MouseMove(int x, int y, bool buttonUp);
    void Event_MouseExit();

signals:
    void ValueChanged();                         // by the user, or restored by a cancelled drag
    void MouseUp(int x, int y, bool changed);    // the press has ended

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void onValueChanged();
    void DoMouseUp(int x, int y, bool changed);

    MouseUpTimer* EndTimer = nullptr;
    bool Changed = false;
    bool IsDown = false;
    bool Updating = false;
};
