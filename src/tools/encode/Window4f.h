#pragma once
// xFLV: the movie to a Flash Video file through ffmpeg, with a frame rate, a sample rate, the
// quantizer's bounds and optional deinterlacing.
#include "tools/common/ToolWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

class Window4f : public tools::Tool<Window4f> {
    Q_OBJECT
public:
    Window4f();

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QComboBox* PopupMenu1 = nullptr;      // frame rate
    QComboBox* PopupMenu2 = nullptr;      // sample rate
    QComboBox* PopupMenuQ1 = nullptr;     // minimum quantizer
    QComboBox* PopupMenuQ2 = nullptr;     // maximum quantizer
    QCheckBox* CheckBox1 = nullptr;       // "Deinterlace"
    QLineEdit* BitField1 = nullptr;       // audio bit rate, up to three digits
    QLabel *StaticText2 = nullptr, *StaticText3 = nullptr, *StaticText4 = nullptr, *StaticText5 = nullptr,
           *StaticText6 = nullptr, *StaticText7 = nullptr;

    void PopupMenu1_Change();
    void PopupMenu2_Change();
    void PopupMenuQ1_Change();
    void PopupMenuQ2_Change();
    void Timer1_Action();
    void CreateButton1_Action() override;

    // ffmpeg's words for the form as it stands (after the checks); `output` is the file it writes.
    QStringList words(const QString& movie, const QString& output) const;

    QString framerate, samplerate, qmin, qmax;
    QString exFile;      // the file the running job writes (its temporary), read by the size poll
};
