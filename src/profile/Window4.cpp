/*
 * Builds and runs the movie panel window: a fixed-size window whose Content area holds the movie
 * list above an eight-page tab panel, with a toolbar and the shared menu bar over them. The
 * constructor builds every widget first, then connects their signals, fills the lists and the Play
 * menu, and only then starts the two timers, so no handler runs against a half-built window. Tab
 * page controls are given in Content coordinates through TabPage, which moves them again whenever
 * a page moves, resizes or shows. Menu and toolbar items reach movie commands by clicking hidden
 * buttons. Opening and closing the window write "1" and "0" into the main window's WinField4.
 */
#include "profile/Window4.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "core/Toolbars.h"
#include "mainwindow/DropWell.h"
#include "mainwindow/Window1.h"
#include "platform/Reveal.h"
#include "profile/CellPaintDelegate.h"
#include "profile/MovieEditing.h"
#include "platform/PictureCanvas.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets the object name and hands back the same pointer, so creating, naming and placing a control
// fit in one expression; the name is read as Latin-1 text.
template <class T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A tab page whose controls are given in the panel's own coordinates: wherever the tab panel's
// style puts the page, each control lands at its panel position.
class TabPage : public QWidget {
public:
    // content_ must be an ancestor of the page (Content here), since reposition maps the page
    // origin into it.
    TabPage(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {}

    template <class T>
    T* place(T* w, int left, int top, int width, int height)
    {
        // The control becomes a child of the page, and its panel position is kept in at_ so each
        // later reposition can move it again; it is moved at once so it is right even before any
        // event arrives.
        w->setParent(this);
        w->resize(width, height);
        at_.append({w, QPoint(left, top)});
        reposition();
        return w;
    }
    void reposition()
    {
        // off is the page origin in Content coordinates, and subtracting it turns a panel position
        // into a page position. Example: a page at 2, 292 in Content puts a control given as 10,
        // 310 at 8, 18 within the page.
        const QPoint off = mapTo(content_, QPoint(0, 0));
        for (const auto& [w, p] : at_) w->move(p - off);
    }

protected:
    // The tab panel can move or resize a page after its controls are placed, and a hidden page's
    // offset can change before it shows, so each of these three events recomputes every position.
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        reposition();
    }
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        reposition();
    }
    void showEvent(QShowEvent* e) override
    {
        QWidget::showEvent(e);
        reposition();
    }

private:
    QWidget* content_;
    // Each placed control with its position in Content coordinates, in placing order.
    QList<QPair<QWidget*, QPoint>> at_;
};

QLabel* label(const char* name, const QString& text)
{
    auto* l = named(new QLabel(text), name);
    // Plain text, so a caption is always shown literally and never read as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLineEdit* field(const char* name, bool centred = false)
{
    auto* f = named(new QLineEdit(), name);
    if (centred) f->setAlignment(Qt::AlignCenter);
    f->setFocusPolicy(Qt::StrongFocus);
    return f;
}

QPushButton* button(const char* name, const QString& text, const QString& help = QString())
{
    auto* b = named(new QPushButton(text), name);
    // Buttons never take keyboard focus, so clicking one leaves focus in the field or list the
    // user was in.
    b->setFocusPolicy(Qt::NoFocus);
    if (!help.isEmpty()) b->setToolTip(help);
    return b;
}

PictureCanvas* canvas(const char* name, const QString& backdrop = QString(), const QString& help = QString())
{
    auto* c = named(new PictureCanvas(), name);
    // Backdrop and tooltip are set only when given; an empty backdrop name leaves the canvas
    // without one.
    if (!backdrop.isEmpty()) c->setBackdrop(canvasart::picture(backdrop));
    if (!help.isEmpty()) c->setToolTip(help);
    return c;
}

// A list as the panel's lists are: no grid, one selected row at most, no drags, headings shown,
// scroll bar only when the rows overflow, columns resizable, column 0 taking what the others leave.
QTableView* list(const char* name, ListModel* model, const QList<int>& widths)
{
    auto* v = named(new QTableView(), name);
    v->setModel(model);
    v->setShowGrid(false);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setDragEnabled(false);
    v->setSortingEnabled(false);
    v->setWordWrap(false);
    v->setFocusPolicy(Qt::ClickFocus);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    v->verticalHeader()->hide();
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are a fixed 18 pixels high and cannot be dragged taller.
    v->verticalHeader()->setDefaultSectionSize(18);
    QHeaderView* h = v->horizontalHeader();
    h->setSectionsClickable(false);
    h->setSortIndicatorShown(false);
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(20);
    // Widths apply from column 1 on, width i to column i + 1, stopping at whichever runs out
    // first. With Listbox1's eight columns and seven widths, columns 1 to 7 get 80 to 65; an empty
    // list of widths, as for ListboxR, sets none.
    for (int c = 1; c < model->ColumnCount() && c - 1 < widths.size(); ++c) {
        h->setSectionResizeMode(c, QHeaderView::Interactive);
        h->resizeSection(c, widths.at(c - 1));
    }
    // Set after the loop, so column 0 stretches over whatever width the sized columns leave.
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    return v;
}

// A text area whose selection is not shown while the window is not active.
void hideInactiveSelection(QWidget* area)
{
    QPalette pal = area->palette();
    // The inactive highlight takes the inactive background colour and the highlighted text takes
    // the normal text colour, so a selected span looks unselected while another window has focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Inactive, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Inactive, QPalette::Text));
    area->setPalette(pal);
}

QStringList strings(std::initializer_list<const char*> l)
{
    QStringList out;
    // Each literal is read as UTF-8.
    for (const char* s : l) out << QString::fromUtf8(s);
    return out;
}

} // namespace

