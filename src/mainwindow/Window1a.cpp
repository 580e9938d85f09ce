/*
 * A fixed-size, application-modal dialog that gives one playlist a new shown name and a colour
 * code from nine radio buttons. The constructor lays out every control inside Content, below the
 * menu bar when that bar sits in the window. eventOpen titles the dialog, places it over the main
 * window and shows it. The Change button reads the name, the index of the checked radio button,
 * the hidden key field and the hidden row field. It then updates the database row only if it still
 * has the key and ShownName, which are read here but never set here.
 */
#include "mainwindow/Window1a.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "mainwindow/PlaylistDelegate.h"
#include "mainwindow/Window1.h"
#include "platform/Messages.h"
#include "platform/Text.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <limits>

namespace {
constexpr int kWidth = 540;
constexpr int kHeight = 205;
} // namespace

Window1a::Window1a()
{
    setObjectName(QStringLiteral("Window1a"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint);
    setWindowModality(Qt::ApplicationModal);
    menuBar = MenuBar1::install(this);
    // A native menu bar lies outside the window and takes no height. Otherwise the bar fills the
    // top strip and everything shifts down: with a size hint of 22 the window is 540×227 and
    // Content starts at y=22.
    const int menuHeight = menuBar && !menuBar->isNativeMenuBar() ? menuBar->sizeHint().height() : 0;
    if (menuBar && !menuBar->isNativeMenuBar()) menuBar->setGeometry(0, 0, kWidth, menuHeight);
    setFixedSize(kWidth, kHeight + menuHeight);
    Content = new QWidget(this);
    Content->setObjectName(QStringLiteral("Content"));
    Content->setGeometry(0, menuHeight, kWidth, kHeight);

    StaticText1 = new QLabel(QStringLiteral("Playlist name:"), Content);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(40, 35, 90, 22);
    TextField1 = new QLineEdit(Content);
    TextField1->setObjectName(QStringLiteral("TextField1"));
    TextField1->setGeometry(136, 35, 140, 22);
    TextField1->setMaxLength(std::numeric_limits<int>::max());   // no length limit
    TextField2 = new QLineEdit(Content);
    TextField2->setObjectName(QStringLiteral("TextField2"));
    TextField2->setGeometry(136, 60, 140, 22);
    // Never shown: this field only carries the playlist's key into CreateButton1_Action.
    TextField2->hide();
    LastField = new QLineEdit(Content);
    LastField->setObjectName(QStringLiteral("LastField"));
    LastField->setGeometry(136, 85, 80, 22);
    // Hidden as well; its text is the row to select again after the change.
    LastField->hide();

    GroupBox1 = new QGroupBox(QStringLiteral("Playlist style"), Content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(320, 20, 175, 115);
    // Radio button and icon places by colour code; the icon controls of codes 3 and 4 carry each
    // other's numbers.
    struct Cell { int rx, ry, cx, cy, canvas; };
    const Cell cells[9] = {{335, 50, 358, 50, 0},  {335, 75, 358, 75, 1},  {334, 100, 357, 100, 2},
                           {385, 50, 408, 50, 4},  {385, 75, 408, 75, 3},  {385, 100, 408, 100, 5},
                           {435, 50, 458, 50, 6},  {435, 75, 458, 75, 7},  {435, 100, 458, 100, 8}};
    Canvas.resize(9);
    for (int code = 0; code < 9; ++code) {
        auto* radio = new QRadioButton(Content);
        radio->setObjectName(QStringLiteral("RadioButton1"));
        // The "Index" property matches the button's place in RadioButton1, but
        // CreateButton1_Action uses the place in the vector, not this property.
        radio->setProperty("Index", code);
        radio->setGeometry(cells[code].rx, cells[code].ry, 22, 18);
        // The buttons are siblings under Content, so Qt's auto-exclusive radio buttons keep
        // exactly one checked, starting with code 0.
        radio->setChecked(code == 0);
        RadioButton1 << radio;
        auto* icon = new QLabel(Content);
        icon->setObjectName(QStringLiteral("Canvas%1").arg(cells[code].canvas));
        icon->setGeometry(cells[code].cx, cells[code].cy, 16, 18);
        icon->setPixmap(playlistart::colourIcon(QString::number(code)));
        // Clicks on an icon fall through to whatever lies beneath it.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // Code 3's icon is named Canvas4 and stored in Canvas[4], and code 4's icon is stored in
        // Canvas[3].
        Canvas[cells[code].canvas] = icon;
    }

    CancelButton1 = new QPushButton(QStringLiteral("Cancel"), Content);
    CancelButton1->setObjectName(QStringLiteral("CancelButton1"));
    CancelButton1->setGeometry(182, 150, 76, 20);
    // Neither button acts as default on Return; keyPressEvent maps Return, Enter and Escape to the
    // buttons itself.
    CancelButton1->setAutoDefault(false);
    CreateButton1 = new QPushButton(QStringLiteral("Change"), Content);
    CreateButton1->setObjectName(QStringLiteral("CreateButton1"));
    CreateButton1->setGeometry(282, 150, 76, 20);
    CreateButton1->setToolTip(QStringLiteral("Click to change the playlist name"));
    CreateButton1->setAutoDefault(false);
    connect(CancelButton1, &QPushButton::clicked, this, [this] { CancelButton1_Action(); });
    connect(CreateButton1, &QPushButton::clicked, this, [this] { CreateButton1_Action(); });
    setTabOrder(TextField1, CancelButton1);
    setTabOrder(CancelButton1, CreateButton1);
    TextField1->setFocus();
}

void Window1a::eventOpen()
{
    App* app = App::instance();
    setWindowTitle(app->AppTitle + QStringLiteral(": Changing playlist names..."));
    if (Window1* main = Window1::existing()) {
        // Example: a main window with Top 200, Left 100 and Width 800 puts the 540-wide dialog at
        // top 144, left 100 + (800 − 540) / 2 = 230.
        const int top = main->Top() - 56;
        const int left = int(main->Left() + (main->Width() - width()) / 2.0);
        move(left, top);
    }
    show();
    TextField1->setFocus();
}

void Window1a::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape)
        CancelButton1->click();
    else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        CreateButton1->click();
    // The base handler still runs for every key, including the three already mapped to clicks.
    QWidget::keyPressEvent(e);
}

