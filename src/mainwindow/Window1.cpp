/*
 * Builds the main window: a painted content area holding the preview grid with its scroll bar and
 * size slider, the playlist table, two drop wells and picture buttons, plus hidden buttons, fields
 * and list models that code drives by clicking or writing them. Controls come from an 816 by 630
 * design layout, which placeControls moves or stretches on every resize. UpdateButton1_Action
 * rebuilds the playlist table from the database under a "PLAYLISTS" header row that folds the
 * list. Adding a playlist makes a folder named by a time-based key before its row; deleting checks
 * the folder, removes rows in a transaction, then the folder, and rolls back when the disk
 * refuses.
 */
#include "mainwindow/Window1.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "core/Toolbars.h"
#include "core/WindowP.h"
#include "mainwindow/DropWell.h"
#include "mainwindow/PlaylistDelegate.h"
#include "platform/Removal.h"
#include "mainwindow/Window1a.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "mainwindow/preview/cSlider.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "profile/Window4.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include <ctime>
#include <unistd.h>

namespace {
// Sets the object name and hands the widget back, so a control is made, named and stored in one
// expression; findChild lookups, such as the tool window helpers, find controls by these names.
template <class T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
// A button that is never shown: its click() is a command entry point that runs the handler
// connected to it.
QPushButton* hiddenButton(QWidget* parent, const char* name, const char* text)
{
    auto* b = named(new QPushButton(QString::fromLatin1(text), parent), name);
    b->hide();
    return b;
}
// A hidden line edit that holds a value; connecting to textChanged turns a write into a call, as
// WinField4 does.
QLineEdit* hiddenField(QWidget* parent, const char* name)
{
    auto* f = named(new QLineEdit(parent), name);
    f->hide();
    return f;
}
// A label that shows a picture at its own size; with a mask name, white mask pixels become
// transparent (see playlistart::masked).
QLabel* picture(QWidget* parent, const char* name, const QString& file, const QString& mask = QString())
{
    auto* l = named(new QLabel(parent), name);
    l->setPixmap(playlistart::masked(file, mask));
    l->setScaledContents(false);
    return l;
}

// Declared here because the constructor calls it before its definition further down.
void placeControls(Window1* w);

// The size the layout was drawn for: the area below the menu bar and the toolbar.
constexpr int kDesignWidth = 816;
constexpr int kDesignHeight = 630;

// The textured grey of the window behind its controls.
class MetalArea : public QWidget {
public:
    // Opaque painting: the gradient covers every pixel, so nothing behind it has to be drawn
    // first.
    explicit MetalArea(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, true); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A vertical gradient from a lighter grey at the top to a darker one at the bottom,
        // stretched over the current height.
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0x9c, 0xa3, 0xad));
        g.setColorAt(1, QColor(0x6f, 0x76, 0x80));
        p.fillRect(rect(), g);
    }
};

// The Auto-shot box answers a click anywhere in its rectangle, its label included.
class WholeCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // The whole widget rectangle counts as the button, so a click on the label StaticText01 above
    // it, which lets mouse events through, toggles the box too.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A picture button: the press shows the pressed picture and takes the click, leaving shows the
// normal picture, and the release (wherever it happens) shows the normal picture and runs the command.
class PictureButton : public QObject {
public:
    // Parented to the label, so it is deleted with the label; the label's events reach it through
    // the filter installed here.
    PictureButton(QLabel* label, QString normal, QString pressed, std::function<void()> up)
        : QObject(label), label_(label), normal_(std::move(normal)), pressed_(std::move(pressed)), up_(std::move(up))
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // A disabled label, such as CanvasADC1 before Timer1 fires, lets every event through and
        // runs no command.
        if (!label_->isEnabled()) return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        // A double click counts as one more press, so the second click shows the pressed picture
        // again and its release runs the command again.
        case QEvent::MouseButtonDblClick:
            // Only the left button counts; any other button's press passes on untouched.
            if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
            label_->setPixmap(playlistart::masked(pressed_));
            return true;
        case QEvent::Leave:
            // Leaving restores the normal picture even while the button is held; a release that
            // follows still runs the command.
            label_->setPixmap(playlistart::masked(normal_));
            return false;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
            // The release does not restore the normal picture itself: each MouseUp handler sets it
            // before it runs its command.
            up_();
            return true;
        default:
            return false;
        }
    }

private:
    QLabel* label_;
    QString normal_, pressed_;
    std::function<void()> up_;
};

// The playlist list's mouse rules: a contextual click pops up the Playlist menu, and pressing and
// dragging does not move the selection (the list has no dragging).
class ListMouse : public QObject {
public:
    // The filter goes on the viewport, where the mouse events of the rows arrive, not on the table
    // itself.
    ListMouse(QTableView* view, std::function<void(const QPoint&)> contextual)
        : QObject(view), contextual_(std::move(contextual))
    {
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            // A right click, or a left click with Control, is contextual; the press is consumed,
            // so the selection never moves to the row clicked.
            const bool contextual = m->button() == Qt::RightButton
                                    || (m->button() == Qt::LeftButton && m->modifiers().testFlag(Qt::ControlModifier));
            if (contextual) {
                contextual_(m->globalPosition().toPoint());
                return true;
            }
        }
        // Moves with no button held still pass through, so only moves during a press are
        // swallowed.
        if (e->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(e)->buttons() != Qt::NoButton) return true;
        // The context menu event is swallowed too, leaving the menu to the contextual press
        // handled above.
        if (e->type() == QEvent::ContextMenu) return true;
        return false;
    }

private:
    std::function<void(const QPoint&)> contextual_;
};

// Sixtieths of a second since the computer started.
qint64 systemTicks()
{
    // CLOCK_BOOTTIME keeps counting while the machine sleeps. Example: 12.5 seconds gives 12 * 60
    // + 500000000 * 60 / 1000000000 = 720 + 30 = 750 ticks.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 60 + qint64(ts.tv_nsec) * 60 / 1000000000;
}