Window4::Window4()
{
    setObjectName(QStringLiteral("Window4"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QString());
    // Widgets must exist before connectHandlers wires them, and the lists and the Play menu are
    // filled after that.
    buildLayout();
    connectHandlers();
    Listbox1_Open();
    ListboxR_Open();
    CanvasSc2_Open();
    CanvasSc2X_Open();
    Toolbar4_Open();
    // The timers start last, so their first ticks find the window complete; Timer1 ticks every 500
    // ms and Timer2 every 250 ms, as buildLayout sets them.
    Timer1->start();
    Timer2->start();
}

void Window4::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Not resizable by the user: the window is always exactly its menu bar, toolbar and inside.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Toolbar4 stays hidden until eventOpen shows it.
    Toolbar4 = new ::Toolbar4(this);
    Toolbar4->setGeometry(704, -20, 100, 60);
    Toolbar4->hide();
    outer->addWidget(Toolbar4);

    Content = named(new QWidget(this), "Content");
    // Content is fixed at 680 by 450, and the panel coordinates used below are relative to it.
    // With the fixed-size constraint, the window's size follows from this, the menu bar and the
    // toolbar.
    Content->setFixedSize(680, 450);
    QFont f = Content->font();
    f.setPixelSize(12);
    Content->setFont(f);
    outer->addWidget(Content);
    // Content's resizes reach eventFilter, which calls Event_Resized.
    Content->installEventFilter(this);

    menuBar = MenuBar1::install(this);
    // The menu bar joins the layout only when MenuBar1::install gave this window one whose parent
    // is this window; otherwise nothing is added.
    if (menuBar && menuBar->parentWidget() == this) outer->setMenuBar(menuBar);

    // ---- Panel body ----
    Listbox1Model = new ListModel(8, this);
    Listbox1Model->setHeadings(strings({"Titles", "Format", "Durations", "Dimensions", "Aspect ratio", "Frame rate",
                                        "Bitrate", "Size"}));
    Listbox1 = list("Listbox1", Listbox1Model, {80, 80, 90, 85, 75, 70, 65});
    Listbox1->setParent(Content);
    Listbox1->setGeometry(0, 0, 680, 265);
    // Clicks on the list viewport pass through eventFilter first, so a click on empty space can
    // clear the selection.
    Listbox1->viewport()->installEventFilter(this);

    TabPanel1 = named(new QTabWidget(Content), "TabPanel1");
    TabPanel1->setGeometry(0, 270, 680, 160);
    TabPanel1->setFocusPolicy(Qt::NoFocus);
    TabPage* pages[8];
    const QStringList tabs = strings({"Video info", "Movie info", "Notes", "File", "Screenshot", "Search 1",
                                      "Search 2", "Tools"});
    for (int i = 0; i < 8; ++i) {
        // Every page maps its controls into Content, so controls on all pages share the
        // coordinates used for Listbox1 and TabPanel1.
        pages[i] = new TabPage(Content, TabPanel1);
        pages[i]->setObjectName(QStringLiteral("TabPanel1Page%1").arg(i));
        TabPanel1->addTab(pages[i], tabs.at(i));
    }
    TabPanel1->setCurrentIndex(0);

    // ---- Page 0, "Video info" ----
    TabPage* p = pages[0];
    // A y of 310 lies inside the tab panel, which starts at 270 in Content.
    StaticTextA1 = p->place(label("StaticTextA1", QStringLiteral("Movie title:")), 10, 310, 90, 22);
    TextFieldA1 = p->place(field("TextFieldA1"), 100, 310, 190, 22);
    StaticTextA7 = p->place(label("StaticTextA7", QStringLiteral("Format:")), 10, 335, 90, 22);
    TextFieldA7 = p->place(field("TextFieldA7"), 100, 335, 190, 22);
    StaticTextA2 = p->place(label("StaticTextA2", QStringLiteral("Duration:")), 10, 360, 90, 22);
    TextFieldA2 = p->place(field("TextFieldA2", true), 100, 360, 80, 22);
    StaticTextA3 = p->place(label("StaticTextA3", QStringLiteral("Dimensions:")), 10, 385, 90, 22);
    TextFieldA3 = p->place(field("TextFieldA3", true), 100, 385, 80, 22);
    StaticTextA4 = p->place(label("StaticTextA4", QStringLiteral("Aspect ratio:")), 310, 310, 90, 22);
    TextFieldA4 = p->place(field("TextFieldA4", true), 400, 310, 80, 22);
    StaticTextA5 = p->place(label("StaticTextA5", QStringLiteral("Frame rate:")), 310, 335, 90, 22);
    TextFieldA5 = p->place(field("TextFieldA5", true), 400, 335, 80, 22);
    StaticTextA6 = p->place(label("StaticTextA6", QStringLiteral("Video Bit rate:")), 310, 360, 90, 22);
    TextFieldA6 = p->place(field("TextFieldA6", true), 400, 360, 80, 22);
    StaticTextA8 = p->place(label("StaticTextA8", QStringLiteral("Data size:")), 310, 385, 90, 22);
    TextFieldA8 = p->place(field("TextFieldA8", true), 400, 385, 90, 22);
    QLineEdit** stamps[] = {&StampField1, &StampField2, &StampField3, &StampField4};
    for (int i = 0; i < 4; ++i) {
        // Four stamp fields go at x 560 and y 310, 335, 360 and 385, disabled and hidden; the
        // pointer array writes each one into its member.
        const QByteArray n = "StampField" + QByteArray::number(i + 1);
        *stamps[i] = p->place(field(n.constData()), 560, 310 + 25 * i, 80, 22);
        (*stamps[i])->setEnabled(false);
        (*stamps[i])->hide();
    }

    // ---- Page 1, "Movie info" ----
    p = pages[1];
    StaticTextB1 = p->place(label("StaticTextB1", QStringLiteral("Release:")), 10, 310, 60, 22);
    TextFieldB1 = p->place(field("TextFieldB1"), 70, 310, 140, 22);
    StaticTextB2 = p->place(label("StaticTextB2", QStringLiteral("Genre:")), 10, 335, 60, 22);
    TextFieldB2 = p->place(field("TextFieldB2"), 70, 335, 140, 22);
    StaticTextB3 = p->place(label("StaticTextB3", QStringLiteral("Director:")), 10, 360, 60, 22);
    TextFieldB3 = p->place(field("TextFieldB3"), 70, 360, 140, 22);
    StaticTextB4 = p->place(label("StaticTextB4", QStringLiteral("Cast:")), 310, 310, 60, 22);
    TextFieldB4 = p->place(named(new QTextEdit(), "TextFieldB4"), 370, 310, 215, 44);
    TextFieldB4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextFieldB4->setTabChangesFocus(true);
    hideInactiveSelection(TextFieldB4);
    StaticTextB6 = p->place(label("StaticTextB6", QStringLiteral("Rating:")), 310, 360, 60, 22);
    ListboxRModel = new ListModel(1, this);
    // ListboxR is a single bare cell with no headings, frame, scroll bars or selection, and it is
    // disabled, so it only shows a value.
    ListboxR = p->place(list("ListboxR", ListboxRModel, {}), 360, 360, 50, 22);
    ListboxR->horizontalHeader()->hide();
    ListboxR->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListboxR->verticalHeader()->setDefaultSectionSize(24);
    ListboxR->setFrameShape(QFrame::NoFrame);
    ListboxR->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListboxR->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListboxR->setSelectionMode(QAbstractItemView::NoSelection);
    ListboxR->setFocusPolicy(Qt::NoFocus);
    ListboxR->setEnabled(false);

    // ---- Page 2, "Notes" ----
    p = pages[2];
    StaticTextC1 = p->place(label("StaticTextC1", QStringLiteral("Notes:")), 10, 310, 60, 22);
    TextFieldC1 = p->place(named(new QPlainTextEdit(), "TextFieldC1"), 70, 310, 570, 85);
    TextFieldC1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextFieldC1->setTabChangesFocus(true);
    hideInactiveSelection(TextFieldC1);
    StaticTextC2 = p->place(label("StaticTextC2", QStringLiteral("Web link:")), 10, 400, 60, 22);
    TextFieldC2 = p->place(field("TextFieldC2"), 70, 400, 535, 22);
    // Web.png is the backdrop, and clicks arrive through the MouseDown, MouseUp and MouseExit
    // handlers wired in connectHandlers.
    CanvasCopy1 = p->place(canvas("CanvasCopy1", QStringLiteral("Web.png"), QStringLiteral("Click to access the selected URL")),
                           618, 400, 22, 22);

    // ---- Page 3, "File" ----
    p = pages[3];
    StaticText1 = p->place(label("StaticText1", QString()), 20, 310, 560, 40);
    // Word wrap with top-left alignment lets long text wrap down within the 560 by 40 label.
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ShowButton1 = p->place(button("ShowButton1", QStringLiteral("Show"), QStringLiteral("Click on the button to show this movie file")),
                           20, 400, 76, 20);
    ShowButton1->setEnabled(false);
    CanvasX1 = p->place(canvas("CanvasX1"), 110, 401, 18, 18);

    // ---- Page 4, "Screenshot" (later controls lie on top of earlier ones) ----
    p = pages[4];
    // Each backdrop canvas is placed before the picture canvas at the same spot, so the later one
    // lies over it.
    CanvasSc1X = p->place(canvas("CanvasSc1X", QStringLiteral("SCBack76.png")), 20, 310, 76, 76);
    CanvasSc1 = p->place(canvas("CanvasSc1", QString(), QStringLiteral("Current screenshot for this Movie")), 20, 310, 76, 76);
    CanvasAR = p->place(canvas("CanvasAR", QStringLiteral("Next.png")), 128, 336, 32, 32);
    CanvasSc2X = p->place(canvas("CanvasSc2X", QStringLiteral("SCBack76.png")), 190, 310, 76, 76);
    // CanvasSc2 takes drops and passes the dropped path to CanvasSc2_DropObject. Its picture is
    // shown at once, and the picture's name is also kept in the backdrop property.
    CanvasSc2 = p->place(named(new DropWell(), "CanvasSc2"), 190, 310, 76, 76);
    CanvasSc2->setPicture(canvasart::picture(QStringLiteral("DropScreenshot76.png")));
    CanvasSc2->setProperty("backdrop", QStringLiteral("DropScreenshot76.png"));
    CanvasSc2->setToolTip(QStringLiteral("Drag and drop a new screenshot for this movie"));
    CanvasDel = p->place(canvas("CanvasDel", QStringLiteral("Del1.png")), 270, 370, 16, 16);
    ShowButton2 = p->place(button("ShowButton2", QStringLiteral("Show"), QStringLiteral("Click on the button to show the movie snapshot")),
                           20, 400, 76, 20);
    ShowButton2->setEnabled(false);
    CanvasX2 = p->place(canvas("CanvasX2"), 110, 401, 18, 18);
    ChangeButton1 = p->place(button("ChangeButton1", QStringLiteral("Change"), QStringLiteral("Click to set a new screenshot for this movie")),
                             190, 400, 76, 20);
    ChangeButton1->setEnabled(false);
    GroupBox1 = p->place(named(new QGroupBox(QStringLiteral("Export")), "GroupBox1"), 360, 310, 220, 110);
    // Inside the group box: its own origin is at 360, 310 of the panel.
    ExportText1 = label("ExportText1", QStringLiteral("File name:"));
    ExportText1->setParent(GroupBox1);
    // Geometry here is relative to the group box, so panel positions are shifted by its 360, 310
    // origin: 380, 345 becomes 20, 35.
    ExportText1->setGeometry(380 - 360, 345 - 310, 70, 22);
    ExportField1 = field("ExportField1");
    ExportField1->setParent(GroupBox1);
    ExportField1->setGeometry(450 - 360, 345 - 310, 110, 22);
    ExportField1->setText(QStringLiteral("Picture"));
    ExportField1->setFocusPolicy(Qt::ClickFocus);
    CheckBox1 = named(new QCheckBox(GroupBox1), "CheckBox1");
    CheckBox1->setGeometry(540 - 360, 366 - 310, 20, 20);
    CheckBox1->setToolTip(QStringLiteral("Click to make a unique name"));
    CheckBox1->setFocusPolicy(Qt::NoFocus);
    ExportButton1 = button("ExportButton1", QStringLiteral("Export"));
    ExportButton1->setParent(GroupBox1);
    ExportButton1->setGeometry(380 - 360, 386 - 310, 66, 20);
    SCAddressField1 = p->place(field("SCAddressField1"), 590, 315, 80, 22);
    SCAddressField1->hide();

    // ---- Page 5, "Search 1" ----
    p = pages[5];
    SearchField2 = p->place(field("SearchField2"), 10, 310, 180, 22);
    SearchButton2 = p->place(button("SearchButton2", QStringLiteral("Search")), 200, 310, 76, 22);
    PopupMenu2 = p->place(named(new QComboBox(), "PopupMenu2"), 290, 312, 160, 22);
    // The technical search choices come from MovieEditing rather than being listed here.
    PopupMenu2->addItems(MovieEditing::technicalSearchItems());
    PopupMenu2->setFocusPolicy(Qt::NoFocus);
    ListboxS1Model = new ListModel(7, this);
    ListboxS1Model->setHeadings(strings({"Titles", "Format", "Durations", "Dimensions", "Aspect ratio", "Frame rate",
                                         "Bitrate"}));
    ListboxS1 = p->place(list("ListboxS1", ListboxS1Model, {80, 90, 90, 80, 65, 70}), 10, 345, 660, 75);

    // ---- Page 6, "Search 2" ----
    p = pages[6];
    SearchField1 = p->place(field("SearchField1"), 10, 310, 180, 22);
    SearchButton1 = p->place(button("SearchButton1", QStringLiteral("Search")), 200, 310, 76, 22);
    PopupMenu1 = p->place(named(new QComboBox(), "PopupMenu1"), 290, 312, 160, 22);
    PopupMenu1->addItems(strings({"- Choose one -", "Title", "Release", "Genre", "Director", "Cast", "Notes"}));
    PopupMenu1->setFocusPolicy(Qt::NoFocus);
    ListboxSModel = new ListModel(6, this);
    ListboxSModel->setHeadings(strings({"Titles", "Release", "Genre", "Director", "Cast", "Notes"}));
    ListboxS = p->place(list("ListboxS", ListboxSModel, {100, 90, 90, 80, 65}), 10, 345, 660, 75);

    // ---- Page 7, "Tools": four columns of three ----
    p = pages[7];
    struct Tool { const char* caption; const char* help; };
    // Captions and tooltips are in grid order: index i goes to ToolButton i + 1.
    const Tool tools[12] = {
        {"xShots1", "'xShots1' allows the user to generate up to 999 random screenshots out of the selected movie.\n\n"
                    "This feature is limited to DV, M4V, MOV and MP4."},
        {"xShots2", "'xShots2' allows the user to generate a screenshot for every arbitrary seconds out of the selected movie.\n\n"
                    "This feature is limited to DV, M4V, MOV and MP4."},
        {"xAudio", "'xAudio' allows the user to extract audio from the selected movie and convert it to PCM (.wav)"},
        {"xQTime", "'xQTime' allows the user to export the selected movie with different audio/video compressors.\n\n"
                   "This feature is limited to 3GP, 3GP2, DV, M4V, MOV and MP4."},
        {"xAVI", "'xAVI' allows the user to export a movie of any format except RedizOvad (M4V, MOV, MP4) to AVI.\n\n"
                 "This feature may not be applicable to WMV."},
        {"xFLV", "'xFLV' allows the user to export the selected movie file as an FLV (Flash) movie"},
        {"xMPEGa", "'xMPEGa' allows the user to extract and export a raw audio track out of an MPEG (MPG, MPEG) movie.\n\n"
                   "This feature is limited to MPEG movies."},
        {"xWMV", "'xWMV' allows the user to export a movie of any format except ASF and WMV to WMV"},
        {"xXvid", "'xXvid' allows the user to export a movie of any format except RedizOvad (M4V, MOV, MP4) to AVI by "
                  "trancoding video stream with Xvid (2-Pass).\n\nThis feature may not be applicable to WMV."},
        {"sQTime", "'sQTime' allows the user to split a RedizOvad-based movie into multiple independent RedizOvad movies (.MOV).\n\n"
                   "This feature is limited to 3GP, 3GP2, DV, M4V, MOV and MP4."},
        {"sMKV", "'sMKV' allows the user to split an Matroska container movie into multiple independent clips"},
        {"sAVI", "'sAVI' allows the user to split an AVI container movie into multiple independent clips"},
    };
    QPushButton** toolButtons[12] = {&ToolButton1, &ToolButton2, &ToolButton3, &ToolButton4,  &ToolButton5,  &ToolButton6,
                                     &ToolButton7, &ToolButton8, &ToolButton9, &ToolButton10, &ToolButton11, &ToolButton12};
    for (int i = 0; i < 12; ++i) {
        // There are three buttons per column. i / 3 picks a column 116 pixels apart and i % 3 a
        // row 32 apart, so ToolButton5 (i = 4) lands at 136, 352.
        const QByteArray n = "ToolButton" + QByteArray::number(i + 1);
        *toolButtons[i] = p->place(button(n.constData(), QString::fromUtf8(tools[i].caption), QString::fromUtf8(tools[i].help)),
                                   20 + 116 * (i / 3), 320 + 32 * (i % 3), 76, 20);
    }

    // ---- Hidden controls outside the pages ----
    Listbox1X = new ListModel(29, this);
    // Listbox1X holds 29 columns per row and is never shown; rowcheck::fromListRow reads a movie's
    // path, screenshot name and ID from its cells 2, 13 and 28.
    Listbox1X->setObjectName(QStringLiteral("Listbox1X"));
    ListboxS1X = new ListModel(13, this);   // the ten facts of a hit, then the movie's ID, path and screenshot name
    ListboxS1X->setObjectName(QStringLiteral("ListboxS1X"));
    // Command buttons sit hidden above Content at y -52. Menu and toolbar actions click them, so
    // each command has one handler whatever route starts it.
    auto hidden = [this](const char* name, const char* text, int left) {
        QPushButton* b = button(name, QString::fromUtf8(text));
        b->setParent(Content);
        b->setGeometry(left, -52, 76, 20);
        b->hide();
        return b;
    };
    ChangeButton0 = hidden("ChangeButton0", "Change", 0);
    EditButton1 = hidden("EditButton1", "Edit", 90);
    DeleteButton1 = hidden("DeleteButton1", "Delete", 180);
    InfoButton1 = hidden("InfoButton1", "Movie info", 270);
    PushButton1 = hidden("PushButton1", "Play", 360);
    PushButton1->setEnabled(false);

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(500);
    Timer2 = named(new QTimer(this), "Timer2");
    Timer2->setInterval(250);
}

