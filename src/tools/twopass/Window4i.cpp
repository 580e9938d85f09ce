/*
 * Builds the two-pass Xvid export form in code and carries out its export and preview. The
 * constructor lays out the base's frame, then the target, adjustment and audio boxes, then
 * keyboard focus, then the timers. Radio buttons and check boxes turn the fields they govern on or
 * off. The popup handlers copy the chosen values into fps_, samplerate and mp3Mode. form() takes a
 * snapshot of every control into a twopass::Form, which is read both by CreateButton1_Action and
 * by PreviewButton1_Action. CreateButton1_Action checks the snapshot, builds both ffmpeg command
 * lines and starts ProgressBar4Ia; PreviewButton1_Action runs the player on the selected movie.
 */
#include "tools/twopass/Window4i.h"

#include "jobs/Job.h"
#include "tools/twopass/TwoPassProgress.h"
#include "mainwindow/AboutWindow.h"
#include "media/Media.h"
#include "platform/Messages.h"
#include "platform/Programs.h"
#include "platform/Text.h"
#include "platform/PictureCanvas.h"
#include "tools/common/OutputCheck.h"
#include "tools/encode/AviSource.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpressionValidator>

using twopass::Audio;
using twopass::Rate;

namespace {

// The settings the Tool base receives in the constructor's initialiser; the default and suggested
// names serve a file destination.
tools::ToolSpec windowSpec()
{
    tools::ToolSpec s;
    s.name = QStringLiteral("Window4i");
    s.width = 590;
    s.height = 605;
    s.createCaption = QStringLiteral("Export");
    s.destination = tools::ToolSpec::Destination::File;
    s.defaultName = QStringLiteral("Movie.avi");
    s.suggestedName = QStringLiteral("Movie");
    s.filter = QStringLiteral("video/avi;video/avi");
    s.show = tools::ToolSpec::ShowKind::File;
    s.closeClosesInfoPanel = true;
    s.statFields = true;
    s.infoIcon = true;
    return s;
}

// A picture of the window's icons, loaded once, at rest or pressed.
const QPixmap& icon(const char* rest, const char* pressed, const char* mask, bool down)
{
    // Cached by file name for the whole process and shared by every window. The mask is read only
    // when a name is first loaded, so a later call with another mask for the same name gets the
    // cached picture.
    static QHash<QString, QPixmap> pictures;
    const QString name = QString::fromLatin1(down ? pressed : rest);
    auto it = pictures.find(name);
    if (it == pictures.end()) it = pictures.insert(name, AboutWindow::maskedPicture(name, QString::fromLatin1(mask)));
    return *it;
}
// Each call gives the at-rest picture, the pressed picture and the mask applied to both.
const QPixmap& previewPicture(bool down) { return icon("prev_mplayer1.tif", "prev_mplayer2.tif", "prev_mplayer1_mask.jpg", down); }
const QPixmap& defaultPicture(bool down) { return icon("Default.png", "Default2.png", "Default_mask.jpg", down); }

// An icon that shows its second picture while pressed and acts on the release.
PictureCanvas* pictureButton(QWidget* parent, const char* name, const QString& help, const QPixmap& (*picture)(bool),
                             const std::function<void()>& released)
{
    // The parent may be null: the reset icons are made without one and get their parent from
    // inBox.
    auto* c = new PictureCanvas(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setFocusPolicy(Qt::NoFocus);
    c->setToolTip(help);
    c->setBackdrop(picture(false));
    QObject::connect(c, &PictureCanvas::MouseDown, c, [c, picture] { c->setBackdrop(picture(true)); });
    // Leaving while pressed puts the at-rest picture back, so the icon never stays drawn as
    // pressed.
    QObject::connect(c, &PictureCanvas::MouseExit, c, [c, picture] { c->setBackdrop(picture(false)); });
    QObject::connect(c, &PictureCanvas::MouseUp, c, [c, picture, released] {
        c->setBackdrop(picture(false));
        released();
    });
    return c;
}

// Controls inside a group box keep the window's coordinates.
template <class W>
W* inBox(QGroupBox* box, W* w, const char* name, int left, int top, int width, int height)
{
    // The box must already be placed, because its position is subtracted. With GroupBox3 at (40,
    // 160), CropField1's window position (155, 215) becomes (115, 55) inside the box.
    w->setParent(box);
    // A null name keeps the object name the widget already has, as the reset icons do.
    if (name) w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left - box->x(), top - box->y(), width, height);
    return w;
}

QLabel* label(QGroupBox* box, const char* name, const QString& text, int left, int top, int width, int height,
              bool centred = false)
{
    auto* l = inBox(box, new QLabel(text), name, left, top, width, height);
    if (centred) l->setAlignment(Qt::AlignCenter);
    return l;
}

QLineEdit* field(const QString& text = QString())
{
    auto* f = new QLineEdit(text);
    f->setAlignment(Qt::AlignCenter);
    return f;
}

// The digit mask a number field takes at its first selection change (at most `digits` digits);
// setting it again changes nothing, and the text already there stays.
void maskOnChange(QLineEdit* f, int digits)
{
    // Checking for an existing validator makes every later signal a no-op. Text set before the
    // first change is never re-checked, so BitField2's "128" stays. With 4 digits the pattern
    // accepts "" through "9999", with no sign and no point.
    auto set = [f, digits] {
        if (!f->validator())
            f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), f));
    };
    QObject::connect(f, &QLineEdit::selectionChanged, f, set);
    QObject::connect(f, &QLineEdit::cursorPositionChanged, f, set);
    QObject::connect(f, &QLineEdit::textEdited, f, set);
}

