#pragma once
// The toolbars of the main window (Toolbar1) and of the movie-list panel (Toolbar4).
// Each item has a name; pressing it emits Action(name), and a drop-down item's menu choice emits
// DropDownMenuAction(name, the chosen menu item's text).
#include <QToolBar>

class ToolbarBase : public QToolBar {
    Q_OBJECT
public:
    explicit ToolbarBase(QWidget* parent);
    QAction* itemNamed(const QString& name) const;
signals:
    void Action(const QString& itemName);
    void DropDownMenuAction(const QString& itemName, const QString& menuItemText);
};

class Toolbar1 : public ToolbarBase {
    Q_OBJECT
public:
    explicit Toolbar1(QWidget* parent);
};

class Toolbar4 : public ToolbarBase {
    Q_OBJECT
public:
    explicit Toolbar4(QWidget* parent);
};