// A folder entry's own type, links never followed.
bool isRealFolder(const QString& path)
{
    // isDir follows links, so a link to a folder is turned away by the isSymLink test first.
    const QFileInfo fi(path);
    return !fi.isSymLink() && fi.isDir();
}
bool entryExists(const QString& path)
{
    // exists() follows links and is false for a dangling one; isSymLink makes such a link count as
    // an entry.
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

} // namespace

Window1::Window1()
{
    setObjectName(QStringLiteral("Window1"));
    menuBar = MenuBar1::install(this);
    Content = named(new MetalArea(this), "Content");
    // Starts at the design size; resizeEvent later puts it below the menu bar and toolbar and
    // stretches it over the rest of the window.
    Content->setGeometry(0, 0, kDesignWidth, kDesignHeight);

    PreviewCanvas1 = named(new PreviewCanvas(Content), "PreviewCanvas1");
    PreviewCanvas1->setFocusPolicy(Qt::StrongFocus);
    ScrollBar1 = named(new QScrollBar(Qt::Vertical, Content), "ScrollBar1");
    ScrollBar1->setRange(0, 300);
    ScrollBar1->setValue(0);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(20);
    ScrollBar1->setTracking(true);
    cSlider1 = named(new cSlider(Content), "cSlider1");
    cSlider1->setRange(60, 320);
    cSlider1->setValue(160);
    cSlider1->setSingleStep(1);
    cSlider1->setPageStep(20);
    cSlider1->setTracking(true);

    // Four columns: the shown name, the key, the movie count and the colour code; the delegate and
    // the handlers read them by these indexes.
    Listbox1Model = new ListModel(4, this);
    Listbox1Model->setObjectName(QStringLiteral("Listbox1Model"));
    Listbox1 = named(new QTableView(Content), "Listbox1");
    Listbox1->setModel(Listbox1Model);
    Listbox1->setItemDelegate(new PlaylistDelegate(this));
    Listbox1->horizontalHeader()->hide();
    Listbox1->verticalHeader()->hide();
    Listbox1->verticalHeader()->setMinimumSectionSize(0);
    // 22 pixels per row, matching PlaylistDelegate::sizeHint; the Fixed mode keeps the user from
    // resizing rows.
    Listbox1->verticalHeader()->setDefaultSectionSize(22);
    Listbox1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Listbox1->horizontalHeader()->setMinimumSectionSize(0);
    Listbox1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Column 0 takes all the width that column 2's 50 pixels leave, since columns 1 and 3 are
    // hidden.
    Listbox1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Listbox1->setColumnWidth(2, 50);
    Listbox1->setColumnHidden(1, true);    // the key: never visible
    Listbox1->setColumnHidden(3, true);    // the colour code: kept with the row
    Listbox1->setShowGrid(false);
    Listbox1->setFrameShape(QFrame::NoFrame);
    Listbox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Listbox1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Listbox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Listbox1->setDragEnabled(false);
    Listbox1->setWordWrap(false);
    Listbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Listbox1->setAttribute(Qt::WA_MacShowFocusRect, false);
    {
        QPalette pal = Listbox1->palette();
        pal.setColor(QPalette::Base, QColor(214, 221, 229));
        Listbox1->setPalette(pal);
    }
    // Any change of selection, by click or by code, runs Listbox1_Change.
    connect(Listbox1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Listbox1_Change(); });
    // The contextual click updates the menu items first, so the pop-up shows the same enabled
    // state as the bar; without a shared PlaylistMenu, a local menu with Add, Delete and Edit is
    // used.
    new ListMouse(Listbox1, [this](const QPoint& at) {
        Event_EnableMenuItems();
        if (QMenu* shared = MenuBar1::menu(QStringLiteral("PlaylistMenu"))) {
            shared->exec(at);
            return;
        }
        QMenu local;
        local.addAction(QStringLiteral("Add"), this, [this] { _PlaylistAdd_Action(); });
        local.addAction(QStringLiteral("Delete"), this, [this] { _PlaylistDelete_Action(); });
        local.addAction(QStringLiteral("Edit"), this, [this] { _PlaylistEdit_Action(); });
        local.exec(at);
    });

    Canvas1 = picture(Content, "Canvas1", QStringLiteral("Background.png"));
    CheckBox1 = named(new WholeCheckBox(Content), "CheckBox1");
    CheckBox1->setToolTip(QStringLiteral("Enable it to take a screenshot automatically"));
    // Toggling swaps which drop well is shown and enabled (CheckBox1_Action).
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1_Action(); });
    StaticText01 = named(new QLabel(QStringLiteral("Auto shot"), Content), "StaticText01");
    StaticText01->setToolTip(CheckBox1->toolTip());
    StaticText01->setAttribute(Qt::WA_TransparentForMouseEvents, true);   // a click on it reaches the box
    {
        QFont f = StaticText01->font();
        f.setPixelSize(12);
        StaticText01->setFont(f);
        StaticText01->setStyleSheet(QStringLiteral("color: white;"));
    }
    DropCanvas0 = named(new DropWell(Content), "DropCanvas0");
    DropCanvas0->setGeometry(116, 18, 64, 64);
    DropCanvas0->setPicture(playlistart::masked(QStringLiteral("DropA.png"), QStringLiteral("DropA_mask.jpg")));
    DropCanvas0->setToolTip(QStringLiteral("Drag and drop a movie file"));
    DropCanvas1 = named(new DropWell(Content), "DropCanvas1");
    // The second well starts hidden at a negative x, outside the content area; CheckBox1_Action
    // swaps the two wells when Auto shot changes.
    DropCanvas1->setGeometry(-82, 40, 64, 64);
    DropCanvas1->setPicture(playlistart::masked(QStringLiteral("DropA.png"), QStringLiteral("DropA_mask.jpg")));
    DropCanvas1->setToolTip(QStringLiteral("Drag and drop a movie file"));
    DropCanvas1->hide();

    toolbar = new Toolbar1(this);
    // Hidden until eventOpen shows it, although chromeHeight counts its size hint from the start.
    toolbar->hide();

    SizeACanvas = picture(Content, "SizeACanvas", QStringLiteral("SizeA.png"));
    SizeBCanvas = picture(Content, "SizeBCanvas", QStringLiteral("SizeB.png"), QStringLiteral("SizeB_mask.jpg"));
    ZKWTText = named(new QLabel(QStringLiteral("\u00a9 Quonbury"), Content), "ZKWTText");
    ZKWTText->setToolTip(QStringLiteral("Click to visit Quonbury's website"));
    ZKWTText->setTextInteractionFlags(Qt::NoTextInteraction);
    {
        QFont f = ZKWTText->font();
        f.setPixelSize(10);
        ZKWTText->setFont(f);
        ZKWTText->setStyleSheet(QStringLiteral("color: white;"));
    }
    CanvasControl = picture(Content, "CanvasControl", QStringLiteral("AddDeleteEdit.png"));
    CanvasADC1 = picture(Content, "CanvasADC1", QStringLiteral("AppAdd0.png"));
    CanvasADC1->setToolTip(QStringLiteral("Click to add a PlayList"));
    // Add stays disabled, showing its inactive picture, until Timer1 fires two seconds after
    // construction.
    CanvasADC1->setEnabled(false);
    CanvasADC2 = picture(Content, "CanvasADC2", QStringLiteral("AppRemove1.png"));
    CanvasADC2->setToolTip(QStringLiteral("Click to delete the selected PlayList"));
    CanvasADC3 = picture(Content, "CanvasADC3", QStringLiteral("AppChange1.png"));
    CanvasADC3->setToolTip(QStringLiteral("Click to edit the selected PlayList name"));
    // Each picture button shows its pressed picture while held and runs its MouseUp handler on
    // release.
    new PictureButton(CanvasADC1, QStringLiteral("AppAdd1.png"), QStringLiteral("AppAdd2.png"),
                      [this] { CanvasADC1_MouseUp(); });
    new PictureButton(CanvasADC2, QStringLiteral("AppRemove1.png"), QStringLiteral("AppRemove2.png"),
                      [this] { CanvasADC2_MouseUp(); });
    new PictureButton(CanvasADC3, QStringLiteral("AppChange1.png"), QStringLiteral("AppChange2.png"),
                      [this] { CanvasADC3_MouseUp(); });

    // These buttons are entry points: code calls click() on them, which runs the matching _Action
    // handler connected below.
    UpdateButton1 = hiddenButton(this, "UpdateButton1", "Update1");
    UpdateButton2 = hiddenButton(this, "UpdateButton2", "Update2");
    ChangeButton1 = hiddenButton(this, "ChangeButton1", "Change");
    RemoveButton1 = hiddenButton(this, "RemoveButton1", "Remove");
    RestoreButton1 = hiddenButton(this, "RestoreButton1", "Restore");
    QCaptureButton1 = hiddenButton(this, "QCaptureButton1", "QCapture");
    PrefButton1 = hiddenButton(this, "PrefButton1", "Preferences");
    PlaylistField = hiddenField(this, "PlaylistField");
    LastlistField1 = hiddenField(this, "LastlistField1");
    WinField4 = hiddenField(this, "WinField4");
    WinField6 = hiddenField(this, "WinField6");
    LeftField1 = hiddenField(this, "LeftField1");
    TopField1 = hiddenField(this, "TopField1");
    // A scratch model with the raw Playlists rows in query order; UpdateButton1_Action builds the
    // shown list from it.
    Listbox1X = new ListModel(4, this);
    Listbox1X->setObjectName(QStringLiteral("Listbox1X"));
    Listbox1X->setHeadings({QStringLiteral("playName"), QStringLiteral("playNick"), QStringLiteral("playOrder"),
                            QStringLiteral("playColor")});
    OutputListbox = new ListModel(3, this);
    OutputListbox->setObjectName(QStringLiteral("OutputListbox"));
    OutputListbox->setHeadings({QStringLiteral("Hrs"), QStringLiteral("Min"), QStringLiteral("Sec")});
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setSingleShot(true);
    // One shot, started at the end of the constructor, that enables the Add button.
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    auto* resized = named(new QTimer(this), "ResizedTimer");
    resized->setSingleShot(true);
    // Restarted by every resize, so it fires 150 ms after the last one and the grid is redrawn
    // once the size rests.
    resized->setInterval(150);
    connect(resized, &QTimer::timeout, this, [this] { PreviewCanvas1->update(); });
    UpdateCheck = new QNetworkAccessManager(this);
    UpdateCheck->setObjectName(QStringLiteral("UpdateCheck"));

    // The quit thread outlives nothing: it belongs to the application and only counts two passes.
    ThreadQ1 = new QTimer(QCoreApplication::instance());
    ThreadQ1->setObjectName(QStringLiteral("ThreadQ1"));
    // Counts its timeouts in a dynamic property; the second, about two seconds after
    // closingSequence starts it, ends the event loop with 0.
    ThreadQ1->setInterval(1000);
    {
        QTimer* t = ThreadQ1;
        connect(t, &QTimer::timeout, t, [t] {
            const int passes = t->property("passes").toInt() + 1;
            t->setProperty("passes", passes);
            if (passes >= 2) {
                t->stop();
                QCoreApplication::exit(0);
            }
        });
        // Parented to the application, the timer outlives this window; when the window is
        // destroyed, the timer is deleted unless it is still counting towards the quit.
        connect(this, &QObject::destroyed, t, [t] {
            if (!t->isActive()) t->deleteLater();
        });
    }
    // addPlaylist reads the time and the tick count through these, once for each new key.
    keyClock = [] { return QDateTime::currentDateTime(); };
    keyTicks = [] { return systemTicks(); };

    connect(UpdateButton1, &QPushButton::clicked, this, [this] { UpdateButton1_Action(); });
    connect(UpdateButton2, &QPushButton::clicked, this, [this] { UpdateButton2_Action(); });
    connect(ChangeButton1, &QPushButton::clicked, this, [this] { ChangeButton1_Action(); });
    connect(RemoveButton1, &QPushButton::clicked, this, [this] { RemoveButton1_Action(); });
    connect(RestoreButton1, &QPushButton::clicked, this, [this] { RestoreButton1_Action(); });
    connect(QCaptureButton1, &QPushButton::clicked, this, [this] { QCaptureButton1_Action(); });
    connect(PrefButton1, &QPushButton::clicked, this, [this] { PrefButton1_Action(); });
    // Any write to WinField4 runs WinField4_SelChange, which hides the docked panel when the text
    // is "0".
    connect(WinField4, &QLineEdit::textChanged, this, [this] { WinField4_SelChange(); });
    placeControls(this);
    setupGrid();
    setupServices();
    setupImport();

    // Window properties: the layout's size below the menu bar and toolbar, and its limits.
    const int chrome = chromeHeight();
    // The limits are for the content area, so the chrome height is added: with 30 pixels of menu
    // bar and toolbar the minimum is 410 by 430.
    setMinimumSize(410, 400 + chrome);
    setMaximumSize(1920, 1200 + chrome);
    setContentSize(kDesignWidth, kDesignHeight);
    Timer1->start();
    // Fills the playlist table at once, before the window is shown.
    Listbox1_Open();
}

