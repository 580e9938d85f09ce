/*
 * Builds and runs a modal dialog that edits one catalogued movie. The constructor places every
 * control at fixed coordinates on a 600 x 500 form and wires the buttons and the three arrow pairs
 * to their handlers. Static tables and helpers convert between stored genre and rating text and
 * the two pop-up menu indices, step the duration fields and pick the chooser's start folder. Done
 * checks genre and rating, then writes all edited fields to the DVDs row in one UPDATE. That
 * UPDATE is limited by rowcheck's condition on the ID, address and screenshot held in hidden
 * fields; Done then refreshes the main window and restores both list selections. Done relies on
 * the hidden fields and the two WinLast fields being filled before it runs.
 */
#include "profile/Window4a.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "mainwindow/Window1.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "profile/MovieEditing.h"
#include "profile/RowCheck.h"
#include "profile/Window4.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Sets the object name and hands back the same pointer, so creating, naming and placing a control
// fit in one expression.
template <class T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* label(QWidget* parent, const char* name, const char* text, int l, int t, int w, int h)
{
    // Label text is read as UTF-8, while button texts and tool tips are read as Latin-1.
    auto* lb = named(new QLabel(QString::fromUtf8(text), parent), name);
    lb->setGeometry(l, t, w, h);
    return lb;
}

QLineEdit* field(QWidget* parent, const char* name, int l, int t, int w, int h)
{
    auto* f = named(new QLineEdit(parent), name);
    f->setGeometry(l, t, w, h);
    return f;
}

QLineEdit* hiddenField(QWidget* parent, const char* name, const char* tag, int l, int t)
{
    // Every hidden field is 80 x 22. A tag, when given, is stored as the field's tool tip even
    // though the field is never shown.
    auto* f = field(parent, name, l, t, 80, 22);
    if (tag) f->setToolTip(QString::fromLatin1(tag));
    f->hide();
    return f;
}

QPlainTextEdit* area(QWidget* parent, const char* name, int l, int t, int w, int h)
{
    auto* a = named(new QPlainTextEdit(parent), name);
    a->setGeometry(l, t, w, h);
    // The vertical scroll bar is always shown and the horizontal one never is. Tab moves focus
    // instead of typing a tab, so it can pass through the cast and notes areas.
    a->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    a->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    a->setTabChangesFocus(true);
    return a;
}

QPushButton* button(QWidget* parent, const char* name, const char* text, const char* tag, int l, int t)
{
    auto* b = named(new QPushButton(QString::fromLatin1(text), parent), name);
    b->setGeometry(l, t, 76, 20);
    if (tag) b->setToolTip(QString::fromLatin1(tag));
    // No button is a default or auto-default, so Return is not taken by a button on its own;
    // keyPressEvent maps Return to Done instead. Click focus keeps the buttons out of the Tab
    // chain.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::ClickFocus);
    return b;
}

using MenuBar1::setItemEnabled;
using MenuBar1::setMenuEnabled;
using MenuBar1::setMenuVisible;

} // namespace

// ---- Tables ----

const QStringList& Window4a::genreItems()
{
    // Index 0 is the placeholder that Done rejects. The genre is stored as the chosen item's own
    // text.
    static const QStringList items{
        QStringLiteral("- Choose one -"), QStringLiteral("Action"), QStringLiteral("Adult"),
        QStringLiteral("Adventure"), QStringLiteral("Animation"), QStringLiteral("Biography"),
        QStringLiteral("Children's"), QStringLiteral("Comedy"), QStringLiteral("Crime"),
        QStringLiteral("Disaster"), QStringLiteral("Documentary"), QStringLiteral("Drama"),
        QStringLiteral("Foreign"), QStringLiteral("Espionage"), QStringLiteral("Family"),
        QStringLiteral("Fantasy"), QStringLiteral("Gay & Lesbian"), QStringLiteral("Horror"),
        QStringLiteral("Musical"), QStringLiteral("Mystery"), QStringLiteral("Period Piece"),
        QStringLiteral("Romance"), QStringLiteral("Sci-Fi"), QStringLiteral("Short"), QStringLiteral("Sport"),
        QStringLiteral("Suspense"), QStringLiteral("Teen"), QStringLiteral("Thriller"), QStringLiteral("War"),
        QStringLiteral("Western"), QStringLiteral("N/A")};
    return items;
}

