// The shared menu bar: its menus and items, shortcuts, handlers, menu enabling and pop-ups.
#include "core/MenuBar1.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

// A window with a few handlers and a menu-enabling hook, as the program's windows have.
class FrontWindow : public QWidget {
    Q_OBJECT
public:
    // Every FrontWindow installs the shared bar. The list and the line edit give keyboard focus
    // two targets: one that is not a text field and one that is.
    FrontWindow()
    {
        auto* column = new QVBoxLayout(this);
        bar = MenuBar1::install(this);
        list = new QListWidget(this);
        list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        field = new QLineEdit(this);
        column->addWidget(list);
        column->addWidget(field);
    }
    // The bar looks up handlers by name as _<item>_Action on the front window. Q_INVOKABLE and
    // Q_OBJECT, with the moc include at the end of the file, make them visible to that lookup.
    // Each call is logged in calls.
    Q_INVOKABLE bool _ViewNormal_Action() { calls << QStringLiteral("ViewNormal"); return false; }
    Q_INVOKABLE bool _WindowNormal_Action() { calls << QStringLiteral("WindowNormal"); return false; }
    // Returning true tells the bar the quit was handled. The quit test switches this through
    // quitHandled.
    Q_INVOKABLE bool _FileQuit_Action() { calls << QStringLiteral("FileQuit"); return quitHandled; }
    Q_INVOKABLE bool _MoviePlay_Action() { calls << QStringLiteral("MoviePlay"); return false; }
    // enableMenuItems runs this after applying AutoEnable. It disables FileNew and hides DVDMenu
    // so later tests can tell whether this window's hook ran.
    Q_INVOKABLE void Event_EnableMenuItems()
    {
        ++hookRuns;
        MenuBar1::item(QStringLiteral("FileNew"))->setEnabled(false);
        MenuBar1::item(QStringLiteral("DVDMenu"))->setVisible(false);
    }
    QMenuBar* bar = nullptr;
    QListWidget* list = nullptr;
    QLineEdit* field = nullptr;
    QStringList calls;
    int hookRuns = 0;
    bool quitHandled = false;
};

// Separators become "-", so a menu's contents compare directly with the tables below.
QStringList texts(QMenu* m)
{
    QStringList t;
    for (QAction* a : m->actions()) t << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return t;
}

} // namespace

