/*
 * The Preferences window: a fixed 680 x 550 content area under the shared menu bar, with four tab
 * pages of controls placed by absolute design coordinates. The constructor records each control's
 * rectangle, in content-area pixels, in design_ through place. layoutControls turns those
 * rectangles into parent-relative geometry at construction and on every show. Check boxes mirror
 * their state into hidden "1"/"0" fields, and preferenceLines and urlLines read the fields in
 * file-line order for RecordSettings. After eventOpen, two 250 ms timers check the hidden position
 * fields and enable Close; Close clamps the position, saves both files, brings back the main
 * window and can relaunch the program.
 */
#include "core/WindowP.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "core/Settings.h"
#include "mainwindow/Window1.h"
#include "platform/Messages.h"
#include "platform/Programs.h"
#include "platform/Text.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleOption>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

const char kPositionHelp[] =
    "Control the position of each window.  If you set each of the horizontal and vertical positions to 0, then the "
    "application window will open at the top left corner of the desktop.  Other windows will follow accordingly.";
const char kSecondsHelp[] =
    "Set the number of seconds (from the beginning) where to take a screenshot.  The larger the frame point is, the "
    "longer the process will be delayed.";
const char kFileMissing[] = "An error has occured. Error - 0002";
const char kLineBreak[] =
    "This path holds a line break, which the settings file cannot keep.  Please choose an item whose path is on one "
    "line.";
const char kNotAPlayer[] = "Please choose a program or an application's .desktop file.";

// The lowest top that the position check lets through.
constexpr double kLowestTop = 99;

// Falls back to the same 1024 x 768 area that the Settings placement uses when there is no primary
// screen.
QRect availableArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// A floating-point number as a 32-bit whole number: the fraction dropped, saturated at the ends.
int toInt32(double v)
{
    // NaN is tested first because every comparison with NaN is false and converting it to int is
    // undefined. Examples: 2.9 gives 2, -2.9 gives -2, 1e12 gives INT_MAX.
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(std::trunc(v));
}

// Where the user's applications are: their .desktop files.
QString applicationsFolder()
{
    // This is only the starting folder of the file dialog: the applications folder if it exists,
    // otherwise /usr/bin.
    const QString system = QStringLiteral("/usr/share/applications");
    return QFileInfo(system).isDir() ? system : QStringLiteral("/usr/bin");
}

// A media player on Linux: a program, or an application's .desktop file.
bool isPlayer(const QFileInfo& fi)
{
    // Missing paths and folders fail. Any executable file passes, and so does any file whose
    // suffix is "desktop" in any case, such as "VLC.DESKTOP".
    if (!fi.isFile()) return false;
    return fi.isExecutable() || fi.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- The up-down arrows ----

QRect TabPanel::pageRect() const
{
    QStyleOptionTabWidgetFrame opt;
    initStyleOption(&opt);
    // The top-left of this rectangle is the offset of a page inside the panel, as the current
    // style lays it out; contentPos adds it for children of a tab page.
    return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &opt, this);
}

// ---- The window ----

template <class T>
T* WindowP::place(T* w, const char* name, QWidget* parent, int left, int top, int width, int height)
{
    // The parent is taken only for this check. Geometry is not applied here: the rectangle is
    // stored for layoutControls, and placing the same widget again replaces its rectangle.
    Q_ASSERT(w->parentWidget() == parent);
    Q_UNUSED(parent);
    w->setObjectName(QString::fromLatin1(name));
    design_.insert(w, QRect(left, top, width, height));
    return w;
}

QWidget* WindowP::page(int index) const { return TabPanel1->widget(index); }

QLineEdit* WindowP::field(const char* name, QWidget* parent, int left, int top, int width, int height)
{
    return place(new QLineEdit(parent), name, parent, left, top, width, height);
}

void WindowP::startBox(QCheckBox* b, QLineEdit* mirror, bool on)
{
    // This runs before the toggled connections exist, so setChecked calls no handler and the
    // mirror has to be written here directly.
    b->setChecked(on);
    // The mirror starts from its box, so a box that shows ticked is never saved as off.
    mirror->setText(on ? QStringLiteral("1") : QStringLiteral("0"));
}