QComboBox* popup(const QStringList& items)
{
    auto* p = new QComboBox;
    p->addItems(items);
    p->setCurrentIndex(0);
    return p;
}

// In each row, min, max and start are ten times the field's value: kRange matches min/10 to
// max/10, and the neutral text matches start/10. Gamma moves in steps of 20 for both single and
// page steps.
struct SliderRow { const char* slider; const char* field; const char* reset; int min, max, start, step; const char* help; const char* neutral; };
const SliderRow kSliders[4] = {
    {"Slider1", "AdjustField1", "CanvasD1", 1, 100, 10, 20, "Gamma adjustment (0.1 - 10.0)", "1"},
    {"Slider2", "AdjustField2", "CanvasD2", -20, 20, 10, 1, "Contrast adjustment (-2.0 - 2.0)", "1"},
    {"Slider3", "AdjustField3", "CanvasD3", -10, 10, 0, 1, "Brightness adjustment (-1.0 - 1.0)", "0"},
    {"Slider4", "AdjustField4", "CanvasD4", 0, 30, 10, 1, "Saturation adjustment (0 - 3.0)", "1"},
};
// The ranges the adjustment fields are held to (bounds included).
const double kRange[4][2] = {{0.1, 10}, {-2, 2}, {-1, 1}, {0, 3}};

// The preview's messages: 0001 when no movie is referenced, 0002 when the movie file or the player
// cannot be found.
const QString kError1 = QStringLiteral("An error has occured. Error - 0001");
const QString kError2 = QStringLiteral("An error has occured. Error - 0002");

} // namespace

// Order matters: setKeyboard walks Content's children, so it runs after every control exists; the
// timers, which read AdjustField, start last.
Window4i::Window4i() : Tool(windowSpec())
{
    QFont font = Content->font();
    font.setPixelSize(12);
    Content->setFont(font);
    placeFrame();
    makeTargetBox();
    makeAdjustmentBox();
    makeAudioBox();
    setKeyboard();
    startTimers();
}

// The base's controls where this form has them, and the preview icon with its button.
void Window4i::placeFrame()
{
    place(StaticText0, 40, 480, 80, 22);
    place(OutField1, 120, 480, 344, 22);
    place(SetButton1, 474, 480, 76, 22);
    place(OpenButton1, 120, 510, 76, 20);
    place(CancelButton1, 200, 555, 76, 20);
    place(CreateButton1, 309, 555, 76, 20);

    // Canvas2 reaches the preview only through PreviewButton1. The button sits at y = -30, above
    // the content, and no longer takes Enter as its default action.
    Canvas2 = place(pictureButton(Content, "Canvas2", QStringLiteral("Click to preview the selected movie"), previewPicture,
                                  [this] { Canvas2_MouseUp(); }),
                    65, 20, 18, 18);
    PreviewButton1 = place(new QPushButton(QStringLiteral("Preview")), 0, -30, 76, 20);
    PreviewButton1->setObjectName(QStringLiteral("PreviewButton1"));
    PreviewButton1->setAutoDefault(false);
    connect(PreviewButton1, &QPushButton::clicked, this, [this] { PreviewButton1_Action(); });
}