TEST(Menus, BarMenusAndItemsInOrder)
{
    FrontWindow w;
    QStringList titles;
    for (QAction* a : w.bar->actions()) titles << a->text();
    // Only File and Edit carry an & mnemonic in their titles.
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "View", "Playlist", "Movie", "Movies", "Window", "Help"}));

    struct Menu { const char* name; QStringList items; int separators; };
    const Menu menus[] = {
        {"FileMenu", {"New", "Close", "-", "Save", "Save As...", "-", "Import", "Export...", "-", "Quit"}, 3},
        {"EditMenu", {"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Clear", "Select All"}, 1},
        {"ViewMenu", {"25%", "50%", "Normal", "150%", "200%"}, 0},
        {"PlaylistMenu", {"Add", "Delete", "Edit", "-", "Show Statistics"}, 1},
        {"MovieMenu", {"Show Movie Info", "-", "Open URL", "-", "Proportional Resizing", "-", "Current Resolution",
                       "Normal Resolution", "-", "Half Size", "Actual Size", "Double Size", "Fit to Screen",
                       "Full Screen", "-", "Play Movie", "Stop Movie", "-", "Play Speed", "-", "Go to Beginning",
                       "Go to End", "-", "Take Screenshot"}, 8},
        {"MovieOpenURL", {"Open URL Movie", "-", "Open1", "Open2", "Open3", "Open4", "Open5"}, 1},
        {"MoviePlaySpeed", {"Half", "Normal", "Double", "Reverse"}, 0},
        {"UntitledItem1", {"Take Single Screenshot", "Take Random Screenshot"}, 0},
        {"DVDMenu", {"Show Movie Info", "-", "Edit Movie", "Delete Movie", "Search Movie"}, 1},
        {"WindowMenu", {"Restore Catalog", "-", "Show Movie List", "-", "Normal", "Fit to Screen", "Full"}, 2},
        {"HelpMenu", {"About Vistrelle", "Check Update", "Download Vistrelle", "-", "Preferences...",
                      "Vistrelle's Website", "User's Guide", "Version History", "Suggestions/Requests", "Support"}, 1},
    };
    // For each menu, both the full text list and the separator count must match.
    for (const Menu& m : menus) {
        QMenu* menu = MenuBar1::menu(QString::fromLatin1(m.name));
        ASSERT_NE(menu, nullptr) << m.name;
        EXPECT_EQ(texts(menu), m.items) << m.name;
        EXPECT_EQ(int(texts(menu).count(QStringLiteral("-"))), m.separators) << m.name;
    }

    // Names are unique and every one is found through the table: 8 menus and 93 entries.
    const QStringList names = MenuBar1::itemNames();
    EXPECT_EQ(names.size(), 101);
    // Building a set from the names and comparing sizes shows no name occurs twice.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    for (const QString& n : names) {
        ASSERT_NE(MenuBar1::item(n), nullptr) << n.toStdString();
        // The lookup returns the action whose objectName is that very name, not merely some
        // action.
        EXPECT_EQ(MenuBar1::item(n)->objectName(), n);
    }
    int catalogue = 0;
    for (const char* m : {"PlaylistMenu", "MovieMenu", "DVDMenu"}) {
        QMenu* menu = MenuBar1::menu(QString::fromLatin1(m));
        catalogue += 1 + int(menu->actions().size());
        for (QAction* a : menu->actions())
            if (a->menu()) catalogue += int(a->menu()->actions().size());
    }
    EXPECT_EQ(catalogue, 56);
    EXPECT_EQ(MenuBar1::item(QStringLiteral("ViewNormal"))->text(), QStringLiteral("Normal"));
    // "Normal" appears in both View and Window. These must still be two separate actions with
    // their own names.
    EXPECT_NE(MenuBar1::item(QStringLiteral("ViewNormal")), MenuBar1::item(QStringLiteral("WindowNormal")));
}

TEST(Menus, ShortcutsKindsAndAutoEnable)
{
    struct Item { const char* name; const char* keys; bool takesTheKey; };
    const Item items[] = {
        {"FileNew", "Ctrl+N", true},          {"FileClose", "Ctrl+W", true},      {"FileQuit", "Ctrl+Q", true},
        {"HelpPrefs", "Ctrl+,", true},        {"FileSave", "Ctrl+S", false},      {"FileSaveAs", "Ctrl+Shift+S", false},
        {"EditUndo", "Ctrl+Z", false},        {"EditRedo", "Ctrl+Shift+Z", false}, {"EditCopy", "Ctrl+C", false},
        {"EditSelectAll", "Ctrl+A", false},   {"EditClear", "", false},           {"MovieShowMovieInfo", "Ctrl+I", false},
        {"MovieHalfSize", "Ctrl+Shift+1", false}, {"MovieFullScreen", "Ctrl+Shift+5", false},
        {"MoviePlay", "Space", false},        {"MovieStopMovie", "Shift+Space", false},
        {"PlaySpeedReverse", "Ctrl+4", false}, {"MovieTakeRandom", "Ctrl+Shift+T", false},
        {"FileImport", "", true},             {"DVDSearch", "", true},
    };
    // An empty key string gives an empty sequence, so EditClear, FileImport and DVDSearch must
    // have no shortcut.
    for (const Item& i : items) {
        QAction* a = MenuBar1::item(QString::fromLatin1(i.name));
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(i.keys))) << i.name;
        // WidgetShortcut shows the key in the menu but fires only when the action's own widget has
        // focus. A focused list or text field keeps the key that way. WindowShortcut lets the bar
        // take it.
        if (!a->shortcut().isEmpty())
            EXPECT_EQ(a->shortcutContext(), i.takesTheKey ? Qt::WindowShortcut : Qt::WidgetShortcut) << i.name;
    }
    // Every item that shows a shortcut but takes the key must be one that a window handles.
    for (const QString& n : MenuBar1::itemNames()) {
        QAction* a = MenuBar1::item(n);
        // Any shortcut that takes the key outside its widget must be one of these four. That keeps
        // keys like Space and Ctrl+C with the focused control.
        if (!a->shortcut().isEmpty() && a->shortcutContext() != Qt::WidgetShortcut)
            EXPECT_TRUE(QStringList({"FileNew", "FileClose", "FileQuit", "HelpPrefs"}).contains(n)) << n.toStdString();
    }

    using MenuBar1::Kind;
    EXPECT_EQ(MenuBar1::kind(QStringLiteral("FileQuit")), Kind::Quit);
    EXPECT_EQ(MenuBar1::kind(QStringLiteral("HelpPrefs")), Kind::Preferences);
    // HelpAbout and Separator1 both count as ApplicationMenu, so a separator can belong to that
    // group too.
    EXPECT_EQ(MenuBar1::kind(QStringLiteral("HelpAbout")), Kind::ApplicationMenu);
    EXPECT_EQ(MenuBar1::kind(QStringLiteral("Separator1")), Kind::ApplicationMenu);
    EXPECT_EQ(MenuBar1::kind(QStringLiteral("HelpWeb")), Kind::Ordinary);
    struct Auto { const char* name; bool on; };
    const Auto autos[] = {{"FileMenu", false}, {"EditMenu", false}, {"ViewMenu", true},  {"FileSave", false},
                          {"FileSaveAs", true}, {"EditUndo", false}, {"UntitledMenu0", false}, {"EditSelectAll", true},
                          {"DVDEdit", true},   {"MovieOpenURL", true}};
    // AutoEnable is a fixed per-name setting. Titles and items alike have one, but FileMenu's
    // false does not keep the title disabled in the enabling test below.
    for (const Auto& a : autos) EXPECT_EQ(MenuBar1::autoEnable(QString::fromLatin1(a.name)), a.on) << a.name;
}

