// The movie-list panel: layout, the movie list and its selection, the profile pages, timers,
// window events, menus and toolbar, on a real temporary catalogue.
#include "core/App.h"
#include "core/MenuBar1.h"
#include "core/Toolbars.h"
#include "mainwindow/DropWell.h"
#include "mainwindow/Window1.h"
#include "platform/PictureCanvas.h"
#include "profile/Window4.h"
#include "support/TestSupport.h"
#include "test_panel_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

using namespace testsupport;

namespace {

// Maps the control's top-left corner into Content's coordinates, so each expected rectangle is
// measured from the panel's inside, below the toolbar, whatever page or group box holds the
// control.
QRect placeOf(Window4* w, QWidget* c) { return QRect(c->mapTo(w->Content, QPoint(0, 0)), c->size()); }

// True only when the named picture loads and the canvas holds that same pixmap, compared by cache
// key; a redrawn or scaled copy with equal pixels does not count, and a picture that fails to load
// never matches.
bool shows(PictureCanvas* c, const QString& picture)
{
    const QPixmap& p = canvasart::picture(picture);
    return !p.isNull() && c->hasBackdrop() && c->backdrop().cacheKey() == p.cacheKey();
}

// A started program with a catalogue of three movies in one playlist, the panel filled and shown.
class Panel : public ::testing::Test {
protected:
    // Order matters here: the program is started before the panel is fetched, the folders and
    // files exist before the rows point at them, and the panel is filled only after all three rows
    // are in the database.
    void SetUp() override
    {
        ASSERT_TRUE(App::start());
        app = App::existing();
        main = Window1::existing();
        w = Window4::existing();
        ASSERT_TRUE(app && main && w);
        // The playlist folder holds the screenshot files and bears the same name stored as
        // dPlayName in each row, so a row's screenshot path is this folder joined with its
        // dShotname.
        playlist = app->dFdr3 + "/2026121412345678";
        ASSERT_TRUE(QDir().mkpath(playlist));
        // The folder name carries spaces, a shell command substitution and an apostrophe; the path
        // checks further on compare against it character for character.
        movies = home.path("movies $(touch canary) it's");
        ASSERT_TRUE(QDir().mkpath(movies));
        ASSERT_TRUE(makeMovie(movies + "/first movie.mp4", 2));
        // The second movie is a byte-for-byte copy of the first, so both files exist and either
        // one can be renamed away later.
        ASSERT_TRUE(QFile::copy(movies + "/first movie.mp4", movies + "/second.mp4"));
        // One landscape and one portrait screenshot, 640 x 480 and 480 x 640, drawn as thumbnails
        // of 76 x 57 and 57 x 76.
        ASSERT_TRUE(panelfixture::writePicture(playlist + "/20261214512.jpg", 640, 480));
        ASSERT_TRUE(panelfixture::writePicture(playlist + "/20261214513.jpg", 480, 640));

        const QString pl = "2026121412345678";
        // The first row fills every profile field, with markup and line breaks in the title, cast
        // and notes that the pages must show as plain text.
        ASSERT_TRUE(panelfixture::insertMovie(app->myDB, {
            {"dPlayName", pl}, {"dTitle", "First <b>movie</b>"}, {"dAddress", movies + "/first movie.mp4"},
            {"dFormat", "MPEG-4"}, {"dHour", "1"}, {"dMin", "2"}, {"dSec", "3"}, {"dWidth", "160"},
            {"dHeight", "120"}, {"dAspect", "4:3"}, {"dFPS", "25.000"}, {"dVBitrate", "1 500 Kbps"},
            {"dShotname", "20261214512.jpg"}, {"dRelease", "1999"}, {"dGenre", "Drama"},
            {"dDirector", "A. Person"}, {"dCast", "<i>One</i>\nTwo"}, {"dRate", "7"}, {"dNotes", "Line 1\n<b>Line 2</b>"},
            {"dMore1", "https://example.org/film"}, {"dMore2", "734003200"}, {"theDate", "2026-12-14"},
            {"theTime", "10:11:12"}}));
        ASSERT_TRUE(panelfixture::insertMovie(app->myDB, {
            {"dPlayName", pl}, {"dTitle", "Second"}, {"dAddress", movies + "/second.mp4"}, {"dFormat", "AVI"},
            {"dSec", "59"}, {"dWidth", "480"}, {"dHeight", "640"}, {"dShotname", "20261214513.jpg"},
            {"dMore2", "1048576"}, {"theDate", "2026-12-14"}, {"theTime", "10:11:13"}}));
        // The third row has no movie path, and its screenshot name has no file behind it.
        ASSERT_TRUE(panelfixture::insertMovie(app->myDB, {
            {"dPlayName", pl}, {"dTitle", "Third, no screenshot"}, {"dAddress", ""}, {"dShotname", "missing.jpg"},
            {"theDate", "2026-12-15"}, {"theTime", "09:00:00"}}));
        panelfixture::fillPanel(w, app->myDB);
        w->show();
        // The panel is shown so its controls report visible and have real geometry for the layout
        // checks.
        ASSERT_TRUE(waitFor([&] { return w->isVisible(); }));
    }
    // Destroying the program after each test lets the next SetUp start from nothing.
    void TearDown() override { App::destroy(); }

    TempHome home;
    // rec collects the messages the program reports; PageCommandsReachTheirWork expects it to stay
    // empty.
    Recorder rec;
    App* app = nullptr;
    Window1* main = nullptr;
    Window4* w = nullptr;
    QString playlist, movies;
};

} // namespace