void Window4::connectHandlers()
{
    // Each signal is wrapped in a lambda, so the handlers need not be declared as slots.
    connect(Listbox1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Listbox1_Change(); });
    connect(ChangeButton0, &QPushButton::clicked, this, [this] { ChangeButton0_Action(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Action(); });
    // Only these line edits get the filter, so eventFilter's context-menu branch sees no other
    // line edit.
    for (QLineEdit* f : {TextFieldA1, TextFieldA2, TextFieldA3, TextFieldA4, TextFieldA5, TextFieldA6, TextFieldA7,
                         TextFieldA8, StampField1, StampField2, StampField3, StampField4})
        f->installEventFilter(this);

    connect(Toolbar4, &ToolbarBase::Action, this, [this](const QString& n) { Toolbar4_Action(n); });
    connect(Toolbar4, &ToolbarBase::DropDownMenuAction, this,
            [this](const QString& n, const QString& t) { Toolbar4_DropDownMenuAction(n, t); });

    // The handlers that later work fills.
    connect(ShowButton1, &QPushButton::clicked, this, [this] { ShowButton1_Action(); });
    connect(ShowButton2, &QPushButton::clicked, this, [this] { ShowButton2_Action(); });
    connect(CanvasCopy1, &PictureCanvas::MouseDown, this, [this] { CanvasCopy1_MouseDown(); });
    connect(CanvasCopy1, &PictureCanvas::MouseUp, this, [this] { CanvasCopy1_MouseUp(); });
    connect(CanvasCopy1, &PictureCanvas::MouseExit, this, [this] { CanvasCopy1_MouseExit(); });
    connect(CanvasSc2, &DropWell::DropObject, this, [this](const QString& path) { CanvasSc2_DropObject(path); });
    connect(CanvasDel, &PictureCanvas::MouseDown, this, [this] { CanvasDel_MouseDown(); });
    connect(CanvasDel, &PictureCanvas::MouseUp, this, [this] { CanvasDel_MouseUp(); });
    connect(CanvasDel, &PictureCanvas::MouseExit, this, [this] { CanvasDel_MouseExit(); });
    connect(ChangeButton1, &QPushButton::clicked, this, [this] { ChangeButton1_Action(); });
    connect(ExportButton1, &QPushButton::clicked, this, [this] { ExportButton1_Action(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1_Action(); });
    connect(SearchButton1, &QPushButton::clicked, this, [this] { SearchButton1_Action(); });
    connect(ListboxS->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ListboxS_Change(); });
    connect(EditButton1, &QPushButton::clicked, this, [this] { EditButton1_Action(); });
    connect(DeleteButton1, &QPushButton::clicked, this, [this] { DeleteButton1_Action(); });
    connect(InfoButton1, &QPushButton::clicked, this, [this] { InfoButton1_Action(); });
    connect(SearchButton2, &QPushButton::clicked, this, [this] { SearchButton2_Action(); });
    connect(ListboxS1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ListboxS1_Change(); });
    QPushButton* tools[12] = {ToolButton1, ToolButton2, ToolButton3, ToolButton4,  ToolButton5,  ToolButton6,
                              ToolButton7, ToolButton8, ToolButton9, ToolButton10, ToolButton11, ToolButton12};
    // i is captured by value, so each button reports its own number, from 1 to 12.
    for (int i = 0; i < 12; ++i) connect(tools[i], &QPushButton::clicked, this, [this, i] { ToolButton_Action(i + 1); });
}

