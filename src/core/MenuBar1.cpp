/*
 * Builds one set of menus, shared by every window's menu bar, and sends each chosen item by name
 * to the window at the front. The single Bar, made on first use, creates the menus and their
 * items, keeps them by name, and follows which window is at the front through focus changes and an
 * application-wide event filter. install() adds the same QMenu objects to a new bar in each
 * window, so any change of state shows on every bar. Choosing an item calls the front window's
 * "_Name_Action()" if it declares one. The Edit items fall back to standard editing of the focused
 * text field. enableMenuItems() first restores each item's default state, then lets the front
 * window adjust it.
 */
#include "core/MenuBar1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHash>
#include <QKeySequence>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

namespace MenuBar1 {

namespace {

// Whether some window of the program handles the item. Only such items get a working shortcut.
enum Handler { NoHandler, Handled };

// autoEnable is the state enableMenuItems restores before the front window adjusts anything;
// dispatch reads kind to decide whether an unhandled item quits the program.
struct ItemInfo {
    bool autoEnable = true;
    Kind kind = Kind::Ordinary;
};

// The one bar: its menus (titles, holders of submenus) and items, all found by name.
class Bar : public QObject {
public:
    // The menus are built in this order, and every bar shows them in the same order.
    Bar() { Constructor(); }

    QList<QMenu*> menus;                  // the eight menus, bar order
    QHash<QString, QMenu*> menuByName;    // menus and submenus
    QHash<QString, QAction*> itemByName;  // every item, titles and holders included
    QHash<QString, ItemInfo> info;
    // Every registered name in creation order, as itemNames() returns it.
    QStringList order;
    // A QPointer, so it turns null when that window is deleted rather than pointing at a freed
    // widget.
    QPointer<QWidget> lastFront;