TEST_F(Panel, WindowAndEveryControlAtItsPlace)
{
    // The panel's inside is a fixed 680 x 450, and every expected rectangle below fits within it.
    EXPECT_EQ(w->Content->size(), QSize(680, 450));
    EXPECT_EQ(w->windowTitle(), "");
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w->minimumSize(), w->maximumSize());   // not resizable by the user
    // The toolbar runs across the top, above the panel's inside.
    EXPECT_TRUE(w->Toolbar4->isVisible());
    EXPECT_EQ(w->Toolbar4->width(), w->width());
    EXPECT_LE(w->Toolbar4->geometry().bottom(), w->Content->geometry().top());
    // Focus on Listbox1 is required only when the window is active; an inactive window has no
    // focus widget of its own to check.
    EXPECT_EQ(QApplication::focusWidget() == w->Listbox1 || !w->isActiveWindow(), true);

    // Page -1 marks controls outside the tab pages; the others are checked only while their page
    // is current, because a control on a hidden page is not visible.
    struct Place { const char* name; int page; QRect r; };
    const Place places[] = {
        {"Listbox1", -1, {0, 0, 680, 265}}, {"TabPanel1", -1, {0, 270, 680, 160}},
        {"StaticTextA1", 0, {10, 310, 90, 22}}, {"TextFieldA1", 0, {100, 310, 190, 22}},
        {"TextFieldA7", 0, {100, 335, 190, 22}}, {"TextFieldA2", 0, {100, 360, 80, 22}},
        {"TextFieldA3", 0, {100, 385, 80, 22}}, {"StaticTextA4", 0, {310, 310, 90, 22}},
        {"TextFieldA4", 0, {400, 310, 80, 22}}, {"TextFieldA5", 0, {400, 335, 80, 22}},
        {"TextFieldA6", 0, {400, 360, 80, 22}}, {"TextFieldA8", 0, {400, 385, 90, 22}},
        {"TextFieldB1", 1, {70, 310, 140, 22}}, {"TextFieldB3", 1, {70, 360, 140, 22}},
        {"TextFieldB4", 1, {370, 310, 215, 44}}, {"StaticTextB6", 1, {310, 360, 60, 22}},
        {"ListboxR", 1, {360, 360, 50, 22}},
        {"TextFieldC1", 2, {70, 310, 570, 85}}, {"TextFieldC2", 2, {70, 400, 535, 22}},
        {"CanvasCopy1", 2, {618, 400, 22, 22}},
        {"StaticText1", 3, {20, 310, 560, 40}}, {"ShowButton1", 3, {20, 400, 76, 20}},
        {"CanvasX1", 3, {110, 401, 18, 18}},
        {"CanvasSc1X", 4, {20, 310, 76, 76}}, {"CanvasSc1", 4, {20, 310, 76, 76}}, {"CanvasAR", 4, {128, 336, 32, 32}},
        {"CanvasSc2", 4, {190, 310, 76, 76}}, {"CanvasDel", 4, {270, 370, 16, 16}},
        {"ShowButton2", 4, {20, 400, 76, 20}}, {"CanvasX2", 4, {110, 401, 18, 18}},
        {"ChangeButton1", 4, {190, 400, 76, 20}}, {"GroupBox1", 4, {360, 310, 220, 110}},
        {"ExportText1", 4, {380, 345, 70, 22}}, {"ExportField1", 4, {450, 345, 110, 22}},
        {"CheckBox1", 4, {540, 366, 20, 20}}, {"ExportButton1", 4, {380, 386, 66, 20}},
        {"SearchField2", 5, {10, 310, 180, 22}}, {"SearchButton2", 5, {200, 310, 76, 22}},
        {"PopupMenu2", 5, {290, 312, 160, 22}}, {"ListboxS1", 5, {10, 345, 660, 75}},
        {"SearchField1", 6, {10, 310, 180, 22}}, {"PopupMenu1", 6, {290, 312, 160, 22}},
        {"ListboxS", 6, {10, 345, 660, 75}},
        {"ToolButton1", 7, {20, 320, 76, 20}}, {"ToolButton6", 7, {136, 384, 76, 20}},
        {"ToolButton8", 7, {252, 352, 76, 20}}, {"ToolButton12", 7, {368, 384, 76, 20}},
    };
    // Page -1 runs first, before any tab is switched; each later pass switches the tab and
    // processes events so the layout settles before positions are read.
    for (int page = -1; page < 8; ++page) {
        if (page >= 0) w->TabPanel1->setCurrentIndex(page);
        QCoreApplication::processEvents();
        for (const Place& p : places) {
            if (p.page != page) continue;
            auto* c = w->findChild<QWidget*>(p.name);
            ASSERT_TRUE(c) << p.name;
            EXPECT_TRUE(c->isVisible()) << p.name;
            EXPECT_EQ(placeOf(w, c), p.r) << p.name;
        }
    }
    // Back to the first page, so the checks that follow see the panel as it opens.
    w->TabPanel1->setCurrentIndex(0);

    // Later controls lie over earlier ones.
    EXPECT_GT(w->CanvasSc1->parentWidget()->children().indexOf(w->CanvasSc1),
              w->CanvasSc1->parentWidget()->children().indexOf(w->CanvasSc1X));
    // Headings, pages, pop-ups and start states.
    QStringList heads;
    for (int c = 0; c < 8; ++c) heads << w->Listbox1Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(heads, QStringList({"Titles", "Format", "Durations", "Dimensions", "Aspect ratio", "Frame rate", "Bitrate", "Size"}));
    QStringList tabs;
    for (int i = 0; i < w->TabPanel1->count(); ++i) tabs << w->TabPanel1->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Video info", "Movie info", "Notes", "File", "Screenshot", "Search 1", "Search 2", "Tools"}));
    EXPECT_EQ(w->PopupMenu1->currentText(), "- Choose one -");
    EXPECT_EQ(w->PopupMenu2->count(), 11);
    EXPECT_EQ(w->ExportField1->text(), "Picture");
    EXPECT_FALSE(w->ChangeButton1->isEnabled());
    EXPECT_EQ(w->ToolButton3->text(), "xAudio");
    // Exactly one blank line in ToolButton9's help tag, so it reads as two paragraphs.
    EXPECT_EQ(w->ToolButton9->toolTip().count("\n\n"), 1);
    EXPECT_EQ(w->CanvasSc2->toolTip(), "Drag and drop a new screenshot for this movie");
    EXPECT_TRUE(shows(w->CanvasSc1X, "SCBack76.png"));
    EXPECT_TRUE(shows(w->CanvasCopy1, "Web.png"));
    EXPECT_FALSE(w->ListboxR->isEnabled());
    for (QWidget* h : std::initializer_list<QWidget*>{w->StampField1, w->StampField2, w->StampField3, w->StampField4,
                                                       w->SCAddressField1, w->ChangeButton0, w->EditButton1,
                                                       w->DeleteButton1, w->InfoButton1, w->PushButton1})
        EXPECT_TRUE(h->isHidden()) << h->objectName().toStdString();
    EXPECT_FALSE(w->StampField1->isEnabled());
    // Listbox1X is the hidden table behind the list, with 29 columns per movie;
    // ScreenshotsThatDoNotDecode writes the screenshot name into its column 13.
    EXPECT_EQ(w->Listbox1X->ColumnCount(), 29);
    EXPECT_EQ(w->ListboxS1X->ColumnCount(), 13);   // ten facts, then ID, file path and screenshot name
    // Timer1 runs from the start at 500 ms, so the waits of 1000 ms further on allow two of its
    // ticks.
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 500);
    EXPECT_EQ(w->Timer2->interval(), 250);
    // A click on a heading sorts nothing.
    EXPECT_FALSE(w->Listbox1->isSortingEnabled());
    EXPECT_FALSE(w->Listbox1->horizontalHeader()->sectionsClickable());
    // The title column has no alignment of its own, while the dimensions column is centred.
    EXPECT_EQ(w->Listbox1Model->data(w->Listbox1Model->index(0, 0), Qt::TextAlignmentRole), QVariant());
    EXPECT_EQ(w->Listbox1Model->data(w->Listbox1Model->index(0, 3), Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter,
              int(Qt::AlignHCenter));

    // Resizing follows the height and width of the inside.
    w->Content->setFixedSize(680, 500);
    // Both parts take the full 50 pixels added: the list grows from 265 to 315 and the tab panel
    // from 160 to 210, while the width stays 680.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Listbox1->height(), 315);
    EXPECT_EQ(w->TabPanel1->height(), 210);
    EXPECT_EQ(w->Listbox1->width(), 680);
}

