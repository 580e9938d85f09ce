// The panel's commands: each handler is a few lines around the routine that does the work
// (profile/PanelActions.h for reveal, web link, screenshot page, descriptive search and playing;
// profile/MovieEditing.h for edit, delete, media information and the technical search).
#include "profile/Window4.h"

#include "core/FileTypes.h"
#include "tools/launch/HandOffs.h"
#include "mainwindow/DropWell.h"
#include "mainwindow/Window1.h"
#include "mainwindow/preview/PreviewCanvas.h"
#include "platform/Text.h"
#include "profile/MovieEditing.h"
#include "profile/PanelActions.h"
#include "platform/PictureCanvas.h"
#include "profile/RowCheck.h"

namespace {
const QString kDropScreenshot = QStringLiteral("DropScreenshot76.png");
}

QStringList Window4::selectedRow() const
{
    const int r = ListIndex();
    if (r < 0 || r >= Listbox1X->ListCount()) return {};
    return Listbox1X->rowCells(r);
}

namespace {
// A command on the selected movie goes ahead only while the catalogue holds that movie as the list
// shows it; with no movie selected the command makes its own answer.
bool stillListed(const QStringList& row, Window4* panel)
{
    return row.isEmpty() || rowcheck::stillListed(rowcheck::fromListRow(row), panel);
}
} // namespace

// ---- Reveal and web link ----

void Window4::ShowButton1_Action()
{
    const QStringList row = selectedRow();
    if (stillListed(row, this)) panel::revealMovie(row);
}

void Window4::CanvasCopy1_MouseDown() { CanvasCopy1->setBackdrop(canvasart::picture(QStringLiteral("Web2.png"))); }

void Window4::CanvasCopy1_MouseUp()
{
    CanvasCopy1->setBackdrop(canvasart::picture(QStringLiteral("Web.png")));
    panel::openWebLink(TextFieldC2->text());
}

void Window4::CanvasCopy1_MouseExit() { CanvasCopy1->setBackdrop(canvasart::picture(QStringLiteral("Web.png"))); }

// ---- Screenshot page ----

void Window4::CanvasSc2_Open()
{
    for (const QString& type : FileTypes::pictureDropTypes()) CanvasSc2->AcceptFileDrop(type);
}

void Window4::CanvasSc2X_Open()
{
    // The page opens with the empty drop area and no frame.
    const bool dropAreaShows = !CanvasSc2->property("backdrop").toString().isEmpty();
    CanvasSc2X->setBackdrop(dropAreaShows ? QPixmap() : canvasart::picture(QStringLiteral("SCBack76.png")));
}

void Window4::ShowButton2_Action()
{
    const QStringList row = selectedRow();
    if (stillListed(row, this)) panel::revealScreenshot(row);
}

void Window4::CanvasSc2_DropObject(const QString& path)
{
    const panel::DropOutcome d = panel::takeDroppedPicture(path);
    if (!d.accepted) return;
    s2 = path;
    CanvasSc2->setPicture(QPixmap::fromImage(d.thumbnail));
    CanvasSc2->setProperty("backdrop", QStringLiteral("(pending)"));
    CanvasSc2X->setBackdrop(canvasart::picture(QStringLiteral("SCBack76.png")));
    ChangeButton1->setEnabled(true);
}

void Window4::resetDropArea()
{
    s2.clear();
    CanvasSc2->setPicture(canvasart::picture(kDropScreenshot));
    CanvasSc2->setProperty("backdrop", kDropScreenshot);
    ChangeButton1->setEnabled(false);
}

void Window4::CanvasDel_MouseDown() { CanvasDel->setBackdrop(canvasart::picture(QStringLiteral("Del2.png"))); }

void Window4::CanvasDel_MouseUp()
{
    CanvasDel->setBackdrop(canvasart::picture(QStringLiteral("Del1.png")));
    if (CanvasSc2->property("backdrop").toString() != kDropScreenshot) resetDropArea();
    CanvasSc2X->setBackdrop(QPixmap());
}

void Window4::CanvasDel_MouseExit() { CanvasDel->setBackdrop(canvasart::picture(QStringLiteral("Del1.png"))); }

void Window4::ChangeButton1_Action()
{
    Window1* main = Window1::existing();
    const QString last = main ? main->LastlistField1->text() : QString();
    const QStringList row = selectedRow();
    if (!stillListed(row, this)) return;
    if (panel::changeScreenshot(s2, row) != panel::ChangeOutcome::Changed) return;
    resetDropArea();
    CanvasSc2X->setBackdrop(QPixmap());
    ChangeButton0->click();
    if (!main) return;
    main->PreviewCanvas1->clear();
    main->UpdateButton2->click();
    main->UpdateButton1->click();
    MovieEditing::setListIndex(main->Listbox1, int(text::Val(last)));
}

void Window4::ExportButton1_Action() { panel::exportScreenshot(ExportField1->text(), SCAddressField1->text()); }

void Window4::CheckBox1_Action() { ExportField1->setText(panel::exportFieldText(CheckBox1->isChecked())); }

// ---- "Search 2" page (descriptive facts) ----

void Window4::SearchButton1_Action()
{
    panel::descriptiveSearch(ListboxSModel, PopupMenu1->currentIndex(), SearchField1->text());
}

void Window4::ListboxS_Change()
{
    if (Listbox1X->ListCount() == 0 || ListboxSModel->ListCount() == 0) return;
    MovieEditing::selectHit(this, panel::hitMovie(ListboxSModel, MovieEditing::listIndex(ListboxS)));
}

// ---- Playing: a choice from the toolbar's "Play" drop-down ----

void Window4::Toolbar4_DropDownMenuAction(const QString&, const QString& text)
{
    const QStringList row = selectedRow();
    if (!stillListed(row, this)) return;
    panel::playMovie(row, text, {MediaPlayer1, MediaPlayer2, MediaPlayer3, MediaPlayer4, MediaPlayer5});
}

// ---- Edit, delete, media information ----

void Window4::EditButton1_Action() { MovieEditing::EditButton1_Action(this); }
void Window4::DeleteButton1_Action() { MovieEditing::DeleteButton1_Action(this, TextFieldA1->text()); }
void Window4::InfoButton1_Action() { MovieEditing::InfoButton1_Action(this); }

// ---- "Search 1" page (technical facts) ----

void Window4::SearchButton2_Action()
{
    MovieEditing::SearchButton2_Action(ListboxS1X, ListboxS1Model, PopupMenu2->currentIndex(), SearchField2->text());
}

void Window4::ListboxS1_Change() { MovieEditing::ListboxS1_Change(this, ListboxS1X, MovieEditing::listIndex(ListboxS1)); }

// ---- "Tools" page: ToolButton1 to ToolButton12 (the tool launcher) ----
void Window4::ToolButton_Action(int number) { tools::toolButtonAction(number); }