int Window1::chromeHeight() const
{
    int h = 0;
    // A native menu bar lives outside the window and takes no height; the toolbar counts whenever
    // it exists, shown or not.
    if (menuBar && !menuBar->isNativeMenuBar()) h += menuBar->sizeHint().height();
    if (toolbar) h += toolbar->sizeHint().height();
    return h;
}

// Example: 816 by 630 with 60 pixels of chrome resizes the window to 816 by 690.
void Window1::setContentSize(int width, int height) { resize(width, height + chromeHeight()); }

namespace {
// Each control keeps its distance to the edges of Content it sticks to.
void placeControls(Window1* w)
{
    enum { L = 1, T = 2, R = 4, B = 8 };
    struct Place { QWidget* w; QRect r; int edges; };
    const Place places[] = {
        {w->PreviewCanvas1, {205, 5, 590, 590}, L | T | R | B},
        {w->ScrollBar1, {801, 0, 16, 600}, T | R | B},
        {w->cSlider1, {545, 608, 200, 27}, R | B},
        {w->Listbox1, {0, 155, 200, 416}, L | T | B},
        {w->Canvas1, {0, 5, 200, 150}, L | T},
        {w->CheckBox1, {20, 23, 90, 20}, L | T},
        {w->StaticText01, {40, 23, 65, 20}, L | T},
        {w->SizeACanvas, {510, 606, 20, 18}, R | B},
        {w->SizeBCanvas, {760, 601, 35, 31}, R | B},
        {w->ZKWTText, {0, 606, 100, 20}, L | B},
        {w->CanvasControl, {-1, 571, 202, 24}, L | B},
        {w->CanvasADC1, {0, 572, 32, 22}, L | B},
        {w->CanvasADC2, {32, 572, 32, 22}, L | B},
        {w->CanvasADC3, {64, 572, 32, 22}, L | B},
    };
    // dW and dH are how far Content is from the design size. With Content 1016 by 730, dW is 200
    // and dH 100: PreviewCanvas1 grows to 790 by 690, cSlider1 moves to 745, 708, and Listbox1
    // keeps its width and grows to 516 high.
    const int dW = w->Content->width() - kDesignWidth;
    const int dH = w->Content->height() - kDesignHeight;
    for (const Place& p : places) {
        if (!p.w) continue;
        QRect r = p.r;
        // Stuck to both sides, a control stretches; stuck to the right only, it moves; stuck to
        // the left only, it stays. The same rule holds from top to bottom.
        if ((p.edges & L) && (p.edges & R)) r.setWidth(r.width() + dW);
        else if (p.edges & R) r.moveLeft(r.left() + dW);
        if ((p.edges & T) && (p.edges & B)) r.setHeight(r.height() + dH);
        else if (p.edges & B) r.moveTop(r.top() + dH);
        p.w->setGeometry(r);
    }
}
} // namespace

