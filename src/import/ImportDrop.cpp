#include "mainwindow/Window1.h"

#include "mainwindow/DropWell.h"

void Window1::setupImport()
{
    connect(DropCanvas0, &DropWell::DropObject, this, [this](const QString& p) { DropCanvas0_DropObject(p); });
    connect(DropCanvas1, &DropWell::DropObject, this, [this](const QString& p) { DropCanvas1_DropObject(p); });
}

void Window1::DropCanvas0_DropObject(const QString&) {}
void Window1::DropCanvas1_DropObject(const QString&) {}
