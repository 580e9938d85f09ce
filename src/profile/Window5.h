#pragma once
// The media-information window: mediainfo's whole report on one movie, in a text area that fills
// the window, kept slightly see-through.
#include "platform/Windows.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>

class QProcess;

// The window alpha for a translucency slider's value: value / maximum, never below 0.1.
double translucencyAlpha(int value, int maximum);

// Keeps a window 95 % opaque with a hidden slider, a hidden button and a 2000 ms timer
// (the same mechanism for Window5 and Window6).
void wireTranslucency(QWidget* window, QSlider* slider, QPushButton* button, QTimer* timer);

class QVBoxLayout;

// Gives a control of a black window (its menu bar) the application's own colours again, so that its
// texts do not stand black on black.
void keepStandardColours(QWidget* control);
// Gives a window the black face of the information windows with the shared menu bar on top (in the
// program's standard colours); returns the layout under the bar.
QVBoxLayout* blackFaceWithMenuBar(QWidget* window);
// The menu states of both information windows when one of them is in front.
void informationWindowMenus();

class Window5 : public QWidget, public SingleWindow<Window5> {
    Q_OBJECT
public:
    Window5();
    ~Window5() override;
    void eventOpen();

    // How long one report may run before the program is stopped.
    static constexpr int kReportTimeoutMs = 30000;

    // Runs program on the movie (one argument, no shell, standard input closed) without blocking;
    // its whole output becomes the text once it ends. A newer report replaces a running one.
    void runReport(const QString& program, const QString& movie, int timeoutMs = kReportTimeoutMs);
    bool reportRunning() const { return !proc_.isNull(); }

    QPlainTextEdit* OutputArea = nullptr;
    QSlider* Slider1 = nullptr;
    QPushButton* UpdateButton1 = nullptr;
    QTimer* Timer1 = nullptr;

    Q_INVOKABLE void Event_EnableMenuItems();
    Q_INVOKABLE bool _FileClose_Action();

signals:
    void reportDone();

private:
    void dropProcess();
    QPointer<QProcess> proc_;
};
