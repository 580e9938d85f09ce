// The Preferences window: layout, position check, Close, Default, number filters, arrows and the
// editors, on the window that a real start-up made (temporary HOME, real catalogue file).
#include "core/App.h"
#include "core/MenuBar1.h"
#include "core/Settings.h"
#include "core/WindowP.h"
#include "mainwindow/Window1.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <iostream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Temporary home shared by every test. It is created before the first test and removed after the
// last, and tests build their own paths inside it through g_home->path().
TempHome* g_home = nullptr;

// Global gtest environment: SetUp runs once before any test and TearDown once after all, so every
// test works on the one window that a real start-up made.
class StartUp : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The temporary home comes first, so that start-up reads and writes its settings inside
        // it.
        g_home = new TempHome();
        // An ASSERT failing inside an environment's SetUp makes gtest skip the tests, so a failed
        // start-up stops the run here.
        ASSERT_TRUE(App::instance()->Event_Open());
        ASSERT_NE(WindowP::existing(), nullptr);
    }    void TearDown() override
    {
        // The app is torn down while the temporary home still exists, and only then is the folder
        // deleted.
        App::destroy();
        delete g_home;
        g_home = nullptr;
    }
};
// gtest takes ownership of the environment. The pointer is kept only so that registration runs
// during static initialisation, before main starts the tests.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartUp);

// The primary screen's usable area. The position bounds, the tooltips and the Default placement
// are all checked against it.
QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Splits a file into lines after removing its one final newline. For example, "a\n\nb\n" gives
// three entries, and the empty middle line is kept, so line counts such as 15 include blank
// settings.
QStringList fileLines(const QString& path)
{
    QString all = readAll(path);
    // A file that does not end in a newline records a failure, but the split still runs.
    EXPECT_TRUE(all.endsWith(QLatin1Char('\n'))) << path.toStdString();
    all.chop(1);
    return all.split(QLatin1Char('\n'));
}

// Records the relaunch instead of starting it.
struct RelaunchRecorder {
    QString program;
    QStringList args;
    int calls = 0;
    RelaunchRecorder()
    {
        // The lambda captures this, so the recorder must stay alive for as long as the hook is
        // installed.
        WindowP::startDetached = [this](const QString& p, const QStringList& a) {
            program = p;
            args = a;
            ++calls;
            return true;
        };
    }
    // Clears the hook when the recorder goes out of scope, so a later Close cannot write into a
    // destroyed recorder.
    ~RelaunchRecorder() { WindowP::startDetached = nullptr; }
};

// Returns the visible text for each kind of control. QAbstractButton covers push buttons and check
// boxes, and a group box gives its title. Any other widget gives an empty string.
QString controlText(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* f = qobject_cast<QLineEdit*>(w)) return f->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return QString();
}

} // namespace