const QStringList& Window4a::ratingItems()
{
    // Index 0 is the placeholder, indices 1 to 11 stand for the ratings "0" to "10", and index 12
    // stands for "?".
    static const QStringList items{QStringLiteral("- Choose one -"), QStringLiteral("0 (Poor)"), QStringLiteral("1"),
                                   QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                   QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                                   QStringLiteral("10 (Excellent)"), QStringLiteral("? (Undetermined)")};
    return items;
}

int Window4a::genreIndex(const QString& stored)
{
    const QStringList& g = genreItems();
    // The search starts at 1, so stored placeholder text selects nothing. Unknown text gives 0,
    // and Done then asks for a genre.
    for (int i = 1; i < g.size(); ++i)
        if (g.at(i) == stored) return i;
    return 0;
}

int Window4a::ratingIndex(const QString& stored)
{
    // "0" to "10" only: "?" selects nothing, so an undetermined rating must be chosen again.
    for (int n = 0; n <= 10; ++n)
        if (stored == QString::number(n)) return n + 1;
    return 0;
}

QString Window4a::ratingText(int index)
{
    // This is the reverse of ratingIndex: 1 gives "0", 11 gives "10" and 12 gives "?". Index 0 and
    // any index out of range give "".
    if (index >= 1 && index <= 11) return QString::number(index - 1);
    if (index == 12) return QStringLiteral("?");
    return QString();
}

QString Window4a::stepDuration(const QString& text, int step, int upperBound)
{
    // The fraction is cut before stepping, so "2.7" stepped up becomes 3. The upper bound only
    // applies going up and the floor of 0 only going down. With a bound of 10, 10 stepped up stays
    // 10; with a bound of 300, 400 stepped down becomes 399.
    double v = std::trunc(text::Val(text)) + step;
    if (step > 0 && v > upperBound) v = upperBound;
    if (step < 0 && v < 0) v = 0;
    return QString::number(qint64(v));
}