    void Constructor()
    {
        Untitled0();
        Untitled1();
        Untitled2();
        Untitled4();
        Untitled5();
        Untitled6();
        Untitled7();
        Untitled8();
        // Maps the newly focused QWindow to its top-level widget. A null window, as when the
        // program loses focus, leaves the front unchanged.
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
            if (!w) return;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->windowHandle() == w && servesMenus(top)) {
                    toFront(top);
                    return;
                }
        });
        // Without a window manager a click or a newly shown window does not always make a window
        // active: the window the user shows or clicks in is the front window all the same.
        qApp->installEventFilter(this);
    }

    static bool servesMenus(QWidget* w)
    {
        // Only ordinary windows and dialogs count, so popups, menus and tool windows never become
        // the front that items are sent to.
        return w && w->isWindow() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
    }

    // Windows that came to the front, the latest last; a hidden one gives the front back.
    QList<QPointer<QWidget>> fronts;

    void toFront(QWidget* w)
    {
        // Menu states are recomputed only when the front really changes, so repeated clicks in one
        // window do not reset states that window set.
        const bool changed = lastFront != w;
        fronts.removeAll(w);
        fronts.removeAll(nullptr);
        fronts.append(w);
        lastFront = w;
        if (changed) enableMenuItems(w);
    }

    // Falls back to the latest window in fronts that is still visible. Example: A is shown, then
    // B, then B is hidden, so A is the front again. With none left, states return to their
    // defaults and no window is asked to adjust them.
    void leftFront(QWidget* w)
    {
        fronts.removeAll(w);
        fronts.removeAll(nullptr);
        if (lastFront != w) return;
        lastFront = nullptr;
        for (qsizetype i = fronts.size() - 1; i >= 0; --i)
            if (fronts.at(i) && fronts.at(i)->isVisible()) {
                lastFront = fronts.at(i);
                break;
            }
        enableMenuItems(lastFront.data());
    }

    // Installed on the whole application, so it sees every object's events. It always returns
    // false, so no event is consumed. A press anywhere inside a window makes that window the
    // front. Show and Hide count only for the window itself and only when the program caused them,
    // not the window system (for example by minimizing).
    bool eventFilter(QObject* o, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if ((t != QEvent::MouseButtonPress && t != QEvent::Show && t != QEvent::Hide) || !o->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(o);
        if (t == QEvent::MouseButtonPress) {
            if (QWidget* w = widget->window(); servesMenus(w) && w != lastFront) toFront(w);
        } else if (servesMenus(widget) && !e->spontaneous()) {
            if (t == QEvent::Show) toFront(widget);
            else leftFront(widget);
        }
        return false;
    }

    // File menu.
    void Untitled0()
    {
        // A title's own autoEnable is false here, but enableMenuItems enables every menu title
        // regardless.
        title("FileMenu", "&File", false);
        add("FileMenu", "FileNew", "New", "Ctrl+N", Kind::Ordinary, true, Handled);
        add("FileMenu", "FileClose", "Close", "Ctrl+W", Kind::Ordinary, true, Handled);
        separator("FileMenu", "UntitledSeparator0", true);
        // autoEnable false keeps Save disabled unless the front window's Event_EnableMenuItems
        // turns it on. With NoHandler its Ctrl+S is shown but not taken from the keyboard.
        add("FileMenu", "FileSave", "Save", "Ctrl+S", Kind::Ordinary, false, NoHandler);
        add("FileMenu", "FileSaveAs", "Save As...", "Ctrl+Shift+S", Kind::Ordinary, true, NoHandler);
        separator("FileMenu", "UntitledSeparator1", true);
        add("FileMenu", "FileImport", "Import", "", Kind::Ordinary, true, Handled);
        add("FileMenu", "FileExport", "Export...", "", Kind::Ordinary, true, NoHandler);
        separator("FileMenu", "UntitledSeparator", true);
        // With Kind::Quit, dispatch quits the application when the front window does not handle
        // the item.
        add("FileMenu", "FileQuit", "Quit", "Ctrl+Q", Kind::Quit, true, Handled);
    }

    // Edit menu: no window handles these; they do the standard editing of the focused text field.
    void Untitled1()
    {
        // Every item here is NoHandler, so the focused field keeps its own editing keys. Only
        // Select All starts enabled, and enableTextEditing enables the others from the field's
        // state.
        title("EditMenu", "&Edit", false);
        add("EditMenu", "EditUndo", "Undo", "Ctrl+Z", Kind::Ordinary, false, NoHandler);
        add("EditMenu", "EditRedo", "Redo", "Ctrl+Shift+Z", Kind::Ordinary, false, NoHandler);
        separator("EditMenu", "UntitledMenu0", false);
        add("EditMenu", "EditCut", "Cut", "Ctrl+X", Kind::Ordinary, false, NoHandler);
        add("EditMenu", "EditCopy", "Copy", "Ctrl+C", Kind::Ordinary, false, NoHandler);
        add("EditMenu", "EditPaste", "Paste", "Ctrl+V", Kind::Ordinary, false, NoHandler);
        add("EditMenu", "EditClear", "Clear", "", Kind::Ordinary, false, NoHandler);
        add("EditMenu", "EditSelectAll", "Select All", "Ctrl+A", Kind::Ordinary, true, NoHandler);
    }

    // View menu.
    void Untitled2()
    {
        title("ViewMenu", "View", true);
        add("ViewMenu", "View25", "25%", "", Kind::Ordinary, true, Handled);
        add("ViewMenu", "View50", "50%", "", Kind::Ordinary, true, Handled);
        add("ViewMenu", "ViewNormal", "Normal", "", Kind::Ordinary, true, Handled);
        add("ViewMenu", "View150", "150%", "", Kind::Ordinary, true, Handled);
        add("ViewMenu", "View200", "200%", "", Kind::Ordinary, true, Handled);
    }

    // Playlist menu.
    void Untitled4()
    {
        title("PlaylistMenu", "Playlist", true);
        add("PlaylistMenu", "PlaylistAdd", "Add", "", Kind::Ordinary, true, Handled);
        add("PlaylistMenu", "PlaylistDelete", "Delete", "", Kind::Ordinary, true, Handled);
        add("PlaylistMenu", "PlaylistEdit", "Edit", "", Kind::Ordinary, true, Handled);
        separator("PlaylistMenu", "UntitledSeparator2", true);
        add("PlaylistMenu", "PlaylistShowStatistics", "Show Statistics", "", Kind::Ordinary, true, NoHandler);
    }

    // Movie menu: only the "Open URL" entries have handlers.
    void Untitled5()
    {
        const char* m = "MovieMenu";
        title(m, "Movie", true);
        add(m, "MovieShowMovieInfo", "Show Movie Info", "Ctrl+I", Kind::Ordinary, true, NoHandler);
        separator(m, "UntitledSeparator8", true);
        // A holder must come before its items, since add() finds the parent menu by name in
        // menuByName.
        holder(m, "MovieOpenURL", "Open URL");
        add("MovieOpenURL", "OpenURLMovie", "Open URL Movie", "", Kind::Ordinary, true, Handled);
        separator("MovieOpenURL", "UntitledSeparator11", true);
        add("MovieOpenURL", "OpenURLOpen1", "Open1", "", Kind::Ordinary, true, Handled);
        add("MovieOpenURL", "OpenURLOpen2", "Open2", "", Kind::Ordinary, true, Handled);
        add("MovieOpenURL", "OpenURLOpen3", "Open3", "", Kind::Ordinary, true, Handled);
        add("MovieOpenURL", "OpenURLOpen4", "Open4", "", Kind::Ordinary, true, Handled);
        add("MovieOpenURL", "OpenURLOpen5", "Open5", "", Kind::Ordinary, true, Handled);
        separator(m, "UntitledSeparator10", true);
        holder(m, "MovieProportional", "Proportional Resizing");
        add("MovieProportional", "MovieProportionalOn", "On", "", Kind::Ordinary, true, NoHandler);
        add("MovieProportional", "MovieProportionalOff", "Off", "", Kind::Ordinary, true, NoHandler);
        separator(m, "UntitledSeparator9", true);
        holder(m, "MovieCurrentResolution", "Current Resolution");
        add("MovieCurrentResolution", "CurrentResolutionShow", "Show Current Resolution", "", Kind::Ordinary, true, NoHandler);
        add("MovieCurrentResolution", "CurrentResolutionHide", "Hide Current Resolution", "", Kind::Ordinary, true, NoHandler);
        holder(m, "MovieNormalResolution", "Normal Resolution");
        add("MovieNormalResolution", "NormalResolutionShow", "Show Normal Resolution", "", Kind::Ordinary, true, NoHandler);
        add("MovieNormalResolution", "NormalResolutionHide", "Hide Normal Resolution", "", Kind::Ordinary, true, NoHandler);
        separator(m, "UntitledSeparator3", true);
        add(m, "MovieHalfSize", "Half Size", "Ctrl+Shift+1", Kind::Ordinary, true, NoHandler);
        add(m, "MovieActualSize", "Actual Size", "Ctrl+Shift+2", Kind::Ordinary, true, NoHandler);
        add(m, "MovieDoubleSize", "Double Size", "Ctrl+Shift+3", Kind::Ordinary, true, NoHandler);
        add(m, "MovieFitScreen", "Fit to Screen", "Ctrl+Shift+4", Kind::Ordinary, true, NoHandler);
        add(m, "MovieFullScreen", "Full Screen", "Ctrl+Shift+5", Kind::Ordinary, true, NoHandler);
        separator(m, "UntitledSeparator7", true);
        add(m, "MoviePlay", "Play Movie", "Space", Kind::Ordinary, true, NoHandler);
        add(m, "MovieStopMovie", "Stop Movie", "Shift+Space", Kind::Ordinary, true, NoHandler);
        separator(m, "UntitledSeparator6", true);
        holder(m, "MoviePlaySpeed", "Play Speed");
        add("MoviePlaySpeed", "PlaySpeedHalf", "Half", "Ctrl+1", Kind::Ordinary, true, NoHandler);
        add("MoviePlaySpeed", "PlaySpeedNormal", "Normal", "Ctrl+2", Kind::Ordinary, true, NoHandler);
        add("MoviePlaySpeed", "PlaySpeedDouble", "Double", "Ctrl+3", Kind::Ordinary, true, NoHandler);
        add("MoviePlaySpeed", "PlaySpeedReverse", "Reverse", "Ctrl+4", Kind::Ordinary, true, NoHandler);
        separator(m, "UntitledSeparator4", true);
        add(m, "MovieGotoBeginning", "Go to Beginning", "", Kind::Ordinary, true, NoHandler);
        add(m, "MovieGotoEnd", "Go to End", "", Kind::Ordinary, true, NoHandler);
        separator(m, "UntitledSeparator5", true);
        holder(m, "UntitledItem1", "Take Screenshot");
        add("UntitledItem1", "MovieTakeScreenshot", "Take Single Screenshot", "Ctrl+T", Kind::Ordinary, true, NoHandler);
        add("UntitledItem1", "MovieTakeRandom", "Take Random Screenshot", "Ctrl+Shift+T", Kind::Ordinary, true, NoHandler);
    }

    // Movies menu (the movie-list panel's commands).
    void Untitled6()
    {
        title("DVDMenu", "Movies", true);
        add("DVDMenu", "DVDInfo", "Show Movie Info", "", Kind::Ordinary, true, Handled);
        separator("DVDMenu", "UntitledSeparator13", true);
        add("DVDMenu", "DVDEdit", "Edit Movie", "", Kind::Ordinary, true, Handled);
        add("DVDMenu", "DVDDelete", "Delete Movie", "", Kind::Ordinary, true, Handled);
        add("DVDMenu", "DVDSearch", "Search Movie", "", Kind::Ordinary, true, Handled);
    }

    // Window menu.
    void Untitled7()
    {
        title("WindowMenu", "Window", true);
        add("WindowMenu", "WindowRestore", "Restore Catalog", "", Kind::Ordinary, true, Handled);
        separator("WindowMenu", "UntitledSeparator14", true);
        add("WindowMenu", "WindowShowDVD", "Show Movie List", "", Kind::Ordinary, true, Handled);
        separator("WindowMenu", "UntitledSeparator15", true);
        add("WindowMenu", "WindowNormal", "Normal", "", Kind::Ordinary, true, Handled);
        add("WindowMenu", "WindowFitScreen", "Fit to Screen", "", Kind::Ordinary, true, Handled);
        add("WindowMenu", "WindowFull", "Full", "", Kind::Ordinary, true, Handled);
    }

    // Help menu. With no application menu on Linux its application-menu and preferences items stay here.
    void Untitled8()
    {
        title("HelpMenu", "Help", true);
        add("HelpMenu", "HelpAbout", "About Vistrelle", "", Kind::ApplicationMenu, true, Handled);
        add("HelpMenu", "HelpCheckUpdate", "Check Update", "", Kind::ApplicationMenu, true, Handled);
        add("HelpMenu", "HelpDownload", "Download Vistrelle", "", Kind::ApplicationMenu, true, Handled);
        separator("HelpMenu", "Separator1", true, Kind::ApplicationMenu);
        add("HelpMenu", "HelpPrefs", "Preferences...", "Ctrl+,", Kind::Preferences, true, Handled);
        add("HelpMenu", "HelpWeb", "Vistrelle's Website", "", Kind::Ordinary, true, Handled);
        add("HelpMenu", "HelpGuide", "User's Guide", "", Kind::Ordinary, true, Handled);
        add("HelpMenu", "HelpHistory", "Version History", "", Kind::Ordinary, true, Handled);
        add("HelpMenu", "HelpMail", "Suggestions/Requests", "", Kind::Ordinary, true, Handled);
        add("HelpMenu", "HelpSupport", "Support", "", Kind::Ordinary, true, Handled);
    }

private:
    // The assert rejects a repeated name in debug builds. NoRole stops Qt from moving items such
    // as About, Preferences or Quit into a platform application menu by their text.
    void remember(const QString& name, QAction* a, bool autoEnable, Kind kind)
    {
        Q_ASSERT(!itemByName.contains(name));
        a->setObjectName(name);
        a->setMenuRole(QAction::NoRole);
        itemByName.insert(name, a);
        info.insert(name, ItemInfo{autoEnable, kind});
        order << name;
    }

    void title(const char* name, const char* text, bool autoEnable)
    {
        // The menu has no parent widget; the Bar never goes away, so the menu lasts for the whole
        // run.
        auto* m = new QMenu(QString::fromUtf8(text));
        m->setObjectName(QString::fromLatin1(name));
        // Item states are recomputed, with the default front, each time this menu opens.
        connect(m, &QMenu::aboutToShow, this, [] { enableMenuItems(); });
        remember(m->objectName(), m->menuAction(), autoEnable, Kind::Ordinary);
        menus << m;
        menuByName.insert(m->objectName(), m);
    }

    void holder(const char* parent, const char* name, const char* text)
    {
        // The parent must already have been made by title() or holder().
        QMenu* p = menuByName.value(QString::fromLatin1(parent));
        QMenu* m = p->addMenu(QString::fromUtf8(text));
        m->setObjectName(QString::fromLatin1(name));
        remember(m->objectName(), m->menuAction(), true, Kind::Ordinary);
        menuByName.insert(m->objectName(), m);
    }

    void add(const char* parent, const char* name, const char* text, const char* shortcut, Kind kind, bool autoEnable,
             Handler handler)
    {
        QMenu* p = menuByName.value(QString::fromLatin1(parent));
        QAction* a = p->addAction(QString::fromUtf8(text));
        const QString n = QString::fromLatin1(name);
        remember(n, a, autoEnable, kind);
        // An empty shortcut string gives an empty key sequence, that is, no shortcut.
        a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        // An item that nothing handles shows its shortcut but never takes the key: a list keeps
        // its Space, a text field its Ctrl+C.
        a->setShortcutContext(handler == Handled ? Qt::WindowShortcut : Qt::WidgetShortcut);
        // Captures the name, not the window: choose() looks up the front window when the item is
        // triggered.
        connect(a, &QAction::triggered, this, [n] { choose(n); });
    }

    // Separators are registered by name like items, so they can be shown, hidden or enabled by
    // name too.
    void separator(const char* parent, const char* name, bool autoEnable, Kind kind = Kind::Ordinary)
    {
        QAction* a = menuByName.value(QString::fromLatin1(parent))->addSeparator();
        remember(QString::fromLatin1(name), a, autoEnable, kind);
    }

    static void choose(const QString& name);
};

