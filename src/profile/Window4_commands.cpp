// The panel's commands whose work is built elsewhere: the controls are placed and wired, and each
// handler below is where that work goes.
#include "profile/Window4.h"

// ---- Reveal and web link ----
void Window4::ShowButton1_Action() {}
void Window4::CanvasCopy1_MouseDown() {}
void Window4::CanvasCopy1_MouseUp() {}
void Window4::CanvasCopy1_MouseExit() {}

// ---- Screenshot page ----
void Window4::ShowButton2_Action() {}
void Window4::CanvasSc2_DropObject(const QString&) {}
void Window4::CanvasDel_MouseDown() {}
void Window4::CanvasDel_MouseUp() {}
void Window4::CanvasDel_MouseExit() {}
void Window4::ChangeButton1_Action() {}
void Window4::ExportButton1_Action() {}
void Window4::CheckBox1_Action() {}

// ---- "Search 2" page (descriptive facts) ----
void Window4::SearchButton1_Action() {}
void Window4::ListboxS_Change() {}

// ---- Playing: a choice from the toolbar's "Play" drop-down ----
void Window4::Toolbar4_DropDownMenuAction(const QString&, const QString&) {}

// ---- Edit, delete, media information ----
void Window4::EditButton1_Action() {}
void Window4::DeleteButton1_Action() {}
void Window4::InfoButton1_Action() {}

// ---- "Search 1" page (technical facts) ----
void Window4::SearchButton2_Action() {}
void Window4::ListboxS1_Change() {}

// ---- "Tools" page: ToolButton1 to ToolButton12 ----
void Window4::ToolButton_Action(int) {}