void Window1::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A non-native menu bar is laid over the top of the window by hand, the toolbar goes below it,
    // and Content fills the rest.
    const int menuHeight = menuBar && !menuBar->isNativeMenuBar() ? menuBar->sizeHint().height() : 0;
    if (menuBar && !menuBar->isNativeMenuBar()) menuBar->setGeometry(0, 0, width(), menuHeight);
    const int chrome = chromeHeight();
    if (toolbar) toolbar->setGeometry(0, menuHeight, width(), chrome - menuHeight);
    Content->setGeometry(0, chrome, width(), height() - chrome);

    placeControls(this);
    // While the size changes the grid redraws its cells; once it rests, the grid is asked to
    // render its previews again (it does so when its size changed).
    if (PreviewCanvas1) PreviewCanvas1->QWidget::update();
    if (auto* resized = findChild<QTimer*>(QStringLiteral("ResizedTimer"), Qt::FindDirectChildrenOnly))
        resized->start();
}

// ---- Opening ----

void Window1::eventOpen()
{
    App* app = App::instance();
    show();
    setWindowTitle(app->AppTitle);
    toolbar->show();
    // A resize event made with the current size lays out the menu bar, toolbar and Content now
    // that the toolbar is shown.
    QResizeEvent relayout(size(), size());
    resizeEvent(&relayout);
    // MyText04 equal to 1 checks for updates at opening; MyText05 equal to 1 turns Auto shot on.
    if (text::Val(app->MyText04) == 1) _HelpCheckUpdate_Action();
    LeftField1->setText(QString::number(Left()));
    TopField1->setText(QString::number(Top()));
    if (text::Val(app->MyText05) == 1) {
        // setChecked(true) on a box already checked emits no toggled signal, so the action is
        // called directly to put the wells in place.
        if (CheckBox1->isChecked())
            CheckBox1_Action();
        else
            CheckBox1->setChecked(true);
    }
    Window4* panel = Window4::instance();
    // The panel is made when needed and docked 10 pixels right of the main window, tops aligned;
    // EditFieldC below decides whether it shows.
    panel->move(Left() + Width() + 10, Top());
    PreviewCanvas1->clear();
    UpdateButton2->click();
    UpdateButton1->click();
    // Live resizing is always on here.
    const QString labels[] = {app->MyLabel1, app->MyLabel2, app->MyLabel3, app->MyLabel4, app->MyLabel5};
    // The five OpenURLOpen items take their texts from MyLabel1 to MyLabel5; a missing item is
    // skipped.
    for (int i = 0; i < 5; ++i)
        if (QAction* a = MenuBar1::item(QStringLiteral("OpenURLOpen%1").arg(i + 1))) a->setText(labels[i]);
    WindowP* prefs = WindowP::existing() ? WindowP::existing() : WindowP::instance();
    if (prefs->EditFieldC->text() == QLatin1String("1"))
        panel->show();
    else
        panel->hide();
}