TEST_F(Panel, SelectingARowFillsEveryPageAndClearingEmptiesIt)
{
    // Filling the panel selects no row.
    EXPECT_EQ(w->ListIndex(), -1);
    int fills = 0;
    // setListIndex fills the profile by clicking the hidden ChangeButton0, so counting its clicks
    // counts the fills: one for each change of row.
    QObject::connect(w->ChangeButton0, &QPushButton::clicked, [&] { ++fills; });
    w->setListIndex(0);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(w->TextFieldA1->text(), "First <b>movie</b>");
    EXPECT_EQ(w->TextFieldA7->text(), "MPEG-4");
    // Hours, minutes and seconds of 1, 2 and 3 are zero-padded into 01:02:03.
    EXPECT_EQ(w->TextFieldA2->text(), "01:02:03");
    // A width of 160 and a height of 120 are joined as "160 x 120".
    EXPECT_EQ(w->TextFieldA3->text(), "160 x 120");
    EXPECT_EQ(w->TextFieldA4->text(), "4:3");
    EXPECT_EQ(w->TextFieldA5->text(), "25.000");
    EXPECT_EQ(w->TextFieldA6->text(), "1 500 Kbps");
    EXPECT_EQ(w->TextFieldA8->text(), "734003200");
    EXPECT_EQ(w->TextFieldB1->text(), "1999");
    EXPECT_EQ(w->TextFieldB2->text(), "Drama");
    EXPECT_EQ(w->TextFieldB3->text(), "A. Person");
    EXPECT_EQ(w->TextFieldB4->toPlainText(), "<i>One</i>\nTwo");   // shown as text, not as markup
    EXPECT_EQ(w->ListboxRModel->ListCount(), 1);
    EXPECT_EQ(w->ListboxRModel->Cell(0, 0), "7");
    EXPECT_EQ(w->TextFieldC1->toPlainText(), "Line 1\n<b>Line 2</b>");
    EXPECT_EQ(w->TextFieldC2->text(), "https://example.org/film");
    EXPECT_EQ(w->StaticText1->text(), movies + "/first movie.mp4");
    EXPECT_EQ(w->StaticText1->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shows(w->CanvasX2, "Accepted.tif"));
    EXPECT_TRUE(w->ShowButton2->isEnabled());
    EXPECT_TRUE(w->ExportButton1->isEnabled());
    // The screenshot path is the playlist folder joined with dShotname, and s1 keeps the same
    // path.
    EXPECT_EQ(w->SCAddressField1->text(), playlist + "/20261214512.jpg");
    EXPECT_EQ(w->s1, playlist + "/20261214512.jpg");
    ASSERT_TRUE(w->CanvasSc1->hasBackdrop());
    // The thumbnail canvas is always 76 x 76; the 640 x 480 shot is drawn at 76 x 57 inside it.
    EXPECT_EQ(w->CanvasSc1->backdrop().size(), QSize(76, 76));
    EXPECT_FALSE(shows(w->CanvasSc1, "NoScreenshot76.png"));
    // The hidden stamp fields carry the row's keys: date, time, screenshot name and playlist name.
    EXPECT_EQ(QStringList({w->StampField1->text(), w->StampField2->text(), w->StampField3->text(), w->StampField4->text()}),
              QStringList({"2026-12-14", "10:11:12", "20261214512.jpg", "2026121412345678"}));
    // The file-found mark and the size help tag follow within one tick of Timer1.
    EXPECT_TRUE(waitFor([&] { return shows(w->CanvasX1, "Accepted.tif"); }, 1000));
    EXPECT_EQ(w->CanvasX1->toolTip(), "This movie file can be currently found on your computer.");
    EXPECT_TRUE(w->ShowButton1->isEnabled());
    // 734003200 bytes divided by 1048576 is exactly 700, hence "700.0 MB".
    EXPECT_EQ(w->TextFieldA8->toolTip(), "700.0 MB");

    // The next movie: no rating, no link, another key.
    w->setListIndex(1);
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(w->TextFieldA2->text(), "00:00:59");
    EXPECT_EQ(w->ListboxRModel->ListCount(), 1);
    // A row without dRate shows "?" as its rating.
    EXPECT_EQ(w->ListboxRModel->Cell(0, 0), "?");
    EXPECT_EQ(w->TextFieldC2->text(), "http://");
    EXPECT_EQ(w->StampField2->text(), "10:11:13");
    // 1048576 bytes is exactly 1.0 MB; the wait allows two Timer1 ticks.
    EXPECT_TRUE(waitFor([&] { return w->TextFieldA8->toolTip() == "1.0 MB"; }, 1000));

    // Moving the movie file away turns the mark to not found within a second, and back.
    ASSERT_TRUE(QFile::rename(movies + "/second.mp4", movies + "/away.mp4"));
    EXPECT_TRUE(waitFor([&] { return shows(w->CanvasX1, "NotAccepted.png"); }, 1000));
    EXPECT_EQ(w->CanvasX1->toolTip(), "This movie file cannot be currently found on your computer.");
    EXPECT_FALSE(w->ShowButton1->isEnabled());
    // Renaming the file back restores the found mark, so the mark follows the file both ways.
    ASSERT_TRUE(QFile::rename(movies + "/away.mp4", movies + "/second.mp4"));
    EXPECT_TRUE(waitFor([&] { return shows(w->CanvasX1, "Accepted.tif"); }, 1000));

    // A movie without its screenshot file: the own (missing) path, never the one shown before.
    w->setListIndex(2);
    // Row 2's screenshot file does not exist, so the thumbnail falls back to the no-screenshot
    // picture and the Screenshot page's mark, CanvasX2, turns to not accepted.
    EXPECT_TRUE(shows(w->CanvasSc1, "NoScreenshot76.png"));
    EXPECT_TRUE(shows(w->CanvasX2, "NotAccepted.png"));
    EXPECT_FALSE(w->ExportButton1->isEnabled());
    EXPECT_EQ(w->SCAddressField1->text(), playlist + "/missing.jpg");
    EXPECT_TRUE(waitFor([&] { return shows(w->CanvasX1, "NotAccepted.png"); }, 1000));   // empty dAddress

    // Removing the selection clears the profile at once; the keys stay.
    w->setListIndex(-1);
    // Clearing the selection counts as a fill too, the third one.
    EXPECT_EQ(fills, 3);
    EXPECT_EQ(w->TextFieldA1->text(), "");
    EXPECT_EQ(w->TextFieldB4->toPlainText(), "");
    EXPECT_EQ(w->TextFieldC1->toPlainText(), "");
    EXPECT_EQ(w->ListboxRModel->ListCount(), 0);
    EXPECT_EQ(w->StaticText1->text(), "");
    EXPECT_FALSE(w->CanvasSc1->hasBackdrop());
    // CanvasSc2 names its backdrop through a "backdrop" property, which is why it is read here
    // instead of being checked with shows.
    EXPECT_EQ(w->CanvasSc2->property("backdrop").toString(), "DropScreenshot76.png");
    EXPECT_TRUE(shows(w->CanvasX1, "NotAccepted.png"));
    EXPECT_EQ(w->CanvasX1->toolTip(), "");
    EXPECT_FALSE(w->ShowButton1->isEnabled());
    EXPECT_FALSE(w->ShowButton2->isEnabled());
    EXPECT_FALSE(w->ExportButton1->isEnabled());
    // The stamp fields keep the last row shown, row 2, not row 0.
    EXPECT_EQ(w->StampField1->text(), "2026-12-15");
    EXPECT_EQ(w->StampField3->text(), "missing.jpg");
    // Timer1 never reads a row with nothing selected: the empty state stays as it is.
    waitFor([] { return false; }, 600);
    EXPECT_EQ(w->CanvasX1->toolTip(), "");
    // The profile fill with nothing selected gives the empty state.
    w->TextFieldA1->setText("typed");
    // Clicking ChangeButton0 with no row selected overwrites the typed text with the empty state.
    w->ChangeButton0->click();
    EXPECT_EQ(w->TextFieldA1->text(), "");
}

