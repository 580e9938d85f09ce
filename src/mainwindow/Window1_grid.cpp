#include "mainwindow/Window1.h"

void Window1::setupGrid() {}
void Window1::UpdateButton2_Action() {}
void Window1::RestoreButton1_Action() {}
bool Window1::_View25_Action() { return false; }
bool Window1::_View50_Action() { return false; }
bool Window1::_ViewNormal_Action() { return false; }
bool Window1::_View150_Action() { return false; }
bool Window1::_View200_Action() { return false; }