TEST(Menus, EveryWindowCarriesTheSameItems)
{
    FrontWindow a, b;
    // Both windows hold the same QAction objects, not copies. Changing one action therefore shows
    // in every window.
    ASSERT_EQ(a.bar->actions().size(), 8);
    EXPECT_EQ(a.bar->actions(), b.bar->actions());
    MenuBar1::item(QStringLiteral("DVDMenu"))->setVisible(false);
    // Bar index 5 is the "Movies" title, which is DVDMenu's action.
    EXPECT_FALSE(b.bar->actions().at(5)->isVisible());
    // The actions are shared for the whole run. Each test that hides DVDMenu makes it visible
    // again for the tests that follow.
    MenuBar1::item(QStringLiteral("DVDMenu"))->setVisible(true);
    EXPECT_TRUE(a.bar->actions().at(5)->isVisible());
}

TEST(Menus, ChoosingAnItemRunsTheFrontWindowsHandler)
{
    FrontWindow w;
    w.show();
    w.activateWindow();
    // Activation needs a window manager. Without one, this assert stops the test instead of
    // letting frontWindow() be wrong.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_EQ(MenuBar1::frontWindow(), &w);
    MenuBar1::item(QStringLiteral("ViewNormal"))->trigger();
    MenuBar1::item(QStringLiteral("WindowNormal"))->trigger();
    // Triggering an item whose handler the window lacks must neither call another handler nor
    // fail.
    MenuBar1::item(QStringLiteral("View50"))->trigger();   // no handler: nothing
    EXPECT_EQ(w.calls, (QStringList{"ViewNormal", "WindowNormal"}));

    // Keys: Ctrl+N reaches the bar; Space stays with the list even though Movie > Play shows it.
    w.calls.clear();
    w.list->setFocus();
    w.list->setCurrentRow(0);
    // The enabling pass runs first, as it would before a real key press, so every shortcut is in
    // its normal state.
    MenuBar1::enableMenuItems(&w);
    // Space belongs to MoviePlay with a WidgetShortcut context. The list keeps it, calls stays
    // empty, and Down still moves from row 0 to row 1.
    QTest::keyClick(w.list, Qt::Key_Space);
    QTest::keyClick(w.list, Qt::Key_Down);
    EXPECT_TRUE(w.calls.isEmpty());
    EXPECT_EQ(w.list->currentRow(), 1);
    // Ctrl+C stays with the text field.
    w.field->setText(QStringLiteral("copied"));
    w.field->setFocus();
    w.field->selectAll();
    QGuiApplication::clipboard()->clear();
    // EditCopy's Ctrl+C is also widget-bound, so the line edit copies its selection itself.
    QTest::keyClick(w.field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied"));
}

TEST(Menus, EnablingFollowsAutoEnableThenTheFrontWindowsHook)
{
    FrontWindow w;
    // A window with no Event_EnableMenuItems method. Enabling for it applies AutoEnable alone.
    QWidget plain;   // a window with no hook
    MenuBar1::item(QStringLiteral("DVDMenu"))->setVisible(true);
    // The hook runs once, and its changes override AutoEnable.
    MenuBar1::enableMenuItems(&w);
    EXPECT_EQ(w.hookRuns, 1);
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("FileNew"))->isEnabled());
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("DVDMenu"))->isVisible());
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("FileSave"))->isEnabled());
    MenuBar1::enableMenuItems(&plain);
    // Enabling for the plain window resets enabled states from AutoEnable. FileNew turns back on
    // while FileSave, whose AutoEnable is false, stays off. Visibility is not reset.
    EXPECT_TRUE(MenuBar1::item(QStringLiteral("FileNew"))->isEnabled());      // back to its AutoEnable
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("DVDMenu"))->isVisible());     // visibility stays
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("FileSave"))->isEnabled());
    EXPECT_TRUE(MenuBar1::item(QStringLiteral("FileMenu"))->isEnabled());     // a title always opens
    MenuBar1::item(QStringLiteral("DVDMenu"))->setVisible(true);

    // The hook runs before a menu shows.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const int before = w.hookRuns;
    QMenu* file = MenuBar1::menu(QStringLiteral("FileMenu"));
    // exec blocks until the menu closes. The timer closes it after 50 ms so the test can go on.
    QTimer::singleShot(50, file, [file] { file->close(); });
    file->exec(QPoint(10, 10));
    // hookRuns rising shows the hook ran when the menu opened, not only when enableMenuItems was
    // called.
    EXPECT_GT(w.hookRuns, before);
}