TEST_F(Panel, ClicksKeysAndEmptyingTheList)
{
    // The list takes the focus so that the key events below act on it.
    w->Listbox1->setFocus();
    int fills = 0;
    QObject::connect(w->ChangeButton0, &QPushButton::clicked, [&] { ++fills; });
    // A click on a row selects it and shows its movie.
    const QRect row1 = w->Listbox1->visualRect(w->Listbox1Model->index(1, 2));
    // Press and release go straight to the viewport, where the table view takes its mouse input,
    // with matching local and global positions.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(row1.center()), w->Listbox1->viewport()->mapToGlobal(QPointF(row1.center())),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->Listbox1->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(row1.center()), w->Listbox1->viewport()->mapToGlobal(QPointF(row1.center())),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->Listbox1->viewport(), &release);
    EXPECT_EQ(w->ListIndex(), 1);
    EXPECT_EQ(w->TextFieldA1->text(), "Second");
    // The arrow keys move the selection, one fill per move.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Down moves from row 1 to row 2, then Up twice moves back to row 0.
    QApplication::sendEvent(w->Listbox1, &down);
    EXPECT_EQ(w->ListIndex(), 2);
    EXPECT_EQ(w->TextFieldA1->text(), "Third, no screenshot");
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(w->Listbox1, &up);
    QApplication::sendEvent(w->Listbox1, &up);
    EXPECT_EQ(w->TextFieldA1->text(), "First <b>movie</b>");
    // One fill for the click, one for Down and two for the two Ups.
    EXPECT_EQ(fills, 4);
    // A click below the last movie leaves nothing selected and clears at once.
    const QPoint empty(20, w->Listbox1->viewport()->height() - 5);
    ASSERT_FALSE(w->Listbox1->indexAt(empty).isValid());
    QMouseEvent pressEmpty(QEvent::MouseButtonPress, QPointF(empty), w->Listbox1->viewport()->mapToGlobal(QPointF(empty)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->Listbox1->viewport(), &pressEmpty);
    EXPECT_EQ(w->ListIndex(), -1);
    EXPECT_EQ(w->TextFieldA1->text(), "");

    // Emptying the list leaves the profile until Timer2 clears it.
    w->setListIndex(0);
    EXPECT_EQ(w->TextFieldA1->text(), "First <b>movie</b>");
    // The shown model and the hidden Listbox1X are both emptied, so the list index drops to -1
    // without a fill.
    w->Listbox1Model->DeleteAllRows();
    w->Listbox1X->DeleteAllRows();
    EXPECT_EQ(w->ListIndex(), -1);
    // Timer2 ticks every 250 ms, so a 400 ms wait allows one tick.
    EXPECT_TRUE(waitFor([&] { return w->TextFieldA1->text().isEmpty() && !w->CanvasSc1->hasBackdrop(); }, 400));
    // The keys still hold row 0's date after the clearing.
    EXPECT_EQ(w->StampField1->text(), "2026-12-14");
}

TEST_F(Panel, ScreenshotsThatDoNotDecode)
{
    // A screenshot file that is no picture shows the no-screenshot picture; the keys still follow.
    ASSERT_TRUE(writeFile(playlist + "/20261214512.jpg", "not a picture"));
    w->setListIndex(0);
    EXPECT_TRUE(shows(w->CanvasSc1, "NoScreenshot76.png"));
    // The Screenshot page's mark checks that the file exists, not that it decodes.
    EXPECT_TRUE(shows(w->CanvasX2, "Accepted.tif"));
    EXPECT_EQ(w->StampField3->text(), "20261214512.jpg");
    EXPECT_EQ(w->SCAddressField1->text(), playlist + "/20261214512.jpg");
    // Names from the catalogue that are not single names make no screenshot path at all.
    w->Listbox1X->setCell(1, 13, "../../escape.jpg");
    w->setListIndex(1);
    EXPECT_EQ(w->s1, "");
    EXPECT_EQ(w->SCAddressField1->text(), "");
    EXPECT_TRUE(shows(w->CanvasSc1, "NoScreenshot76.png"));
    EXPECT_EQ(w->StampField3->text(), "../../escape.jpg");
}

TEST(PanelTables, SizeHelpTag)
{
    // Worked cases: 1234567890 / 1048576 is 1177.37, written "1,177.4 MB"; 524288 is half a
    // megabyte, written ".5 MB" with no leading zero; surrounding spaces are dropped; empty, zero,
    // negative and partly or wholly non-numeric text give no tag.
    const struct { const char* bytes; const char* tag; } cases[] = {
        {"734003200", "700.0 MB"}, {"1048576", "1.0 MB"}, {"1234567890", "1,177.4 MB"}, {"524288", ".5 MB"},
        {"1099511627776", "1,048,576.0 MB"}, {"5767168", "5.5 MB"}, {" 2097152 ", "2.0 MB"},
        {"", ""}, {"0", ""}, {"-5", ""}, {"12abc", ""}, {"abc", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Window4::sizeHelpTag(c.bytes), c.tag) << c.bytes;
}

TEST(PanelTables, ThumbnailSizesAndTransparency)
{
    // The longer side becomes 76 and the other is scaled and rounded down, to at least 1: 640 x
    // 480 gives 480 * 76 / 640 = 57, 1280 x 720 gives 42.75 so 42, 2000 x 10 gives 0.38 so 1; a
    // zero side gives an invalid size.
    const struct { QSize picture; QSize drawn; } cases[] = {
        {{640, 480}, {76, 57}}, {{480, 640}, {57, 76}}, {{1280, 720}, {76, 42}}, {{500, 500}, {76, 76}},
        {{76, 76}, {76, 76}}, {{2000, 10}, {76, 1}}, {{1, 1000}, {1, 76}}, {{0, 10}, QSize()},
    };
    for (const auto& c : cases) EXPECT_EQ(Window4::thumbnailDrawSize(c.picture), c.drawn) << c.picture.width();

    TempHome home;
    const QString wide = home.path("wide.jpg");
    ASSERT_TRUE(panelfixture::writePicture(wide, 1280, 720));
    // 1280 x 720 is drawn at 76 x 42 in the top left of a 76 x 76 image, so rows 0 to 41 are
    // opaque and rows 42 to 75 are transparent.
    const QImage t = Window4::thumbnail(wide);
    ASSERT_EQ(t.size(), QSize(76, 76));
    EXPECT_EQ(qAlpha(t.pixel(10, 20)), 255);    // the picture, from the top-left corner
    EXPECT_EQ(qAlpha(t.pixel(10, 41)), 255);
    EXPECT_EQ(qAlpha(t.pixel(10, 42)), 0);      // the white strip along the bottom is transparent
    EXPECT_EQ(qAlpha(t.pixel(75, 75)), 0);
    const QString tall = home.path("tall.png");
    ASSERT_TRUE(panelfixture::writePicture(tall, 480, 640, "PNG"));
    // The 480 x 640 PNG is drawn at 57 x 76, so columns 0 to 56 are opaque and columns from 57 on
    // are transparent.
    const QImage u = Window4::thumbnail(tall);
    EXPECT_EQ(qAlpha(u.pixel(56, 40)), 255);
    EXPECT_EQ(qAlpha(u.pixel(57, 40)), 0);
    // A file that does not decode and a file that does not exist both give a null image.
    ASSERT_TRUE(writeFile(home.path("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 garbage", 14)));
    EXPECT_TRUE(Window4::thumbnail(home.path("broken.jpg")).isNull());
    EXPECT_TRUE(Window4::thumbnail(home.path("none.jpg")).isNull());
}

TEST(PanelTables, DurationTextsAsShown)
{
    // Overflowing fields carry: 0 h, 90 min and 75 s are 5475 seconds, shown as 01:31:15; 24 hours
    // wraps to 00:00:00; "2h" reads as 2, "4.9" as 4, and empty fields read as zero.
    const struct { const char *h, *m, *s, *text; } cases[] = {
        {"0", "0", "5", "00:00:05"}, {"", "", "", "00:00:00"}, {"0", "1", "0", "00:01:00"},
        {"0", "59", "59", "00:59:59"}, {"1", "0", "0", "01:00:00"}, {"0", "90", "75", "01:31:15"},
        {"23", "59", "59", "23:59:59"}, {"24", "0", "0", "00:00:00"}, {"2h", "3", "4.9", "02:03:04"},
    };
    for (const auto& c : cases) EXPECT_EQ(panelfixture::durationText(c.h, c.m, c.s), c.text) << c.text;
}

TEST_F(Panel, StripedRowsAndTheRatingBadge)
{
    // Selecting row 0 and opening Movie info puts the rating badge, ListboxR, on screen for the
    // badge checks.
    w->setListIndex(0);
    w->TabPanel1->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // Row 0 white, row 1 light blue, row 2 white; the selected row shows the highlight instead.
    w->setListIndex(-1);
    QImage list = w->Listbox1->viewport()->grab().toImage();
    // Samples two pixels inside the left edge of column 1 on the row's middle line, and drops the
    // alpha so plain RGB values compare.
    auto at = [&](int row) {
        const QRect r = w->Listbox1->visualRect(w->Listbox1Model->index(row, 1));
        return QColor(list.pixel(r.left() + 2, r.center().y())).rgb() & 0xFFFFFF;
    };
    EXPECT_EQ(at(0), 0xFFFFFFu);
    EXPECT_EQ(at(1), 0xE2F1FFu);
    EXPECT_EQ(at(2), 0xFFFFFFu);
    w->setListIndex(1);
    list = w->Listbox1->viewport()->grab().toImage();
    // Once selected, row 1 no longer shows the stripe colour, while row 2 stays white.
    EXPECT_NE(at(1), 0xE2F1FFu);
    EXPECT_EQ(at(2), 0xFFFFFFu);

    // The badge: grey ground, a dark green oval at 6, 2 (30 x 20), the rating in near white.
    w->setListIndex(0);
    const QImage badge = w->ListboxR->grab().toImage();
    auto rgb = [&](int x, int y) { return QColor(badge.pixel(x, y)).rgb() & 0xFFFFFF; };
    // The points (2, 2) and (45, 12) lie outside the oval, which spans x 6 to 35 and y 2 to 21, so
    // they show the grey ground; (9, 12) lies inside it.
    EXPECT_EQ(rgb(2, 2), 0x919191u);
    EXPECT_EQ(rgb(45, 12), 0x919191u);
    EXPECT_EQ(rgb(9, 12), 0x006600u);
    // Counts near-white pixels in the oval's box; more than five means the digit was drawn.
    int light = 0;
    for (int y = 2; y < 22; ++y)
        for (int x = 6; x < 36; ++x)
            if (qRed(badge.pixel(x, y)) > 200 && qGreen(badge.pixel(x, y)) > 200) ++light;
    EXPECT_GT(light, 5);   // the text "7"
    // No row: neither oval nor text.
    w->setListIndex(-1);
    const QImage none = w->ListboxR->grab().toImage();
    EXPECT_NE(QColor(none.pixel(9, 12)).rgb() & 0xFFFFFF, 0x006600u);
}

TEST_F(Panel, MenusToolbarAndClosing)
{
    // The Movies menu and the toolbar only push the hidden buttons or show "Search 1".
    int edits = 0, deletes = 0, infos = 0;
    QObject::connect(w->EditButton1, &QPushButton::clicked, [&] { ++edits; });
    QObject::connect(w->DeleteButton1, &QPushButton::clicked, [&] { ++deletes; });
    QObject::connect(w->InfoButton1, &QPushButton::clicked, [&] { ++infos; });
    // Each menu action returns false; the clicks that they and the toolbar items make on the
    // hidden buttons are checked only as a total below.
    EXPECT_FALSE(w->_DVDEdit_Action());
    EXPECT_FALSE(w->_DVDDelete_Action());
    EXPECT_FALSE(w->_DVDInfo_Action());
    EXPECT_FALSE(w->_DVDSearch_Action());
    EXPECT_EQ(w->TabPanel1->currentIndex(), 5);
    // Another page is picked first, so the toolbar's Search item is seen to switch back to page 5.
    w->TabPanel1->setCurrentIndex(2);
    emit w->Toolbar4->Action("ToolItemSearch");
    EXPECT_EQ(w->TabPanel1->currentIndex(), 5);
    emit w->Toolbar4->Action("ToolItemEdit");
    emit w->Toolbar4->Action("ToolItemDelete");
    emit w->Toolbar4->Action("ToolItemInfo");
    emit w->Toolbar4->Action("ToolItem2");
    // The menu actions and the four toolbar items together click the hidden buttons six times.
    EXPECT_EQ(edits + deletes + infos, 6);
    // Event_EnableMenuItems is reached by name through the meta-object, so it must stay invokable;
    // the menu checks below run only when the menu bar has a FileQuit item.
    EXPECT_TRUE(QMetaObject::invokeMethod(w, "Event_EnableMenuItems"));
    if (QAction* quit = MenuBar1::item("FileQuit")) {
        EXPECT_FALSE(quit->isEnabled());
        EXPECT_TRUE(MenuBar1::item("FileClose")->isEnabled());
        EXPECT_FALSE(MenuBar1::menu("PlaylistMenu")->menuAction()->isVisible());
    }

    // The "Play" drop-down: five entries, named from the player slots read at start-up.
    ASSERT_TRUE(w->PlayButton && w->PlayButton->menu());
    EXPECT_EQ(w->PlayButton->text(), "Play");
    EXPECT_EQ(w->PlayButton->menu()->actions().size(), 5);

    // Hide keeps the panel; the flag reads "0" by the time it hides.
    struct HideWatch : QObject {
        QLineEdit* flag;
        QStringList seen;
        explicit HideWatch(QLineEdit* f) : flag(f) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Hide) seen << flag->text();
            return false;
        }
    } watch(main->WinField4);
    w->installEventFilter(&watch);
    // The flag is set to "1" first, so a "0" seen while hiding can only come from the hide itself.
    main->WinField4->setText("1");
    emit w->Toolbar4->Action("ToolItemHide");
    w->removeEventFilter(&watch);
    EXPECT_FALSE(w->isVisible());
    ASSERT_FALSE(watch.seen.isEmpty());
    // Every recorded text must contain "0".
    EXPECT_EQ(watch.seen.filter("0").size(), watch.seen.size());
    // Hiding keeps the same panel registered.
    EXPECT_EQ(Window4::existing(), w);
    w->show();
    // Close from the File menu also hides the panel and returns false.
    EXPECT_FALSE(w->_FileClose_Action());
    EXPECT_FALSE(w->isVisible());

    // Closing: the flag says so, and nothing that only looks at the panel brings it back.
    main->WinField4->setText("1");
    w->close();
    EXPECT_EQ(main->WinField4->text(), "0");
    // Waits 700 ms, past both timer intervals, before asking; after that no panel is registered
    // and w is not used again.
    waitFor([] { return false; }, 700);
    EXPECT_EQ(Window4::existing(), nullptr);
}