void Window1::CheckBox1_Action()
{
    // Checked shows DropCanvas1 in the well's place and parks DropCanvas0 hidden and disabled at a
    // negative x; unchecked does the reverse, so only one well is shown at a time.
    DropWell* on = CheckBox1->isChecked() ? DropCanvas1 : DropCanvas0;
    DropWell* off = CheckBox1->isChecked() ? DropCanvas0 : DropCanvas1;
    on->move(116, 18);
    on->setEnabled(true);
    on->show();
    off->move(-116, 18);
    off->setEnabled(false);
    off->hide();
}

// ---- Moving and docking ----

void Window1::Event_Moved()
{
    // The position fields follow every move, and closingSequence saves them to the preferences; an
    // open panel stays docked 10 pixels right of the window.
    LeftField1->setText(QString::number(Left()));
    TopField1->setText(QString::number(Top()));
    if (Window4* panel = Window4::existing()) panel->move(Left() + Width() + 10, Top());
}

void Window1::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    Event_Moved();
}

void Window1::WinField4_SelChange()
{
    // "0": the panel was hidden from its toolbar or closed; it ends hidden either way.
    if (WinField4->text() == QLatin1String("0"))
        if (Window4* panel = Window4::existing()) panel->hide();
}

// ---- Menus ----

void Window1::Event_EnableMenuItems()
{
    // The playlist, movie and disc menus are hidden as menus in the bar; the contextual click on
    // the list still pops up the PlaylistMenu itself.
    MenuBar1::setMenuVisible("PlaylistMenu", false);
    MenuBar1::setMenuVisible("MovieMenu", false);
    MenuBar1::setMenuVisible("DVDMenu", false);
    MenuBar1::setItemVisible("PlaylistShowStatistics", false);
    for (const char* n : {"PlaylistEdit", "PlaylistAdd", "PlaylistDelete", "MovieShowMovieInfo", "HelpAbout"})
        MenuBar1::setItemEnabled(n, true);
    MenuBar1::setItemEnabled("HelpCheckUpdate", false);
    MenuBar1::setItemEnabled("HelpDownload", false);
    for (const char* n : {"HelpGuide", "HelpSupport", "HelpWeb", "HelpHistory"}) MenuBar1::setItemEnabled(n, true);
    MenuBar1::setItemEnabled("HelpMail", false);
    MenuBar1::setItemEnabled("HelpPrefs", true);
    // WindowFull is enabled only while the window is not full screen.
    MenuBar1::setItemEnabled("WindowFull", !isFullScreen());
    MenuBar1::setItemEnabled("FileNew", false);
    MenuBar1::setItemEnabled("FileImport", false);
    MenuBar1::setMenuEnabled("MovieMenu", false);
}

bool Window1::_WindowFull_Action()
{
    showFullScreen();
    return false;
}

bool Window1::_WindowNormal_Action()
{
    if (isFullScreen()) showNormal();
    // Back to 816 by 630 of content below the chrome.
    setContentSize(kDesignWidth, kDesignHeight);
    return false;
}

bool Window1::_WindowFitScreen_Action()
{
    if (isFullScreen()) showNormal();
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return false;
    // The largest size that fits the screen, frame included.
    const QRect avail = s->availableGeometry();
    // The frame margins are the differences between the frame geometry and the client geometry;
    // taken off the screen's free area, they leave the client rectangle whose frame just fits.
    // Example: a 28-pixel title bar on a free area 1080 high leaves 1052.
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    QRect inner = avail.marginsRemoved(frame);
    // Clamped to the window's limits, keeping the top-left corner: on a screen larger than the
    // maximum the size stops at 1920 by 1200 plus chrome.
    inner.setSize(inner.size().boundedTo(maximumSize()).expandedTo(minimumSize()));
    setGeometry(inner);
    return false;
}

bool Window1::_WindowShowDVD_Action()
{
    // Both lists are refreshed before the panel is shown and raised.
    UpdateButton1->click();
    UpdateButton2->click();
    Window4* panel = Window4::instance();
    panel->show();
    panel->raise();
    return false;
}

bool Window1::_WindowRestore_Action()
{
    RestoreButton1->click();
    return false;
}

void Window1::PrefButton1_Action()
{
    // The docked panel is hidden with the main window while the preferences window takes its
    // place, 56 pixels higher.
    if (Window4* panel = Window4::existing(); panel && panel->isVisible()) panel->hide();
    WindowP* prefs = WindowP::instance();
    prefs->move(Left(), Top() - 56);
    hide();
    prefs->show();
    prefs->raise();
}