// Checks titles, tabs, geometry, texts, tooltips and visibility of every listed control on the
// shared window, then a few states and values set at start-up.
TEST(Preferences, WindowTabsAndEveryControlAtItsPlace)
{
    WindowP* p = WindowP::instance();
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Preferences"));
    // No close or minimise button is shown, so the window can only be left through CloseButton1.
    EXPECT_FALSE(p->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(p->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(p->contentArea->size(), QSize(680, 550));
    ASSERT_EQ(p->TabPanel1->count(), 4);
    const char* tabs[] = {"Settings", "Media Players", "SiteURLs", "System files"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p->TabPanel1->tabText(i), QString::fromLatin1(tabs[i]));

    // tab is -1 for controls outside the tab panel. place is in contentArea coordinates. A null
    // text or help skips that check. shown says whether the control is visible while its tab is
    // current.
    struct Control { const char* name; int tab; QRect place; const char* text; bool shown; const char* help; };
    const Control controls[] = {
        {"TabPanel1", -1, {40, 30, 600, 445}, nullptr, true, nullptr},
        {"CloseButton1", -1, {302, 502, 76, 20}, "Close", true, nullptr},
        {"OkayField0", -1, {40, 500, 20, 22}, nullptr, false, "For CloseButton1"},
        {"GroupBox3", 0, {80, 80, 145, 130}, "Window position", false, nullptr},
        {"StaticText3", 0, {110, 112, 20, 22}, "H:", false, nullptr},
        {"StaticText4", 0, {110, 137, 20, 22}, "V:", false, nullptr},
        {"ExFieldA1", 0, {140, 112, 50, 22}, nullptr, false, nullptr},
        {"ExFieldA2", 0, {140, 137, 50, 22}, nullptr, false, nullptr},
        {"PushButton1", 0, {119, 172, 66, 20}, "Default", false, "Default values and 480 pixels and 360 pixels"},
        {"GroupBox1", 0, {265, 80, 145, 130}, "Auto shot", true, nullptr},
        {"CheckBox2", 0, {296, 114, 100, 20}, "Auto shot", true, "Enable it to take a screenshot automatically"},
        {"ExField3", 0, {316, 146, 50, 22}, nullptr, true, nullptr},
        {"EditFieldB", 0, {261, 112, 30, 22}, nullptr, false, nullptr},
        {"GroupBox2", 0, {450, 80, 150, 72}, "Movie list", true, nullptr},
        {"CheckBox3", 0, {481, 114, 100, 20}, "Show List", true, "Enable it to automatically open Movie List"},
        {"EditFieldC", 0, {450, 111, 30, 22}, nullptr, false, nullptr},
        {"GroupBox4", 0, {450, 164, 145, 72}, "Min VOB size (MB)", false, nullptr},
        {"ExField4", 0, {481, 196, 50, 22}, nullptr, false, nullptr},
        {"UpDownArrows1", 0, {537, 196, 13, 23}, nullptr, false, nullptr},
        {"GroupBox5", 0, {80, 235, 520, 100}, "Default export folder", true, nullptr},
        {"DefaultField1", 0, {105, 270, 470, 22}, nullptr, true, nullptr},
        {"SetButton1", 0, {105, 295, 76, 20}, "Select", true, "Click to set a default location where to save screenshots"},
        {"CheckBoxA1", 0, {80, 350, 260, 22}, "Run update notification upon startup", true,
         "Check this box if you want to run the update notification function automatically"},
        {"EditFieldA1", 0, {350, 350, 30, 22}, nullptr, false, nullptr},
        {"CheckBoxA2", 0, {80, 375, 260, 22}, "Play audio when complete", true,
         "The application will alert you with a short sound when the selected task is complete"},
        {"EditFieldA2", 0, {350, 375, 30, 22}, nullptr, false, nullptr},
        {"CheckBoxA3", 0, {80, 400, 260, 22}, "Require restart", true, nullptr},
        {"EditFieldA3", 0, {350, 400, 30, 22}, nullptr, false, nullptr},
        {"BrowserText1", 1, {70, 80, 95, 22}, "Media player 1:", true, nullptr},
        {"PlayerField1", 1, {170, 80, 430, 22}, nullptr, true, nullptr},
        {"LocateButton1", 1, {170, 110, 76, 20}, "Set", true, "Click to set a media player"},
        {"RemoveButton1", 1, {260, 110, 76, 20}, "Remove", true, "Click to remove the designated media player"},
        {"BrowserText3", 1, {70, 210, 95, 22}, "Media player 3:", true, nullptr},
        {"PlayerField3", 1, {170, 210, 430, 22}, nullptr, true, nullptr},
        {"BrowserText5", 1, {70, 340, 95, 22}, "Media player 5:", true, nullptr},
        {"PlayerField5", 1, {170, 340, 430, 22}, nullptr, true, nullptr},
        {"LocateButton5", 1, {170, 370, 76, 20}, "Set", true, "Click to set a media player"},
        {"RemoveButton5", 1, {260, 370, 76, 20}, "Remove", true, "Click to remove the designated media player"},
        {"StaticText7", 2, {70, 90, 450, 60}, nullptr, true, nullptr},
        {"URLText1", 2, {70, 170, 45, 22}, "URL1", true, nullptr},
        {"LabelField1", 2, {115, 170, 140, 22}, nullptr, true, "Label the URL"},
        {"URLField1", 2, {267, 170, 253, 22}, nullptr, true, "Enter a URL"},
        {"URLText11", 2, {70, 230, 45, 22}, "URL3", true, nullptr},
        {"URLText21", 2, {70, 260, 45, 22}, "URL4", true, nullptr},
        {"URLText211", 2, {70, 290, 45, 22}, "URL5", true, nullptr},
        {"LabelField5", 2, {115, 290, 140, 22}, nullptr, true, "Label the URL"},
        {"URLField5", 2, {267, 290, 253, 22}, nullptr, true, "Enter a URL"},
        {"AddressField", 3, {70, 100, 535, 22}, nullptr, true, nullptr},
        {"OpenButton", 3, {70, 134, 76, 20}, "Open", true, "Click to open the system folder"},
    };

    // The window is shown so that geometry and visibility are read from a realised window.
    p->show();
    // The -1 pass checks only controls outside the panel, before any tab is chosen. Each later
    // pass selects one tab and checks that tab's controls.
    for (int tab = -1; tab < 4; ++tab) {
        if (tab >= 0) p->TabPanel1->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        for (const Control& c : controls) {
            // Controls of other tabs are skipped. Controls with tab -1 are checked only in the -1
            // pass.
            if (c.tab != tab && !(tab == -1 && c.tab == -1)) continue;
            SCOPED_TRACE(c.name);
            auto* w = p->findChild<QWidget*>(QString::fromLatin1(c.name));
            ASSERT_NE(w, nullptr);
            // The position is mapped to contentArea's origin, so a control nested inside a tab
            // page or group box is still compared in content coordinates, such as {302, 502, 76,
            // 20} for Close.
            EXPECT_EQ(QRect(w->mapTo(p->contentArea, QPoint(0, 0)), w->size()), c.place);
            if (c.text) EXPECT_EQ(controlText(w), QString::fromLatin1(c.text));
            if (c.help) EXPECT_EQ(w->toolTip(), QString::fromLatin1(c.help));
            // A control is expected visible only if it is flagged shown and is either outside the
            // panel or on the current tab. This means the position fields stay hidden even while
            // tab 0 is current.
            EXPECT_EQ(w->isVisibleTo(p->contentArea), c.shown && (c.tab < 0 || c.tab == tab));
        }
    }
    // The shared window is put back on tab 0 and hidden, so later tests start from the same state.
    p->TabPanel1->setCurrentIndex(0);
    p->hide();

    EXPECT_FALSE(p->DefaultField1->isEnabled());
    EXPECT_FALSE(p->AddressField->isEnabled());
    EXPECT_FALSE(p->CheckBoxA1->isEnabled());
    EXPECT_EQ(p->UpDownArrows1->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(p->ExField3->alignment(), Qt::AlignCenter);
    // The System files address shows the absolute path of the data folder.
    EXPECT_EQ(p->AddressField->text(), QFileInfo(g_home->dataFolder()).absoluteFilePath());
    // The tooltips carry the live screen size as their upper bound. The vertical lower bound is 99
    // and the horizontal one is 0.
    EXPECT_EQ(p->ExFieldA2->toolTip(), QStringLiteral("The vertical location must be at least 99 pixels with no more than ")
                                           + QString::number(available().height()));
    EXPECT_EQ(p->ExFieldA1->toolTip(), QStringLiteral("The horizontal location must be at least 0 pixels with no more than ")
                                           + QString::number(available().width()));
    EXPECT_EQ(p->CheckBoxA3->toolTip(), QStringLiteral("If it's enabled, closing Preferences will automatically relaunch "
                                                       "Vistrelle to make sure that all new settings will reflected"));
    // Both timers run from start-up. The tests below call their actions directly rather than
    // waiting 250 ms for a tick.
    EXPECT_TRUE(p->Timer1->isActive());
    EXPECT_TRUE(p->Timer2->isActive());
    EXPECT_EQ(p->Timer1->interval(), 250);
}

// positionValid accepts only plain digits, optionally led by '+', within the inclusive range
// low..high. Decimals, separators, a minus sign, spaces, exponents and empty text all fail.
TEST(Preferences, PositionCheckBounds)
{
    const int w = available().width();
    const int h = available().height();
    struct Case { QString text; double low, high; bool valid; };
    // Edges of the range: for 0..1000, "0" and "1000" pass and "1001" fails. For 99..700, "98" and
    // "701" fail while "99" and "700" pass.
    const Case cases[] = {
        {"", 0, 1000, false},          {"12.5", 0, 1000, false},     {"1,024", 0, 1000, false},
        {"abc", 0, 1000, false},       {"-1", 0, 1000, false},       {"0", 0, 1000, true},
        {"1000", 0, 1000, true},       {"1001", 0, 1000, false},     {"98", 99, 700, false},
        {"99", 99, 700, true},         {"700", 99, 700, true},       {"701", 99, 700, false},
        {"+120", 99, 700, true},       {" 120", 99, 700, false},     {"1e2", 99, 700, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowP::positionValid(c.text, c.low, c.high), c.valid) << c.text.toStdString();

    // On the window: both fields are tested on every tick against the screen's available area.
    WindowP* p = WindowP::instance();
    // okay is the text Timer1 writes into OkayField0: "1" when both fields pass and "0" otherwise.
    struct Pair { QString left, top; const char* okay; };
    // Both bounds are inclusive, so width and height themselves pass and width + 1 or height + 1
    // fail. A top of 98 is under the vertical minimum, and an empty left fails.
    const Pair pairs[] = {{"100", "120", "1"},
                          {"0", QString::number(h), "1"},
                          {QString::number(w), "99", "1"},
                          {QString::number(w + 1), "120", "0"},
                          {"100", QString::number(h + 1), "0"},
                          {"100", "98", "0"},
                          {"", "120", "0"}};
    for (const Pair& c : pairs) {
        p->ExFieldA1->setText(c.left);
        p->ExFieldA2->setText(c.top);
        // The tick is run by hand, so the result can be read at once.
        p->Timer1_Action();
        EXPECT_EQ(p->OkayField0->text(), QString::fromLatin1(c.okay)) << c.left.toStdString() << " " << c.top.toStdString();
    }
}

// Timer2 enables Close from OkayField0. Empty text means Timer1 has not checked yet, so Close
// stays disabled. Either "0" or "1" enables it.
TEST(Preferences, CloseIsDisabledOnlyBeforeTheFirstCheck)
{
    WindowP* p = WindowP::instance();
    struct Case { const char* okay; bool enabled; };
    // "0" (a position out of range) no longer locks the window: Close brings it into range.
    const Case cases[] = {{"", false}, {"0", true}, {"1", true}};
    for (const Case& c : cases) {
        p->OkayField0->setText(QString::fromLatin1(c.okay));
        p->Timer2_Action();
        EXPECT_EQ(p->CloseButton1->isEnabled(), c.enabled) << c.okay;
    }
    // A new window starts with Close disabled.
    WindowP fresh;
    EXPECT_FALSE(fresh.CloseButton1->isEnabled());
    EXPECT_TRUE(fresh.OkayField0->text().isEmpty());
}

// Each check box has a text mirror holding "1" or "0". A new window starts with only Movie list
// (CheckBox3) checked, and its mirror already agrees.
TEST(Preferences, MirrorsStartFromTheirBoxes)
{
    WindowP fresh;
    EXPECT_TRUE(fresh.CheckBox3->isChecked());
    EXPECT_EQ(fresh.EditFieldC->text(), QStringLiteral("1"));
    for (QLineEdit* m : {fresh.EditFieldA1, fresh.EditFieldB, fresh.EditFieldA2, fresh.EditFieldA3})
        EXPECT_EQ(m->text(), QStringLiteral("0")) << m->objectName().toStdString();
}

// Toggling each box writes its mirror at once. The Auto shot box is also linked one way to the
// main window's CheckBox1.
TEST(Preferences, CheckBoxesFillTheirMirrorsAndAutoShotDrivesTheMainWindow)
{
    WindowP* p = WindowP::instance();
    Window1* main = Window1::instance();
    struct Pair { QCheckBox* box; QLineEdit* mirror; };
    const Pair pairs[] = {{p->CheckBoxA1, p->EditFieldA1}, {p->CheckBox2, p->EditFieldB}, {p->CheckBox3, p->EditFieldC},
                          {p->CheckBoxA2, p->EditFieldA2}, {p->CheckBoxA3, p->EditFieldA3}};
    for (const Pair& c : pairs) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        c.box->setChecked(true);
        EXPECT_EQ(c.mirror->text(), QStringLiteral("1"));
        c.box->setChecked(false);
        EXPECT_EQ(c.mirror->text(), QStringLiteral("0"));
    }
    // Checking Auto shot here checks the main window's box too.
    p->CheckBox2->setChecked(true);
    EXPECT_TRUE(main->CheckBox1->isChecked());
    // Nothing flows back from the main window's box.
    main->CheckBox1->setChecked(false);
    EXPECT_TRUE(p->CheckBox2->isChecked());
    EXPECT_EQ(p->EditFieldB->text(), QStringLiteral("1"));
    // Unchecking carries across as well, so both states flow from Preferences to the main window.
    p->CheckBox2->setChecked(false);
    EXPECT_FALSE(main->CheckBox1->isChecked());
}

// The filter on ExField3 and ExField4 clears the whole field as soon as its text stops being a
// number.
TEST(Preferences, NumberFilterEmptiesAnyTextThatIsNoNumber)
{
    WindowP* p = WindowP::instance();
    p->show();
    struct Case { QLineEdit* field; const char* typed; const char* result; };
    // Each key is filtered in turn. In "12a", the 'a' leaves "12a", which is cleared. In "1 2",
    // the space leaves "1 " and clears the field, then "2" is typed into the empty field. Decimals
    // such as "4.5" are kept.
    const Case cases[] = {{p->ExField3, "12a", ""},  {p->ExField3, "45", "45"},   {p->ExField3, "4.5", "4.5"},
                          {p->ExField3, "-", ""},    {p->ExField3, "1 2", "2"},   {p->ExField4, "650", "650"}};
    for (const Case& c : cases) {
        c.field->clear();
        QTest::keyClicks(c.field, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.result)) << c.typed;
    }
    // A pasted text that is no number goes as a whole, a number stays as it is.
    p->ExField4->setText(QStringLiteral("300"));
    QGuiApplication::clipboard()->setText(QStringLiteral("12 MB"));
    p->ExField4->selectAll();
    p->ExField4->paste();
    EXPECT_EQ(p->ExField4->text(), QString());
    // The filter only checks that the text is a number, not its range, so 5000 stays.
    p->ExField4->setText(QStringLiteral("5000"));
    EXPECT_EQ(p->ExField4->text(), QStringLiteral("5000"));
    // Fields are set back to ordinary values for the tests that follow.
    p->ExField3->setText(QStringLiteral("120"));
    p->ExField4->setText(QStringLiteral("300"));
    p->hide();
}

// arrowDown moves towards 300 and arrowUp towards 1000. Each clamps only at the bound it moves to:
// "120" goes down to 300 and "5000" up to 1000, but "5000" goes down to 4999 and "-5" up to -4.
TEST(Preferences, ArrowsStepByOneAndClampOnlyTheBoundTheyMoveTowards)
{
    struct Case { const char* text; int down; int up; };
    // Text that is no number behaves like 0: down gives 300 and up gives 1. A decimal is cut
    // first, so "650.7" gives 649 and 651.
    const Case cases[] = {{"300", 300, 301}, {"301", 300, 302},  {"650", 649, 651},   {"999", 998, 1000},
                          {"1000", 999, 1000}, {"5000", 4999, 1000}, {"120", 300, 121}, {"", 300, 1},
                          {"650.7", 649, 651}, {"-5", 300, -4},   {"abc", 300, 1},    {"1e12", 2147483647, 1000}};
    for (const Case& c : cases) {
        EXPECT_EQ(WindowP::arrowDown(QString::fromLatin1(c.text)), c.down) << c.text;
        EXPECT_EQ(WindowP::arrowUp(QString::fromLatin1(c.text)), c.up) << c.text;
    }
    // The arrows themselves: the upper half steps up, the lower half down.
    WindowP* p = WindowP::instance();
    p->ExField4->setText(QStringLiteral("650"));
    // The arrows are 23 pixels tall. y = 3 hits the upper half and steps up (650 to 651), and y =
    // 20 hits the lower half, so two clicks bring the value down to 649.
    QTest::mouseClick(p->UpDownArrows1, Qt::LeftButton, {}, QPoint(6, 3));
    EXPECT_EQ(p->ExField4->text(), QStringLiteral("651"));
    QTest::mouseClick(p->UpDownArrows1, Qt::LeftButton, {}, QPoint(6, 20));
    QTest::mouseClick(p->UpDownArrows1, Qt::LeftButton, {}, QPoint(6, 20));
    EXPECT_EQ(p->ExField4->text(), QStringLiteral("649"));
    // ExField4 is put back to 300.
    p->ExField4->setText(QStringLiteral("300"));
}

// rec.files gives the path that the file chooser returns, and rec.messages collects the texts of
// messages shown.
TEST(Preferences, LocateAndRemoveAMediaPlayer)
{
    Recorder rec;
    WindowP* p = WindowP::instance();
    const QString dir = g_home->path(QStringLiteral("players it's $(touch canary)"));
    QDir().mkpath(dir);
    const QString program = dir + QStringLiteral("/my player");
    writeFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString desktop = dir + QStringLiteral("/viewer.desktop");
    writeFile(desktop, "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n");
    const QString plain = dir + QStringLiteral("/notes.txt");
    writeFile(plain, "not a player\n");
    // A file name containing a line break, which the Set button must refuse.
    const QString broken = dir + QStringLiteral("/two\nlines");
    writeFile(broken, "#!/bin/sh\n");
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Every player field starts at "/old", so any change to a field other than player 4 shows.
    for (QLineEdit* f : {p->PlayerField1, p->PlayerField2, p->PlayerField3, p->PlayerField4, p->PlayerField5}) {
        f->setText(QStringLiteral("/old"));
        f->setToolTip(QStringLiteral("/old"));
    }
    // The cases run in order, so the refused rows leave player 4 at the desktop path from the row
    // before them. Each refused row also shows one message.
    struct Case { QString chosen; QString text; int messages; };
    const Case cases[] = {
        {QString(), QStringLiteral("/old"), 0},                     // cancelled
        {program, program, 0},                                      // a program
        {desktop, desktop, 0},                                      // an application's .desktop file
        {dir + QStringLiteral("/gone"), desktop, 1},                // missing: Error - 0002
        {plain, desktop, 1},                                        // neither: refused
        {broken, desktop, 1},                                       // a line break: refused
    };
    for (const Case& c : cases) {
        rec.messages.clear();
        // A list with one empty path means the chooser was cancelled, and both the field and its
        // tooltip keep "/old".
        rec.files = QStringList{c.chosen.isEmpty() ? QString() : c.chosen};
        p->LocateButton4->click();
        EXPECT_EQ(p->PlayerField4->text(), c.text) << c.chosen.toStdString();
        EXPECT_EQ(p->PlayerField4->toolTip(), c.text) << c.chosen.toStdString();
        EXPECT_EQ(rec.messages.size(), c.messages) << c.chosen.toStdString();
    }
    rec.messages.clear();
    rec.files = QStringList{dir + QStringLiteral("/gone")};
    p->LocateButton4->click();
    // A path that no longer exists gives exactly this one message.
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("An error has occured. Error - 0002")});
    // Only player 4 changed.
    for (QLineEdit* f : {p->PlayerField1, p->PlayerField2, p->PlayerField3, p->PlayerField5})
        EXPECT_EQ(f->text(), QStringLiteral("/old"));

    // Remove empties the text and keeps the help tag.
    p->RemoveButton4->click();
    EXPECT_EQ(p->PlayerField4->text(), QString());
    // Remove empties the text but keeps the tooltip, which still names the last path set.
    EXPECT_EQ(p->PlayerField4->toolTip(), desktop);
    EXPECT_EQ(p->PlayerField3->text(), QStringLiteral("/old"));
    // No command was run from the folder name.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("canary"))));
    // The other player fields are emptied, so later saves do not write "/old".
    for (QLineEdit* f : {p->PlayerField1, p->PlayerField2, p->PlayerField3, p->PlayerField5}) f->clear();
}

