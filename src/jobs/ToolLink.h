#pragma once
// How a progress window reaches the tool window it works for, by the tool window's class name
// ("Window4e"), without knowing its class: every tool window registers itself when it is made.
//
// At a job's end the progress window writes DoneField1 through instance(), so a tool window the user
// closed meanwhile comes back to show the end (empty first, so the change handler runs every time);
// everything else (stopping its Timer1) goes through existing(), which never brings one back.
#include <QString>

class QWidget;

namespace jobs {

using WindowGetter = QWidget* (*)();
void registerToolWindow(const QString& name, WindowGetter instance, WindowGetter existing);

template <class T>
void registerToolWindow(const QString& name)
{
    registerToolWindow(name, [] { return static_cast<QWidget*>(T::instance()); },
                       [] { return static_cast<QWidget*>(T::existing()); });
}

QWidget* toolInstance(const QString& name);   // nullptr when no such window was ever registered
QWidget* toolExisting(const QString& name);

// DoneField1 of the tool window = "" then "1" (the window is made again when it was closed).
void reportDone(const QString& toolName);
// Stops the tool window's Timer1 when the window is open.
void stopToolTimer(const QString& toolName);
// Writes a hidden field of the tool window (made again when closed).
void setToolField(const QString& toolName, const QString& field, const QString& text);

} // namespace jobs