Bar* bar()
{
    // Made on the first call of any public function here. Its constructor uses qApp, so the
    // QApplication must already exist.
    static Bar* b = new Bar();   // lives until the program ends
    return b;
}

// The focused text field of the front window, for the Edit items.
QWidget* editTarget()
{
    QWidget* f = QApplication::focusWidget();
    // Only these three Qt text widgets count; any other focused widget leaves the Edit items to
    // the front window.
    if (qobject_cast<QLineEdit*>(f) || qobject_cast<QTextEdit*>(f) || qobject_cast<QPlainTextEdit*>(f)) return f;
    return nullptr;
}

bool clipboardHasText()
{
    const QClipboard* c = QGuiApplication::clipboard();
    // Clipboard contents that are not text count as empty, so Paste stays disabled.
    return c && !c->text().isEmpty();
}

// The platform's standard text editing: which Edit items a focused text field allows.
void enableTextEditing()
{
    QWidget* w = editTarget();
    // With no text field focused, or a disabled one, the Edit items keep the default states
    // enableMenuItems just set.
    if (!w || !w->isEnabled()) return;
    bool undo = false, redo = false, selection = false, readOnly = false, secret = false;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        undo = e->isUndoAvailable();
        redo = e->isRedoAvailable();
        selection = e->hasSelectedText();
        readOnly = e->isReadOnly();
        // Any echo mode other than Normal counts as secret, which blocks Cut and Copy but not
        // Paste.
        secret = e->echoMode() != QLineEdit::Normal;
    } else if (auto* e = qobject_cast<QTextEdit*>(w)) {
        undo = e->document()->isUndoAvailable();
        redo = e->document()->isRedoAvailable();
        selection = e->textCursor().hasSelection();
        readOnly = e->isReadOnly();
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        undo = e->document()->isUndoAvailable();
        redo = e->document()->isRedoAvailable();
        selection = e->textCursor().hasSelection();
        readOnly = e->isReadOnly();
    }
    item(QStringLiteral("EditUndo"))->setEnabled(undo && !readOnly);
    item(QStringLiteral("EditRedo"))->setEnabled(redo && !readOnly);
    item(QStringLiteral("EditCut"))->setEnabled(selection && !readOnly && !secret);
    item(QStringLiteral("EditCopy"))->setEnabled(selection && !secret);
    item(QStringLiteral("EditPaste"))->setEnabled(clipboardHasText() && !readOnly);
    item(QStringLiteral("EditClear"))->setEnabled(selection && !readOnly);
}