// Counts the changes the timers make to the panel's controls.
class ChangeCounter : public QObject {
public:
    // Installs itself as event filter on every widget inside Content and counts text changes of
    // every line edit, so any tool tip, enabled state or field text that a timer rewrites is
    // counted.
    explicit ChangeCounter(Window4* w)
    {
        for (QWidget* c : w->Content->findChildren<QWidget*>()) c->installEventFilter(this);
        for (QLineEdit* f : w->Content->findChildren<QLineEdit*>())
            QObject::connect(f, &QLineEdit::textChanged, this, [this] { ++changes; });
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Only counts; returning false lets each event go on as usual.
        if (e->type() == QEvent::ToolTipChange || e->type() == QEvent::EnabledChange) ++changes;
        return false;
    }
    int changes = 0;
};

TEST_F(Panel, TimersTouchNothingWhenNothingChanged)
{
    // Both timers stop, so only the direct calls below run, in a known order.
    w->Timer1->stop();
    w->Timer2->stop();
    // One Timer2 tick first brings the panel to the empty state, so the counted ticks start from
    // settled controls.
    w->Timer2_Action();   // the empty state
    {
        ChangeCounter count(w);
        for (int i = 0; i < 10; ++i) w->Timer2_Action();
        for (int i = 0; i < 10; ++i) w->Timer1_Action();
        EXPECT_EQ(count.changes, 0);
    }
    // With row 0 selected, one Timer1 tick sets the found mark before counting starts.
    w->setListIndex(0);
    w->Timer1_Action();
    const qint64 mark = w->CanvasX1->backdrop().cacheKey();
    ChangeCounter count(w);
    for (int i = 0; i < 10; ++i) {
        w->Timer1_Action();
        w->Timer2_Action();
    }
    EXPECT_EQ(count.changes, 0);
    // The mark's pixmap keeps its cache key, so the ticks did not set it again.
    EXPECT_EQ(w->CanvasX1->backdrop().cacheKey(), mark);
    // Renaming the movie away is the one real change; the next tick must act on it.
    ASSERT_TRUE(QFile::rename(movies + "/first movie.mp4", movies + "/gone.mp4"));
    w->Timer1_Action();
    EXPECT_GT(count.changes, 0);   // the mark's help tag and the Show button follow
}

