#include "platform/Messages.h"

#include "platform/TypedPath.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace msg {
namespace {

Responder* g_responder = nullptr;

QString logPath() { return qEnvironmentVariable("VISTRELLE_MESSAGE_LOG"); }

void appendLog(const QString& line)
{
    QFile f(logPath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        f.write(line.toUtf8());
        f.write("\n");
    }
}

// A message box grows to its longest word and keeps every line: a name of thousands of characters
// would push its buttons off the screen. On the box (never in the log) such a word is cut in its
// middle to what the box wraps at, and a paragraph to a few lines' worth.
QString fitForBox(const QString& text, const QFont& font)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const int wrapWidth = qMax(120, qMin(screenWidth / 2, 500) - 60);
    constexpr int kLinesPerParagraph = 8;
    const QFontMetrics fm(font);
    QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (QString& p : paragraphs) {
        QStringList words = p.split(QLatin1Char(' '));
        for (QString& w : words)
            if (fm.horizontalAdvance(w) > wrapWidth) w = fm.elidedText(w, Qt::ElideMiddle, wrapWidth);
        p = words.join(QLatin1Char(' '));
        if (fm.horizontalAdvance(p) > wrapWidth * kLinesPerParagraph)
            p = fm.elidedText(p, Qt::ElideMiddle, wrapWidth * kLinesPerParagraph);
    }
    return paragraphs.join(QLatin1Char('\n'));
}

QWidget* ownerOf(QWidget* parent)
{
    if (parent) return parent->window();
    return QApplication::activeWindow();
}

// Qt's file dialog reads its name field as a list of names when it holds a double quote ("a" "b")
// and takes a leading "~" for a home folder: `o "x"; y/q.flv` would come back as "x" in the folder
// shown. This dialog reads the field itself when the user accepts and takes the text exactly as
// typed, relative to the folder shown; what cannot be used is refused with the reason, and the
// dialog stays open. Always Qt's own widgets, so that this holds on every desktop.
class TypedNameDialog : public QFileDialog {
public:
    enum class Wants { File, Folder };

    TypedNameDialog(QWidget* parent, const QString& title, Wants wants) : QFileDialog(parent), wants_(wants)
    {
        setOption(QFileDialog::DontUseNativeDialog, true);
        setWindowTitle(title);
        if (wants == Wants::Folder) {
            setFileMode(QFileDialog::Directory);
            setOption(QFileDialog::ShowDirsOnly, true);
        } else {
            setAcceptMode(QFileDialog::AcceptSave);
            setFileMode(QFileDialog::AnyFile);
        }
        // Qt greys its button when its own reading of the field finds no name (a text that ends
        // in a quote): the reading that counts is ours, so a typed text keeps the button.
        if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            acceptButton_ = box->button(wants == Wants::Folder ? QDialogButtonBox::Open : QDialogButtonBox::Save);
        if (acceptButton_) acceptButton_->installEventFilter(this);
    }

    // The chosen file or folder once the dialog has been accepted.
    QString chosen() const { return chosen_; }

    void accept() override
    {
        QLineEdit* field = nameField();
        if (!field) return QFileDialog::accept();
        // With no name typed, a folder dialog chooses the folder shown.
        const QString typed = field->text().isEmpty() && wants_ == Wants::Folder ? QStringLiteral(".") : field->text();
        const QString shown = directory().absolutePath();
        const typedpath::Outcome o = typedpath::resolve(typed, shown);
        if (o.kind == typedpath::Outcome::Refused) return msg::show(o.why, this);
        if (wants_ == Wants::Folder) {
            if (o.kind == typedpath::Outcome::Folder) return take(o.path);
            return msg::show(QFileInfo::exists(o.path) || QFileInfo(o.path).isSymLink()
                                 ? QStringLiteral("\"%1\" is not a folder.").arg(o.path)
                                 : QStringLiteral("The folder \"%1\" does not exist.").arg(o.path),
                             this);
        }
        if (o.kind == typedpath::Outcome::Folder) {
            // A folder's name opens that folder, as the button then says.
            setDirectory(o.path);
            field->clear();
            return;
        }
        if (QFileInfo::exists(o.path) || QFileInfo(o.path).isSymLink()) {
            Confirm c;
            c.text = QStringLiteral("\"%1\" already exists. Do you want to replace it?").arg(QFileInfo(o.path).fileName());
            c.buttons = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
            c.defaultButton = 1;
            c.cancelButton = 1;
            if (confirm(c, this) != 0) return;
        }
        take(o.path);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == acceptButton_ && event->type() == QEvent::EnabledChange && !acceptButton_->isEnabled()) {
            const QLineEdit* field = nameField();
            if (field && !field->text().isEmpty()) acceptButton_->setEnabled(true);
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    QLineEdit* nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
    void take(const QString& path)
    {
        chosen_ = path;
        QDialog::accept();
    }

    Wants wants_;
    QPushButton* acceptButton_ = nullptr;
    QString chosen_;
};

} // namespace

