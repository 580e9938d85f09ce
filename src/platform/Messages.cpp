#include "platform/Messages.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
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
    return QFileDialog::getSaveFileName(ownerOf(parent), title, suggested, filters.join(QStringLiteral(";;")));
}

QString selectFolder(const QString& title, const QString& start, QWidget* parent, const QString& acceptCaption,
                     const QString& prompt)
{
    if (g_responder) return g_responder->selectFolder(title, start);
    QFileDialog dialog(ownerOf(parent), title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!acceptCaption.isEmpty()) dialog.setLabelText(QFileDialog::Accept, acceptCaption);
    if (!prompt.isEmpty()) dialog.setLabelText(QFileDialog::FileName, prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace msg
