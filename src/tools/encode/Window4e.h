#pragma once
// xAVI: the movie to an AVI file, MPEG-4 video (FFmpeg or Xvid) with MP3 or AAC sound.
#include "tools/common/ToolWindow.h"
#include "tools/encode/AviSource.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <optional>

class Window4e : public tools::Tool<Window4e> {
    Q_OBJECT
public:
    Window4e();

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* RadioButton1[3] = {};   // "FFmpeg", "Xvid", "H.264" (disabled)
    QRadioButton* RadioButton2[2] = {};   // "MP3", "AAC"
    QComboBox* PopupMenu1 = nullptr;      // frame rate
    QComboBox* PopupMenu2 = nullptr;      // sample rate (AAC)
    QComboBox* PopupMenu3 = nullptr;      // encoding mode (MP3)
    QLineEdit* BitField1 = nullptr;       // video bit rate, up to four digits
    QLineEdit* BitField2 = nullptr;       // audio bit rate, up to three digits
    QLabel *StaticText1 = nullptr, *StaticText2 = nullptr, *StaticText3 = nullptr, *StaticText4 = nullptr,
           *StaticText5 = nullptr, *StaticText6 = nullptr;

    void RadioButton1_Action(int index);
    void RadioButton2_Action(int index);
    void PopupMenu1_Change();
    void PopupMenu2_Change();
    void PopupMenu3_Change();
    void CreateButton1_Action() override;

    // ffmpeg's words for the form as it stands (after the checks). `output` is the file it writes;
    // `sourceRate` the movie's sound sample rate in Hz (0: unknown; -1: no sound, tools::aviSoundRate),
    // which MP3 sound is made from and both tracks wait for (tools::aviLead).
    QStringList words(const QString& movie, const QString& output, int sourceRate = 0) const;

    // The choices the pop-ups and the video radio buttons leave (a pop-up's prompt row keeps the
    // earlier choice): the picture codec, LAME's mode, the frame rate and AAC's sample rate.
    std::optional<tools::AviVideo> video;
    tools::Mp3Mode mp3Mode = tools::Mp3Mode::None;
    QString framerate, samplerate;

private:
    bool formChecks();
    QButtonGroup* group1_ = nullptr;
    QButtonGroup* group2_ = nullptr;
};