void Window1a::Event_EnableMenuItems()
{
    // Menus or items that MenuBar1 does not find are skipped without error.
    for (const char* name : {"PlaylistMenu", "MovieMenu", "DVDMenu"})
        if (QMenu* m = MenuBar1::menu(QString::fromLatin1(name))) m->menuAction()->setVisible(false);
    for (const char* name : {"ViewMenu", "WindowMenu"})
        if (QMenu* m = MenuBar1::menu(QString::fromLatin1(name))) m->menuAction()->setEnabled(false);
    for (const char* name : {"FileNew", "FileQuit", "HelpPrefs"})
        if (QAction* a = MenuBar1::item(QString::fromLatin1(name))) a->setEnabled(false);
}

void Window1a::CancelButton1_Action() { close(); }

void Window1a::CreateButton1_Action()
{
    const QString name = TextField1->text();
    // An empty name does nothing and leaves the dialog open.
    if (name.isEmpty()) return;
    QString code;
    // The first checked button's index is the colour code; if none is checked, code stays an empty
    // string.
    for (int i = 0; i < RadioButton1.size(); ++i)
        if (RadioButton1.at(i)->isChecked()) {
            code = QString::number(i);
            break;
        }
    const QString key = TextField2->text();
    // Read now because the row must still be known after close().
    const int row = int(text::Val(LastField->text()));   // kept across the closing

    App* app = App::instance();
    Database* db = app->myDB;
    // The playlist as the list showed it: its key and the name it had then.
    bool ok = false;
    // IFNULL makes a NULL nickname match a ShownName that is empty.
    const Rows found = db->select(QStringLiteral("SELECT ID FROM Playlists WHERE playName=? AND IFNULL(playNick, '')=?"),
                                  {key, ShownName}, &ok);
    if (!ok) {
        msg::show(QStringLiteral("An error has occured: The playlist cannot be found."), this);
    } else {
        bool changed = false;
        if (!found.isEmpty()) {
            // The key and old-name conditions are repeated, so a row changed between the SELECT
            // and this UPDATE is left alone, and changes() then returns 0.
            if (!db->execute(QStringLiteral("UPDATE Playlists SET playNick=?, playColor=? WHERE ID=? AND playName=? "
                                            "AND IFNULL(playNick, '')=?"),
                             {name, code, found.first().value(0), key, ShownName})) {
                // Nothing was stored: say so and leave the dialog open.
                app->DisplayDatabaseError(true);
                return;
            }
            // Read before commit, while it still refers to this UPDATE.
            changed = db->changes() > 0;
            if (!db->commit()) {
                app->DisplayDatabaseError(true);
                return;
            }
        }
        // Also reached when the SELECT found no row at all.
        if (!changed) {   // renamed, deleted or replaced since the list showed it
            close();
            if (Window1* main = Window1::existing()) main->playlistGone();
            return;
        }
    }
    close();
    if (Window1* main = Window1::existing()) {
        // The main list is reloaded through its own button first, then the saved row is selected
        // in the reloaded list.
        main->UpdateButton1->click();
        main->selectPlaylistRow(row);
    }
}