WindowP::WindowP()
{
    setObjectName(QStringLiteral("WindowP"));
    setWindowTitle(QStringLiteral("Preferences"));
    // No close box, no zoom or minimize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // The menu bar on top, the 680 x 550 content area below it; the user cannot resize.
    auto* column = new QVBoxLayout(this);
    // The layout exists before install, so the bar becomes the layout's menu bar above
    // contentArea. SetFixedSize keeps the window at bar plus 680 x 550.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetFixedSize);
    MenuBar1::install(this);
    contentArea = new QWidget(this);
    contentArea->setObjectName(QStringLiteral("ContentArea"));
    contentArea->setFixedSize(680, 550);
    column->addWidget(contentArea);

    // 12-point text on a 72-dpi screen: 12 pixels, as the controls' sizes expect.
    QFont font12 = contentArea->font();
    font12.setPixelSize(12);
    contentArea->setFont(font12);
    // The application's own font, kept aside for the fields that must not use the 12-pixel font.
    const QFont plain = QApplication::font();

    QWidget* c = contentArea;
    TabPanel1 = place(new TabPanel(c), "TabPanel1", c, 40, 30, 600, 445);
    const char* tabs[] = {"Settings", "Media Players", "SiteURLs", "System files"};
    // Each page starts without a parent; addTab reparents it into the panel.
    for (const char* t : tabs) TabPanel1->addTab(new QWidget, QString::fromLatin1(t));
    TabPanel1->setCurrentIndex(0);

    CloseButton1 = place(new QPushButton(QStringLiteral("Close"), c), "CloseButton1", c, 302, 502, 76, 20);
    // Close starts disabled and Timer2 enables it after the first position check.
    CloseButton1->setEnabled(false);
    CloseButton1->setAutoDefault(false);
    // Hidden. Holds Timer1's result, "1" or "0", and stays empty until the first check runs.
    OkayField0 = field("OkayField0", c, 40, 500, 20, 22);
    OkayField0->setToolTip(QStringLiteral("For CloseButton1"));
    OkayField0->setVisible(false);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timers are only set up here; eventOpen starts them.
    Timer1->setInterval(250);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(250);

    // ---- Tab "Settings" ----
    QWidget* t1 = page(0);
    GroupBox3 = place(new QGroupBox(QStringLiteral("Window position"), t1), "GroupBox3", t1, 80, 80, 145, 130);
    GroupBox3->setToolTip(QString::fromLatin1(kPositionHelp));
    // Children of a group box also take content-area coordinates. StaticText3 at (110, 112) inside
    // GroupBox3 at (80, 80) ends up at (30, 32) within the box.
    StaticText3 = place(new QLabel(QStringLiteral("H:"), GroupBox3), "StaticText3", GroupBox3, 110, 112, 20, 22);
    StaticText4 = place(new QLabel(QStringLiteral("V:"), GroupBox3), "StaticText4", GroupBox3, 110, 137, 20, 22);
    ExFieldA1 = field("ExFieldA1", GroupBox3, 140, 112, 50, 22);
    ExFieldA2 = field("ExFieldA2", GroupBox3, 140, 137, 50, 22);
    PushButton1 = place(new QPushButton(QStringLiteral("Default"), GroupBox3), "PushButton1", GroupBox3, 119, 172, 66, 20);
    PushButton1->setToolTip(QStringLiteral("Default values and 480 pixels and 360 pixels"));
    GroupBox3->setVisible(false);

    GroupBox1 = place(new QGroupBox(QStringLiteral("Auto shot"), t1), "GroupBox1", t1, 265, 80, 145, 130);
    CheckBox2 = place(new QCheckBox(QStringLiteral("Auto shot"), GroupBox1), "CheckBox2", GroupBox1, 296, 114, 100, 20);
    CheckBox2->setToolTip(QStringLiteral("Enable it to take a screenshot automatically"));
    ExField3 = field("ExField3", GroupBox1, 316, 146, 50, 22);
    ExField3->setText(QStringLiteral("120"));
    ExField3->setToolTip(QString::fromLatin1(kSecondsHelp));
    EditFieldB = field("EditFieldB", t1, 261, 112, 30, 22);

    GroupBox2 = place(new QGroupBox(QStringLiteral("Movie list"), t1), "GroupBox2", t1, 450, 80, 150, 72);
    CheckBox3 = place(new QCheckBox(QStringLiteral("Show List"), GroupBox2), "CheckBox3", GroupBox2, 481, 114, 100, 20);
    CheckBox3->setToolTip(QStringLiteral("Enable it to automatically open Movie List"));
    EditFieldC = field("EditFieldC", GroupBox2, 450, 111, 30, 22);

    GroupBox4 = place(new QGroupBox(QStringLiteral("Min VOB size (MB)"), t1), "GroupBox4", t1, 450, 164, 145, 72);
    ExField4 = field("ExField4", GroupBox4, 481, 196, 50, 22);
    ExField4->setText(QStringLiteral("300"));
    ExField4->setToolTip(QString::fromLatin1(kSecondsHelp));
    // Its Down and Up signals step ExField4 through arrowDown and arrowUp.
    UpDownArrows1 = place(new UpDownArrows(GroupBox4), "UpDownArrows1", GroupBox4, 537, 196, 13, 23);
    GroupBox4->setVisible(false);

    GroupBox5 = place(new QGroupBox(QStringLiteral("Default export folder"), t1), "GroupBox5", t1, 80, 235, 520, 100);
    DefaultField1 = field("DefaultField1", GroupBox5, 105, 270, 470, 22);
    // Disabled, so only SetButton1 changes it; the player fields below are likewise set only by
    // their Set and Remove buttons.
    DefaultField1->setEnabled(false);
    SetButton1 = place(new QPushButton(QStringLiteral("Select"), GroupBox5), "SetButton1", GroupBox5, 105, 295, 76, 20);
    SetButton1->setToolTip(QStringLiteral("Click to set a default location where to save screenshots"));

    CheckBoxA1 = place(new QCheckBox(QStringLiteral("Run update notification upon startup"), t1), "CheckBoxA1", t1,
                       80, 350, 260, 22);
    CheckBoxA1->setToolTip(QStringLiteral("Check this box if you want to run the update notification function automatically"));
    CheckBoxA1->setEnabled(false);
    EditFieldA1 = field("EditFieldA1", t1, 350, 350, 30, 22);
    CheckBoxA2 = place(new QCheckBox(QStringLiteral("Play audio when complete"), t1), "CheckBoxA2", t1, 80, 375, 260, 22);
    CheckBoxA2->setToolTip(QStringLiteral("The application will alert you with a short sound when the selected task is complete"));
    EditFieldA2 = field("EditFieldA2", t1, 350, 375, 30, 22);
    CheckBoxA3 = place(new QCheckBox(QStringLiteral("Require restart"), t1), "CheckBoxA3", t1, 80, 400, 260, 22);
    EditFieldA3 = field("EditFieldA3", t1, 350, 400, 30, 22);

    // These hold the check boxes' "1"/"0" states for saving and are never shown.
    for (QLineEdit* hidden : {EditFieldA1, EditFieldB, EditFieldC, EditFieldA2, EditFieldA3}) hidden->setVisible(false);
    for (QLineEdit* centred : {ExFieldA1, ExFieldA2, ExField3, ExField4}) centred->setAlignment(Qt::AlignCenter);

    // ---- Tab "Media Players" ----
    QWidget* t2 = page(1);
    QLabel** labels[] = {&BrowserText1, &BrowserText2, &BrowserText3, &BrowserText4, &BrowserText5};
    QLineEdit** players[] = {&PlayerField1, &PlayerField2, &PlayerField3, &PlayerField4, &PlayerField5};
    QPushButton** locates[] = {&LocateButton1, &LocateButton2, &LocateButton3, &LocateButton4, &LocateButton5};
    QPushButton** removes[] = {&RemoveButton1, &RemoveButton2, &RemoveButton3, &RemoveButton4, &RemoveButton5};
    for (int i = 0; i < 5; ++i) {
        // Rows are 65 pixels apart, so row 1 sits at top 80 and row 5 at 340, with the buttons 30
        // pixels below each field.
        const int top = 80 + 65 * i;
        const QByteArray n = QByteArray::number(i + 1);
        *labels[i] = place(new QLabel(QStringLiteral("Media player %1:").arg(i + 1), t2), ("BrowserText" + n).constData(),
                           t2, 70, top, 95, 22);
        *players[i] = field(("PlayerField" + n).constData(), t2, 170, top, 430, 22);
        (*players[i])->setEnabled(false);
        *locates[i] = place(new QPushButton(QStringLiteral("Set"), t2), ("LocateButton" + n).constData(), t2, 170,
                            top + 30, 76, 20);
        (*locates[i])->setToolTip(QStringLiteral("Click to set a media player"));
        *removes[i] = place(new QPushButton(QStringLiteral("Remove"), t2), ("RemoveButton" + n).constData(), t2, 260,
                            top + 30, 76, 20);
        (*removes[i])->setToolTip(QStringLiteral("Click to remove the designated media player"));
        // Each pair of buttons captures its own row's field, so one pair of handlers serves all
        // five rows.
        QLineEdit* player = *players[i];
        connect(*locates[i], &QPushButton::clicked, this, [this, player] { LocateButton_Action(player); });
        connect(*removes[i], &QPushButton::clicked, this, [this, player] { RemoveButton_Action(player); });
    }

    // ---- Tab "SiteURLs" ----
    QWidget* t3 = page(2);
    StaticText7 = place(new QLabel(t3), "StaticText7", t3, 70, 90, 450, 60);
    StaticText7->setText(QStringLiteral("Label and then enter URLs to access your favorite websites to download movies "
                                        "and movie screenshots.\n\nExample: IMDb Trailers        "
                                        "http://www.imdb.com/trailers/"));
    StaticText7->setWordWrap(true);
    StaticText7->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // These object names do not follow the numbering of the captions, so they are listed one by
    // one.
    const char* captions[] = {"URLText1", "URLText2", "URLText11", "URLText21", "URLText211"};
    QLabel** captionLabels[] = {&URLText1, &URLText2, &URLText11, &URLText21, &URLText211};
    QLineEdit** siteLabels[] = {&LabelField1, &LabelField2, &LabelField3, &LabelField4, &LabelField5};
    QLineEdit** siteURLs[] = {&URLField1, &URLField2, &URLField3, &URLField4, &URLField5};
    // Starting addresses; readSettings overwrites all ten fields from the URL file.
    const char* addresses[] = {"http://www.imdb.com", "http://www.msn.com/en-us/movies", "http://", "http://",
                               "http://"};
    for (int i = 0; i < 5; ++i) {
        const int top = 170 + 30 * i;
        const QByteArray n = QByteArray::number(i + 1);
        *captionLabels[i] = place(new QLabel(QStringLiteral("URL%1").arg(i + 1), t3), captions[i], t3, 70, top, 45, 22);
        *siteLabels[i] = field(("LabelField" + n).constData(), t3, 115, top, 140, 22);
        (*siteLabels[i])->setToolTip(QStringLiteral("Label the URL"));
        *siteURLs[i] = field(("URLField" + n).constData(), t3, 267, top, 253, 22);
        (*siteURLs[i])->setToolTip(QStringLiteral("Enter a URL"));
        (*siteURLs[i])->setText(QString::fromLatin1(addresses[i]));
    }

    // ---- Tab "System files" ----
    QWidget* t4 = page(3);
    AddressField = field("AddressField", t4, 70, 100, 535, 22);
    AddressField->setEnabled(false);
    OpenButton = place(new QPushButton(QStringLiteral("Open"), t4), "OpenButton", t4, 70, 134, 76, 20);
    OpenButton->setToolTip(QStringLiteral("Click to open the system folder"));

    // The platform's own size for the number fields, the address field and the hidden fields.
    for (QWidget* w : std::initializer_list<QWidget*>{ExField3, ExField4, AddressField, OkayField0, ExFieldA1, ExFieldA2,
                                                      EditFieldA1, EditFieldB, EditFieldC, EditFieldA2, EditFieldA3})
        w->setFont(plain);

    // Check boxes: the box's state goes into its mirror as "1" or "0".
    startBox(CheckBoxA1, EditFieldA1, false);
    startBox(CheckBox2, EditFieldB, false);
    startBox(CheckBox3, EditFieldC, true);
    startBox(CheckBoxA2, EditFieldA2, false);
    startBox(CheckBoxA3, EditFieldA3, false);
    connect(CheckBoxA1, &QCheckBox::toggled, this, [this] { CheckBoxA1_Action(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2_Action(); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3_Action(); });
    connect(CheckBoxA2, &QCheckBox::toggled, this, [this] { CheckBoxA2_Action(); });
    connect(CheckBoxA3, &QCheckBox::toggled, this, [this] { CheckBoxA3_Action(); });
    // textChanged fires on setText as well, so values that readSettings loads are checked the same
    // way as typed ones.
    connect(ExField3, &QLineEdit::textChanged, this, [this] { ExField3_SelChange(); });
    connect(ExField4, &QLineEdit::textChanged, this, [this] { ExField4_SelChange(); });
    connect(UpDownArrows1, &UpDownArrows::Down, this, [this] { UpDownArrows1_Down(); });
    connect(UpDownArrows1, &UpDownArrows::Up, this, [this] { UpDownArrows1_Up(); });
    connect(SetButton1, &QPushButton::clicked, this, [this] { SetButton1_Action(); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(OpenButton, &QPushButton::clicked, this, [this] { OpenButton_Action(); });
    connect(CloseButton1, &QPushButton::clicked, this, [this] { CloseButton1_Action(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Action(); });

    // Runs again in showEvent, so the geometry is recomputed with the page offset the style gives
    // at that time.
    layoutControls();

    // Help tags computed when the controls open, from the screen as it is now.
    const QRect a = availableArea();
    // These ranges match what Timer1 checks: left from 0 to the area's width, top from 99 to its
    // height.
    ExFieldA1->setToolTip(QStringLiteral("The horizontal location must be at least 0 pixels with no more than ")
                          + QString::number(a.width()));
    ExFieldA2->setToolTip(QStringLiteral("The vertical location must be at least 99 pixels with no more than ")
                          + QString::number(a.height()));
    CheckBoxA3->setToolTip(QStringLiteral("If it's enabled, closing Preferences will automatically relaunch ")
                           + App::instance()->AppTitle
                           + QStringLiteral(" to make sure that all new settings will reflected"));
}

void WindowP::eventOpen()
{
    // The folder field is filled before the timers begin checking.
    Event_Open();
    Timer1->start();
    Timer2->start();
}

void WindowP::Event_Open()
{
    // An empty folder clears the field. A relative folder is shown resolved against the current
    // directory.
    const QString folder = App::instance()->dFdr;
    AddressField->setText(folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath());
}

// ---- Placing the controls ----

QPoint WindowP::contentPos(QWidget* parent) const
{
    // Direct children of the content area need no offset. Registered parents, such as group boxes,
    // use their design corner. Tab pages use the panel's corner plus the style's page offset. Any
    // other parent is mapped through its real geometry.
    if (!parent || parent == contentArea) return QPoint(0, 0);
    if (design_.contains(parent)) return design_.value(parent).topLeft();
    for (int i = 0; i < TabPanel1->count(); ++i)
        if (TabPanel1->widget(i) == parent) return design_.value(TabPanel1).topLeft() + TabPanel1->pageRect().topLeft();
    return parent->mapTo(contentArea, QPoint(0, 0));
}

// Every control at its place in content-area pixels, whatever its parent: the tab pages' own
// offset inside the tab panel comes from the style.
void WindowP::layoutControls()
{
    // The panel is sized first, because the page offset that pageRect reports depends on the
    // panel's current size.
    TabPanel1->setGeometry(design_.value(TabPanel1));
    for (auto it = design_.cbegin(); it != design_.cend(); ++it) {
        if (it.key() == TabPanel1) continue;
        // Local geometry is the design rectangle shifted by minus the parent's position in the
        // content area.
        it.key()->setGeometry(it.value().translated(-contentPos(it.key()->parentWidget())));
    }
}

void WindowP::showEvent(QShowEvent* e)
{
    layoutControls();
    QWidget::showEvent(e);
}

void WindowP::closeEvent(QCloseEvent* e)
{
    // A close that comes from the window system is ignored, so the window leaves only through
    // Close, which hides it. A close() call from code still goes through.
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

// ---- Settings ----

void WindowP::setCheck(QCheckBox* b, bool on) { b->setChecked(on); }

QStringList WindowP::preferenceLines() const
{
    return {ExFieldA1->text(),    ExFieldA2->text(),    ExField3->text(),     EditFieldA1->text(),
            EditFieldB->text(),   PlayerField1->text(), PlayerField2->text(), PlayerField3->text(),
            PlayerField4->text(), PlayerField5->text(), DefaultField1->text(), EditFieldC->text(),
            ExField4->text(),     EditFieldA2->text(),  EditFieldA3->text()};
}

QStringList WindowP::urlLines() const
{
    return {LabelField1->text(), LabelField2->text(), LabelField3->text(), LabelField4->text(), LabelField5->text(),
            URLField1->text(),   URLField2->text(),   URLField3->text(),   URLField4->text(),   URLField5->text()};
}

void WindowP::RecordSettings()
{
    App* app = App::instance();
    // Both files are attempted even when the first one fails.
    const std::pair<QString, QStringList> files[] = {{app->dFdr2, preferenceLines()}, {app->dFdr4, urlLines()}};
    QStringList failed;
    for (const auto& [path, lines] : files) {
        QString reason;
        if (!settings::writeLines(path, lines, &reason)) failed << path + QLatin1Char('\n') + reason;
    }
    // One message for the whole save, naming every file that kept its old content and why.
    if (!failed.isEmpty())
        msg::show(QStringLiteral("The settings could not be saved.\n\n") + failed.join(QStringLiteral("\n\n")), this);
}

// ---- Position check and Close ----

bool WindowP::IsNumeric(const QString& text)
{
    // Accepts "12", "-3.", ".5" and "+0.25". Rejects "", ".", "1e3", "1,5" and " 12", which has a
    // leading blank.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return number.match(text).hasMatch();
}

bool WindowP::positionValid(const QString& text, double low, double high)
{
    // Text containing a dot or a comma fails, so only whole numbers pass. With an area 1040 high,
    // tops "99" to "1040" pass, while "98" and "99.0" fail.
    if (text.isEmpty() || text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(','))) return false;
    if (!IsNumeric(text)) return false;
    const double v = text.toDouble();
    return v >= low && v <= high;
}

void WindowP::Timer1_Action()
{
    const QRect a = availableArea();
    const bool left = positionValid(ExFieldA1->text(), 0, a.width());
    const bool top = positionValid(ExFieldA2->text(), kLowestTop, a.height());
    // Timer2 tests only that this text is non-empty.
    OkayField0->setText(left && top ? QStringLiteral("1") : QStringLiteral("0"));
}

// The position fields are hidden, and the placement rule itself gives a top under 99 on a low
// screen, so a failed check must not lock the window: Close stays disabled only until the first
// check has run, and Close brings a failing position into range before it saves.
void WindowP::Timer2_Action() { CloseButton1->setEnabled(!OkayField0->text().isEmpty()); }

void WindowP::bringPositionIntoRange()
{
    const QRect a = availableArea();
    const bool leftOk = positionValid(ExFieldA1->text(), 0, a.width());
    const bool topOk = positionValid(ExFieldA2->text(), kLowestTop, a.height());
    if (leftOk && topOk) return;
    // The centred placement supplies the fallback for any field whose text is not a number.
    const QPoint placed = settings::placeMainWindow();
    auto bring = [](QLineEdit* f, double low, double high, int fallback) {
        const QString t = f->text();
        // Here a decimal point is accepted, so "12.7" becomes 12. Text that holds a comma or is
        // not a number takes the fallback.
        double v = !t.contains(QLatin1Char(',')) && IsNumeric(t) ? t.toDouble() : double(fallback);
        // std::clamp requires low <= high. On an area only 80 high the range becomes [99, 99], so
        // the top is set to 99.
        v = std::clamp(v, low, std::max(low, high));
        // Truncates after clamping: 1500.9 on an area 1280 wide becomes 1280.
        f->setText(QString::number(toInt32(v)));
    };
    if (!leftOk) bring(ExFieldA1, 0, a.width(), placed.x());
    if (!topOk) bring(ExFieldA2, kLowestTop, a.height(), placed.y());
}

QString WindowP::relaunchProgram() { return programs::resourcesDir() + QStringLiteral("/Relaunch"); }

void WindowP::CloseButton1_Action()
{
    bringPositionIntoRange();
    RecordSettings();
    Window1::instance()->show();
    hide();
    // A relaunch happens only when the CheckBoxA3 mirror holds exactly "1".
    if (EditFieldA3->text() != QLatin1String("1")) return;
    // The helper waits for this process to end and then starts the program again, with the same
    // arguments; it is started directly, never through a shell or the search path.
    QStringList args{QString::number(QCoreApplication::applicationPid()), QCoreApplication::applicationFilePath()};
    // The helper receives this process's id, the program's path and the original arguments without
    // the program name.
    args << QCoreApplication::arguments().mid(1);
    // When the startDetached hook is set, it replaces QProcess for starting the helper.
    if (startDetached)
        startDetached(relaunchProgram(), args);
    else
        QProcess::startDetached(relaunchProgram(), args);
    // Ending this process is what the helper waits for, by the process id it was given.
    QCoreApplication::quit();
}

void WindowP::PushButton1_Action()
{
    // Resets both position fields to the centred placement, or to (480, 360) when the main window
    // lies outside the area.
    const QPoint p = settings::placeMainWindow();
    ExFieldA1->setText(QString::number(p.x()));
    ExFieldA2->setText(QString::number(p.y()));
}

void WindowP::OpenButton_Action()
{
    const QString folder = App::instance()->dFdr;
    // Does nothing for an empty folder, a missing one, or a path that is not a folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}

void WindowP::Event_EnableMenuItems()
{
    const char* off[] = {"HelpAbout", "HelpCheckUpdate", "HelpDownload", "HelpGuide", "HelpSupport",
                         "HelpPrefs", "HelpWeb",         "HelpHistory",  "HelpMail",  "FileNew",
                         "FileClose", "FileSave",        "FileSaveAs",   "FileQuit"};
    // Unknown names are skipped, so an absent item does not stop the loop.
    for (const char* name : off)
        if (QAction* a = MenuBar1::item(QString::fromLatin1(name))) a->setEnabled(false);
    // These three are looked up without a null check, so all three names must be in the shared
    // table. Visibility set here is not reset by the menu bar.
    MenuBar1::item(QStringLiteral("MovieMenu"))->setVisible(false);
    MenuBar1::item(QStringLiteral("DVDMenu"))->setVisible(false);
    MenuBar1::item(QStringLiteral("PlaylistMenu"))->setEnabled(false);
}

// ---- Editors ----

void WindowP::CheckBoxA1_Action() { EditFieldA1->setText(CheckBoxA1->isChecked() ? QStringLiteral("1") : QStringLiteral("0")); }

void WindowP::CheckBox2_Action()
{
    const bool on = CheckBox2->isChecked();
    EditFieldB->setText(on ? QStringLiteral("1") : QStringLiteral("0"));
    // existing() is used so that ticking here updates the main window's box only when that window
    // already exists.
    if (Window1* w = Window1::existing()) w->CheckBox1->setChecked(on);
}

void WindowP::CheckBox3_Action() { EditFieldC->setText(CheckBox3->isChecked() ? QStringLiteral("1") : QStringLiteral("0")); }

void WindowP::CheckBoxA2_Action() { EditFieldA2->setText(CheckBoxA2->isChecked() ? QStringLiteral("1") : QStringLiteral("0")); }

void WindowP::CheckBoxA3_Action() { EditFieldA3->setText(CheckBoxA3->isChecked() ? QStringLiteral("1") : QStringLiteral("0")); }

void WindowP::ExField3_SelChange()
{
    // Any non-number, such as "12a", clears the whole field. The clear triggers textChanged once
    // more with empty text; clearing that again changes nothing, so no further signal follows.
    if (!IsNumeric(ExField3->text())) ExField3->clear();
}

void WindowP::ExField4_SelChange()
{
    if (!IsNumeric(ExField4->text())) ExField4->clear();
}

int WindowP::arrowDown(const QString& text)
{
    // Steps down by 1 with a floor of 300: "305" gives 304 and "300" gives 300. There is no
    // ceiling here, so "2000" gives 1999.
    const int v = toInt32(text::Val(text) - 1.0);
    return v < 300 ? 300 : v;
}

int WindowP::arrowUp(const QString& text)
{
    // Steps up by 1 with a ceiling of 1000: "1000" stays 1000. There is no floor here, so "250"
    // gives 251.
    const int v = toInt32(text::Val(text) + 1.0);
    return v > 1000 ? 1000 : v;
}

void WindowP::UpDownArrows1_Down()
{
    ExField4->setText(QString::number(arrowDown(ExField4->text())));
    // Repaints at once instead of waiting for the next event-loop pass.
    ExField4->repaint();
}

void WindowP::UpDownArrows1_Up()
{
    ExField4->setText(QString::number(arrowUp(ExField4->text())));
    ExField4->repaint();
}

// A settings file keeps one value a line: a path with a line break cannot be kept.
bool WindowP::acceptChosenPath(const QString& path)
{
    // On save, asLine would turn a line break into a blank and so change the path; such paths are
    // refused here instead.
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
        msg::show(QString::fromLatin1(kLineBreak), this);
        return false;
    }
    return true;
}

void WindowP::LocateButton_Action(QLineEdit* playerField)
{
    const QString chosen = msg::openFile(QStringLiteral("Locate a media player"), {}, this, applicationsFolder());
    // An empty result means the dialog was cancelled.
    if (chosen.isEmpty()) return;
    const QFileInfo fi(chosen);
    // The checks run in this order: existence first, then line breaks, then whether the file is a
    // program or a .desktop file.
    if (!fi.exists()) {
        msg::show(QString::fromLatin1(kFileMissing), this);
        return;
    }
    if (!acceptChosenPath(chosen)) return;
    if (!isPlayer(fi)) {
        msg::show(QString::fromLatin1(kNotAPlayer), this);
        return;
    }
    // The absolute path is stored and also shown as the field's tooltip.
    playerField->setText(fi.absoluteFilePath());
    playerField->setToolTip(fi.absoluteFilePath());
}

// A cleared field is saved as an empty line, and readSettings then leaves the field's text as it
// is.
void WindowP::RemoveButton_Action(QLineEdit* playerField) { playerField->clear(); }

void WindowP::SetButton1_Action()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The folder dialog starts at the user's desktop.
    const QString chosen = msg::selectFolder(QStringLiteral("Seleting a default location..."), desktop, this);
    if (chosen.isEmpty()) return;
    if (!acceptChosenPath(chosen)) return;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    DefaultField1->setText(path);
    DefaultField1->setToolTip(path);
}
