/*
 * Builds the controls every tool window shares on Content, wires each button, the Show timer and
 * DoneField1 to their handlers, and gives derived tools the checks and helpers their
 * CreateButton1_Action calls. Every path read from a field goes through fileReference first, so a
 * relative or multi-line text counts as no path at all. eventOpen fills the destination from the
 * Preferences, Select replaces it, and the 250 ms Show timer keeps the Show button in step with
 * whether that path exists on disk. The progress window reports back through jobDone, stopPolling
 * and cancelRequested, which act only through DoneField1, Timer1 and CancelField1.
 */
#include "tools/common/ToolWindow.h"

#include "core/App.h"
#include "core/FileTypes.h"
#include "core/MenuBar1.h"
#include "core/WindowP.h"
#include "jobs/Job.h"
#include "mainwindow/AboutWindow.h"
#include "mainwindow/Window1.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Programs.h"
#include "platform/Reveal.h"
#include "platform/PictureCanvas.h"
#include "profile/Window4.h"
#include "profile/Window6.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace tools {

// Nothing is normalised: the text comes back unchanged when accepted. For example, "Movies/a.mov"
// gives "" and "/Exports/a.mov" is kept as it is.
QString fileReference(const QString& text)
{
    if (text.isEmpty() || !text.startsWith(QLatin1Char('/'))) return {};
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0))) return {};
    return text;
}

namespace {
// The information icon at rest and pressed, with their shared mask.
const QPixmap& infoPicture(bool pressed)
{
    // One cached picture per state, loaded on first use and kept for the program's life, so the
    // returned reference stays valid; both states share one mask file.
    static QPixmap pictures[2];
    QPixmap& p = pictures[pressed ? 1 : 0];
    if (p.isNull())
        p = AboutWindow::maskedPicture(pressed ? QStringLiteral("info_mplayer2.tif") : QStringLiteral("info_mplayer1.tif"),
                                       QStringLiteral("info_mplayer1_mask.jpg"));
    return p;
}
} // namespace