// Video settings 1: the target (a bit rate or a data size) and the frame rate.
void Window4i::makeTargetBox()
{
    GroupBox1 = place(new QGroupBox(QStringLiteral("Video settings 1")), 40, 40, 505, 100);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // The group makes the two radios exclusive. Neither is checked at first, so form() gives
    // Rate::None until the user picks one.
    auto* rates = new QButtonGroup(this);
    const char* rateHelp[2] = {"Set a target bitrate", "Set a target data size"};
    const char* rateText[2] = {"Bitrate", "Data size"};
    for (int i = 0; i < 2; ++i) {
        // Both radios share one object name; the "index" property tells them apart.
        RadioButton1[i] = inBox(GroupBox1, new QRadioButton(QString::fromLatin1(rateText[i])), "RadioButton1", 70, 75 + 25 * i, 100, 20);
        RadioButton1[i]->setProperty("index", i);
        RadioButton1[i]->setToolTip(QString::fromLatin1(rateHelp[i]));
        rates->addButton(RadioButton1[i]);
        connect(RadioButton1[i], &QRadioButton::clicked, this, [this] { RadioButton1_Action(); });
    }
    BitField1 = inBox(GroupBox1, field(), "BitField1", 180, 75, 45, 22);
    label(GroupBox1, "StaticText5", QStringLiteral("Kbps"), 230, 75, 40, 22);
    DataField1 = inBox(GroupBox1, field(), "DataField1", 180, 100, 45, 22);
    label(GroupBox1, "StaticText7", QStringLiteral("MB"), 230, 100, 40, 22);
    label(GroupBox1, "StaticText3", QStringLiteral("Frame rate: "), 290, 75, 70, 22);
    PopupMenu1 = inBox(GroupBox1, popup({"- Choose an FPS -", "23.976", "24.000", "25.000", "29.970", "30.000", "50.000", "59.940", "60.000"}),
                       "PopupMenu1", 370, 75, 140, 20);
    // The fields stay disabled until RadioButton1_Action enables one of them.
    BitField1->setEnabled(false);
    DataField1->setEnabled(false);
    // Connected after popup() has already selected index 0, so no change fires while the window is
    // built.
    connect(PopupMenu1, &QComboBox::currentIndexChanged, this, [this] { PopupMenu1_Change(); });
}

