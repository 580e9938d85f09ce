#pragma once
// xShots2: a still picture of the selected movie every N seconds, numbered 001, 002, ...
// The settings box keeps interval x count within the movie's duration (TotalField1).
#include "tools/common/ToolWindow.h"
#include "tools/shots_audio/Shots.h"

class QGroupBox;
class QLabel;
class QSlider;

class Window4c : public tools::Tool<Window4c> {
    Q_OBJECT
public:
    Window4c();
    void CreateButton1_Action() override;
    void SecondsField1_SelChange();
    void NumField1_SelChange();
    void Slider1_ValueChanged();

    QGroupBox* GroupBox1 = nullptr;        // "Graphic formats"
    QGroupBox* GroupBox2 = nullptr;        // "Settings"
    QLabel* StaticText1 = nullptr;
    QLineEdit* SecondsField1 = nullptr;    // the interval in whole seconds
    QLabel* StaticText3c = nullptr;        // the interval as a clock time
    QSlider* Slider1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLineEdit* NumField1 = nullptr;        // the count
    QLabel* StaticText3a = nullptr;
    QLabel* StaticText3b = nullptr;        // the duration as text
    QLineEdit* TotalField1 = nullptr;      // hidden: the duration in seconds
    shots::Run* Shots = nullptr;

    // "00:01:15" for 75 seconds (below an hour).
    static QString timeText(double seconds);

private:
    bool ownChecks();
};