// Without a window manager a window may never become active: the window shown or clicked last is
// the front one all the same, and a closed dialog hands the menus back to the window below it.
class DialogWindow : public QWidget {
    Q_OBJECT
public:
    // The Qt::Dialog flag makes this a separate top-level window stacked above the main one. Its
    // hook only disables ViewMenu.
    DialogWindow() : QWidget(nullptr, Qt::Dialog) { MenuBar1::install(this); }
    // setMenuEnabled works by menu name, as item() does for single entries.
    Q_INVOKABLE void Event_EnableMenuItems() { MenuBar1::setMenuEnabled(QStringLiteral("ViewMenu"), false); }
};

TEST(Menus, FrontWindowFollowsShowClickAndCloseWithoutActivation)
{
    FrontWindow main;
    main.show();
    // No activateWindow here; showing alone must make the window the front one.
    EXPECT_EQ(MenuBar1::frontWindow(), &main);
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("DVDMenu"))->isVisible());   // main's hook ran on show
    MenuBar1::item(QStringLiteral("DVDMenu"))->setVisible(true);

    DialogWindow dialog;
    dialog.show();
    EXPECT_EQ(MenuBar1::frontWindow(), &dialog);
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("ViewMenu"))->isEnabled());
    // FileNew is on because the dialog's hook leaves it alone. AutoEnable restores what main's
    // hook had turned off.
    EXPECT_TRUE(MenuBar1::item(QStringLiteral("FileNew"))->isEnabled());

    // A click in the main window makes it the front window, then one in the dialog again.
    QTest::mouseClick(main.list->viewport(), Qt::LeftButton);
    EXPECT_EQ(MenuBar1::frontWindow(), &main);
    EXPECT_TRUE(MenuBar1::item(QStringLiteral("ViewMenu"))->isEnabled());
    // The states come from main's hook again: ViewMenu on, FileNew off.
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("FileNew"))->isEnabled());
    QTest::mouseClick(&dialog, Qt::LeftButton);
    EXPECT_EQ(MenuBar1::frontWindow(), &dialog);
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("ViewMenu"))->isEnabled());

    // Closing the dialog gives the front and its menu states back to the main window at once.
    dialog.hide();
    EXPECT_EQ(MenuBar1::frontWindow(), &main);
    EXPECT_TRUE(MenuBar1::item(QStringLiteral("ViewMenu"))->isEnabled());
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("FileNew"))->isEnabled());

    // The same when a shown dialog is deleted outright.
    auto* gone = new DialogWindow;
    gone->show();
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("ViewMenu"))->isEnabled());
    // Deleting a shown dialog, without hiding it first, must also hand the menus back at once.
    delete gone;
    EXPECT_EQ(MenuBar1::frontWindow(), &main);
    EXPECT_TRUE(MenuBar1::item(QStringLiteral("ViewMenu"))->isEnabled());
    MenuBar1::item(QStringLiteral("DVDMenu"))->setVisible(true);
}