// Video settings 2: the size adjustments (crop and scale) and the visual ones (four sliders with
// their fields and reset icons).
void Window4i::makeAdjustmentBox()
{
    GroupBox3 = place(new QGroupBox(QStringLiteral("Video settings 2")), 40, 160, 505, 165);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    AdjustCheckBox1 = inBox(GroupBox3, new QCheckBox(QStringLiteral("Size adjustments")), "AdjustCheckBox1", 70, 190, 150, 20);
    label(GroupBox3, "StaticText8", QStringLiteral("Crop:"), 100, 215, 50, 22);
    CropField1 = inBox(GroupBox3, field(), "CropField1", 155, 215, 45, 22);
    label(GroupBox3, "StaticText9", QStringLiteral("x"), 200, 215, 20, 22, true);
    CropField2 = inBox(GroupBox3, field(), "CropField2", 220, 215, 45, 22);
    label(GroupBox3, "StaticText11", QStringLiteral("Resize:"), 100, 240, 50, 22);
    ResizeField1 = inBox(GroupBox3, field(), "ResizeField1", 155, 240, 45, 22);
    label(GroupBox3, "StaticText10", QStringLiteral("x"), 200, 242, 20, 22, true);
    ResizeField2 = inBox(GroupBox3, field(), "ResizeField2", 220, 240, 45, 22);
    PushButton1 = inBox(GroupBox3, new QPushButton(QStringLiteral("Default")), "PushButton1", 70, 290, 76, 20);
    PushButton1->setToolTip(QStringLiteral("Click to set default values"));
    AdjustCheckBox2 = inBox(GroupBox3, new QCheckBox(QStringLiteral("Visual adjustments")), "AdjustCheckBox2", 330, 190, 150, 20);
    for (int i = 0; i < 4; ++i) {
        const SliderRow& r = kSliders[i];
        auto* s = inBox(GroupBox3, new QSlider(Qt::Horizontal), r.slider, 360, 215 + 25 * i, 100, 25);
        s->setRange(r.min, r.max);
        // The value is set before valueChanged is connected, so the field starts with its neutral
        // text and not with sliderText's.
        s->setValue(r.start);
        s->setSingleStep(r.step);
        s->setPageStep(r.step);
        // With tracking off, valueChanged fires only when a drag is released or when setValue is
        // called, not during the drag.
        s->setTracking(false);
        s->setTickPosition(QSlider::NoTicks);
        s->setToolTip(QString::fromLatin1(r.help));
        s->setEnabled(false);
        Slider[i] = s;
        AdjustField[i] = inBox(GroupBox3, field(QString::fromLatin1(r.neutral)), r.field, 470, 215 + 25 * i, 35, 22);
        AdjustField[i]->setEnabled(false);
        AdjustField[i]->setFocusPolicy(Qt::ClickFocus);
        // Made without a parent and then moved into the box by inBox; the null name keeps r.reset
        // as the object name.
        CanvasD[i] = inBox(GroupBox3, pictureButton(nullptr, r.reset, QStringLiteral("Click to set the default value"), defaultPicture,
                                                    [this, i] { CanvasD_MouseUp(i); }),
                           nullptr, 510, 217 + 25 * i, 18, 18);
        connect(s, &QSlider::valueChanged, this, [this, i] { Slider_ValueChanged(i); });
    }
    for (QLineEdit* f : {CropField1, CropField2, ResizeField1, ResizeField2}) f->setEnabled(false);
    connect(AdjustCheckBox1, &QCheckBox::clicked, this, [this] { AdjustCheckBox1_Action(); });
    connect(AdjustCheckBox2, &QCheckBox::clicked, this, [this] { AdjustCheckBox2_Action(); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
}

// Audio settings: the encoder, LAME's mode, the bit rate and AAC's sample rate.
void Window4i::makeAudioBox()
{
    GroupBox2 = place(new QGroupBox(QStringLiteral("Audio settings")), 40, 345, 505, 100);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* encoders = new QButtonGroup(this);
    const char* audioText[2] = {"MP3", "AAC"};
    for (int i = 0; i < 2; ++i) {
        RadioButton2[i] = inBox(GroupBox2, new QRadioButton(QString::fromLatin1(audioText[i])), "RadioButton2", 70, 380 + 25 * i, 70, 20);
        RadioButton2[i]->setProperty("index", i);
        encoders->addButton(RadioButton2[i]);
        connect(RadioButton2[i], &QRadioButton::clicked, this, [this] { RadioButton2_Action(); });
    }
    RadioButton2[0]->setToolTip(QStringLiteral("LAME"));
    // Enabled only when RadioButton2_Action sees MP3 chosen.
    PopupMenu3 = inBox(GroupBox2, popup({"- Mode -", "Average bitrate", "Constant bitrate"}), "PopupMenu3", 130, 380, 130, 20);
    PopupMenu3->setEnabled(false);
    label(GroupBox2, "StaticText1", QStringLiteral("Bitrate: "), 290, 380, 50, 22);
    BitField2 = inBox(GroupBox2, field(QStringLiteral("128")), "BitField2", 340, 380, 40, 22);
    label(GroupBox2, "StaticText6", QStringLiteral("Kbps"), 385, 380, 40, 22);
    label(GroupBox2, "StaticText2", QStringLiteral("Sample rate: "), 290, 407, 80, 22);
    PopupMenu2 = inBox(GroupBox2, popup({"- Choose one -", "8,000 Hz", "11,025 Hz", "12,000 Hz", "16,000 Hz", "22,050 Hz", "24,000 Hz",
                                         "32,000 Hz", "44,100 Hz", "48,000 Hz", "64,000 Hz", "88,200 Hz", "96,000 Hz", "192,000 Hz"}),
                       "PopupMenu2", 375, 407, 125, 20);
    connect(PopupMenu2, &QComboBox::currentIndexChanged, this, [this] { PopupMenu2_Change(); });
    connect(PopupMenu3, &QComboBox::currentIndexChanged, this, [this] { PopupMenu3_Change(); });
}

// The number fields' digit masks; only those seven fields are tab stops, in the form's order.
void Window4i::setKeyboard()
{
    maskOnChange(BitField1, 4);
    maskOnChange(DataField1, 4);
    maskOnChange(BitField2, 3);
    for (QLineEdit* f : {CropField1, CropField2, ResizeField1, ResizeField2}) maskOnChange(f, 4);

    // Every control first loses keyboard focus, except line edits, which keep click focus.
    // OutField1 is a line edit, so it is turned off again separately below.
    for (QWidget* w : Content->findChildren<QWidget*>()) w->setFocusPolicy(qobject_cast<QLineEdit*>(w) ? Qt::ClickFocus : Qt::NoFocus);
    QWidget* const stops[] = {BitField1, DataField1, CropField1, CropField2, ResizeField1, ResizeField2, BitField2};
    for (QWidget* w : stops) w->setFocusPolicy(Qt::StrongFocus);
    // Six links chain the seven stops in form order, BitField1 through BitField2.
    for (int i = 0; i + 1 < 7; ++i) setTabOrder(stops[i], stops[i + 1]);
    OutField1->setFocusPolicy(Qt::NoFocus);
}

// Timer2 holds the adjustment fields to their ranges, Timer3 clears a text left ending in ".".
void Window4i::startTimers()
{
    // Both timers are children of the window, so they run for its whole life and are deleted with
    // it.
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(250);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Action(); });
    Timer2->start();
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(2000);
    connect(Timer3, &QTimer::timeout, this, [this] { Timer3_Action(); });
    Timer3->start();
}

