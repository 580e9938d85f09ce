#pragma once
// The one shared menu bar: File, Edit, View, Playlist, Movie, Movies, Window, Help.
//
// Every window carries its own QMenuBar built from one shared set of menus and actions, so an
// item's text, enabled and visible state are the same in every window. Items are found by their
// unique name through a table (`item("FileQuit")`, `menu("PlaylistMenu")`).
//
// An item's handler is the front window's `Q_INVOKABLE bool _<ItemName>_Action()` (true: handled).
// Before a menu shows (and whenever another window comes to the front) every item is set back to
// its AutoEnable state, then the front window's `Q_INVOKABLE void Event_EnableMenuItems()` sets
// what it serves. Visibility is never reset: it stays as the last front window left it.
//
// Only items that some window handles carry a working keyboard shortcut (Ctrl+N, Ctrl+W, Ctrl+Q,
// Ctrl+,). The others show their shortcut in the menu but never take the key from a list or a
// text field. Choosing a quit item that the front window does not report handled quits the
// application. The Edit items do the standard text editing on the focused text field.
#include <QPoint>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace MenuBar1 {

enum class Kind { Ordinary, ApplicationMenu, Preferences, Quit };

// Gives the window its menu bar of the shared menus. When the window has a layout the bar becomes
// that layout's menu bar; a window that places its controls itself puts them on a content widget
// in a layout below the bar (see docs/DEVELOPING.md).
QMenuBar* install(QWidget* window);
// The same for a window that places its controls itself: the bar above a fixed-size content widget
// named "Content" (width x height), the window's size fixed to hold both. Returns the content widget.
QWidget* installWithContent(QWidget* window, int width, int height);

QAction* item(const QString& name);     // by its unique name ("FileQuit", "DVDMenu"), nullptr when unknown
QMenu* menu(const QString& name);       // a shared menu or submenu by name ("PlaylistMenu", "MovieOpenURL")
QStringList itemNames();                // every name, in bar order (each menu, then its entries)
bool autoEnable(const QString& name);
Kind kind(const QString& name);

// Runs `_<name>_Action` on the given window (what choosing the item does); false when not handled.
// A quit item that is not handled quits the application.
bool dispatch(QWidget* window, const QString& name);

// The window the menus serve now: the active window, else the last window that was in front.
QWidget* frontWindow();
// Brings every item up to date for that window: AutoEnable states, then its Event_EnableMenuItems.
void enableMenuItems(QWidget* front);
inline void enableMenuItems() { enableMenuItems(frontWindow()); }

// Pops a shared menu up at a screen position (the Playlist menu as the playlist list's contextual
// menu, the Edit menu for a text field: give the field the focus first). The items are brought up
// to date for the front window first; choosing one runs it as from the bar. Returns the chosen
// item, or nullptr.
QAction* popup(const QString& menuName, const QPoint& globalPos);

// A window's menu-enabling hook sets states by name; unknown names are passed over.
void setMenuVisible(const QString& menuName, bool visible);
void setMenuEnabled(const QString& menuName, bool enabled);
void setItemVisible(const QString& itemName, bool visible);
void setItemEnabled(const QString& itemName, bool enabled);

// The menu state of a dialog in front (import dialogs, tool and progress windows): Playlist, Movie
// and Movies hidden; View, Movie, Movies and Window disabled, and New, Quit and Preferences.
void lockForDialog();

} // namespace MenuBar1
