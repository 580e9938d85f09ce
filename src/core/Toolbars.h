#pragma once
// The toolbars of the main window (Toolbar1) and of the movie-list panel (Toolbar4).
//
// Each fixed item is a public QAction member named after it ("ToolItemShow"), also found with
// itemNamed(). Pressing a push button emits Action(its name). The owning window appends its one
// drop-down item when it opens (appendDropDown) and fills the returned menu; choosing an entry of
// that menu emits DropDownMenuAction(the drop-down's name, which is empty unless given, and the
// chosen entry's text).
//
// The owning window places the toolbar along its top edge (left 0, top 0, its whole width) and
// connects the two signals to its handlers (Toolbar1_Action, Toolbar1_DropDownMenuAction ...).
#include <QToolBar>

class QMenu;

class ToolbarBase : public QToolBar {
    Q_OBJECT
public:
    // The four kinds of tool item.
    enum Kind { PushButton = 0, Separator = 1, DropDownMenu = 3, FlexibleSpace = 5 };

    explicit ToolbarBase(QWidget* parent);
    QAction* itemNamed(const QString& name) const;
    // Every item in toolbar order (separators, the flexible space and the drop-down included).
    QList<QAction*> items() const { return actions(); }
    static Kind kindOf(QAction* item);
    // The item's help tag as set (a QAction's own toolTip() falls back to its caption).
    static QString helpTagOf(QAction* item);

    // Appends the drop-down menu item (caption, help tag, icon file in Resources) and gives back
    // its menu for the window to fill.
    QMenu* appendDropDown(const QString& caption, const QString& helpTag, const QString& iconFile,
                          const QString& name = QString());

signals:
    void Action(const QString& itemName);
    void DropDownMenuAction(const QString& itemName, const QString& menuItemText);

protected:
    QAction* pushButton(const char* name, const QString& caption, const QString& helpTag, const QString& iconFile);
    QAction* separator(const char* name);
    QAction* flexibleSpace(const char* name);
};

class Toolbar1 : public ToolbarBase {
    Q_OBJECT
public:
    explicit Toolbar1(QWidget* parent);
    QAction* ToolItemPreferences = nullptr;
    QAction* ToolItem1 = nullptr;
    QAction* ToolItemShow = nullptr;
    QAction* ToolItemQCapture = nullptr;
};

class Toolbar4 : public ToolbarBase {
    Q_OBJECT
public:
    explicit Toolbar4(QWidget* parent);
    QAction* ToolItemHide = nullptr;
    QAction* ToolItem2 = nullptr;
    QAction* ToolItemEdit = nullptr;
    QAction* ToolItemDelete = nullptr;
    QAction* ToolItem3 = nullptr;
    QAction* ToolItemInfo = nullptr;
    QAction* ToolItemSearch = nullptr;
};