bool editText(const QString& name)
{
    // Returns false only when no text field has focus; a name that matches no command still
    // returns true.
    QWidget* w = editTarget();
    if (!w) return false;
    // A generic lambda, so the same calls serve each of the three field types.
    auto run = [&](auto* e) {
        if (name == QLatin1String("EditUndo")) e->undo();
        else if (name == QLatin1String("EditRedo")) e->redo();
        else if (name == QLatin1String("EditCut")) e->cut();
        else if (name == QLatin1String("EditCopy")) e->copy();
        else if (name == QLatin1String("EditPaste")) e->paste();
        else if (name == QLatin1String("EditSelectAll")) e->selectAll();
    };
    if (name == QLatin1String("EditClear")) {
        // QLineEdit::del removes the selection, or the character after the cursor when nothing is
        // selected. The text editors remove only a selection, working through a cursor copy that
        // still edits the shared document.
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->del();
        else if (auto* e = qobject_cast<QTextEdit*>(w)) e->textCursor().removeSelectedText();
        else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->textCursor().removeSelectedText();
        return true;
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) run(e);
    else if (auto* e = qobject_cast<QTextEdit*>(w)) run(e);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) run(e);
    return true;
}

bool hasHandler(QWidget* window, const QString& name)
{
    if (!window) return false;
    // Example: item "FileNew" needs "_FileNew_Action()" declared as a slot or invokable in the
    // window's meta-object.
    const QByteArray sig = QByteArray("_") + name.toLatin1() + "_Action()";
    return window->metaObject()->indexOfMethod(sig.constData()) >= 0;
}