int Window4::ListIndex() const
{
    const QItemSelection sel = Listbox1->selectionModel()->selection();
    // Gives -1 when nothing is selected; otherwise the top row of the first selection range, which
    // under single selection is the selected row.
    return sel.isEmpty() ? -1 : sel.first().top();
}

void Window4::setListIndex(int row)
{
    QItemSelectionModel* sm = Listbox1->selectionModel();
    // Any row outside the model, -1 included, clears the selection instead of selecting.
    if (row < 0 || row >= Listbox1Model->rowCount()) {
        sm->clearSelection();
        return;
    }
    const QModelIndex i = Listbox1Model->index(row, 0);
    // ClearAndSelect with Rows selects the whole row, and when the row changes selectionChanged
    // fires, so Listbox1_Change runs as it would for a click.
    sm->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Listbox1->scrollTo(i);
}

// ---------------------------------------------------------------------------------------------
// Window events

void Window4::eventOpen()
{
    show();
    Window1* main = Window1::instance();
    // The main window's update buttons are clicked, so their handlers run before the toolbar shows
    // and the list takes focus. WinField4 set to "1" records that this window is open; Event_Close
    // and ToolItemHide set it back to "0".
    main->UpdateButton1->click();
    main->UpdateButton2->click();
    Toolbar4->show();
    Listbox1->setFocus();
    main->WinField4->setText(QStringLiteral("1"));
}

