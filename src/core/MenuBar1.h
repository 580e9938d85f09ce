#pragma once
// The one shared menu bar. Every window carries its own QMenuBar built from one shared set of
// actions, so an item's text, enabled and visible state are the same in every window.
// An item's handler is the front window's Q_INVOKABLE bool `_<ItemName>_Action()`; before a menu
// shows, the front window's Q_INVOKABLE void `Event_EnableMenuItems()` sets the items' states.
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace MenuBar1 {
QMenuBar* install(QWidget* window);
QAction* item(const QString& name);     // by its unique name ("FileQuit"), nullptr when unknown
QMenu* menu(const QString& name);       // a shared menu or submenu by name ("PlaylistMenu")
// Runs `_<name>_Action` on the given window (what choosing the item does); false when not handled.
bool dispatch(QWidget* window, const QString& name);
} // namespace MenuBar1