QString Window4a::chooserStartFolder(const QString& location)
{
    // When the location names an existing file or folder, the chooser opens in the folder that
    // contains it. An empty, relative or missing location falls back to the desktop.
    if (!location.isEmpty() && QFileInfo(location).isAbsolute()) {
        QFileInfo fi(location);
        if (fi.exists()) return fi.absolutePath();
    }
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// ---- The dialog ----

Window4a::Window4a()
{
    setObjectName(QStringLiteral("Window4a"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Application-modal, so the other windows take no input while a movie is being edited.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QString());

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->setMenuBar(MenuBar1::install(this));
    form = new QWidget(this);
    form->setObjectName(QStringLiteral("form"));
    form->setFixedSize(600, 500);
    lay->addWidget(form);
    // With a fixed-size constraint, the window is exactly the menu bar plus the 600 x 500 form and
    // cannot be resized.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    QWidget* f = form;
    StaticTextA1 = label(f, "StaticTextA1", "Movie title:", 20, 20, 90, 22);
    TextFieldA1 = field(f, "TextFieldA1", 110, 20, 190, 22);
    StaticTextA4 = label(f, "StaticTextA4", "Aspect ratio:", 320, 20, 90, 22);
    TextFieldA4 = field(f, "TextFieldA4", 410, 20, 80, 22);
    StaticTextA7 = label(f, "StaticTextA7", "Format", 20, 50, 90, 22);
    TextFieldA7 = field(f, "TextFieldA7", 110, 50, 135, 22);
    StaticTextA5 = label(f, "StaticTextA5", "Frame rate:", 320, 50, 90, 22);
    TextFieldA5 = field(f, "TextFieldA5", 410, 50, 80, 22);
    StaticTextA2 = label(f, "StaticTextA2", "Duration:", 20, 80, 90, 22);
    TextFieldA21 = field(f, "TextFieldA21", 110, 80, 25, 22);
    TextFieldA21->setToolTip(QStringLiteral("Hours"));
    UpDownArrows1 = named(new UpDownArrows(f), "UpDownArrows1");
    UpDownArrows1->setGeometry(140, 80, 13, 23);
    TextFieldA22 = field(f, "TextFieldA22", 160, 80, 30, 22);
    TextFieldA22->setToolTip(QStringLiteral("Minutes"));
    UpDownArrows2 = named(new UpDownArrows(f), "UpDownArrows2");
    UpDownArrows2->setGeometry(195, 80, 13, 23);
    TextFieldA23 = field(f, "TextFieldA23", 215, 80, 30, 22);
    TextFieldA23->setToolTip(QStringLiteral("Seconds"));
    UpDownArrows3 = named(new UpDownArrows(f), "UpDownArrows3");
    UpDownArrows3->setGeometry(250, 80, 13, 23);
    // The three duration fields are disabled, so they change only through the arrows, and
    // stepDuration keeps them whole numbers.
    for (QLineEdit* d : {TextFieldA21, TextFieldA22, TextFieldA23}) {
        d->setAlignment(Qt::AlignCenter);
        d->setEnabled(false);
    }
    StaticTextA6 = label(f, "StaticTextA6", "Video bit rate:", 320, 80, 90, 22);
    TextFieldA6 = field(f, "TextFieldA6", 410, 80, 80, 22);
    StaticTextA3 = label(f, "StaticTextA3", "Dimensions:", 20, 110, 90, 22);
    TextFieldA31 = field(f, "TextFieldA31", 110, 110, 50, 22);
    TextFieldA31->setAlignment(Qt::AlignCenter);
    StaticTextA32 = label(f, "StaticTextA32", "x", 160, 110, 25, 22);
    StaticTextA32->setAlignment(Qt::AlignCenter);
    TextFieldA32 = field(f, "TextFieldA32", 185, 110, 50, 22);
    TextFieldA32->setAlignment(Qt::AlignCenter);

    StaticTextB1 = label(f, "StaticTextB1", "Release:", 20, 160, 60, 22);
    TextFieldB1 = field(f, "TextFieldB1", 80, 160, 140, 22);
    StaticTextB4 = label(f, "StaticTextB4", "Cast:", 320, 160, 60, 22);
    TextFieldB4 = area(f, "TextFieldB4", 380, 160, 200, 44);
    StaticTextB2 = label(f, "StaticTextB2", "Genre:", 20, 190, 60, 22);
    PopupMenu1 = named(new QComboBox(f), "PopupMenu1");
    PopupMenu1->setGeometry(80, 190, 140, 22);
    PopupMenu1->addItems(genreItems());
    // The maximum equals the item count (31 genres here, 13 ratings below), so the whole list
    // opens without scrolling.
    PopupMenu1->setMaxVisibleItems(31);
    StaticTextB3 = label(f, "StaticTextB3", "Director:", 20, 220, 60, 22);
    TextFieldB3 = field(f, "TextFieldB3", 80, 220, 140, 22);
    StaticTextB6 = label(f, "StaticTextB6", "Rating:", 320, 220, 60, 22);
    PopupMenu2 = named(new QComboBox(f), "PopupMenu2");
    PopupMenu2->setGeometry(380, 220, 125, 22);
    PopupMenu2->addItems(ratingItems());
    PopupMenu2->setMaxVisibleItems(13);
    for (QComboBox* c : {PopupMenu1, PopupMenu2}) {
        c->setCurrentIndex(0);
        c->setFocusPolicy(Qt::ClickFocus);
    }

    StaticTextC1 = label(f, "StaticTextC1", "Notes:", 20, 270, 60, 22);
    TextFieldC1 = area(f, "TextFieldC1", 80, 270, 500, 70);
    StaticTextC2 = label(f, "StaticTextC2", "Web link:", 20, 348, 60, 22);
    TextFieldC2 = field(f, "TextFieldC2", 80, 348, 500, 22);
    StaticTextD1 = label(f, "StaticTextD1", "Location:", 20, 400, 60, 22);
    LocationField1 = field(f, "LocationField1", 80, 400, 415, 22);
    // The location is disabled for typing and is changed only through Set's file chooser.
    LocationField1->setEnabled(false);
    SetButton1 = button(f, "SetButton1", "Set", "Click to set a new location of the movie", 504, 400);
    CancelButton1 = button(f, "CancelButton1", "Cancel", nullptr, 216, 450);
    DoneButton1 = button(f, "DoneButton1", "Done", "Click to make changes", 322, 450);
    // WinLastField1 and WinLastField2 hold the list rows that Done restores in the main window and
    // in the panel. MyIDField1, MyAddressField1 and MyShotField1 identify the row to update. The
    // date and time fields are not read here.
    WinLastField1 = hiddenField(f, "WinLastField1", "From Window1", 0, 435);
    WinLastField2 = hiddenField(f, "WinLastField2", "From Window4", 92, 435);
    MyDateField1 = hiddenField(f, "MyDateField1", nullptr, 0, 460);
    MyTimeField1 = hiddenField(f, "MyTimeField1", nullptr, 0, 485);
    MyIDField1 = hiddenField(f, "MyIDField1", nullptr, 92, 460);
    MyAddressField1 = hiddenField(f, "MyAddressField1", nullptr, 92, 485);
    MyShotField1 = hiddenField(f, "MyShotField1", nullptr, 184, 460);

    // Tab order through the enabled text fields and areas only.
    QWidget* order[] = {TextFieldA1, TextFieldA31, TextFieldA32, TextFieldA4, TextFieldA5, TextFieldA6,
                        TextFieldB1, TextFieldB3, TextFieldB4,   TextFieldC1, TextFieldC2, TextFieldA7};
    // Each control is chained to the next, from the title to the format field. The disabled
    // duration and location fields are left out.
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    connect(DoneButton1, &QPushButton::clicked, this, [this] { DoneButton1_Action(); });
    connect(CancelButton1, &QPushButton::clicked, this, [this] { CancelButton1_Action(); });
    connect(SetButton1, &QPushButton::clicked, this, [this] { SetButton1_Action(); });
    connect(UpDownArrows1, &UpDownArrows::Up, this, [this] { UpDownArrows1_Up(); });
    connect(UpDownArrows1, &UpDownArrows::Down, this, [this] { UpDownArrows1_Down(); });
    connect(UpDownArrows2, &UpDownArrows::Up, this, [this] { UpDownArrows2_Up(); });
    connect(UpDownArrows2, &UpDownArrows::Down, this, [this] { UpDownArrows2_Down(); });
    connect(UpDownArrows3, &UpDownArrows::Up, this, [this] { UpDownArrows3_Up(); });
    connect(UpDownArrows3, &UpDownArrows::Down, this, [this] { UpDownArrows3_Down(); });
}

void Window4a::eventOpen()
{
    // Over the panel, top-left corners together.
    if (Window4* panel = Window4::existing()) move(panel->x(), panel->y());
}

void Window4a::DoneButton1_Action()
{
    // The test covers -1 as well as the placeholder, so an empty menu is also refused.
    if (PopupMenu1->currentIndex() <= 0) {
        msg::beep();
        msg::show(QStringLiteral("Select a movie genre."), this);
        return;
    }
    if (PopupMenu2->currentIndex() <= 0) {
        msg::beep();
        msg::show(QStringLiteral("Select a movie rating."), this);
        return;
    }
    const QString rate = ratingText(PopupMenu2->currentIndex());

    App* app = App::instance();
    Database* db = app->myDB;
    // The row is the one the list showed: its ID (theDate and theTime are shared by movies catalogued
    // in one second) together with the file path and screenshot name it had then.
    const rowcheck::Movie movie{MyIDField1->text(), MyAddressField1->text(), MyShotField1->text()};
    QVariantList values{TextFieldA1->text(), LocationField1->text(), TextFieldA7->text(), TextFieldA21->text(),
                        TextFieldA22->text(), TextFieldA23->text(), TextFieldA31->text(), TextFieldA32->text(),
                        TextFieldA4->text(), TextFieldA5->text(), TextFieldA6->text(), TextFieldB1->text(),
                        PopupMenu1->currentText(), TextFieldB3->text(), TextFieldB4->toPlainText(), rate,
                        TextFieldC1->toPlainText(), TextFieldC2->text()};
    // The values for rowcheck's condition go after the 18 SET values, so each placeholder in the
    // statement meets its value in order.
    values += rowcheck::params(movie);
    const bool ok = db->execute(
        QStringLiteral("UPDATE DVDs SET dTitle = ?, dAddress = ?, dFormat = ?, dHour = ?, dMin = ?, dSec = ?, "
                       "dWidth = ?, dHeight = ?, dAspect = ?, dFPS = ?, dVBitrate = ?, dRelease = ?, dGenre = ?, "
                       "dDirector = ?, dCast = ?, dRate = ?, dNotes = ?, dMore1 = ? WHERE ")
            + rowcheck::condition(),
        values);
    if (!ok) {
        // Nothing was written: say so and keep the dialog open with what the user typed.
        app->DisplayDatabaseError(false);
        return;
    }
    if (db->changes() == 0) {
        // The movie changed or went away since the dialog opened: nothing is written.
        close();
        // The dialog closes first, and then rowcheck reports to the panel that the movie is gone.
        rowcheck::movieGone(Window4::existing());
        return;
    }

    Window1* main = Window1::instance();
    // The preview is cleared, the main window's update buttons are clicked (2 before 1), and the
    // saved rows are restored. text::Val turns the saved text into a row number for each list.
    main->PreviewCanvas1->clear();
    main->UpdateButton2->click();
    main->UpdateButton1->click();
    MovieEditing::setListIndex(main->Listbox1, int(text::Val(WinLastField1->text())));
    if (Window4* panel = Window4::existing())
        MovieEditing::setListIndex(panel->Listbox1, int(text::Val(WinLastField2->text())));
    close();
}

void Window4a::CancelButton1_Action()
{
    // Cancel writes nothing; it brings the panel to the front and closes the dialog.
    Window4* panel = Window4::instance();
    panel->show();
    panel->raise();
    close();
}

void Window4a::SetButton1_Action()
{
    const QString title = QStringLiteral("Seleting a movie...");
    const QString start = chooserStartFolder(LocationField1->text());
    QString chosen;
    // When msg::responder() is set, the choice comes from msg::openFile and the computed start
    // folder is not used.
    if (msg::responder()) {
        chosen = msg::openFile(title, {}, this);
    } else {
        QFileDialog dlg(this, title, start);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) chosen = dlg.selectedFiles().first();
    }
    // A cancelled choice leaves the location and its tool tip as they were.
    if (chosen.isEmpty()) return;
    // The absolute path is stored and also set as the tool tip, so a long path can still be read
    // in full.
    const QString path = QFileInfo(chosen).absoluteFilePath();
    LocationField1->setText(path);
    LocationField1->setToolTip(path);
}

// Hours run from 0 to 10, and minutes and seconds each from 0 to 300.
void Window4a::UpDownArrows1_Down() { TextFieldA21->setText(stepDuration(TextFieldA21->text(), -1, 10)); }
void Window4a::UpDownArrows1_Up() { TextFieldA21->setText(stepDuration(TextFieldA21->text(), +1, 10)); }
void Window4a::UpDownArrows2_Up() { TextFieldA22->setText(stepDuration(TextFieldA22->text(), +1, 300)); }
void Window4a::UpDownArrows2_Down() { TextFieldA22->setText(stepDuration(TextFieldA22->text(), -1, 300)); }
void Window4a::UpDownArrows3_Up() { TextFieldA23->setText(stepDuration(TextFieldA23->text(), +1, 300)); }
void Window4a::UpDownArrows3_Down() { TextFieldA23->setText(stepDuration(TextFieldA23->text(), -1, 300)); }

void Window4a::Event_EnableMenuItems()
{
    // While the dialog is up, the playlist, movie and DVD menus are hidden and the view and window
    // menus are disabled. New, Quit and Preferences are also turned off, so none of them can run
    // during the edit.
    setMenuVisible("PlaylistMenu", false);
    setMenuVisible("MovieMenu", false);
    setMenuEnabled("MovieMenu", false);
    setMenuVisible("DVDMenu", false);
    setMenuEnabled("DVDMenu", false);
    setMenuEnabled("ViewMenu", false);
    setMenuEnabled("WindowMenu", false);
    setItemEnabled("FileNew", false);
    setItemEnabled("FileQuit", false);
    setItemEnabled("HelpPrefs", false);
}

bool Window4a::Event_KeyDown(const QString& key)
{
    // Escape cancels and Return applies. The function always returns false.
    if (key == QString(QChar(27))) CancelButton1->click();
    if (key == QString(QChar(13))) DoneButton1->click();
    return false;
}

void Window4a::keyPressEvent(QKeyEvent* e)
{
    QString key = e->text();
    // Escape, Return and Enter are matched by key code and turned into the characters 27 and 13
    // that Event_KeyDown compares; any other key passes its own text.
    if (e->key() == Qt::Key_Escape) key = QString(QChar(27));
    else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) key = QString(QChar(13));
    Event_KeyDown(key);
    // The event still reaches the base class after Done or Cancel has run.
    QWidget::keyPressEvent(e);
}