void Window4::Event_Close()
{
    // existing() is checked for null before the field is written.
    if (Window1* main = Window1::existing()) main->WinField4->setText(QStringLiteral("0"));
    hide();
}

void Window4::closeEvent(QCloseEvent* e)
{
    // Event_Close hides the window, then QWidget's handler accepts the event.
    Event_Close();
    QWidget::closeEvent(e);
}

void Window4::Event_Resized()
{
    // With Content fixed at 450 high, the list gets 265 and the tab panel 160, the heights
    // buildLayout gave them; both take Content's full width of 680.
    const int h = Content->height();
    const int w = Content->width();
    Listbox1->resize(Listbox1->width(), h - 185);
    TabPanel1->resize(TabPanel1->width(), h - 290);
    Listbox1->resize(w, Listbox1->height());
    TabPanel1->resize(w, TabPanel1->height());
}

bool Window4::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Content && e->type() == QEvent::Resize) {
        Event_Resized();
    } else if (watched == Listbox1->viewport() && e->type() == QEvent::MouseButtonPress) {
        // A click below the last movie leaves no row selected.
        auto* me = static_cast<QMouseEvent*>(e);
        // indexAt gives an invalid index only outside every row.
        if (!Listbox1->indexAt(me->position().toPoint()).isValid()) Listbox1->selectionModel()->clearSelection();
    } else if (e->type() == QEvent::ContextMenu) {
        auto* w = qobject_cast<QLineEdit*>(watched);   // only the profile fields are watched
        // Returning true consumes the event, so the field's own context menu does not open.
        if (w && ProfileField_MouseDown(w, static_cast<QContextMenuEvent*>(e)->globalPos())) return true;
    }
    return QWidget::eventFilter(watched, e);
}