void Bar::choose(const QString& name)
{
    QWidget* front = frontWindow();
    // An Edit item goes to the window's own handler when it declares one, and to text editing
    // otherwise.
    if (name.startsWith(QLatin1String("Edit")) && !hasHandler(front, name)) {
        editText(name);
        return;
    }
    dispatch(front, name);
}

// Keeps a window's bar up to date when the user reaches for it.
class BarWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress) {
            if (auto* b = qobject_cast<QMenuBar*>(o)) {
                // Refreshes states before the menu opens even when the front did not change,
                // because toFront alone refreshes only on a change.
                bar()->toFront(b->window());
                enableMenuItems(b->window());
            }
        } else if (e->type() == QEvent::Resize && o->isWidgetType()) {
            // A window without a layout: its bar keeps the window's width.
            auto* w = static_cast<QWidget*>(o);
            // Only windows that have no layout get this filter (see install), and only their own
            // direct bar is resized.
            if (auto* b = w->findChild<QMenuBar*>(QStringLiteral("MenuBar1"), Qt::FindDirectChildrenOnly))
                b->setGeometry(0, 0, w->width(), b->sizeHint().height());
        }
        return false;
    }
};

} // namespace

QMenuBar* install(QWidget* window)
{
    Bar* b = bar();
    auto* mb = new QMenuBar(window);
    mb->setObjectName(QStringLiteral("MenuBar1"));
    // Every window's bar holds the same QMenu objects, so enabling or hiding an item changes it on
    // all bars at once.
    for (QMenu* m : b->menus) mb->addMenu(m);
    // One watcher, owned by the Bar, serves every bar and every window.
    static BarWatcher* watcher = new BarWatcher(b);
    mb->installEventFilter(watcher);
    // With a layout, the bar sits above the content. Without one, it is placed by hand and kept to
    // the window's width on each resize.
    if (QLayout* l = window->layout()) {
        l->setMenuBar(mb);
    } else {
        mb->setGeometry(0, 0, window->width(), mb->sizeHint().height());
        window->installEventFilter(watcher);
    }
    return mb;
}