TEST(Menus, EditPopUpOffersTheSameItemsAndEditsTheFocusedField)
{
    FrontWindow w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QMenu* edit = MenuBar1::menu(QStringLiteral("EditMenu"));
    EXPECT_EQ(edit->actions().size(), 8);
    // Index 4 is Copy, after Undo, Redo, a separator and Cut. The pop-up holds the very same
    // action objects as the bar.
    EXPECT_EQ(edit->actions().at(4), MenuBar1::item(QStringLiteral("EditCopy")));

    w.field->setText(QStringLiteral("some words"));
    w.field->setFocus();
    w.field->selectAll();
    // A text field with a selection is in focus, so Cut and Copy come on.
    MenuBar1::enableMenuItems(&w);
    EXPECT_TRUE(MenuBar1::item(QStringLiteral("EditCopy"))->isEnabled());
    EXPECT_TRUE(MenuBar1::item(QStringLiteral("EditCut"))->isEnabled());
    QGuiApplication::clipboard()->clear();
    // popup blocks like exec. Cut fires at 50 ms from inside the open menu, and the menu closes at
    // 100 ms.
    QTimer::singleShot(50, edit, [] { MenuBar1::item(QStringLiteral("EditCut"))->trigger(); });
    QTimer::singleShot(100, edit, [edit] { edit->close(); });
    MenuBar1::popup(QStringLiteral("EditMenu"), QPoint(20, 20));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("some words"));
    EXPECT_EQ(w.field->text(), QString());

    // With nothing selected, Cut and Copy are off; with no text field in focus, all but Select All.
    MenuBar1::enableMenuItems(&w);
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("EditCopy"))->isEnabled());
    // The list is not a text field: Paste turns off, but Select All stays on.
    w.list->setFocus();
    MenuBar1::enableMenuItems(&w);
    EXPECT_FALSE(MenuBar1::item(QStringLiteral("EditPaste"))->isEnabled());
    EXPECT_TRUE(MenuBar1::item(QStringLiteral("EditSelectAll"))->isEnabled());
}

TEST(Menus, AQuitThatNoHandlerTakesQuitsTheApplication)
{
    FrontWindow w;
    struct Case { bool handled; int exitCode; };
    // Handled: the application goes on (the fallback timer ends the loop with 7).
    const Case cases[] = {{false, 0}, {true, 7}};
    for (const Case& c : cases) {
        w.quitHandled = c.handled;
        w.calls.clear();
        // The dispatch is queued so it runs inside exec. A quit issued before the loop starts
        // would not end it.
        QTimer::singleShot(0, &w, [&w] { MenuBar1::dispatch(&w, QStringLiteral("FileQuit")); });
        QTimer::singleShot(1500, &w, [] { QCoreApplication::exit(7); });
        EXPECT_EQ(QCoreApplication::exec(), c.exitCode) << c.handled;
        EXPECT_EQ(w.calls, QStringList{QStringLiteral("FileQuit")});
        // Runs any events left from this round before the next case starts its own loop.
        QCoreApplication::processEvents();
    }
}

#include "test_menus.moc"
