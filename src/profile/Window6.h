#pragma once
// The floating movie-information panel: eight facts of one movie, green on a dark face, beside the
// movie-list panel. The tool windows' information icons open and close it; its open state lives in
// Window1.WinField6 ("1" open, "0" closed).
#include "platform/Windows.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class Window6 : public QWidget, public SingleWindow<Window6> {
    Q_OBJECT
public:
    Window6();
    void eventOpen();

    // The tool windows' information icon (Canvas1_MouseUp): with Window1.WinField6 "0" or empty it
    // opens the panel showing facts (path, format, duration, dimensions, aspect ratio, frame rate,
    // bit rate, data size); otherwise it closes the panel.
    static void InfoIcon(const QStringList& facts);
    // A tool window's Close button: closes the panel when Window1.WinField6 is "1".
    static void CloseFromTool();

    QPlainTextEdit* OutputArea = nullptr;
    QLabel* StaticText0 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* StaticText6 = nullptr;
    QLabel* StaticText7 = nullptr;
    QLabel* MovieText0 = nullptr;
    QLabel* MovieText1 = nullptr;
    QLabel* MovieText2 = nullptr;
    QLabel* MovieText3 = nullptr;
    QLabel* MovieText4 = nullptr;
    QLabel* MovieText5 = nullptr;
    QLabel* MovieText6 = nullptr;
    QLabel* MovieText7 = nullptr;
    QSlider* Slider1 = nullptr;
    QPushButton* UpdateButton1 = nullptr;
    QTimer* Timer1 = nullptr;

    QLabel* valueLabel(int i) const;   // MovieText0 .. MovieText7

    Q_INVOKABLE void Event_EnableMenuItems();
    Q_INVOKABLE bool _FileClose_Action();

protected:
    void closeEvent(QCloseEvent* e) override;
};