// ---- Closing and quitting ----

void Window1::closingSequence()
{
    if (quitStarted) return;   // the close box and Quit may both arrive: the sequence runs once
    quitStarted = true;
    if (Window4* panel = Window4::existing()) {
        // The panel's timers are stopped before it closes, so neither fires during the shutdown.
        panel->Timer1->stop();
        panel->Timer2->stop();
        panel->close();
    }
    WindowP* prefs = WindowP::instance();
    // The last position from LeftField1 and TopField1 goes into the preferences before they are
    // recorded.
    prefs->ExFieldA1->setText(LeftField1->text());
    prefs->ExFieldA2->setText(TopField1->text());
    prefs->RecordSettings();
    // The count is reset so the quit always comes on ThreadQ1's second tick, about two seconds
    // later, not here.
    ThreadQ1->setProperty("passes", 0);
    ThreadQ1->start();
}

bool Window1::_FileQuit_Action()
{
    closingSequence();
    return false;
}

void Window1::closeEvent(QCloseEvent* e)
{
    closingSequence();
    // The main window stays the one instance until the program ends.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Accepting lets the window close at once while the quit still waits for ThreadQ1.
    e->accept();
}

// ---- The playlist list ----

int Window1::playlistRow() const
{
    // -1 when nothing is selected; with single selection, at most one row is selected.
    const QModelIndexList rows = Listbox1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void Window1::selectPlaylistRow(int row)
{
    // A row outside 0..ListCount()-1, such as -1, clears both the selection and the current index,
    // so no row stays marked.
    if (row < 0 || row >= Listbox1Model->ListCount()) {
        Listbox1->clearSelection();
        Listbox1->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    Listbox1->selectRow(row);
}

int Window1::playlistRowCount() const { return Listbox1Model->ListCount(); }

void Window1::Listbox1_Open()
{
    Listbox1Model->setAlignment(2, Qt::AlignHCenter);
    UpdateButton1->click();
}

namespace {
// Empties the list; losing a selection runs the selection handler like any other change.
void emptyList(Window1* w)
{
    // listChangeRuns counts Listbox1_Change calls; when emptying drops a selection without the
    // handler running, it is run here by hand, and never twice.
    const bool hadSelection = w->playlistRow() >= 0;
    const int runs = w->listChangeRuns;
    w->Listbox1Model->DeleteAllRows();
    if (hadSelection && w->listChangeRuns == runs) w->Listbox1_Change();
}
} // namespace

void Window1::UpdateButton1_Action()
{
    // The list is emptied first, which runs the selection handler when a row was selected, then
    // rebuilt from the database.
    emptyList(this);
    App* app = App::existing();
    Database* db = app ? app->myDB : nullptr;
    Listbox1X->DeleteAllRows();
    // Movies per playlist key, from one grouped query; a playlist with no movies is missing from
    // the hash and shows 0.
    QHash<QString, int> counts;
    // Without an open database only the header row is shown.
    if (db && db->isOpen()) {
        ::PopulateListBox(Listbox1X, db,
                          QStringLiteral("SELECT playName, playNick, playOrder, playColor FROM Playlists"));
        bool ok = false;
        const Rows grouped =
            db->select(QStringLiteral("SELECT dPlayName, COUNT(*) FROM DVDs GROUP BY dPlayName"), {}, &ok);
        for (const Row& r : grouped)
            if (r.size() >= 2) counts.insert(r.at(0), r.at(1).toInt());
    }
    Rows rows;
    rows.reserve(Listbox1X->ListCount() + 1);
    // Row 0 is always the header. Each playlist row becomes name, key, count, colour: Listbox1X's
    // playNick goes to column 0, playName to 1 and playColor to 3, while playOrder is not shown.
    rows.push_back({QStringLiteral("PLAYLISTS"), QString(), QString(), QString()});
    for (const Row& r : Listbox1X->rows())
        rows.push_back({r.value(1), r.value(0), QString::number(counts.value(r.value(0))), r.value(3)});
    Listbox1Model->setRows(std::move(rows));
    // The first playlist is selected when there is one, which runs Listbox1_Change and puts its
    // key into PlaylistField.
    if (Listbox1Model->ListCount() > 1) selectPlaylistRow(1);
}

void Window1::Listbox1_Change()
{
    // Counted so that emptyList can tell whether the handler has already run.
    ++listChangeRuns;
    const int row = playlistRow();
    // PlaylistField gets the selected row's key from column 1, or "" when none; LastlistField1
    // gets the row number, or -1.
    PlaylistField->setText(row >= 0 ? Listbox1Model->Cell(row, 1) : QString());
    LastlistField1->setText(QString::number(row));
    OutputListbox->DeleteAllRows();
    // Selecting the header toggles the list: open, it folds to the header alone; folded, it is
    // rebuilt. Showlist then picks the header's arrow, so the viewport is repainted.
    if (row == 0) {
        if (Showlist) {
            Hideplaces();
            Showlist = false;
        } else {
            UpdateButton1->click();
            Showlist = true;
        }
        Listbox1->viewport()->update();
    }
}

void Window1::Hideplaces()
{
    // Empties the list and puts back only the header row; no row is selected afterwards.
    emptyList(this);
    Listbox1Model->AddRow(QStringList{QStringLiteral("PLAYLISTS"), QString(), QString(), QString()});
}

void Window1::Timer1_Action()
{
    // Two seconds after construction: the Add button is enabled and shows its normal picture.
    CanvasADC1->setEnabled(true);
    CanvasADC1->setPixmap(playlistart::masked(QStringLiteral("AppAdd1.png")));
}

// ---- Playlist commands ----

QString Window1::playlistKey(const QDateTime& now, qint64 ticks, bool menuForm)
{
    // The key is the date as yyyyMMdd, then minute and second without leading zeros, then a tick
    // suffix. Example: minute 5, second 9 and ticks 123456 give the date digits, "59", then "12"
    // in menu form or "456" from the button.
    const QString tickText = QString::number(ticks);
    const QString suffix = menuForm ? tickText.left(2) : tickText.right(3);
    return now.date().toString(QStringLiteral("yyyyMMdd")) + QString::number(now.time().minute())
           + QString::number(now.time().second()) + suffix;
}

bool Window1::playlistKeyInUse(const QString& key) const
{
    App* app = App::existing();
    if (!app) return false;
    // A key counts as in use when a folder entry of that name exists under dFdr3, even a dangling
    // link, or when either table holds it; a failed query counts as free.
    if (entryExists(QDir(app->dFdr3).filePath(key))) return true;
    Database* db = app->myDB;
    if (!db || !db->isOpen()) return false;
    bool ok = false;
    const Rows a = db->select(QStringLiteral("SELECT 1 FROM Playlists WHERE playName=? LIMIT 1"), {key}, &ok);
    if (ok && !a.isEmpty()) return true;
    const Rows b = db->select(QStringLiteral("SELECT 1 FROM DVDs WHERE dPlayName=? LIMIT 1"), {key}, &ok);
    return ok && !b.isEmpty();
}

QString Window1::addPlaylist(bool menuForm)
{
    App* app = App::instance();
    // Time and ticks are read once, so the first key and the base of any retry come from the same
    // moment.
    const QDateTime now = keyClock();
    const qint64 ticks = keyTicks();
    QString key = playlistKey(now, ticks, menuForm);
    if (playlistKeyInUse(key)) {
        // Another playlist has this key (the key holds no hour): count the suffix on until one is free.
        const QString base = playlistKey(now, 0, menuForm).chopped(1);
        const QString tickText = QString::number(ticks);
        qulonglong suffix = (menuForm ? tickText.left(2) : tickText.right(3)).toULongLong();
        do {
            key = base + QString::number(++suffix);
        } while (playlistKeyInUse(key));
    }
    // The folder first: a playlist without its folder could never be deleted again.
    const QString folder = QDir(app->dFdr3).filePath(key);
    QString reason;
    if (!files::makeFolder(folder, &reason, false)) {
        msg::show(QStringLiteral("An error has occured: The playlist folder cannot be made.\n\n")
                      + files::pathAndReason(folder, reason),
                  this);
        return QString();
    }
    // A failed insert removes the new, still empty folder again, so no folder is left without its
    // row.
    if (!app->myDB->insertRecord(QStringLiteral("Playlists"),
                                 {QStringLiteral("playName"), QStringLiteral("playNick"), QStringLiteral("playOrder"),
                                  QStringLiteral("playColor")},
                                 {key, QStringLiteral("Movie playlist"), QString(""), QStringLiteral("0")})) {
        QDir().rmdir(folder);
        app->DisplayDatabaseError(false);
        return QString();
    }
    // The table is rebuilt so the new playlist appears.
    UpdateButton1->click();
    return key;
}

void Window1::CanvasADC1_MouseUp()
{
    // The release puts back the normal picture, then adds a playlist with the button's three-digit
    // suffix.
    CanvasADC1->setPixmap(playlistart::masked(QStringLiteral("AppAdd1.png")));
    addPlaylist(false);
}

bool Window1::_PlaylistAdd_Action()
{
    addPlaylist(true);
    return false;
}

bool Window1::selectionCheck()
{
    // Refused with a beep when only the header row exists, when nothing is selected, or when the
    // recorded row is negative.
    if (playlistRowCount() == 1 || playlistRow() < 0 || text::Val(LastlistField1->text()) < 0) {
        msg::beep();
        return false;
    }
    return true;
}

void Window1::CanvasADC2_MouseUp()
{
    CanvasADC2->setPixmap(playlistart::masked(QStringLiteral("AppRemove1.png")));
    if (selectionCheck()) RemoveButton1->click();
}

bool Window1::_PlaylistDelete_Action()
{
    if (selectionCheck()) RemoveButton1->click();
    return false;
}

namespace {
void openRenameDialog(Window1* w)
{
    Window1a* dialog = Window1a::instance();
    // The dialog gets the row number before ChangeButton1 fills in its name and key and shows it.
    dialog->LastField->setText(w->LastlistField1->text());
    w->ChangeButton1->click();
}
} // namespace

void Window1::CanvasADC3_MouseUp()
{
    CanvasADC3->setPixmap(playlistart::masked(QStringLiteral("AppChange1.png")));
    if (selectionCheck()) openRenameDialog(this);
}

bool Window1::_PlaylistEdit_Action()
{
    if (selectionCheck()) openRenameDialog(this);
    return false;
}

void Window1::ChangeButton1_Action()
{
    const int row = playlistRow();
    if (row < 0) return;
    Window1a* dialog = Window1a::instance();
    // TextField1 gets the shown name, TextField2 the key, and ShownName keeps the name as it was
    // shown.
    dialog->TextField1->setText(Listbox1Model->Cell(row, 0));
    dialog->TextField2->setText(Listbox1Model->Cell(row, 1));
    dialog->ShownName = Listbox1Model->Cell(row, 0);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

bool Window1::ConfirmDelete1(const QString& kind)
{
    msg::Confirm c;
    // DelPlaylistNick must be set first, as RemoveButton1_Action does. Example: kind "movie
    // playlist" and name "Holiday" read "Are you sure you want to delete an entire movie playlist
    // (Holiday)?"; only button 0, Delete, confirms.
    c.text = QStringLiteral("Are you sure you want to delete an entire ") + kind + QStringLiteral(" (") + DelPlaylistNick
             + QStringLiteral(")?");
    c.explanation = QStringLiteral("Once deleted, you cannot recover the data.");
    c.buttons = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    c.defaultButton = 0;
    c.cancelButton = 1;
    return msg::confirm(c, this) == 0;
}

void Window1::DeleteFilesFromFolder(const QString& folder)
{
    // Links and anything that is not a folder are left alone; the walk goes depth first, emptying
    // each real subfolder before removing it.
    if (!isRealFolder(folder)) return;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const QString path = it->absoluteFilePath();
        if (!it->isSymLink() && it->isDir()) {
            DeleteFilesFromFolder(path);
            QDir().rmdir(path);
        } else {
            QFile::remove(path);   // a link is removed itself; what it points to is never touched
        }
    }
}

namespace {
const QString kFolderNotDeleted = QStringLiteral("An error has occured: The playlist folder cannot be deleted.");
} // namespace

void Window1::playlistGone()
{
    // For a shown playlist that the database no longer holds: the user is told, the grid is
    // cleared and both lists are rebuilt.
    msg::show(QStringLiteral("This playlist is no longer in the catalogue."), this);
    PreviewCanvas1->clear();
    UpdateButton1->click();
    UpdateButton2->click();
}

bool Window1::playlistListed(const QString& key, const QString& nick)
{
    App* app = App::instance();
    bool ok = false;
    // IFNULL lets a NULL name match an empty shown name. A failed query shows the error and gives
    // false; no match rebuilds the lists through playlistGone and gives false too.
    const Rows found = app->myDB->select(
        QStringLiteral("SELECT 1 FROM Playlists WHERE playName=? AND IFNULL(playNick, '')=? LIMIT 1"), {key, nick},
        &ok);
    if (!ok) {
        app->DisplayDatabaseError(false);
        return false;
    }
    if (found.isEmpty()) {
        playlistGone();
        return false;
    }
    return true;
}

void Window1::RemoveButton1_Action()
{
    const int row = playlistRow();
    if (row < 0) return;
    // The row as the user saw it: the playlist is matched by its key and its name.
    const QString shownKey = Listbox1Model->Cell(row, 1);
    const QString shownNick = Listbox1Model->Cell(row, 0);
    // The trimmed key only names the folder; the database is matched with the untrimmed shown
    // values.
    const QString key = text::trim(shownKey);
    DelPlaylistNick = text::trim(shownNick);
    if (!ConfirmDelete1(QStringLiteral("movie playlist"))) return;

    App* app = App::instance();
    // Only a folder the program made is ever deleted: a digits-only single name right inside
    // "Playlists", a real folder and not a link to one.
    if (!text::isDigits(key) || !text::isPlainName(key) || app->dFdr3.isEmpty()) {
        msg::show(QStringLiteral("An error has occured. Error - 0001"), this);
        return;
    }
    const QString f = QDir(app->dFdr3).filePath(key);
    // A folder that is gone already leaves nothing on disk to lose: only the rows go.
    const bool folderGone = !entryExists(f);
    // An entry that exists but is a link or not a folder is refused with the same error.
    if (!folderGone && !isRealFolder(f)) {
        msg::show(QStringLiteral("An error has occured. Error - 0001"), this);
        return;
    }
    // Checked after the confirmation, so a playlist removed or renamed meanwhile is reported
    // instead of deleted.
    if (!playlistListed(shownKey, shownNick)) return;
    // Everything in the folder must be removable before anything is removed.
    if (!folderGone) {
        QString reason;
        // A non-empty result names an entry that blocks removal; it is shown with its reason, and
        // nothing has been changed yet.
        const QString blocked = removal::firstBlocked(f, &reason);
        if (!blocked.isEmpty()) {
            msg::show(kFolderNotDeleted + QStringLiteral("\n\n") + files::pathAndReason(blocked, reason), this);
            return;
        }
    }

    // The rows go in one transaction, then the folder; the rows are kept when the folder stays.
    Database* db = app->myDB;
    // Either failure shows the database error and stops before any file is touched.
    if (!db->begin()
        || !db->execute(QStringLiteral("DELETE FROM Playlists WHERE playName=? AND IFNULL(playNick, '')=?"),
                        {shownKey, shownNick})) {
        app->DisplayDatabaseError(true);
        return;
    }
    if (db->changes() == 0) {   // changed or deleted since the check
        db->rollback();
        playlistGone();
        return;
    }
    // The playlist's movie rows are deleted in the same transaction, matched by the untrimmed key.
    if (!db->execute(QStringLiteral("DELETE FROM DVDs WHERE dPlayName=?"), {shownKey})) {
        app->DisplayDatabaseError(true);
        return;
    }
    QStringList removed;
    QString failed, reason;
    // removeTree fills removed with the paths already gone, and failed and reason with what
    // stopped it.
    if (!folderGone && !removal::removeTree(f, &removed, &failed, &reason)) {
        // Something refused after all: the playlist stays with the movies whose pictures are still
        // there, and the movies whose pictures went go with them, so rows and grid match the disk.
        db->rollback();
        // Only direct children of the folder count: a removed f/a.jpg deletes the movie row whose
        // dShotname is a.jpg, while f/sub/x.jpg is skipped.
        const QString prefix = f + QLatin1Char('/');
        for (const QString& path : std::as_const(removed)) {
            if (!path.startsWith(prefix)) continue;
            const QString name = path.mid(prefix.size());
            if (name.contains(QLatin1Char('/'))) continue;
            db->execute(QStringLiteral("DELETE FROM DVDs WHERE dPlayName=? AND dShotname=?"), {shownKey, name});
        }
        msg::show(kFolderNotDeleted + QStringLiteral("\n\n") + files::pathAndReason(failed, reason), this);
        PreviewCanvas1->clear();
        UpdateButton1->click();
        UpdateButton2->click();
        // After the rebuild the same row position is selected again.
        selectPlaylistRow(row);
        return;
    }
    if (!db->commit()) {
        app->DisplayDatabaseError(true);
        return;
    }
    // On success the grid is emptied and both lists are rebuilt without the playlist.
    PreviewCanvas1->clear();
    UpdateButton1->click();
    UpdateButton2->click();
}