Window4i::~Window4i() = default;

// ---- Encoding settings ----

void Window4i::RadioButton1_Action()
{
    // A click always leaves one radio checked, so the field for the chosen target is enabled and
    // the other one disabled.
    if (RadioButton1[0]->isChecked()) {
        BitField1->setEnabled(true);
        DataField1->setEnabled(false);
    } else if (RadioButton1[1]->isChecked()) {
        BitField1->setEnabled(false);
        DataField1->setEnabled(true);
    }
}

void Window4i::RadioButton2_Action()
{
    if (RadioButton2[0]->isChecked()) {
        PopupMenu3->setEnabled(true);
        PopupMenu2->setEnabled(false);
    } else if (RadioButton2[1]->isChecked()) {
        PopupMenu3->setEnabled(false);
        PopupMenu2->setEnabled(true);
    }
}

void Window4i::PopupMenu1_Change()
{
    const int i = PopupMenu1->currentIndex();
    // Index 0 is the "- Choose an FPS -" placeholder: it changes nothing, and fps_ keeps its
    // previous value. Otherwise the entry maps to frameRates()[index - 1]; for example, "25.000"
    // at index 3 takes frameRates().at(2).
    if (i >= 1 && i <= twopass::frameRates().size()) fps_ = twopass::frameRates().at(i - 1);
}

void Window4i::PopupMenu2_Change()
{
    const int i = PopupMenu2->currentIndex();
    // As with the frame rate, the placeholder at index 0 is skipped; "44,100 Hz" at index 8 takes
    // sampleRates().at(7).
    if (i >= 1 && i <= twopass::sampleRates().size()) samplerate = twopass::sampleRates().at(i - 1);
}

void Window4i::PopupMenu3_Change()
{
    // The "- Mode -" placeholder maps to None and leaves the previous mode in place.
    if (const tools::Mp3Mode m = tools::mp3Mode(PopupMenu3->currentIndex()); m != tools::Mp3Mode::None) mp3Mode = m;
}

// ---- Picture adjustments ----

void Window4i::AdjustCheckBox1_Action()
{
    const bool on = AdjustCheckBox1->isChecked();
    for (QLineEdit* f : {CropField1, CropField2, ResizeField1, ResizeField2}) f->setEnabled(on);
}

