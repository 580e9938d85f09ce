#pragma once
// Message boxes, confirmations, beeps and file dialogs go through one service.
// With VISTRELLE_MESSAGE_LOG set the program shows no box: each message's text is appended to
// that file followed by a line "--", beeps are "BEEP" lines, and confirmations take their default.
// Tests install a Responder to see and answer everything.
#include <QString>
#include <QStringList>

class QWidget;

namespace msg {

struct Confirm {
    QString text;            // the main text
    QString explanation;     // smaller text under it (may be empty)
    QStringList buttons;     // e.g. {"OK", "Cancel"}; the first is the default unless said otherwise
    int defaultButton = 0;
    int cancelButton = -1;
};

class Responder {
public:
    virtual ~Responder() = default;
    virtual void message(const QString& text) = 0;
    virtual void beep() = 0;
    virtual int confirm(const Confirm& c) = 0;                 // index of the pressed button
    virtual QString openFile(const QString& title, const QStringList& filters) = 0;   // "" = cancelled
    virtual QString saveFile(const QString& title, const QString& suggested, const QStringList& filters) = 0;
    virtual QString selectFolder(const QString& title, const QString& start) = 0;
};

void setResponder(Responder* r);   // nullptr restores the real one
Responder* responder();

// A modal message box with this text (or its log line).
void show(const QString& text, QWidget* parent = nullptr);
void beep();
int confirm(const Confirm& c, QWidget* parent = nullptr);
// `start`: the folder the dialog opens in (empty: the dialog's own choice).
QString openFile(const QString& title, const QStringList& filters = {}, QWidget* parent = nullptr,
                 const QString& start = QString());
QString saveFile(const QString& title, const QString& suggested, const QStringList& filters = {},
                 QWidget* parent = nullptr);
// acceptCaption and prompt, when given, replace the dialog's own button caption and field label.
QString selectFolder(const QString& title, const QString& start = QString(), QWidget* parent = nullptr,
                     const QString& acceptCaption = QString(), const QString& prompt = QString());

// The program's own save and folder dialogs, whatever the responder: what saveFile and
// selectFolder show when no responder answers. The name field is read exactly as typed (quotes,
// blanks, "~" and "$" are themselves), relative to the folder shown; a name that cannot be used is
// refused with the reason and the dialog stays open. "" = cancelled. A responder that wants the
// user's real answer calls these.
QString saveDialog(const QString& title, const QString& suggested, const QStringList& filters = {},
                   QWidget* parent = nullptr);
QString folderDialog(const QString& title, const QString& start = QString(), QWidget* parent = nullptr,
                     const QString& acceptCaption = QString(), const QString& prompt = QString());

} // namespace msg