// Set takes a chosen folder into both the text and the tooltip of the disabled DefaultField1. A
// cancel or a refused path keeps the previous folder.
TEST(Preferences, SelectTheDefaultExportFolder)
{
    Recorder rec;
    WindowP* p = WindowP::instance();
    const QString folder = g_home->path(QStringLiteral("Exports it's $(x)"));
    QDir().mkpath(folder);
    p->DefaultField1->clear();
    rec.files = QStringList{folder};
    p->SetButton1->click();
    EXPECT_EQ(p->DefaultField1->text(), folder);
    EXPECT_EQ(p->DefaultField1->toolTip(), folder);
    rec.files = QStringList{QString()};
    p->SetButton1->click();
    EXPECT_EQ(p->DefaultField1->text(), folder);
    // A path with a line break is refused with one message, and the field is left unchanged.
    rec.files = QStringList{g_home->path(QStringLiteral("two\nlines"))};
    p->SetButton1->click();
    EXPECT_EQ(p->DefaultField1->text(), folder);
    EXPECT_EQ(rec.messages.size(), 1);
    p->DefaultField1->clear();
}

// Close saves both settings files, hides Preferences, shows the main window, and starts the
// relaunch helper only when Require restart is checked.
TEST(Preferences, CloseSavesShowsTheMainWindowHidesAndRelaunchesWhenAsked)
{
    // The recorder takes the place of the real start, so the test process is not relaunched.
    RelaunchRecorder relaunch;
    WindowP* p = WindowP::instance();
    App* app = App::instance();
    p->ExFieldA1->setText(QStringLiteral("100"));
    p->ExFieldA2->setText(QStringLiteral("120"));
    p->PlayerField2->setText(QStringLiteral("/usr/bin/mplayer"));
    p->LabelField3->setText(QStringLiteral("  Trailers  "));
    p->CheckBoxA3->setChecked(false);
    Window1::instance()->hide();
    p->show();
    p->CloseButton1_Action();
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(Window1::instance()->isVisible());
    EXPECT_EQ(relaunch.calls, 0);
    // dFdr2 is the preferences file. Entry 0 holds the left position, 1 the top, 6 player 2's path
    // and 14 the Require restart flag.
    const QStringList prefs = fileLines(app->dFdr2);
    ASSERT_EQ(prefs.size(), 15);
    EXPECT_EQ(prefs.at(0), QStringLiteral("100"));
    EXPECT_EQ(prefs.at(1), QStringLiteral("120"));
    EXPECT_EQ(prefs.at(6), QStringLiteral("/usr/bin/mplayer"));
    EXPECT_EQ(prefs.at(14), QStringLiteral("0"));
    // dFdr4 holds 10 entries. Entry 2 holds LabelField3's text, trimmed from "  Trailers  " to
    // "Trailers".
    const QStringList urls = fileLines(app->dFdr4);
    ASSERT_EQ(urls.size(), 10);
    EXPECT_EQ(urls.at(2), QStringLiteral("Trailers"));

    // With "Require restart" on, the helper beside the executable is started with this process's id.
    p->CheckBoxA3->setChecked(true);
    p->show();
    p->CloseButton1_Action();
    EXPECT_FALSE(p->isVisible());
    ASSERT_EQ(relaunch.calls, 1);
    // The helper is Resources/Relaunch beside the executable. Its first argument is this process's
    // id and its second the executable's path.
    EXPECT_EQ(relaunch.program, QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/Relaunch"));
    EXPECT_TRUE(QFileInfo(relaunch.program).isExecutable());
    ASSERT_GE(relaunch.args.size(), 2);
    EXPECT_EQ(relaunch.args.at(0), QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(relaunch.args.at(1), QCoreApplication::applicationFilePath());
    // The saved flag now reads "1".
    EXPECT_EQ(fileLines(app->dFdr2).at(14), QStringLiteral("1"));
    // Shared fields are put back, so later saves do not carry these values.
    p->CheckBoxA3->setChecked(false);
    p->PlayerField2->clear();
    p->LabelField3->clear();
}

// The placement rule gives a top under 99 on a low screen (here the 800 x 600 offscreen screen),
// and the position fields are hidden: Default then Close must still close, and what is saved
// passes the check.
TEST(Preferences, DefaultThenCloseStillClosesAndSavesAPositionInRange)
{
    // Default places the main window's size at the centre of the available area, truncating to
    // whole pixels. For example, a 640 x 480 window on an 800 x 600 area at 0,0 gives 80 and 60.
    WindowP* p = WindowP::instance();
    Window1* main = Window1::instance();
    const QRect a = available();
    // The main window is placed inside the available area, so Default takes the centring path and
    // not the 480 and 360 fallback.
    main->move(a.left() + 5, a.top() + 5);
    p->PushButton1_Action();
    const int x = int(a.left() + (a.width() - main->width()) / 2.0);
    const int y = int(a.top() + (a.height() - main->height()) / 2.0);
    EXPECT_EQ(p->ExFieldA1->text(), QString::number(x));
    EXPECT_EQ(p->ExFieldA2->text(), QString::number(y));
    // On a taller screen, the top is forced below 99, as a low screen would give.
    if (y >= 99) p->ExFieldA2->setText(QStringLiteral("69"));   // a taller screen: the top a low one gives

    p->show();
    // Timer1 marks the position out of range ("0"), yet Timer2 still enables Close.
    p->Timer1_Action();
    p->Timer2_Action();
    EXPECT_EQ(p->OkayField0->text(), QStringLiteral("0"));
    ASSERT_TRUE(p->CloseButton1->isEnabled());
    // A real mouse click runs Close through the button's own signal.
    QTest::mouseClick(p->CloseButton1, Qt::LeftButton);
    EXPECT_FALSE(p->isVisible());
    const QStringList prefs = fileLines(App::instance()->dFdr2);
    ASSERT_EQ(prefs.size(), 15);
    EXPECT_TRUE(WindowP::positionValid(prefs.at(0), 0, a.width())) << prefs.at(0).toStdString();
    EXPECT_TRUE(WindowP::positionValid(prefs.at(1), 99, a.height())) << prefs.at(1).toStdString();
    // The out-of-range top is saved as 99, the vertical minimum.
    EXPECT_EQ(prefs.at(1), QStringLiteral("99"));
    // Close also wrote the corrected values back into the fields, so the next check passes.
    p->Timer1_Action();
    EXPECT_EQ(p->OkayField0->text(), QStringLiteral("1"));

    // With the main window left of the available area, Default gives 480 and 360.
    main->move(a.left() - 50, a.top() + 5);
    p->PushButton1_Action();
    EXPECT_EQ(p->ExFieldA1->text(), QStringLiteral("480"));
    EXPECT_EQ(p->ExFieldA2->text(), QStringLiteral("360"));
    EXPECT_EQ(main->x(), a.left() - 50);   // no window moves

    // Texts that are no position are replaced by the placement rule's, brought into range.
    p->ExFieldA1->setText(QStringLiteral("abc"));
    p->ExFieldA2->setText(QStringLiteral("1,024"));
    p->show();
    p->CloseButton1_Action();
    const QStringList again = fileLines(App::instance()->dFdr2);
    EXPECT_TRUE(WindowP::positionValid(again.at(0), 0, a.width())) << again.at(0).toStdString();
    EXPECT_TRUE(WindowP::positionValid(again.at(1), 99, a.height())) << again.at(1).toStdString();
}

// With the data folder gone, Open shows no message.
TEST(Preferences, OpenWithTheDataFolderGoneDoesNothing)
{
    Recorder rec;
    App* app = App::instance();
    // The folder path is saved and restored around the click, so later tests see the real folder.
    const QString saved = app->dFdr;
    app->dFdr = g_home->path(QStringLiteral("no such folder"));
    WindowP::instance()->OpenButton->click();
    app->dFdr = saved;
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST(Preferences, MenuStateWithThePreferencesWindowInFront)
{
    WindowP* p = WindowP::instance();
    // Both menus are made visible first, so the checks below show that enableMenuItems hides
    // DVDMenu and leaves PlaylistMenu visible.
    MenuBar1::item(QStringLiteral("PlaylistMenu"))->setVisible(true);
    MenuBar1::item(QStringLiteral("DVDMenu"))->setVisible(true);
    // The menu state is set as it is when Preferences is in front.
    MenuBar1::enableMenuItems(p);
    struct State { const char* name; bool enabled; bool visible; };
    const State states[] = {
        {"HelpAbout", false, true},     {"HelpCheckUpdate", false, true}, {"HelpDownload", false, true},
        {"HelpGuide", false, true},     {"HelpSupport", false, true},     {"HelpPrefs", false, true},
        {"HelpWeb", false, true},       {"HelpHistory", false, true},     {"HelpMail", false, true},
        {"FileNew", false, true},       {"FileClose", false, true},       {"FileSave", false, true},
        {"FileSaveAs", false, true},    {"FileQuit", false, true},        {"PlaylistMenu", false, true},
        {"MovieMenu", true, false},     {"DVDMenu", true, false},
        // Left to the bar's own AutoEnable:
        {"FileImport", true, true},     {"FileExport", true, true},       {"EditSelectAll", true, true},
        {"EditUndo", false, true},      {"View50", true, true},           {"WindowShowDVD", true, true},
        {"FileMenu", true, true},       {"HelpMenu", true, true},
    };
    for (const State& s : states) {
        QAction* a = MenuBar1::item(QString::fromLatin1(s.name));
        ASSERT_NE(a, nullptr) << s.name;
        EXPECT_EQ(a->isVisible(), s.visible) << s.name;
        if (s.visible) EXPECT_EQ(a->isEnabled(), s.enabled) << s.name;   // a hidden action reports itself disabled
    }
    // The window carries the shared bar.
    auto* bar = p->findChild<QMenuBar*>(QStringLiteral("MenuBar1"));
    ASSERT_NE(bar, nullptr);
    // The bar has eight top-level actions, and the sixth is the shared DVDMenu action.
    EXPECT_EQ(bar->actions().size(), 8);
    EXPECT_EQ(bar->actions().at(5), MenuBar1::item(QStringLiteral("DVDMenu")));
}

namespace {

// Root writes through every permission, so the permission rows run as "nobody" in a child process.
constexpr uid_t kNobody = 65534;

// Runs fn as an unprivileged user (in a child when the tests run as root) and gives back its text.
QString asUnprivileged(const std::function<QString()>& fn)
{
    // A process that is not root runs the function in place, with no child.
    if (geteuid() != 0) return fn();
    int fds[2];
    if (pipe(fds) != 0) return QStringLiteral("no pipe");
    // Only the child runs fn, so a function that changes files does so with nobody's rights.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QString out = QStringLiteral("could not drop root");
        // The group is dropped before the user, because after setuid the process could no longer
        // change its group. If either call fails, the child reports "could not drop root".
        if (setgid(kNobody) == 0 && setuid(kNobody) == 0) out = fn();
        const QByteArray b = out.toUtf8();
        (void)!write(fds[1], b.constData(), size_t(b.size()));
        // _exit ends the child without running the exit handlers and destructors it inherited from
        // the test process.
        _exit(0);
    }
    // The parent closes its write end before reading, so read sees end of file once the child
    // exits. Without this, the loop would wait for ever.
    close(fds[1]);
    QByteArray got;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    close(fds[0]);
    // The child is reaped, so no zombie is left behind.
    waitpid(pid, nullptr, 0);
    return QString::fromUtf8(got);
}

// A tiny tmpfs filled to its last byte, or an empty path where mounting is not allowed.
struct FullDisk {
    QString path;
    // Mounting needs root, so for any other user, or when the mount fails, path stays empty and
    // the caller skips.
    explicit FullDisk(const QString& at)
    {
        QDir().mkpath(at);
        const QByteArray p = QFile::encodeName(at);
        // The 64k size keeps the disk small enough to fill quickly, and mode 0777 lets the
        // unprivileged user write in it.
        if (geteuid() != 0 || mount("tmpfs", p.constData(), "tmpfs", 0, "size=64k,mode=0777") != 0) return;
        path = at;
    }
    void fill() const
    {
        QFile f(path + QStringLiteral("/filler"));
        // Unbuffered makes each write reach the file system, so the loop ends at the first write
        // that finds no space.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
        const QByteArray block(512, 'x');
        while (f.write(block) > 0) {}
    }
    ~FullDisk()
    {
        // Only a disk that was actually mounted is unmounted.
        if (!path.isEmpty()) umount(QFile::encodeName(path).constData());
    }
};

// A temporary folder that the unprivileged user can enter: the temporary folder itself (which may be
// the user's alone), else /tmp or /var/tmp; "" when none will do.
QString temporaryFolderForAll()
{
    // Each candidate is tried in turn with access(X_OK) as the unprivileged user, where "0" means
    // it may enter. The first one that passes is returned.
    for (const QString& folder : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
        const QByteArray native = QFile::encodeName(folder);
        if (asUnprivileged([&] { return QString::number(::access(native.constData(), X_OK)); }) == QStringLiteral("0"))
            return folder;
    }
    return QString();
}

// Sixteen lines, longer than the five written below. A write that only overwrote the start of the
// file would leave the old tail behind and fail the comparison.
const QByteArray kOldPrefs = "100\n120\n45\n1\n0\n\n\n\n\n\n\n1\n300\n0\n0\n# an older, longer file\n";

} // namespace

// Each way a settings file can refuse its write, against what ends up in the file and what is said.
TEST(Preferences, SettingsWritesSaveOrSayWhy)
{
    // Without a folder the unprivileged user can enter, the rows cannot run.
    const QString base = temporaryFolderForAll();
    if (base.isEmpty()) GTEST_SKIP() << "no temporary folder that an unprivileged user may enter";
    // The XXXXXX is replaced with a unique name, and the folder is removed when root goes out of
    // scope.
    QTemporaryDir root(base + QStringLiteral("/prefs_XXXXXX"));
    ASSERT_TRUE(root.isValid());
    // A wide permission set lets the child, running as another user, reach the row folders
    // beneath.
    QFile::setPermissions(root.path(), QFileDevice::Permissions(0x7777));
    const QStringList lines{"10", "110", "120", "0", "1"};
    // writeLines ends every line, the last included, with a newline.
    const QByteArray written = "10\n110\n120\n0\n1\n";
    struct Row { const char* name; QFileDevice::Permissions folder; QFileDevice::Permissions file; bool saved;
                 const char* reason; };
    const auto rx = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // As the rows show, the file's own permission decides: a read-only folder with a writable file
    // still saves, and a read-only file fails with "Permission denied" whatever the folder allows.
    const Row rows[] = {
        {"writable folder and file", rx | QFileDevice::WriteOwner, rw, true, ""},
        {"read-only folder, writable file", rx, rw, true, ""},
        {"read-only folder and file", rx, QFileDevice::ReadOwner, false, "Permission denied"},
        {"writable folder, read-only file", rx | QFileDevice::WriteOwner, QFileDevice::ReadOwner, false,
         "Permission denied"},
    };
    int n = 0;
    for (const Row& r : rows) {
        const QString folder = root.path() + QStringLiteral("/row %1 '$(touch canary)'").arg(++n);
        const QString file = folder + QStringLiteral("/Preferences.txt");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(writeFile(file, kOldPrefs));
        // As root, folder and file are handed to nobody, so the owner permission bits below apply
        // to the child.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
            ASSERT_EQ(chown(QFile::encodeName(file).constData(), kNobody, kNobody), 0);
        }
        QFile::setPermissions(file, r.file);
        QFile::setPermissions(folder, r.folder);
        const QString said = asUnprivileged([&] {
            QString reason;
            return settings::writeLines(file, lines, &reason) ? QStringLiteral("saved") : reason;
        });
        // The folder gets its write right back, so it can be removed with the temporary root.
        QFile::setPermissions(folder, r.folder | QFileDevice::WriteOwner);
        EXPECT_EQ(readAll(file).toUtf8(), r.saved ? written : kOldPrefs) << r.name;
        if (r.saved)
            EXPECT_EQ(said, QStringLiteral("saved")) << r.name;
        else
            EXPECT_TRUE(said.contains(QString::fromLatin1(r.reason))) << r.name << ": " << said.toStdString();
        // Exactly one file is left, so no temporary file from the write remains in any row.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << r.name << ": no temporary file left";
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/canary")));

    // A full disk: the old files stay whole, and Close says once which files kept them, and why.
    FullDisk disk(root.path() + QStringLiteral("/full disk"));
    if (disk.path.isEmpty()) {
        std::cout << "[ SKIPPED  ] the full-disk row needs root and tmpfs mounts\n";
        return;
    }
    App* app = App::instance();
    // Both paths are redirected into the full disk and restored at the end of the test.
    const QString savedPrefs = app->dFdr2, savedUrls = app->dFdr4;
    app->dFdr2 = disk.path + QStringLiteral("/Preferences.txt");
    app->dFdr4 = disk.path + QStringLiteral("/URLs.txt");
    ASSERT_TRUE(writeFile(app->dFdr2, kOldPrefs));
    ASSERT_TRUE(writeFile(app->dFdr4, "A\n"));
    // The disk is filled only after the old files are written, so they exist whole before the save
    // is tried.
    disk.fill();
    Recorder rec;
    // A long label makes the URL file's new text larger than its old "A\n".
    WindowP::instance()->LabelField1->setText(QStringLiteral("a label long enough to need a block"));
    // RecordSettings tries both files. Each keeps its old content, and a single message names
    // both.
    WindowP::instance()->RecordSettings();
    EXPECT_EQ(readAll(app->dFdr2).toUtf8(), kOldPrefs);
    EXPECT_EQ(readAll(app->dFdr4), QStringLiteral("A\n"));
    ASSERT_EQ(rec.messages.size(), 1);
    // The message starts with the preferences file's path and the system's reason, then names the
    // URL file too.
    EXPECT_TRUE(rec.messages.first().startsWith(QStringLiteral("The settings could not be saved.\n\n") + app->dFdr2
                                                + QStringLiteral("\nNo space left on device")))
        << rec.messages.first().toStdString();
    EXPECT_TRUE(rec.messages.first().contains(app->dFdr4));
    app->dFdr2 = savedPrefs;
    app->dFdr4 = savedUrls;
    WindowP::instance()->LabelField1->clear();
}
