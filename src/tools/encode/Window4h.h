#pragma once
// xWMV: the movie to a Windows Media file (wmv2 video, wmav2 sound) through ffmpeg.
#include "tools/common/ToolWindow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

class Window4h : public tools::Tool<Window4h> {
    Q_OBJECT
public:
    Window4h();

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QComboBox* PopupMenu1 = nullptr;      // frame rate
    QComboBox* PopupMenu2 = nullptr;      // sample rate
    QLineEdit* BitField1 = nullptr;       // video bit rate, up to four digits
    QLineEdit* BitField2 = nullptr;       // audio bit rate, up to three digits
    QLabel *StaticText2 = nullptr, *StaticText3 = nullptr, *StaticText4 = nullptr, *StaticText6 = nullptr,
           *StaticText7 = nullptr, *StaticText8 = nullptr;

    void PopupMenu1_Change();
    void PopupMenu2_Change();
    void Timer1_Action();
    void CreateButton1_Action() override;

    // ffmpeg's words for the form as it stands (after the checks); `output` is the file it writes.
    QStringList words(const QString& movie, const QString& output) const;

    QString framerate, samplerate;
    QString exFile;      // the file the running job writes (its temporary), read by the size poll
};