bool Window4::ProfileField_MouseDown(QWidget* field, const QPoint& globalPos)
{
    // True here only means the Edit menu took the contextual click in place of the field's own menu.
    if (!field->isEnabled()) return false;
    // exec blocks until the user picks an item or dismisses the menu.
    QMenu* edit = MenuBar1::menu(QStringLiteral("EditMenu"));
    if (!edit) return false;
    edit->exec(globalPos);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Menus

void Window4::Event_EnableMenuItems()
{
    // While this window is in front, the playlist and movie menus are hidden and the DVD menu
    // shown. The nine help items, the View, Movie and Window menus, and New and Quit are disabled,
    // and Close stays enabled.
    MenuBar1::setMenuVisible("PlaylistMenu", false);
    MenuBar1::setMenuVisible("MovieMenu", false);
    MenuBar1::setMenuVisible("DVDMenu", true);
    for (const char* help : {"HelpAbout", "HelpCheckUpdate", "HelpDownload", "HelpGuide", "HelpSupport", "HelpPrefs",
                             "HelpWeb", "HelpHistory", "HelpMail"})
        MenuBar1::setItemEnabled(help, false);
    MenuBar1::setMenuEnabled("ViewMenu", false);
    MenuBar1::setMenuEnabled("MovieMenu", false);
    MenuBar1::setMenuEnabled("DVDMenu", true);
    MenuBar1::setMenuEnabled("WindowMenu", false);
    MenuBar1::setItemEnabled("FileNew", false);
    MenuBar1::setItemEnabled("FileQuit", false);
    MenuBar1::setItemEnabled("FileClose", true);
}

// Hides only; unlike Event_Close, it leaves WinField4 as it is. Like the menu handlers below, it
// returns false in every case.
bool Window4::_FileClose_Action()
{
    hide();
    return false;
}

bool Window4::_DVDEdit_Action()
{
    // Clicks the hidden button, so the menu item, the toolbar item and the button run one handler.
    EditButton1->click();
    return false;
}

bool Window4::_DVDDelete_Action()
{
    DeleteButton1->click();
    return false;
}

bool Window4::_DVDInfo_Action()
{
    InfoButton1->click();
    return false;
}

bool Window4::_DVDSearch_Action()
{
    // Index 5 is the "Search 1" page.
    TabPanel1->setCurrentIndex(5);
    return false;
}

void Window4::ShowMyFolder(const QString& file)
{
    // The file manager shows the file selected in its folder; nothing is reported on failure.
    reveal::showItem(file);
}

// ---------------------------------------------------------------------------------------------
// Toolbar

void Window4::Toolbar4_Action(const QString& itemName)
{
    // Names not matched here do nothing. Hide does what Event_Close does: it sets WinField4 to "0"
    // and then hides.
    if (itemName == QLatin1String("ToolItemHide")) {
        if (Window1* main = Window1::existing()) main->WinField4->setText(QStringLiteral("0"));
        hide();
    } else if (itemName == QLatin1String("ToolItemEdit")) {
        EditButton1->click();
    } else if (itemName == QLatin1String("ToolItemDelete")) {
        DeleteButton1->click();
    } else if (itemName == QLatin1String("ToolItemInfo")) {
        InfoButton1->click();
    } else if (itemName == QLatin1String("ToolItemSearch")) {
        TabPanel1->setCurrentIndex(5);
    }
}

QString Window4::playerDisplayName(const QString& path)
{
    const QFileInfo fi(path);
    // For a .desktop file the name is the Name= value of the [Desktop Entry] group; keys in other
    // groups and keys such as Name[fr]= are skipped. Example: the line "Name= My Player " gives
    // "My Player".
    if (fi.suffix() == QLatin1String("desktop")) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            bool inEntry = false;
            while (!f.atEnd()) {
                const QString line = QString::fromUtf8(f.readLine()).trimmed();
                // A group heading turns inEntry on or off, so only the first Name= inside [Desktop
                // Entry] counts.
                if (line.startsWith(QLatin1Char('['))) inEntry = line == QLatin1String("[Desktop Entry]");
                else if (inEntry && line.startsWith(QLatin1String("Name=")))
                    return line.mid(5).trimmed();
            }
        }
        // When no name is found or the file can't be opened, the file name without its last suffix
        // is used: "player.desktop" gives "player".
        return fi.completeBaseName();
    }
    // Any other file shows its full file name, suffix included.
    return fi.fileName();
}

