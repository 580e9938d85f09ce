// The main window's toolbar, favourite sites, quick capture, Help items, maker link and About window.
#include "support/TestSupport.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "core/Toolbars.h"
#include "core/WindowP.h"
#include "mainwindow/AboutWindow.h"
#include "mainwindow/Window1.h"
#include "platform/Messages.h"
#include "platform/Reveal.h"
#include "profile/Window4.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QUrlQuery>
#include <memory>

using namespace testsupport;

// Records the addresses the program hands to the browser, the file manager and the mail program.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Installs this object as the handler for all five schemes, so QDesktopServices::openUrl calls
    // the slot named "open" instead of starting a real program; the lookup is by slot name, which
    // needs Q_OBJECT and the moc include near the end of the file.
    UrlRecorder()
    {
        for (const char* scheme : {"http", "https", "file", "mailto", "ftp"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Removes the handlers, so later opens go back to the desktop's programs; there is one handler
    // per scheme, so a second recorder alive at the same time would take over the first one's
    // schemes.
    ~UrlRecorder() override
    {
        for (const char* scheme : {"http", "https", "file", "mailto", "ftp"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Every address handed to openUrl while this recorder is installed, in call order and with no
    // duplicates removed.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

namespace {

// Created in the environment's SetUp before any test runs and deleted in TearDown; all paths in
// the tests are built from it.
TempHome* g_home = nullptr;

// Counts the pushes of a button.
struct Pushes {
    // The lambda captures this, so the connection must not outlive the object.
    explicit Pushes(QPushButton* b) { c = QObject::connect(b, &QPushButton::clicked, [this] { ++n; }); }
    // The button outlives the counter, so without this disconnect a later click would increment
    // freed memory.
    ~Pushes() { QObject::disconnect(c); }
    int count() const { return n; }
    int n = 0;
    QMetaObject::Connection c;
};

// One program start for the whole test program, with five favourite sites in "URLs.txt".
class ServicesEnvironment : public ::testing::Environment {
public:
    // Writes the preferences and sites files before App::start so the start reads them. URLs.txt
    // holds five labels, then a blank line, then five addresses; the fifth label and the fifth
    // address are both empty.
    void SetUp() override
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");   // no file manager to talk to: the reveal opens the folder
        g_home = new TempHome;
        QDir().mkpath(g_home->dataFolder());
        writeFile(g_home->dataFolder() + QStringLiteral("/Preferences.txt"),
                  "100\n80\n120\n0\n0\n\n\n\n\n\n\n1\n300\n0\n0\n");
        writeFile(g_home->dataFolder() + QStringLiteral("/URLs.txt"),
                  "Alpha\nBeta & Co\nGamma\nBeta & Co\n\n"
                  "http://alpha.test/\nhttps://beta.test/b?x=1\nfile:///etc/passwd\nhttp://beta2.test/\n\n");
        // Any failure here stops the environment's set-up, because every test relies on the
        // running program and its windows.
        ASSERT_TRUE(App::start());
        // Tests hide the main window and close the About window; without this, closing the last
        // visible window would end the application.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        delete g_home;
        g_home = nullptr;
    }
};
// AddGlobalTestEnvironment takes ownership of the environment; the pointer is kept only so that
// registration runs during static initialisation.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ServicesEnvironment);

Window1* main1() { return Window1::instance(); }

// The toolbar and the maker label, when the main window's layout has not made them.
void ensureControls()
{
    // Tests that use the toolbar or the maker label call this first, because the layout may leave
    // either of them null.
    Window1* w = main1();
    if (w->toolbar && w->ZKWTText) return;
    if (!w->toolbar) w->toolbar = new Toolbar1(w);
    if (!w->ZKWTText) w->ZKWTText = new QLabel(w);
    // The Sites test below checks that a toolbar choice opens its site once, which depends on the
    // repeated wiring not adding a second connection.
    w->setupServices();
    w->setupServices();   // a second run wires nothing twice
}

// Stand-ins on the path for ImageMagick's import (writes a PNG to its last argument, or fails when
// IMPORT_CANCEL is set) and for xdotool's window picker (prints a window id, or fails when
// PICK_CANCEL is set). Both log their arguments. Without the picker, import picks by itself.
class StandInImport {
public:
    // The import script logs its arguments, exits with status 1 when IMPORT_CANCEL is set, walks
    // the argument list to the last argument, and has convert write an 8x8 red PNG there. The
    // xdotool script logs its arguments, exits with status 1 when PICK_CANCEL is set, and
    // otherwise prints a fixed id.
    explicit StandInImport(bool withPicker = true)
    {
        const QString tools = g_home->path(QStringLiteral("bin/capture"));
        const QString pickers = g_home->path(QStringLiteral("bin/picker"));
        QDir().mkpath(tools);
        QDir().mkpath(pickers);
        script(tools + QStringLiteral("/import"),
               "#!/bin/sh\n"
               "printf 'import %s\\n' \"$*\" >> \"$CAPTURE_LOG\"\n"
               "[ -n \"$IMPORT_CANCEL\" ] && exit 1\n"
               "for last; do :; done\n"
               "exec /usr/bin/convert -size 8x8 xc:red \"png:$last\"\n");
        script(pickers + QStringLiteral("/xdotool"),
               "#!/bin/sh\n"
               "printf 'xdotool %s\\n' \"$*\" >> \"$CAPTURE_LOG\"\n"
               "[ -n \"$PICK_CANCEL\" ] && exit 1\n"
               "echo 4194317\n");
        oldPath_ = qgetenv("PATH");
        // With the picker, its folder comes first on PATH. Without it, only the import folder is
        // on PATH, so no xdotool can be found.
        qputenv("PATH", withPicker ? (pickers + QLatin1Char(':') + tools).toUtf8() : tools.toUtf8());
        log_ = g_home->path(QStringLiteral("capture.log"));
        // Each instance starts with an empty log, so the counts of calls() cover only the current
        // test.
        QFile::remove(log_);
        qputenv("CAPTURE_LOG", log_.toUtf8());
    }
    ~StandInImport()
    {
        // Restores PATH and clears both cancel variables so they do not leak into later tests;
        // CAPTURE_LOG stays set and points at a file that the next instance removes.
        qputenv("PATH", oldPath_);
        qunsetenv("IMPORT_CANCEL");
        qunsetenv("PICK_CANCEL");
    }
    // Each call made by either script is one line, so the size of this list is the number of calls
    // made so far.
    QStringList calls() const { return readAll(log_).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

private:
    static void script(const QString& path, const QByteArray& text)
    {
        writeFile(path, text);
        // Adds the owner's execute bit to the existing permissions; without it, the program could
        // not run the file found on PATH.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    QString log_;
    QByteArray oldPath_;
};

QStringList pngsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
}

QString desktop() { return g_home->path(QStringLiteral("Desktop")); }

} // namespace

// siteForEntry gives the 1-based number of the first label exactly equal to the entry, or 0 when
// none is equal.
TEST(Sites, EntryStandsForTheFirstEqualLabel)
{
    struct Case { QString entry; QStringList labels; int site; };
    const QList<Case> cases = {
        {QString(), {"", "", "", "", ""}, 1},                     // first run: every empty entry is site 1
        {"News", {"Home", "News", "Maps", "News", "Mail"}, 2},     // same label twice: the earlier site
        {"Mail", {"Home", "News", "Maps", "News", "Mail"}, 5},
        {"news", {"Home", "News", "Maps", "News", "Mail"}, 0},     // letter case counts
        {"Other", {"Home", "News", "Maps", "News", "Mail"}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Window1::siteForEntry(c.entry, c.labels), c.site) << c.entry.toStdString();

    EXPECT_FALSE(Window1::siteFieldIsLive(QString()));
    EXPECT_FALSE(Window1::siteFieldIsLive(QStringLiteral("http://")));
    EXPECT_TRUE(Window1::siteFieldIsLive(QStringLiteral("http://x")));
    EXPECT_TRUE(Window1::siteFieldIsLive(QStringLiteral("https://")));
}

TEST(Sites, DropDownOpensTheStartUpAddressWhileTheLiveFieldIsSet)
{
    ensureControls();
    Window1* w = main1();
    ASSERT_NE(w->URLsMenu, nullptr);
    const QList<QAction*> entries = w->URLsMenu->actions();
    // One menu entry per label, including the empty fifth label and the repeated "Beta & Co".
    ASSERT_EQ(entries.size(), 5);
    WindowP* prefs = WindowP::instance();
    // Created after the menu is read so that only the triggers below are recorded.
    UrlRecorder urls;

    entries.at(1)->trigger();   // "Beta & Co"
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.at(0), QUrl(QStringLiteral("https://beta.test/b?x=1")));

    urls.opened.clear();
    // Index 3 has the same label as index 1, so it resolves to site 2 and opens beta.test rather
    // than the fourth address, beta2.test.
    entries.at(3)->trigger();   // the second "Beta & Co" stands for site 2
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.at(0).host(), QStringLiteral("beta.test"));

    // An edited field still opens the address read at start-up; an empty one or "http://" opens nothing.
    urls.opened.clear();
    prefs->URLField2->setText(QStringLiteral("http://elsewhere.test/"));
    entries.at(1)->trigger();
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.at(0).host(), QStringLiteral("beta.test"));
    urls.opened.clear();
    for (const QString& field : {QString(), QStringLiteral("http://")}) {
        prefs->URLField2->setText(field);
        entries.at(1)->trigger();
    }
    EXPECT_TRUE(urls.opened.isEmpty());
    // Puts back a live value so that later tests see site 2 switched on.
    prefs->URLField2->setText(QStringLiteral("https://beta.test/b?x=1"));

    // The toolbar's own report of a choice leads to the same site, once.
    urls.opened.clear();
    // The toolbar's signal carries the chosen label as its second argument; that label is looked
    // up the same way as a menu entry.
    emit w->toolbar->DropDownMenuAction(QString(), QStringLiteral("Beta & Co"));
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.at(0).host(), QStringLiteral("beta.test"));
    urls.opened.clear();

    // Site 3's address is not a web address, and site 5 has no label, address or field: nothing opens.
    entries.at(2)->trigger();
    // Site 3's label is "Gamma" and its address is a file: address.
    entries.at(4)->trigger();
    EXPECT_TRUE(urls.opened.isEmpty());
}

TEST(Toolbar, ItemsPushTheirButtonsAndShowDocksThePanel)
{
    Window1* w = main1();
    // Counts clicks on the preferences button, so the toolbar item is shown to go through the
    // button rather than around it.
    Pushes prefs(w->PrefButton1);
    w->Toolbar1_Action(QStringLiteral("ToolItemPreferences"));
    EXPECT_EQ(prefs.count(), 1);
    // Hides the preferences window and shows the main window again, so the later steps and tests
    // start from the main window.
    WindowP::instance()->hide();
    w->show();

    // With the window at x 100 and 816 wide, its right edge is at 916; the panel is expected at x
    // 926, ten pixels past that edge, and at the window's own y of 80.
    w->move(100, 80);
    w->resize(816, 630);
    Window4::instance()->hide();
    w->Toolbar1_Action(QStringLiteral("ToolItemShow"));
    Window4* panel = Window4::instance();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->x(), 926);
    EXPECT_EQ(panel->y(), 80);
    EXPECT_EQ(w->WinField4->text(), QStringLiteral("1"));

    Pushes capture(w->QCaptureButton1);
    // An empty id and an unknown id must push neither the capture button nor the preferences
    // button again.
    w->Toolbar1_Action(QString());
    w->Toolbar1_Action(QStringLiteral("ToolItem1"));
    EXPECT_EQ(capture.count(), 0);
    EXPECT_EQ(prefs.count(), 1);
}

TEST(Capture, NameIsDateMinuteSecondAndLastThreeTicks)
{
    const QDateTime at(QDate(2026, 3, 7), QTime(14, 5, 9));
    // Worked number: the date 20260307, then minute 5 and second 9 with no leading zeros, then 789
    // from the ticks 123456789, gives 2026030759789.
    EXPECT_EQ(Window1::quickCaptureName(at, 123456789), QStringLiteral("2026030759789.png"));
    // A tick count below 1000 gives fewer digits: 42 stays 42 instead of being padded to 042.
    EXPECT_EQ(Window1::quickCaptureName(at, 42), QStringLiteral("202603075942.png"));
    // 10:01:23 and 10:12:03 with the same tick ending give the same name ...
    EXPECT_EQ(Window1::quickCaptureName(QDateTime(QDate(2026, 3, 7), QTime(10, 1, 23)), 1500),
              Window1::quickCaptureName(QDateTime(QDate(2026, 3, 7), QTime(10, 12, 3)), 2500));

    // ... so a name that is taken gets a new one instead of overwriting the earlier capture.
    const QString folder = g_home->path(QStringLiteral("names"));
    QDir().mkpath(folder);
    // When the plain name is free, it is used unchanged.
    EXPECT_EQ(Window1::uniqueCapturePath(folder, QStringLiteral("2026030759789.png")),
              folder + QStringLiteral("/2026030759789.png"));
    writeFile(folder + QStringLiteral("/2026030759789.png"), "earlier");
    // A dangling link at the "-2" name still counts as taken, so the next free name, "-3", is
    // returned.
    QFile::link(folder + QStringLiteral("/nowhere"), folder + QStringLiteral("/2026030759789-2.png"));
    EXPECT_EQ(Window1::uniqueCapturePath(folder, QStringLiteral("2026030759789.png")),
              folder + QStringLiteral("/2026030759789-3.png"));
}

TEST(Capture, FolderIsTheDefaultExportFolderOrTheDesktop)
{
    Window1* w = main1();
    QLineEdit* field = WindowP::instance()->DefaultField1;
    // The folder name holds a quote and shell command syntax. If a shell ever expanded it, a file
    // named canary would appear; the capture test checks for that.
    const QString odd = g_home->path(QStringLiteral("exports it's $(touch canary)"));
    QDir().mkpath(odd);
    const QString plainFile = g_home->path(QStringLiteral("not a folder"));
    writeFile(plainFile, "x");
    struct Case { QString text; QString folder; };
    // Only an existing absolute folder is used; an empty, missing, relative or non-folder value
    // falls back to the desktop, and a trailing slash is accepted.
    const QList<Case> cases = {
        {QString(), desktop()},
        {odd, odd},
        {odd + QStringLiteral("/"), odd},
        {g_home->path(QStringLiteral("deleted folder")), desktop()},
        {plainFile, desktop()},
        {QStringLiteral("relative/folder"), desktop()},
    };
    for (const Case& c : cases) {
        field->setText(c.text);
        // Both sides are made canonical, so a trailing slash or a symbolic link in the path does
        // not change the comparison.
        EXPECT_EQ(QDir(w->quickCaptureFolder()).canonicalPath(), QDir(c.folder).canonicalPath()) << c.text.toStdString();
    }
    field->clear();
}

TEST(Capture, WritesOnePngPerCaptureAndRevealsIt)
{
    StandInImport import;
    Window1* w = main1();
    const QString folder = g_home->path(QStringLiteral("shots it's $(touch canary)"));
    QDir().mkpath(folder);
    WindowP::instance()->DefaultField1->setText(folder);
    UrlRecorder urls;

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // The toolbar item and the button each make one capture, so two PNG files are expected.
    w->Toolbar1_Action(QStringLiteral("ToolItemQCapture"));
    w->QCaptureButton1->click();
    const QStringList shots = pngsIn(folder);
    ASSERT_EQ(shots.size(), 2) << shots.join(QLatin1Char(' ')).toStdString();
    // Eight date digits, then one or two for the minute, one or two for the second, one to three
    // from the ticks, and an optional "-N" added when the name was taken.
    const QRegularExpression form(QStringLiteral("^\\d{8}\\d{1,2}\\d{1,2}\\d{1,3}(-\\d+)?\\.png$"));
    for (const QString& s : shots) {
        EXPECT_TRUE(form.match(s).hasMatch()) << s.toStdString();
        // Only year and month are compared, so a capture made just after midnight still passes.
        EXPECT_TRUE(s.startsWith(today.left(6))) << s.toStdString();
        EXPECT_FALSE(QImage(folder + QLatin1Char('/') + s).isNull());
    }
    EXPECT_EQ(QFileInfo(w->lastCapture).absolutePath(), folder);
    // The canary must not exist in the home folder or in the working directory, wherever a shell
    // would have run the touch.
    EXPECT_FALSE(QFileInfo::exists(g_home->path(QStringLiteral("canary"))));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/canary")));

    // The picker's window went to import with a path of the program's own; the file manager was
    // asked to show the folder.
    const QStringList calls = import.calls();
    // Each capture logs a window pick and then one import call, so two captures give four lines.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls.at(0), QStringLiteral("xdotool selectwindow"));
    EXPECT_TRUE(calls.at(1).startsWith(QStringLiteral("import -window 4194317 /")));
    EXPECT_TRUE(calls.at(1).endsWith(QStringLiteral(".png")));
    // Import writes to an absolute path that is not inside the chosen folder, so the folder name
    // never reaches import's arguments.
    EXPECT_FALSE(calls.at(1).contains(QStringLiteral("shots")));
    // The reveal completes later through the event loop, so the test waits for two opens, one per
    // capture; with no D-Bus, each one opens the folder.
    ASSERT_TRUE(waitFor([&] { return urls.opened.size() == 2; }));
    EXPECT_EQ(urls.opened.at(0), QUrl::fromLocalFile(folder));

    // A cancelled pick or a failed capture writes and reveals nothing.
    urls.opened.clear();
    qputenv("PICK_CANCEL", "1");
    w->QCaptureButton1->click();
    // A cancelled pick adds only the xdotool line, so the count goes from 4 to 5.
    EXPECT_EQ(import.calls().size(), 5);   // import did not run
    qunsetenv("PICK_CANCEL");
    qputenv("IMPORT_CANCEL", "1");
    w->QCaptureButton1->click();
    EXPECT_EQ(pngsIn(folder).size(), 2);
    // A failed capture clears lastCapture rather than keeping the previous file.
    EXPECT_TRUE(w->lastCapture.isEmpty());
    // Runs the event loop for 200 ms, so that a reveal which arrived late would be recorded before
    // the check.
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(urls.opened.isEmpty());
    WindowP::instance()->DefaultField1->clear();
}

TEST(Capture, WithoutPickerOrDefaultFolderImportPicksAndTheDesktopTakesIt)
{
    // Without the picker, the capture asks import to pick, so its one call has no -window
    // argument.
    StandInImport import(false);
    Window1* w = main1();
    // The folder named "gone" is never created, so the capture falls back to the desktop.
    WindowP::instance()->DefaultField1->setText(g_home->path(QStringLiteral("gone")));
    UrlRecorder urls;
    // The desktop may already hold PNG files from earlier runs, so the test counts the difference.
    const int before = int(pngsIn(desktop()).size());
    w->QCaptureButton1->click();
    EXPECT_EQ(pngsIn(desktop()).size(), before + 1);
    EXPECT_EQ(QFileInfo(w->lastCapture).absolutePath(), desktop());
    const QStringList calls = import.calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_FALSE(calls.at(0).contains(QStringLiteral("-window")));
    ASSERT_TRUE(waitFor([&] { return urls.opened.size() == 1; }));
    EXPECT_EQ(urls.opened.at(0), QUrl::fromLocalFile(desktop()));
    WindowP::instance()->DefaultField1->clear();
}

TEST(Help, ItemsOpenTheMakersPages)
{
    Window1* w = main1();
    UrlRecorder urls;
    struct Case { const char* item; QString path; QString fragment; };
    const QList<Case> cases = {
        {"HelpWeb", "/redizovad/eng/vistrelle.php", QString()},
        {"HelpHistory", "/redizovad/eng/vistrelle.php", "history"},
        {"HelpGuide", "/redizovad/eng/vistrelle/usersguide.php", QString()},
        {"HelpSupport", "/index.php/board,20.0.html", QString()},
    };
    for (const Case& c : cases) {
        urls.opened.clear();
        // Each Help item opens one http address whose path and fragment are checked; only the
        // history item carries a fragment.
        EXPECT_FALSE(MenuBar1::dispatch(w, QString::fromLatin1(c.item)));
        ASSERT_EQ(urls.opened.size(), 1) << c.item;
        EXPECT_EQ(urls.opened.at(0).scheme(), QStringLiteral("http"));
        EXPECT_EQ(urls.opened.at(0).path(), c.path) << c.item;
        EXPECT_EQ(urls.opened.at(0).fragment(), c.fragment) << c.item;
    }

    urls.opened.clear();
    // The download item returns false and opens nothing.
    EXPECT_FALSE(w->_HelpDownload_Action());
    EXPECT_TRUE(urls.opened.isEmpty());

    EXPECT_FALSE(w->_HelpMail_Action());
    ASSERT_EQ(urls.opened.size(), 1);
    const QUrl mail = urls.opened.at(0);
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QString::fromLatin1(maker::kSupportMail));
    // The subject and body are compared fully decoded, so the spaces and the slash are checked as
    // text, whatever their encoding in the address.
    const QUrlQuery q(mail);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Vistrelle: Suggestions/Requests"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QStringLiteral("[Please note that you will not get a person reply]"));

    Pushes prefs(w->PrefButton1);
    EXPECT_FALSE(w->_HelpPrefs_Action());
    EXPECT_EQ(prefs.count(), 1);
    // Restores the main window in front, as the toolbar test does.
    WindowP::instance()->hide();
    w->show();
}

TEST(Help, MakerLinkOpensTheMakersHomePage)
{
    ensureControls();
    Window1* w = main1();
    UrlRecorder urls;
    // Calling the handler directly returns true and opens the maker's home page.
    EXPECT_TRUE(w->ZKWTText_MouseDown(3, 4));
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.at(0), QUrl(QString::fromLatin1(maker::kWebSite)));
    {
        EXPECT_EQ(w->ZKWTText->toolTip(), QStringLiteral("Click to visit Quonbury's website"));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // A real press on the label opens the page a second time, which shows the handler is wired
        // to the label's mouse events.
        QApplication::sendEvent(w->ZKWTText, &press);
        EXPECT_EQ(urls.opened.size(), 2);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(w->ZKWTText, &enter);
        // Entering the label shows a pointing hand, and leaving it restores the arrow.
        EXPECT_EQ(w->ZKWTText->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w->ZKWTText, &leave);
        EXPECT_EQ(w->ZKWTText->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST(About, OpensCentredOverTheMainWindowAndClosesBackToIt)
{
    Window1* w = main1();
    w->show();
    w->move(200, 100);
    w->resize(816, 630);
    // The main window is at 200, 100 and 816 wide, and the About window is 456 wide, so x 380 is
    // 200 + (816 − 456) / 2.
    EXPECT_FALSE(MenuBar1::dispatch(w, QStringLiteral("HelpAbout")));
    AboutWindow* about = AboutWindow::existing();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Vistrelle"));
    EXPECT_EQ(about->StaticText0->text(), QStringLiteral("About Vistrelle\n\nVersion 1.0.0"));
    EXPECT_EQ(about->StaticText1->text(), QStringLiteral("Vistrelle is programmed and distributed by"));
    EXPECT_EQ(about->StaticText2->text(), QStringLiteral("Quonbury"));
    EXPECT_EQ(about->pos(), QPoint(380, 44));
    EXPECT_EQ(about->size(), QSize(456, 500));
    // No close button and application modality leave the Close button as the only way out.
    EXPECT_FALSE(about->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(about->Canvas1->pixmap().isNull());
    EXPECT_TRUE(about->StaticText3->font().underline());
    EXPECT_EQ(about->StaticText3->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    about->Event_EnableMenuItems();
    for (const char* item : {"HelpAbout", "HelpPrefs", "HelpWeb", "HelpMail", "FileQuit"})
        if (QAction* a = MenuBar1::item(QString::fromLatin1(item))) EXPECT_FALSE(a->isEnabled()) << item;
    // File Close stays enabled while every checked item is disabled.
    if (QAction* a = MenuBar1::item(QStringLiteral("FileClose"))) EXPECT_TRUE(a->isEnabled());

    // A press on the link opens its own text once; the release does nothing more.
    UrlRecorder urls;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Press and release are both sent; only one open may be recorded, and it must be the link's
    // own text.
    QApplication::sendEvent(about->StaticText3, &press);
    QApplication::sendEvent(about->StaticText3, &release);
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.at(0), QUrl(about->StaticText3->text()));

    // No key closes it.
    for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
        QKeyEvent k(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(about, &k);
        // Keys are sent both to the window and to its Close button, so neither a default button
        // nor a focused button closes it.
        QApplication::sendEvent(about->CloseAbout, &k);
    }
    EXPECT_TRUE(about->isVisible());

    // Closing the About window must show the main window again, even when the main window was
    // hidden.
    w->hide();
    about->CloseAbout->click();
    EXPECT_TRUE(w->isVisible());
    // The window is deleted after it closes rather than at once, so the test waits until
    // existing() returns null.
    ASSERT_TRUE(waitFor([] { return AboutWindow::existing() == nullptr; }));

    // The next opening builds a new window.
    w->_HelpAbout_Action();
    ASSERT_NE(AboutWindow::existing(), nullptr);
    AboutWindow::existing()->CloseAbout->click();
    waitFor([] { return AboutWindow::existing() == nullptr; });
}

TEST(Reveal, FallsBackToOpeningTheFolder)
{
    UrlRecorder urls;
    const QString folder = g_home->path(QStringLiteral("reveal me"));
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/a.png"), "x");
    // D-Bus was unset at start-up, so showing the item falls back to opening the folder that
    // contains it.
    reveal::showItem(folder + QStringLiteral("/a.png"));
    ASSERT_TRUE(waitFor([&] { return !urls.opened.isEmpty(); }));
    EXPECT_EQ(urls.opened.at(0), QUrl::fromLocalFile(folder));

    urls.opened.clear();
    for (const char* address : {"", "http://", "javascript:alert(1)", "file:///etc/passwd", "ftp://x.test/"})
        EXPECT_FALSE(reveal::openWebAddress(QString::fromLatin1(address))) << address;
    EXPECT_TRUE(reveal::openWebAddress(QStringLiteral("https://x.test/a b")));
    EXPECT_TRUE(reveal::openWebAddress(QStringLiteral("www.x.test")));
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened.at(1).scheme(), QStringLiteral("http"));
}

#include "test_services.moc"

// A message naming a name of thousands of characters still fits the screen with its buttons, on
// the real box (the log and the tests' responder get the whole text).
TEST(Messages, ALongNameKeepsTheBoxAndItsButtonsOnTheScreen)
{
    // No test responder is installed, so msg::confirm and msg::show put up a real QMessageBox.
    ASSERT_EQ(msg::responder(), nullptr);
    const QString name = QString(2500, QLatin1Char('N')) + QString(2500, QLatin1Char('M'));
    const QString words = QStringLiteral("word ").repeated(1000).trimmed();
    struct Seen { QString text; QString geometry; bool boxOnScreen = false; int buttonsOnScreen = 0; int buttons = 0; };
    auto inspect = [](Seen* seen) {
        // The box runs its own modal loop inside confirm/show, so this timer polls every 20 ms
        // from within that loop until the box is visible.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            // Stops and deletes the timer once the box is found, so it inspects only one box.
            timer->stop();
            timer->deleteLater();
            const QRect screen = box->screen()->availableGeometry();
            seen->text = box->text() + QLatin1Char('\n') + box->informativeText();
            // Where a box lands is the window manager's; what it must do is fit.
            seen->boxOnScreen = box->frameGeometry().width() <= screen.width()
                                && box->frameGeometry().height() <= screen.height();
            seen->geometry = QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(box->frameGeometry().x()).arg(box->frameGeometry().y())
                .arg(box->frameGeometry().width()).arg(box->frameGeometry().height()).arg(screen.width()).arg(screen.height());
            const QList<QAbstractButton*> buttons = box->buttons();
            seen->buttons = int(buttons.size());
            // A button counts when it is visible and its whole rectangle, mapped into the box,
            // lies inside the box.
            for (QAbstractButton* b : buttons)
                if (b->isVisible() && box->rect().contains(QRect(b->mapTo(box, QPoint(0, 0)), b->size())))
                    ++seen->buttonsOnScreen;
            // Clicking the last button ends the modal loop; for the confirm, the test expects this
            // to return 1, the cancel index.
            buttons.last()->click();
        });
        timer->start(20);
    };

    Seen confirmSeen;
    inspect(&confirmSeen);
    msg::Confirm c;
    // The 5000-character name has no spaces, so it cannot wrap at a word break.
    c.text = QStringLiteral("Are you sure you want to delete an entire movie playlist (") + name + QStringLiteral(")?");
    c.explanation = QStringLiteral("Once deleted, you cannot recover the data.");
    c.buttons = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    c.cancelButton = 1;
    EXPECT_EQ(msg::confirm(c), 1);
    EXPECT_TRUE(confirmSeen.boxOnScreen) << confirmSeen.geometry.toStdString();
    EXPECT_EQ(confirmSeen.buttons, 2);
    EXPECT_EQ(confirmSeen.buttonsOnScreen, 2);
    EXPECT_TRUE(confirmSeen.text.startsWith(QStringLiteral("Are you sure you want to delete an entire movie playlist (NNN")));
    // The text and the explanation are joined with a newline, so this shows that the end of the
    // name and the explanation both reach the box.
    EXPECT_TRUE(confirmSeen.text.contains(QStringLiteral("MMM)?\nOnce deleted, you cannot recover the data.")));

    Seen shown;
    inspect(&shown);
    // A thousand short words make a long message that can wrap at spaces, unlike the unbroken name
    // above.
    msg::show(QStringLiteral("The movie (") + words + QStringLiteral(") cannot be found."));
    EXPECT_TRUE(shown.boxOnScreen);
    EXPECT_EQ(shown.buttonsOnScreen, shown.buttons);
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("The movie (word word")));
    EXPECT_TRUE(shown.text.contains(QStringLiteral("word) cannot be found."))) << shown.text.toStdString();
}