void Window4i::AdjustCheckBox2_Action()
{
    const bool on = AdjustCheckBox2->isChecked();
    for (int i = 0; i < 4; ++i) {
        Slider[i]->setEnabled(on);
        AdjustField[i]->setEnabled(on);
    }
}

// Because tracking is off, this runs once per released drag and on each setValue that changes the
// value.
void Window4i::Slider_ValueChanged(int index) { AdjustField[index]->setText(twopass::sliderText(Slider[index]->value())); }

void Window4i::PushButton1_Action()
{
    // The values the window opens with: the catalogue's width and height (the stored pixels, turned as
    // shown) for both the crop and the scale, which keep the whole picture at the shape players show.
    const QStringList words = StatField[2]->text().split(QLatin1Char(' '));
    // value() returns an empty string for a missing word. A text of the form "640 x 480" gives 640
    // and 480, while an empty text empties all four fields. The fields are filled even while they
    // are disabled.
    CropField1->setText(words.value(0));
    CropField2->setText(words.value(2));
    ResizeField1->setText(words.value(0));
    ResizeField2->setText(words.value(2));
    // setValue fires Slider_ValueChanged when the value changes; the next line still writes the
    // neutral text, which start/10 equals anyway.
    for (int i = 0; i < 4; ++i) Slider[i]->setValue(kSliders[i].start);
    for (int i = 0; i < 4; ++i) AdjustField[i]->setText(QString::fromLatin1(kSliders[i].neutral));
}

void Window4i::CanvasD_MouseUp(int index)
{
    Slider[index]->setValue(kSliders[index].start);
    AdjustField[index]->setText(QString::fromLatin1(kSliders[index].neutral));
}

void Window4i::Timer2_Action()
{
    for (int i = 0; i < 4; ++i) {
        // Bounds are inclusive. A contrast field reading 2.5 lies above 2 and is emptied within
        // 250 ms.
        const double v = text::Val(AdjustField[i]->text());
        if (v < kRange[i][0] || v > kRange[i][1]) AdjustField[i]->setText(QString());
    }
}

void Window4i::Timer3_Action()
{
    // Runs every 2 seconds, so a half-typed "1." still present at a tick is emptied.
    for (QLineEdit* f : AdjustField)
        if (f->text().endsWith(QLatin1Char('.'))) f->setText(QString());
}

// ---- The form ----

twopass::Form Window4i::form() const
{
    twopass::Form f;
    f.audio = RadioButton2[0]->isChecked() ? Audio::Mp3 : RadioButton2[1]->isChecked() ? Audio::Aac : Audio::None;
    // With neither radio checked the result is None, which twopass::refusal gets to judge.
    f.rate = RadioButton1[0]->isChecked() ? Rate::Bitrate : RadioButton1[1]->isChecked() ? Rate::DataSize : Rate::None;
    f.size = AdjustCheckBox1->isChecked();
    f.visual = AdjustCheckBox2->isChecked();
    f.bitrate = BitField1->text();
    f.dataSize = DataField1->text();
    f.crop[0] = CropField1->text();
    f.crop[1] = CropField2->text();
    f.resize[0] = ResizeField1->text();
    f.resize[1] = ResizeField2->text();
    for (int i = 0; i < 4; ++i) f.adjust[i] = AdjustField[i]->text();
    f.audioBitrate = BitField2->text();
    // The raw popup indexes travel alongside the remembered values, so a placeholder still chosen
    // shows as index 0.
    f.fpsIndex = PopupMenu1->currentIndex();
    f.modeIndex = PopupMenu3->currentIndex();
    f.sampleIndex = PopupMenu2->currentIndex();
    f.fps = fps_;
    f.mp3Mode = mp3Mode;
    f.samplerate = samplerate;
    return f;
}

// ---- Export ----