TEST_F(Panel, PageCommandsReachTheirWork)
{
    // The screenshot page opens with the empty drop area and no frame.
    EXPECT_FALSE(w->CanvasSc2X->hasBackdrop());
    // The drop area accepts PNG data.
    EXPECT_TRUE(w->CanvasSc2->acceptedTypes().contains("image/png"));
    // A dropped picture is pending; the cancel icon drops it again.
    const QString picture = home.path("new shot.png");
    ASSERT_TRUE(panelfixture::writePicture(picture, 200, 100, "PNG"));
    w->setListIndex(0);
    // The drop only stores the path in s2 and enables Change; nothing is written yet.
    w->CanvasSc2_DropObject(picture);
    EXPECT_EQ(w->s2, picture);
    EXPECT_TRUE(w->ChangeButton1->isEnabled());
    EXPECT_TRUE(shows(w->CanvasSc2X, "SCBack76.png"));
    // The cancel icon clears s2, disables Change and removes the frame.
    w->CanvasDel_MouseUp();
    EXPECT_EQ(w->s2, "");
    EXPECT_FALSE(w->ChangeButton1->isEnabled());
    EXPECT_FALSE(w->CanvasSc2X->hasBackdrop());
    // "Change" writes the pending picture in place of the selected movie's screenshot and shows it.
    w->CanvasSc2_DropObject(picture);
    // Change writes the pending 200 x 100 picture over row 0's screenshot file, so that file now
    // decodes at 200 x 100.
    w->ChangeButton1->click();
    EXPECT_EQ(QImage(playlist + "/20261214512.jpg").size(), QSize(200, 100));
    EXPECT_FALSE(w->ChangeButton1->isEnabled());
    EXPECT_EQ(w->CanvasSc2->property("backdrop").toString(), "DropScreenshot76.png");
    ASSERT_TRUE(w->CanvasSc1->hasBackdrop());
    // 100 * 76 / 200 = 38, so row 30 of the thumbnail is opaque and row 40 is transparent.
    EXPECT_EQ(qAlpha(w->CanvasSc1->backdrop().toImage().pixel(10, 30)), 255);   // 76 x 38 now
    EXPECT_EQ(qAlpha(w->CanvasSc1->backdrop().toImage().pixel(10, 40)), 0);
    // No message was reported during the drop and the change.
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join("|").toStdString();

    // Both search pages select the hit's movie in the list.
    w->PopupMenu1->setCurrentIndex(3);   // Genre
    // The search matches part of a field: "Dram" finds the one movie whose genre is "Drama".
    w->SearchField1->setText("Dram");
    w->SearchButton1->click();
    ASSERT_EQ(w->ListboxSModel->ListCount(), 1);
    w->setListIndex(-1);
    // Selecting a hit selects its movie in the main list, here going from no selection to row 0.
    w->ListboxS->selectRow(0);
    EXPECT_EQ(w->ListIndex(), 0);
    EXPECT_EQ(w->TextFieldA1->text(), "First <b>movie</b>");
    w->PopupMenu2->setCurrentIndex(1);   // Title
    w->SearchField2->setText("Second");
    w->SearchButton2->click();
    ASSERT_EQ(w->ListboxS1Model->ListCount(), 1);
    w->ListboxS1->selectRow(0);
    EXPECT_EQ(w->ListIndex(), 1);
    EXPECT_EQ(w->TextFieldA1->text(), "Second");
    // The unique export name and back.
    w->CheckBox1->click();
    EXPECT_NE(w->ExportField1->text(), "Picture");
    w->CheckBox1->click();
    EXPECT_EQ(w->ExportField1->text(), "Picture");
}

