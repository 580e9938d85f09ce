#pragma once
// xXvid: the two-pass Xvid export of the selected movie, with a target bit rate or data size,
// MP3 or AAC audio, optional crop and scale, picture adjustments, and a preview in the player.
#include "tools/common/ToolWindow.h"
#include "tools/twopass/TwoPass.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>

class PictureCanvas;
class QProcess;

class Window4i : public tools::Tool<Window4i> {
    Q_OBJECT
public:
    Window4i();
    ~Window4i() override;

    QWidget* Canvas2 = nullptr;                 // the preview icon
    QPushButton* PreviewButton1 = nullptr;      // above the content area: pushed by Canvas2 only
    QGroupBox* GroupBox1 = nullptr;             // "Video settings 1"
    QRadioButton* RadioButton1[2] = {};         // "Bitrate", "Data size"
    QLineEdit* BitField1 = nullptr;
    QLineEdit* DataField1 = nullptr;
    QComboBox* PopupMenu1 = nullptr;            // frame rate
    QGroupBox* GroupBox3 = nullptr;             // "Video settings 2"
    QCheckBox* AdjustCheckBox1 = nullptr;       // "Size adjustments"
    QLineEdit* CropField1 = nullptr;
    QLineEdit* CropField2 = nullptr;
    QLineEdit* ResizeField1 = nullptr;
    QLineEdit* ResizeField2 = nullptr;
    QPushButton* PushButton1 = nullptr;         // "Default"
    QCheckBox* AdjustCheckBox2 = nullptr;       // "Visual adjustments"
    QSlider* Slider[4] = {};                    // Slider1..4: gamma, contrast, brightness, saturation
    QLineEdit* AdjustField[4] = {};             // AdjustField1..4
    QWidget* CanvasD[4] = {};                   // CanvasD1..4: the reset icons
    QGroupBox* GroupBox2 = nullptr;             // "Audio settings"
    QRadioButton* RadioButton2[2] = {};         // "MP3", "AAC"
    QComboBox* PopupMenu3 = nullptr;            // MP3 mode
    QLineEdit* BitField2 = nullptr;
    QComboBox* PopupMenu2 = nullptr;            // AAC sample rate
    QTimer* Timer2 = nullptr;                   // 250 ms: adjustment ranges
    QTimer* Timer3 = nullptr;                   // 2000 ms: adjustment texts ending in "."

    tools::Mp3Mode mp3Mode = tools::Mp3Mode::None;   // set by PopupMenu3
    QString samplerate;                         // set by PopupMenu2
    QString frameRate() const { return fps_; }  // set by PopupMenu1

    void CreateButton1_Action() override;
    void RadioButton1_Action();
    void RadioButton2_Action();
    void PopupMenu1_Change();
    void PopupMenu2_Change();
    void PopupMenu3_Change();
    void AdjustCheckBox1_Action();
    void AdjustCheckBox2_Action();
    void Slider_ValueChanged(int index);
    void PushButton1_Action();
    void CanvasD_MouseUp(int index);
    void Timer2_Action();
    void Timer3_Action();
    void Canvas2_MouseUp();
    void PreviewButton1_Action();

    // The form as the export and the preview read it.
    twopass::Form form() const;
    bool previewRunning() const;

private:
    void placeFrame();
    void makeTargetBox();
    void makeAdjustmentBox();
    void makeAudioBox();
    void setKeyboard();
    void startTimers();

    QPointer<QProcess> preview_;
    QString fps_;
};