void Window4::Toolbar4_Open()
{
    PlayButton = new QToolButton(Toolbar4);
    PlayButton->setText(QStringLiteral("Play"));
    PlayButton->setToolTip(QStringLiteral("Choose a media player to play back the selected movie"));
    PlayButton->setIcon(QIcon(canvasart::picture(QStringLiteral("MoviePlay.png"))));
    PlayButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // InstantPopup opens the menu on any press; the button has no action of its own.
    PlayButton->setPopupMode(QToolButton::InstantPopup);
    auto* root = new QMenu(PlayButton);

    App* app = App::existing();
    // Without an App, all five slots are empty.
    const QString slotPaths[5] = {app ? app->MyText06 : QString(), app ? app->MyText07 : QString(),
                              app ? app->MyText08 : QString(), app ? app->MyText09 : QString(),
                              app ? app->MyText10 : QString()};
    QString* files[5] = {&mi1, &mi2, &mi3, &mi4, &mi5};
    QString* names[5] = {&MediaPlayer1, &MediaPlayer2, &MediaPlayer3, &MediaPlayer4, &MediaPlayer5};
    for (int n = 0; n < 5; ++n) {
        const QString s = slotPaths[n];
        // Empty and "0" slots leave both the path and the name as they were.
        if (s.isEmpty() || s == QLatin1String("0")) continue;
        *files[n] = s;
        // The path is kept even when it is relative or missing; only an absolute path to an
        // existing file gets a display name.
        const QFileInfo fi(s);
        if (!fi.isAbsolute() || !fi.exists()) continue;
        *names[n] = playerDisplayName(s);
    }
    for (int n = 0; n < 5; ++n) {
        // The entry shows the name as it is ("&" is no shortcut mark) and hands that name on.
        QAction* entry = root->addAction(QString(*names[n]).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // Every one of the five slots gets an entry, in slot order, carrying data 1 to 5, even
        // when its name is empty.
        entry->setData(n + 1);
        const QString name = *names[n];
        // name is copied when the entry is made, so later changes to MediaPlayerN do not reach it;
        // the first argument is passed empty.
        connect(entry, &QAction::triggered, this, [this, name] { Toolbar4_DropDownMenuAction(QString(), name); });
    }
    PlayButton->setMenu(root);
    Toolbar4->addWidget(PlayButton);
}