TEST_F(Panel, ContextClickOnAProfileFieldOffersTheEditMenu)
{
    // edit is null when no shared Edit menu exists; the skip below handles that case.
    QMenu* edit = MenuBar1::menu("EditMenu");
    QWidget* popped = nullptr;
    auto contextClick = [&](QWidget* field) {
        // The Edit menu runs its own event loop (QMenu::exec): the sender returns once it is closed, and a
        // field that offers no menu returns at once. Close the menu as soon as it is up, however long that takes.
        popped = nullptr;
        // While the event is handled, the timer fires every 5 ms, records the popup that is up and
        // closes it, which lets sendEvent return.
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* up = QApplication::activePopupWidget()) {
                popped = up;
                up->close();
            }
        });
        closer.start();
        // Sent at 5, 5 inside the field, with the matching global position.
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(field, &e);
        closer.stop();
    };
    // Checked before the skip, so the disabled case runs even without an Edit menu.
    contextClick(w->StampField1);   // disabled: never the menu
    EXPECT_EQ(popped, nullptr);
    if (!edit) GTEST_SKIP() << "no shared Edit menu in this build";
    contextClick(w->TextFieldA8);
    EXPECT_EQ(popped, edit);
    contextClick(w->TextFieldA3);
    EXPECT_EQ(popped, edit);
}