ToolWindow::ToolWindow(const ToolSpec& spec) : spec_(spec)
{
    setObjectName(spec.name);
    setWindowTitle(QString());
    // Only a title and a close button; application modality blocks the other windows while a tool
    // is open.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);

    Content = MenuBar1::installWithContent(this, spec.width, spec.height);

    const bool folder = spec.destination == ToolSpec::Destination::Folder;
    StaticText0 = new QLabel(QStringLiteral("Destination:"), Content);
    StaticText0->setObjectName(spec.name == QLatin1String("Window4b") ? "StaticText2" : "StaticText0");
    OutField1 = new QLineEdit(Content);
    OutField1->setObjectName(QStringLiteral("OutField1"));
    // Disabled, so the destination changes only through Select or eventOpen.
    OutField1->setEnabled(false);
    SetButton1 = new QPushButton(QStringLiteral("Select"), Content);
    SetButton1->setObjectName(QStringLiteral("SetButton1"));
    OpenButton1 = new QPushButton(QStringLiteral("Show"), Content);
    OpenButton1->setObjectName(QStringLiteral("OpenButton1"));
    OpenButton1->setToolTip(folder ? QStringLiteral("Click to show the export folder")
                                   : QStringLiteral("Click to show the file"));
    OpenButton1->setEnabled(false);
    CreateButton1 = new QPushButton(spec.createCaption, Content);
    CreateButton1->setObjectName(QStringLiteral("CreateButton1"));
    if (!spec.createHelp.isEmpty()) CreateButton1->setToolTip(spec.createHelp);
    CancelButton1 = new QPushButton(QStringLiteral("Close"), Content);
    CancelButton1->setObjectName(QStringLiteral("CancelButton1"));
    CancelButton1->setToolTip(QStringLiteral("Click to close the window"));
    // With neither flag set, a focused button ignores Return and the key reaches keyPressEvent,
    // which always clicks CreateButton1.
    for (QPushButton* b : {SetButton1, OpenButton1, CreateButton1, CancelButton1}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // The usual places; each tool moves them where its layout says.
    place(StaticText0, 40, 20, 80, 22);
    place(OutField1, 120, 20, 344, 22);
    place(SetButton1, 474, 20, 76, 22);
    place(OpenButton1, 120, 50, 76, 20);
    place(CancelButton1, 200, spec.height - 40, 76, 20);
    place(CreateButton1, 309, spec.height - 40, 76, 20);

    // Fields a spec leaves out stay nullptr, which is why Canvas1_MouseUp and cancelRequested test
    // them before use.
    InputField1 = hiddenField("InputField1");
    DoneField1 = hiddenField("DoneField1");
    if (spec.cancelField) CancelField1 = hiddenField("CancelField1");
    if (spec.statFields)
        for (int i = 0; i < 7; ++i) StatField[i] = hiddenField(QByteArray("StatField" + QByteArray::number(i + 1)).constData());
    if (spec.dataSize) DataSize1 = hiddenField("DataSize1");

    if (spec.infoIcon) {
        auto* icon = new PictureCanvas(Content);
        icon->setObjectName(QStringLiteral("Canvas1"));
        icon->setGeometry(40, 20, 18, 18);
        icon->setFocusPolicy(Qt::NoFocus);
        icon->setToolTip(QStringLiteral("Click to open [close] Movie Info"));
        icon->setBackdrop(infoPicture(false));
        // Pressing shows the pressed picture and leaving restores the one at rest; the release is
        // handled in Canvas1_MouseUp.
        connect(icon, &PictureCanvas::MouseDown, this, [icon] { icon->setBackdrop(infoPicture(true)); });
        connect(icon, &PictureCanvas::MouseExit, this, [icon] { icon->setBackdrop(infoPicture(false)); });
        connect(icon, &PictureCanvas::MouseUp, this, [this] { Canvas1_MouseUp(); });
        Canvas1 = icon;
    }

    ShowTimer = new QTimer(this);
    ShowTimer->setObjectName(spec.showTimerIsTimer2 ? QStringLiteral("Timer2") : QStringLiteral("Timer1"));
    ShowTimer->setInterval(250);
    if (spec.ownTimer1) {
        Timer1 = new QTimer(this);
        Timer1->setObjectName(QStringLiteral("Timer1"));
        Timer1->setInterval(250);
        // Started here and stopped by eventOpen and Close; the tool connects its timeout.
        Timer1->start();
    }

    connect(SetButton1, &QPushButton::clicked, this, [this] { SetButton1_Action(); });
    connect(OpenButton1, &QPushButton::clicked, this, [this] { OpenButton1_Action(); });
    connect(CancelButton1, &QPushButton::clicked, this, [this] { CancelButton1_Action(); });
    connect(CreateButton1, &QPushButton::clicked, this, [this] { CreateButton1_Action(); });
    // textChanged fires only on a real change, which jobDone relies on.
    connect(DoneField1, &QLineEdit::textChanged, this, [this] { DoneField1_SelChange(); });
    connect(ShowTimer, &QTimer::timeout, this, [this] { ShowTimer_Action(); });
    ShowTimer->start();
}

QLineEdit* ToolWindow::hiddenField(const char* name)
{
    auto* f = new QLineEdit(Content);
    f->setObjectName(QString::fromLatin1(name));
    // Put just past the window's right edge, though the field is hidden anyway.
    f->setGeometry(spec_.width + 20, 0, 100, 22);
    f->hide();
    return f;
}

QRect panelRect()
{
    const Window4* panel = Window4::existing();
    return panel ? QRect(panel->Left(), panel->Top(), panel->Width(), panel->height()) : QRect();
}

void ToolWindow::eventOpen()
{
    // Placement: the panel's top, centred on its width.
    if (const QRect panel = panelRect(); !panel.isNull()) move(int(panel.left() + (panel.width() - width()) / 2.0), panel.top());
    if (Timer1) Timer1->stop();
    // WindowP::instance() is used here, unlike the existing() in DoneField1_SelChange. A folder
    // that is rejected or does not exist leaves OutField1 as it was.
    const QString folder = fileReference(WindowP::instance()->DefaultField1->text());
    if (!folder.isEmpty() && QFileInfo::exists(folder)) {
        // A File tool gets the folder plus defaultName, so "/Exports" and "Audio.wav" give
        // "/Exports/Audio.wav".
        OutField1->setText(spec_.destination == ToolSpec::Destination::Folder
                               ? folder
                               : QDir(folder).filePath(spec_.defaultName));
    }
    show();
    raise();
    activateWindow();
}

void ToolWindow::SetButton1_Action()
{
    const QString current = fileReference(OutField1->text());
    // The dialog opens at the current destination only if it exists; otherwise it opens at the
    // Desktop, with suggestedName for a file.
    const bool exists = !current.isEmpty() && QFileInfo::exists(current);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (spec_.destination == ToolSpec::Destination::Folder) {
        const QString chosen = msg::selectFolder(QStringLiteral("Seleting a folder destination..."),
                                                 exists ? current : desktop, this, QStringLiteral("Select"),
                                                 QStringLiteral("Where would you like to save screenshots?"));
        // An empty answer means the dialog was cancelled, and the field keeps its text.
        if (chosen.isEmpty()) return;
        // Made absolute so that fileReference accepts it later.
        const QString path = QFileInfo(chosen).absoluteFilePath();
        OutField1->setText(path);
        OutField1->setToolTip(path);
        return;
    }
    const QString start = exists ? current : QDir(desktop).filePath(spec_.suggestedName);
    const QString filter = saveFilter();
    const QString chosen =
        msg::saveFile(QStringLiteral("Save"), start, filter.isEmpty() ? QStringList() : FileTypes::dialogFilters(filter), this);
    if (chosen.isEmpty()) return;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    OutField1->setText(path);
    OutField1->setToolTip(path);
}

void ToolWindow::ShowTimer_Action()
{
    const QString ref = fileReference(OutField1->text());
    // Polled because the file can appear or vanish outside the window, for example when a job
    // writes it.
    OpenButton1->setEnabled(!ref.isEmpty() && QFileInfo::exists(ref));
}

void ToolWindow::OpenButton1_Action()
{
    const QString ref = fileReference(OutField1->text());
    switch (spec_.show) {
    case ToolSpec::ShowKind::Folder:
        if (ref.isEmpty()) return msg::show(QStringLiteral("The path to the export folder is invalid."), this);
        if (!QFileInfo::exists(ref)) return msg::show(QStringLiteral("The export folder does not exist."), this);
        QDesktopServices::openUrl(QUrl::fromLocalFile(ref));
        return;
    case ToolSpec::ShowKind::File:
        if (ref.isEmpty()) return msg::show(QStringLiteral("The path to the export file is invalid."), this);
        if (!QFileInfo::exists(ref)) return msg::show(QStringLiteral("The export file does not exist."), this);
        reveal::showItem(ref);
        return;
    case ToolSpec::ShowKind::FolderOfFile: {
        // An accepted reference always has a non-empty absolutePath, so parent is empty only when
        // ref is. The parent folder is opened even if the file itself is missing.
        const QString parent = ref.isEmpty() ? QString() : QFileInfo(ref).absolutePath();
        if (parent.isEmpty()) return msg::show(QStringLiteral("The path to the export file is invalid."), this);
        if (!QFileInfo::exists(parent)) return msg::show(QStringLiteral("The export file does not exist."), this);
        QDesktopServices::openUrl(QUrl::fromLocalFile(parent));
        return;
    }
    }
}

void ToolWindow::DoneField1_SelChange()
{
    // The emptying step in jobDone also lands here and returns at once.
    if (DoneField1->text() != QLatin1String("1")) return;
    WindowP* prefs = WindowP::existing();
    // existing() creates no Preferences window; the sound plays only when one exists and its
    // EditFieldA2 holds "1".
    if (prefs && prefs->EditFieldA2->text() == QLatin1String("1"))
        if (App* app = App::instance(); app && app->MySound1) app->MySound1->play();
    if (spec_.doneEnablesShow) OpenButton1->setEnabled(true);
}

void ToolWindow::jobDone()
{
    // Emptied first, so setting "1" is a change even when the previous job already left "1".
    DoneField1->setText(QString());
    DoneField1->setText(QStringLiteral("1"));
}

void ToolWindow::stopPolling()
{
    if (Timer1) Timer1->stop();
}

void ToolWindow::cancelRequested()
{
    if (CancelField1) CancelField1->setText(QStringLiteral("1"));
}

void ToolWindow::Canvas1_MouseUp()
{
    // The picture is restored on release because MouseExit does not come while the pointer is
    // still over the icon.
    static_cast<PictureCanvas*>(Canvas1)->setBackdrop(infoPicture(false));
    QStringList facts{InputField1->text()};
    // The list always holds eight entries: the movie path, then one text per StatField, with ""
    // for fields the tool lacks.
    for (QLineEdit* f : StatField) facts << (f ? f->text() : QString());
    Window6::InfoIcon(facts);
}

void ToolWindow::CancelButton1_Action()
{
    if (spec_.closeClosesInfoPanel) Window6::CloseFromTool();
    if (Timer1) Timer1->stop();
    close();
}

void ToolWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // Going through click() runs the button's connected handler, including a derived
        // CreateButton1_Action, and does nothing while that button is disabled.
        CancelButton1->click();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        CreateButton1->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ToolWindow::Event_EnableMenuItems() { MenuBar1::lockForDialog(); }

bool ToolWindow::commonChecks(const std::function<bool()>& ownChecks, QString* destination, QString* movie)
{
    // This checks the raw text, so an unaccepted path gets past here and leaves dest empty below.
    if (OutField1->text().isEmpty()) {
        msg::show(QStringLiteral("Please set the file destination."), this);
        return false;
    }
    // The tool's own checks run before any path check; a null function is skipped.
    if (ownChecks && !ownChecks()) return false;
    const QString dest = fileReference(OutField1->text());
    if (spec_.checks == ToolSpec::Checks::FolderAndMovie) {
        // For a Folder tool this is the chosen folder's parent, since absolutePath drops the last
        // component.
        const QString parent = dest.isEmpty() ? QString() : QFileInfo(dest).absolutePath();
        if (parent.isEmpty()) {
            msg::show(QStringLiteral("The path to export folder is invalid."), this);
            return false;
        }
        if (!QFileInfo(parent).isDir()) {
            msg::show(QStringLiteral("The selected export folder does not exist"), this);
            return false;
        }
    }
    const QString film = fileReference(InputField1->text());
    if (film.isEmpty()) {
        msg::show(spec_.movieInvalidText, this);
        return false;
    }
    if (!QFileInfo::exists(film)) {
        msg::show(spec_.movieMissingText, this);
        return false;
    }
    // The folder the tool writes into must take new files: said now, not by the program later.
    const QString folder = spec_.destination == ToolSpec::Destination::Folder ? dest
                           : dest.isEmpty()                                  ? QString()
                                                                             : QFileInfo(dest).absolutePath();
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && !folderTakesFiles(folder, this)) return false;
    // The outputs are written only on success, and either pointer may be null.
    if (destination) *destination = dest;
    if (movie) *movie = film;
    return true;
}