QWidget* installWithContent(QWidget* window, int width, int height)
{
    auto* v = new QVBoxLayout(window);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->setMenuBar(install(window));
    auto* content = new QWidget(window);
    content->setObjectName(QStringLiteral("Content"));
    content->setFixedSize(width, height);
    v->addWidget(content);
    // The window's height is fixed to the bar's height plus the content's. For example, content
    // 480 high with a bar 24 high gives a window 504 high.
    window->setFixedSize(window->sizeHint());
    return content;
}

void lockForDialog()
{
    // Hidden menus stay hidden until setMenuVisible shows them again.
    for (const char* m : {"PlaylistMenu", "MovieMenu", "DVDMenu"}) setMenuVisible(QString::fromLatin1(m), false);
    // The next enableMenuItems run, such as when any menu opens, enables every title again and
    // restores each item's default state.
    for (const char* m : {"ViewMenu", "MovieMenu", "DVDMenu", "WindowMenu"}) setMenuEnabled(QString::fromLatin1(m), false);
    for (const char* i : {"FileNew", "FileQuit", "HelpPrefs"}) setItemEnabled(QString::fromLatin1(i), false);
}

// Null for a name no item or menu registered.
QAction* item(const QString& name) { return bar()->itemByName.value(name, nullptr); }

QMenu* menu(const QString& name) { return bar()->menuByName.value(name, nullptr); }

