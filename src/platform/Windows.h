#pragma once
// One instance per window class, made on first reference and made anew after a close.
// instance() makes the window (controls, then its open handler) when there is none;
// existing() only asks, for checks that must not bring a closed window back.
#include <QPointer>
#include <QWidget>

template <class T>
class SingleWindow {
public:
    static T* instance()
    {
        if (!ptr_) {
            T* w = new T();
            w->setAttribute(Qt::WA_DeleteOnClose, true);
            ptr_ = w;
            w->eventOpen();
        }
        return ptr_.data();
    }
    static T* existing() { return ptr_.data(); }

private:
    static inline QPointer<T> ptr_;
};
