#include "core/Toolbars.h"

#include <QAction>

ToolbarBase::ToolbarBase(QWidget* parent) : QToolBar(parent) {}

QAction* ToolbarBase::itemNamed(const QString& name) const
{
    for (QAction* a : actions())
        if (a->objectName() == name) return a;
    return nullptr;
}

Toolbar1::Toolbar1(QWidget* parent) : ToolbarBase(parent) { setObjectName(QStringLiteral("Toolbar1")); }

Toolbar4::Toolbar4(QWidget* parent) : ToolbarBase(parent) { setObjectName(QStringLiteral("Toolbar4")); }