QString ToolWindow::folderRefusal(const QString& folder)
{
    int err = 0;
    // The error number filled in by files::folderTakesNewFiles becomes the system's text, for
    // example "Permission denied".
    return files::folderTakesNewFiles(folder, &err) ? QString() : files::systemReason(err);
}

bool ToolWindow::folderTakesFiles(const QString& folder, QWidget* parent)
{
    const QString why = folderRefusal(folder);
    if (why.isEmpty()) return true;
    msg::show(QStringLiteral("The folder \"%1\" cannot be written: %2.").arg(folder, why), parent);
    return false;
}

bool ToolWindow::destinationIsNotMovie(const QString& destination, const QString& movie)
{
    if (!jobs::sameFile(destination, movie)) return true;
    // No parent widget is given to this message, unlike the other checks.
    msg::show(QStringLiteral("The destination cannot be the selected movie."));
    return false;
}

bool ToolWindow::replaceConfirmed(const QString& destination, QWidget* parent)
{
    // QFileInfo::exists follows links, so a dangling symlink reads as absent; isSymLink still
    // catches it, because it occupies the name.
    if (!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink()) return true;
    msg::Confirm c;
    c.text = QStringLiteral("\"%1\" already exists. Do you want to replace it?").arg(QFileInfo(destination).fileName());
    c.explanation = QStringLiteral("The file is replaced when the export has ended well.");
    c.buttons = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
    // Both the default and the cancel answer are Cancel (index 1), so Return or Escape declines,
    // and only Replace (0) returns true.
    c.defaultButton = 1;
    c.cancelButton = 1;
    return msg::confirm(c, parent) == 0;
}

QString ToolWindow::program(const QString& name, bool* found)
{
    const QString path = programs::find(name);
    // found is set only when the caller passes a pointer.
    if (found) *found = !path.isEmpty();
    return path.isEmpty() ? name : path;
}

} // namespace tools