QStringList itemNames() { return bar()->order; }

// An unknown name gives a default ItemInfo: autoEnable true, Kind::Ordinary.
bool autoEnable(const QString& name) { return bar()->info.value(name).autoEnable; }

Kind kind(const QString& name) { return bar()->info.value(name).kind; }

bool dispatch(QWidget* window, const QString& name)
{
    bool handled = false;
    if (hasHandler(window, name)) {
        const QByteArray method = QByteArray("_") + name.toLatin1() + "_Action";
        // Called synchronously, with a bool result expected. When the call fails or the handler
        // returns false, the item counts as not handled.
        QMetaObject::invokeMethod(window, method.constData(), Qt::DirectConnection, Q_RETURN_ARG(bool, handled));
    }
    // Quit works even in a window that declares no handler for it, or whose handler declines.
    if (!handled && kind(name) == Kind::Quit) QCoreApplication::quit();
    return handled;
}

QWidget* frontWindow()
{
    Bar* b = bar();
    // The tracked front wins while it is visible. Otherwise Qt's active window is used, which may
    // be null.
    if (b->lastFront && b->lastFront->isVisible()) return b->lastFront.data();
    return QApplication::activeWindow();
}

void enableMenuItems(QWidget* front)
{
    Bar* b = bar();
    for (auto it = b->itemByName.cbegin(); it != b->itemByName.cend(); ++it) {
        QAction* a = it.value();
        // A menu title always opens; its items carry their own states.
        const bool isTitle = a->menu() && b->menus.contains(a->menu());
        // Every item is reset to its default first, and only then do text editing and the window's
        // hook adjust states, so the window has the last word.
        a->setEnabled(isTitle || b->info.value(it.key()).autoEnable);
    }
    enableTextEditing();
    // The hook runs last, and only for a window that declares "Event_EnableMenuItems()".
    if (front && front->metaObject()->indexOfMethod("Event_EnableMenuItems()") >= 0)
        QMetaObject::invokeMethod(front, "Event_EnableMenuItems", Qt::DirectConnection);
}

QAction* popup(const QString& menuName, const QPoint& globalPos)
{
    QMenu* m = menu(menuName);
    if (!m) return nullptr;
    // States are refreshed before the menu opens. exec blocks until the user chooses, and returns
    // the chosen action or null.
    enableMenuItems();
    return m->exec(globalPos);
}

void setMenuVisible(const QString& menuName, bool visible)
{
    // Unknown names are ignored by this and the setters below.
    if (QMenu* m = menu(menuName)) m->menuAction()->setVisible(visible);
}

void setMenuEnabled(const QString& menuName, bool enabled)
{
    if (QMenu* m = menu(menuName)) m->menuAction()->setEnabled(enabled);
}

void setItemVisible(const QString& itemName, bool visible)
{
    if (QAction* a = item(itemName)) a->setVisible(visible);
}

void setItemEnabled(const QString& itemName, bool enabled)
{
    if (QAction* a = item(itemName)) a->setEnabled(enabled);
}

} // namespace MenuBar1