void setResponder(Responder* r) { g_responder = r; }
Responder* responder() { return g_responder; }

void show(const QString& text, QWidget* parent)
{
    if (g_responder) { g_responder->message(text); return; }
    if (!logPath().isEmpty()) { appendLog(text); appendLog(QStringLiteral("--")); return; }
    QMessageBox box(ownerOf(parent));
    box.setTextFormat(Qt::PlainText);
    box.setText(fitForBox(text, box.font()));
    box.setIcon(QMessageBox::NoIcon);
    box.exec();
}

void beep()
{
    if (g_responder) { g_responder->beep(); return; }
    if (!logPath().isEmpty()) { appendLog(QStringLiteral("BEEP")); return; }
    QApplication::beep();
}

int confirm(const Confirm& c, QWidget* parent)
{
    if (g_responder) return g_responder->confirm(c);
    if (!logPath().isEmpty()) {
        appendLog(c.explanation.isEmpty() ? c.text : c.text + QLatin1Char('\n') + c.explanation);
        appendLog(QStringLiteral("--"));
        return c.defaultButton;
    }
    QMessageBox box(ownerOf(parent));
    box.setTextFormat(Qt::PlainText);
    box.setText(fitForBox(c.text, box.font()));
    box.setInformativeText(fitForBox(c.explanation, box.font()));
    box.setIcon(QMessageBox::Warning);
    QList<QPushButton*> pushes;
    for (int i = 0; i < c.buttons.size(); ++i) {
        auto role = i == c.cancelButton ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        pushes << box.addButton(c.buttons.at(i), role);
    }
    if (c.defaultButton >= 0 && c.defaultButton < pushes.size()) box.setDefaultButton(pushes.at(c.defaultButton));
    if (c.cancelButton >= 0 && c.cancelButton < pushes.size()) box.setEscapeButton(pushes.at(c.cancelButton));
    box.exec();
    int idx = pushes.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return idx < 0 ? (c.cancelButton >= 0 ? c.cancelButton : c.defaultButton) : idx;
}

QString openFile(const QString& title, const QStringList& filters, QWidget* parent, const QString& start)
{
    if (g_responder) return g_responder->openFile(title, filters);
    return QFileDialog::getOpenFileName(ownerOf(parent), title, start, filters.join(QStringLiteral(";;")));
}

QString saveFile(const QString& title, const QString& suggested, const QStringList& filters, QWidget* parent)
{
    if (g_responder) return g_responder->saveFile(title, suggested, filters);
    return saveDialog(title, suggested, filters, parent);
}

QString selectFolder(const QString& title, const QString& start, QWidget* parent, const QString& acceptCaption,
                     const QString& prompt)
{
    if (g_responder) return g_responder->selectFolder(title, start);
    return folderDialog(title, start, parent, acceptCaption, prompt);
}

QString saveDialog(const QString& title, const QString& suggested, const QStringList& filters, QWidget* parent)
{
    TypedNameDialog dialog(ownerOf(parent), title, TypedNameDialog::Wants::File);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // The suggestion names a file (which need not exist) in the folder to open, or that folder.
    const QFileInfo suggestion(suggested);
    if (!suggested.isEmpty() && suggestion.isDir()) {
        dialog.setDirectory(suggestion.absoluteFilePath());
    } else if (!suggested.isEmpty()) {
        if (QFileInfo(suggestion.absolutePath()).isDir()) dialog.setDirectory(suggestion.absolutePath());
        dialog.selectFile(suggestion.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.chosen();
}

QString folderDialog(const QString& title, const QString& start, QWidget* parent, const QString& acceptCaption,
                     const QString& prompt)
{
    TypedNameDialog dialog(ownerOf(parent), title, TypedNameDialog::Wants::Folder);
    if (!start.isEmpty() && QFileInfo(start).isDir()) dialog.setDirectory(start);
    if (!acceptCaption.isEmpty()) dialog.setLabelText(QFileDialog::Accept, acceptCaption);
    if (!prompt.isEmpty()) dialog.setLabelText(QFileDialog::FileName, prompt);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.chosen();
}

} // namespace msg
