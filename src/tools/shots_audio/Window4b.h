#pragma once
// xShots1: still pictures of the selected movie at random whole seconds, numbered 001, 002, ...
#include "tools/common/ToolWindow.h"
#include "tools/shots_audio/Shots.h"

class QGroupBox;
class QLabel;

class Window4b : public tools::Tool<Window4b> {
    Q_OBJECT
public:
    Window4b();
    void CreateButton1_Action() override;
    void NumField1_SelChange();

    QGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLineEdit* NumField1 = nullptr;
    shots::Run* Shots = nullptr;       // the format buttons (RadioButton1) and the run (Thread1)

private:
    bool ownChecks();
};
