/*
 * Builds the widget base that both import dialogs share: a fixed 470 x 160 application-modal
 * window with a title field, a Cancel button and a "Catalog it" button, plus hidden line edits.
 * The drop handler fills the hidden fields and insertMovieRow reads them back. Return and Escape
 * become clicks on the two buttons, so subclasses only need to handle the clicks. Cataloguing
 * takes two steps: movieChecksPass checks the title and the main window's movie file, and
 * insertMovieRow then writes one DVDs row from the fields.
 */
#include "import/ImportDialog.h"

#include "core/App.h"
#include "core/MenuBar1.h"
#include "import/ImportCommon.h"
#include "mainwindow/Window1.h"
#include "platform/Messages.h"

#include <QFileInfo>
#include <QKeyEvent>

ImportDialog::ImportDialog(const char* name)
{
    setObjectName(QString::fromLatin1(name));
    // The window has a title but no close or minimise buttons, so it is left only through its two
    // buttons or the keys that click them.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(470, 160);
    MenuBar1::install(this);

    StaticText1 = new QLabel(QStringLiteral("Movie title:"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(40, 40, 80, 22);
    fTitle = new QLineEdit(this);
    fTitle->setObjectName(QStringLiteral("fTitle"));
    fTitle->setGeometry(120, 40, 310, 22);
    CancelButton1 = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton1->setObjectName(QStringLiteral("CancelButton1"));
    CancelButton1->setGeometry(142, 100, 80, 20);
    // Neither button is auto-default, so a focused button ignores Return and the key reaches
    // keyPressEvent, which clicks "Catalog it".
    CancelButton1->setAutoDefault(false);
    ImportButton1 = new QPushButton(QStringLiteral("Catalog it"), this);
    ImportButton1->setObjectName(QStringLiteral("ImportButton1"));
    ImportButton1->setGeometry(248, 100, 80, 20);
    ImportButton1->setToolTip(QStringLiteral("Click to catalog this movie"));
    ImportButton1->setAutoDefault(false);

    // The hidden fields keep object names like the visible widgets, so each can be found by name.
    fAddress = hiddenField("fAddress");
    fFormat = hiddenField("fFormat");
    DurH = hiddenField("DurH");
    DurM = hiddenField("DurM");
    DurS = hiddenField("DurS");
    MovieField1 = hiddenField("MovieField1");
    MovieField2 = hiddenField("MovieField2");
    MovieField3 = hiddenField("MovieField3");
    MovieField4 = hiddenField("MovieField4");
    MovieField5 = hiddenField("MovieField5");
    MovieField6 = hiddenField("MovieField6");
    PlaylistField = hiddenField("PlaylistField");
    LastField = hiddenField("LastField");
}

QLineEdit* ImportDialog::hiddenField(const char* name)
{
    auto* f = new QLineEdit(this);
    f->setObjectName(QString::fromLatin1(name));
    // A hidden field is still a child of the dialog: it lives as long as the dialog and keeps any
    // text set on it between drops.
    f->hide();
    return f;
}

void ImportDialog::eventOpen()
{
    setWindowTitle(App::instance()->AppTitle + QStringLiteral(": Importing a movie..."));
    importing::placeOverMainWindow(this);
}

bool ImportDialog::movieChecksPass()
{
    // An empty title stops without a message. The two numbered errors tell apart a main window
    // with no movie path from a path whose file no longer exists.
    if (fTitle->text().isEmpty()) return false;
    Window1* w = Window1::existing();
    if (!w || w->fMovie.isEmpty()) {
        msg::show(QStringLiteral("An error has occured. Error - 0001"), this);
        return false;
    }
    if (!QFileInfo::exists(w->fMovie)) {
        msg::show(QStringLiteral("An error has occured. Error - 0002"), this);
        return false;
    }
    return true;
}

void ImportDialog::Event_EnableMenuItems() { importing::importMenus(); }

bool ImportDialog::Event_KeyDown(int key)
{
    if (key == Qt::Key_Escape) CancelButton1->click();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter) ImportButton1->click();
    // The key is never reported as handled, whichever key it was.
    return false;
}

void ImportDialog::keyPressEvent(QKeyEvent* e)
{
    Event_KeyDown(e->key());
    // The event is marked ignored even after a button was clicked, so Qt treats it as unhandled
    // and may pass it on.
    e->ignore();
}

bool ImportDialog::insertMovieRow(const QString& playName, const QString& shotName, const QDateTime& now,
                                  bool withOrder)
{
    QStringList columns{QStringLiteral("dPlayName"), QStringLiteral("dTitle"), QStringLiteral("dAddress")};
    QStringList values{playName, fTitle->text(), fAddress->text()};
    // columns and values are built in the same order, one value per column; adding to one list and
    // not the other would shift every later value into the wrong column.
    if (withOrder) {
        columns << QStringLiteral("dOrder");
        values << QStringLiteral("");
    }
    columns << QStringLiteral("dFormat") << QStringLiteral("dHour") << QStringLiteral("dMin") << QStringLiteral("dSec")
            << QStringLiteral("dWidth") << QStringLiteral("dHeight") << QStringLiteral("dAspect")
            << QStringLiteral("dFPS") << QStringLiteral("dVBitrate") << QStringLiteral("dShotname")
            << QStringLiteral("dMore2") << QStringLiteral("theDate") << QStringLiteral("theTime");
    // MovieField1 to MovieField5 fill dWidth to dVBitrate. MovieField6, the size in bytes, goes to
    // dMore2 after dShotname. The date and time are stored as system-locale text.
    values << fFormat->text() << DurH->text() << DurM->text() << DurS->text() << MovieField1->text()
           << MovieField2->text() << MovieField3->text() << MovieField4->text() << MovieField5->text() << shotName
           << MovieField6->text() << importing::shortDate(now.date()) << importing::longTime(now.time());
    App* app = App::instance();
    // A missing database is reported through the same error display as a failed insert.
    if (!app->myDB || !app->myDB->insertRecord(QStringLiteral("DVDs"), columns, values)) {
        app->DisplayDatabaseError(false);
        return false;
    }
    return true;
}