TEST(PanelPlayers, PlayMenuNamesTheConfiguredSlots)
{
    TempHome home;
    ASSERT_TRUE(App::start());
    App* app = App::existing();
    // The five player slots, MyText06 to MyText10, get a desktop entry whose Name holds an
    // ampersand, "0", a script file that exists, a path that does not, and nothing.
    ASSERT_TRUE(writeFile(home.path("vlc.desktop"), "[Desktop Entry]\nType=Application\nName=VLC & co\nExec=vlc %U\n"));
    ASSERT_TRUE(writeFile(home.path("myplayer"), "#!/bin/sh\n"));
    app->MyText06 = home.path("vlc.desktop");
    app->MyText07 = "0";
    app->MyText08 = home.path("myplayer");
    app->MyText09 = home.path("deleted-player");
    app->MyText10 = "";
    // The panel reads the slots when it is built, so they are set before the new Window4.
    auto* panel = new Window4();
    QStringList entries;
    for (QAction* a : panel->PlayButton->menu()->actions()) entries << a->text();
    // A desktop entry is named by its Name field and a plain file by its file name; the "0" slot,
    // the missing file and the empty slot give empty entries.
    EXPECT_EQ(entries, QStringList({"VLC && co", "", "myplayer", "", ""}));   // "&&" shows one "&"
    // MediaPlayer1 keeps the plain name, with a single ampersand.
    EXPECT_EQ(panel->MediaPlayer1, "VLC & co");
    // mi3 holds the third slot's full path.
    EXPECT_EQ(panel->mi3, home.path("myplayer"));
    EXPECT_EQ(panel->MediaPlayer4, "");
    // The panel is deleted before the program is destroyed.
    delete panel;
    App::destroy();
}