void Window4i::CreateButton1_Action()
{
    const twopass::Form f = form();
    QString dest, movie;
    // Passed to commonChecks as this window's own check; the first refusal text is shown and stops
    // the export.
    const auto own = [&] {
        const QString refused = twopass::refusal(f);
        if (refused.isEmpty()) return true;
        msg::show(refused, this);
        return false;
    };
    if (!commonChecks(own, &dest, &movie)) return;
    if (!destinationIsNotMovie(dest, movie)) return;
    // Lengths are skipped here; the length is read separately below, and only a data-size target
    // depends on it.
    const media::Facts facts = media::streams(movie, media::Lengths::Skipped, nullptr, tools::aviTracks);
    if (!tools::hasPictures(facts, this)) return;
    const QString unmade =
        tools::aviSoundRefusal(f.audio, f.mp3Mode, f.audioBitrate.toInt(), f.samplerate.toInt(), tools::aviSoundChannels(movie));
    // Checked before the length is read, so a sound setting the AVI cannot carry ends the export
    // first.
    if (!unmade.isEmpty()) return msg::show(unmade, this);
    const double seconds = media::duration(movie);
    // A data size becomes a bit rate only by dividing by the length, so a length of zero or less
    // cannot be used.
    if (f.rate == Rate::DataSize && seconds <= 0) {
        msg::show(QStringLiteral("The length of the selected movie cannot be read, so no bitrate can be found for the data size."), this);
        return;
    }
    // The default destination was never confirmed in the save dialog: ask before replacing a file.
    if (OutField1->toolTip().isEmpty() && !replaceConfirmed(dest, this)) return;
    // Pass 2 writes to this temporary name beside the destination. Both names go to
    // expectPass2Output, and ProgressBar4Ia::succeeded passes them on to ProgressBar4Ib.
    const QString temporary = jobs::temporaryBeside(dest);
    const twopass::Lines lines = twopass::buildLines(f, program(QStringLiteral("ffmpeg")), movie, temporary, seconds, tools::aviSoundRate(facts));
    ProgressBar4Ia* a = ProgressBar4Ia::instance();
    // Pass 1 runs from InputField1. InputField2 only carries pass 2's line until pass 1 succeeds.
    a->InputField1->setText(programs::join(lines.pass1));
    a->StaticText1->setText(QStringLiteral("1-Pass: Work in progress..."));
    a->InputField2->setText(programs::join(lines.pass2));
    a->setStatsFile(lines.statsFile);
    a->expectPass2Output(temporary, dest);
    a->setPass2OutputCheck(tools::outputCheck(movie, temporary, tools::Makes::Movie, tools::aviTracks));
    // Both passes measure their progress against the same movie length.
    a->setProgressKind(jobs::ProgressKind::FfmpegProgress, seconds);
    a->setPass2ProgressKind(jobs::ProgressKind::FfmpegProgress, seconds);
    // Clicking Go starts pass 1; everything pass 2 needs must be set on the window before this.
    a->GoButton1->click();
}

// ---- Preview ----

void Window4i::Canvas2_MouseUp()
{
    // Only this path checks that the file exists; PreviewButton1_Action repeats only the empty
    // check.
    const QString movie = tools::fileReference(InputField1->text());
    if (movie.isEmpty()) return msg::show(kError1, this);
    if (!QFileInfo::exists(movie)) return msg::show(kError2, this);
    PreviewButton1->click();
}

// QPointer turns null once deleteLater has removed the process, so a finished preview reads as not
// running.
bool Window4i::previewRunning() const { return preview_ && preview_->state() != QProcess::NotRunning; }

void Window4i::PreviewButton1_Action()
{
    // Only one preview runs at a time; further clicks are ignored while it is alive.
    if (previewRunning()) return;
    bool found = false;
    // A player that cannot be found reports kError2, the same message as a missing movie.
    const QString player = program(QStringLiteral("mplayer"), &found);
    if (!found) return msg::show(kError2, this);
    const QString movie = tools::fileReference(InputField1->text());
    if (movie.isEmpty()) return msg::show(kError1, this);
    // The player runs beside the program: the window takes no input until it has ended.
    auto* p = new QProcess(this);
    p->setProgram(player);
    p->setArguments(twopass::previewArguments(form(), movie));
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    preview_ = p;
    // The whole window stays disabled until done runs, so the form cannot change while the player
    // shows it.
    setEnabled(false);
    auto done = [this, p] {
        setEnabled(true);
        p->deleteLater();
    };
    // Qt emits finished after a normal exit or a crash but not after a failed start, which is why
    // FailedToStart also calls done.
    connect(p, &QProcess::finished, this, done);
    connect(p, &QProcess::errorOccurred, this, [done](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) done();
    });
    p->start();
}
