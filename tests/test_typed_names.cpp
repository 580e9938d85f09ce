// Names typed into the real save and folder dialogs of every Select and of xQTime's export dialog:
// each comes back exactly as typed (quotes, ";", $(...), blanks, a leading "-", other scripts) or
// is refused with the reason while the dialog stays; never a file elsewhere.
#include "platform/Messages.h"
#include "platform/TypedPath.h"
#include "support/TestSupport.h"
#include "tools/encode/Window4e.h"
#include "tools/encode/Window4f.h"
#include "tools/encode/Window4h.h"
#include "tools/launch/HandOffs.h"
#include "tools/qtime/QTimeExport.h"
#include "tools/shots_audio/Window4b.h"
#include "tools/shots_audio/Window4c.h"
#include "tools/shots_audio/Window4d.h"
#include "tools/shots_audio/Window4g.h"
#include "tools/split/Window4j.h"
#include "tools/split/Window4k.h"
#include "tools/split/Window4l.h"
#include "tools/twopass/Window4i.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace testsupport;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartedProgram);

// A responder that records messages and answers questions, but lets the real dialogs open.
class RealDialogs : public Recorder {
public:
    QString saveFile(const QString& title, const QString& suggested, const QStringList& filters) override
    {
        return msg::saveDialog(title, suggested, filters);
    }
    QString selectFolder(const QString& title, const QString& start) override { return msg::folderDialog(title, start); }
};

// Types into the next file dialog that opens: each text in turn into its name field, then Return,
// as long as the dialog stays open; one still open after the last text is cancelled.
class Typist {
public:
    explicit Typist(QStringList texts) : texts_(std::move(texts))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(10);
        // A box of the dialog's own would wait for a user: noted and closed.
        QObject::connect(&boxes_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                    ownBoxes << b->text();
                    b->reject();
                }
        });
        boxes_.start(10);
    }
    ~Typist()
    {
        EXPECT_TRUE(ownBoxes.isEmpty()) << ownBoxes.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(greyed.isEmpty()) << greyed.join(QStringLiteral(" | ")).toStdString();
    }
    bool stayedOpen = false;    // the dialog was still open after the last text
    QString folderShown;        // the folder it showed then
    bool sawDialog = false;
    QStringList ownBoxes;       // texts of message boxes that did not come through the responder
    QStringList greyed;         // typed texts that left the dialog's button greyed

private:
    static QPushButton* acceptButton(QFileDialog* d)
    {
        const auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        return box->buttons().isEmpty() ? nullptr : qobject_cast<QPushButton*>(box->buttons().constFirst());
    }

    void poll()
    {
        QFileDialog* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) d = f;
        if (!d) return;
        timer_.stop();
        sawDialog = true;
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field);
        QApplication::setActiveWindow(d);
        field->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(field->hasFocus());
        for (const QString& t : texts_) {
            if (!d->isVisible()) break;
            // As a user does: everything in the field selected, then the keys, then Return.
            field->selectAll();
            if (t.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
            for (const QChar c : t) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(field, &press);
                QApplication::sendEvent(field, &release);
            }
            EXPECT_EQ(field->text(), t);
            if (!t.isEmpty() && !acceptButton(d)->isEnabled()) greyed << t;
            QTest::keyClick(field, Qt::Key_Return);
        }
        stayedOpen = d->isVisible();
        folderShown = d->directory().absolutePath();
        if (stayedOpen) d->reject();
    }

    QStringList texts_;
    QTimer timer_;
    QTimer boxes_;
};


QString home() { return StartedProgram::home()->home(); }

// The folder of the reported case, with a movie, a file to replace, a folder and a file named "x":
// Qt's own reading of `o "x"; y/q.flv` is "x" in the folder shown.
QString oddFolder()
{
    const QString f = home() + QStringLiteral("/o \"x\"; y");
    if (!QFileInfo::exists(f)) {
        QDir().mkpath(f + QStringLiteral("/sub"));
        writeFile(f + QStringLiteral("/start.flv"), "start");
        writeFile(f + QStringLiteral("/old.flv"), "old");
        writeFile(f + QStringLiteral("/x"), "x");
        EXPECT_TRUE(makeMovie(f + QStringLiteral("/clip.mov"), 2));
    }
    return f;
}

bool noCanary()
{
    for (const QString& d : {home(), oddFolder(), QDir::currentPath()})
        if (QFileInfo::exists(d + QStringLiteral("/canary"))) return false;
    return true;
}

} // namespace

TEST(TypedNames, SaveDialogGivesTheToolWhatWasTyped)
{
    RealDialogs rec;
    const QString f = oddFolder();
    const QString nonAscii = QStringLiteral("Ünïcødé ☃ фильм.flv");
    const QString tooLong = QString(256, QLatin1Char('n'));
    struct Row {
        QStringList typed;       // one text, or several when the dialog stays open between them
        QString chosen;          // the tool's OutField1 afterwards ("" when unchanged)
        QString message;         // what the user is told ("" for nothing)
        QList<int> answers = {}; // answers to questions
    };
    const Row rows[] = {
        {{"q.flv"}, f + "/q.flv", ""},
        {{f + "/q.flv"}, f + "/q.flv", ""},                     // the reported case, typed whole
        {{"\"x\".flv"}, f + "/\"x\".flv", ""},
        {{"a \"b\" c"}, f + "/a \"b\" c", ""},                 // no extension added
        {{"x\""}, f + "/x\"", ""},                             // Qt's own reading finds no name here
        {{"$(touch canary); d.flv"}, f + "/$(touch canary); d.flv", ""},
        {{"-lead 'q'.flv"}, f + "/-lead 'q'.flv", ""},
        {{" blank .flv "}, f + "/ blank .flv ", ""},
        {{nonAscii}, f + "/" + nonAscii, ""},
        {{"sub/in.flv"}, f + "/sub/in.flv", ""},
        {{"sub/../up.flv"}, f + "/up.flv", ""},
        {{"sub//./in.flv"}, f + "/sub/in.flv", ""},
        {{"sub/", "there.flv"}, f + "/sub/there.flv", ""},     // a folder's name opens it
        {{"gone/q.flv"}, "", "The folder \"" + f + "/gone\" does not exist."},
        {{"gone/"}, "", "The folder \"" + f + "/gone\" does not exist."},
        {{"~/q.flv"}, "", "The folder \"" + f + "/~\" does not exist."},
        {{"start.flv/q.flv"}, "", "\"" + f + "/start.flv\" is not a folder."},
        {{tooLong}, "", "The name \"" + tooLong + "\" is too long: a file name in this folder has at most 255 bytes."},
        {{"old.flv"}, "", "", {1}},                             // asked, cancelled: the dialog stays
        {{"old.flv"}, f + "/old.flv", "", {0}},                 // asked, replaced
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed.join(QStringLiteral(" | ")).toStdString());
        Window4f* w = freshTool<Window4f>();
        w->OutField1->setText(f + QStringLiteral("/start.flv"));   // the dialog opens in its folder
        rec.messages.clear();
        rec.confirms.clear();
        rec.answers = r.answers;
        Typist typist(r.typed);
        w->SetButton1->click();
        ASSERT_TRUE(typist.sawDialog);
        EXPECT_EQ(w->OutField1->text(), r.chosen.isEmpty() ? f + QStringLiteral("/start.flv") : r.chosen);
        EXPECT_EQ(typist.stayedOpen, r.chosen.isEmpty());
        EXPECT_EQ(rec.messages, r.message.isEmpty() ? QStringList() : QStringList{r.message});
        EXPECT_EQ(rec.confirms.size(), r.answers.size());
        if (r.chosen.isEmpty()) EXPECT_EQ(typist.folderShown, f);
    }
    // Nothing was made, and Qt's "x" was never taken.
    EXPECT_EQ(QDir(f).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"clip.mov", "old.flv", "start.flv", "sub", "x"}));
    EXPECT_EQ(readAll(f + QStringLiteral("/x")), QStringLiteral("x"));
    EXPECT_TRUE(noCanary());
    Window4f::existing()->close();
}

// Every Select of the tool windows: the nine save dialogs and the two folder dialogs.
TEST(TypedNames, EverySelectTakesTheNameWhole)
{
    RealDialogs rec;
    const QString f = oddFolder();
    const std::vector<std::function<tools::ToolWindow*()>> saving{
        [] { return freshTool<Window4d>(); }, [] { return freshTool<Window4e>(); }, [] { return freshTool<Window4f>(); },
        [] { return freshTool<Window4g>(); }, [] { return freshTool<Window4h>(); }, [] { return freshTool<Window4i>(); },
        [] { return freshTool<Window4j>(); }, [] { return freshTool<Window4k>(); }, [] { return freshTool<Window4l>(); },
    };
    for (const auto& open : saving) {
        tools::ToolWindow* w = open();
        SCOPED_TRACE(w->objectName().toStdString());
        w->OutField1->setText(f + QStringLiteral("/start.flv"));
        Typist typist({f + QStringLiteral("/o \"x\"; $(touch canary) -q.out")});
        w->SetButton1->click();
        ASSERT_TRUE(typist.sawDialog);
        EXPECT_EQ(w->OutField1->text(), f + QStringLiteral("/o \"x\"; $(touch canary) -q.out"));
        EXPECT_EQ(w->OutField1->toolTip(), w->OutField1->text());
        w->close();
    }
    // The folder dialogs: a folder typed by name, "" for the folder shown, a file or nothing refused.
    struct Row { QString typed, chosen, message; };
    const Row rows[] = {
        {"o \"x\"; y", f, ""},
        {"", home(), ""},
        {f + "/sub/", f + "/sub", ""},
        {"o \"x\"; y/start.flv", "", "\"" + f + "/start.flv\" is not a folder."},
        {"gone", "", "The folder \"" + home() + "/gone\" does not exist."},
    };
    for (const auto& open : std::vector<std::function<tools::ToolWindow*()>>{[] { return freshTool<Window4b>(); },
                                                                              [] { return freshTool<Window4c>(); }})
        for (const Row& r : rows) {
            tools::ToolWindow* w = open();
            SCOPED_TRACE(w->objectName().toStdString() + " " + r.typed.toStdString());
            w->OutField1->setText(home());
            rec.messages.clear();
            Typist typist({r.typed});
            w->SetButton1->click();
            ASSERT_TRUE(typist.sawDialog);
            EXPECT_EQ(w->OutField1->text(), r.chosen.isEmpty() ? home() : r.chosen);
            EXPECT_EQ(rec.messages, r.message.isEmpty() ? QStringList() : QStringList{r.message});
            w->close();
        }
    EXPECT_TRUE(noCanary());
}

// The reported case from end to end: Select, the typed path, Export: the file is at that place.
TEST(TypedNames, ExportWritesWhereTheNameWasTyped)
{
    RealDialogs rec;
    const QString f = oddFolder();
    const QString typed = f + QStringLiteral("/q.flv");
    QFile::remove(typed);
    Window4f* w = freshTool<Window4f>();
    w->OutField1->setText(f + QStringLiteral("/start.flv"));
    Typist typist({typed});
    w->SetButton1->click();
    ASSERT_EQ(w->OutField1->text(), typed);
    const QString movie = f + QStringLiteral("/clip.mov");
    w->InputField1->setText(movie);
    w->DataSize1->setText(QString::number(QFileInfo(movie).size()));
    w->PopupMenu1->setCurrentIndex(5);
    w->PopupMenu2->setCurrentIndex(5);
    w->PopupMenuQ1->setCurrentIndex(2);
    w->PopupMenuQ2->setCurrentIndex(20);
    w->BitField1->setText(QStringLiteral("96"));
    w->CreateButton1->click();
    ASSERT_TRUE(waitFor([] { return Window4f::existing() && Window4f::existing()->DoneField1->text() == QLatin1String("1"); },
                        120000))
        << rec.messages.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QStringLiteral("; ")).toStdString();
    EXPECT_GT(QFileInfo(typed).size(), 1000);
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/x")));
    EXPECT_EQ(readAll(f + QStringLiteral("/x")), QStringLiteral("x"));
    QFile::remove(typed);
    EXPECT_TRUE(noCanary());
    Window4f::existing()->close();
}

// xQTime's export dialog: its Select, and a name typed into its own field.
TEST(TypedNames, QTimeExportTakesItsFieldAsTyped)
{
    RealDialogs rec;
    const QString f = oddFolder();
    const QString movie = f + QStringLiteral("/clip.mov");
    tools::handOff4(tools::Movie{0, movie, {}, {}});
    QTimeExportDialog* d = QTimeExportDialog::existing();
    ASSERT_TRUE(d);

    Typist typist({QStringLiteral("sub/\"e\"; $(touch canary).mov")});
    d->SetButton1->click();
    ASSERT_TRUE(typist.sawDialog);
    EXPECT_EQ(d->OutField1->text(), f + QStringLiteral("/sub/\"e\"; $(touch canary).mov"));
    d->FormatMenu->setCurrentIndex(3);   // 3GPP: the name keeps everything but its extension
    EXPECT_EQ(d->OutField1->text(), f + QStringLiteral("/sub/\"e\"; $(touch canary).3gp"));

    // Typed straight into the field: a relative name is taken in the movie's folder.
    struct Row { QString typed, message; };
    const Row refused[] = {
        {"gone/a.3gp", "The folder \"" + f + "/gone\" does not exist."},
        {"~/a.3gp", "The folder \"" + f + "/~\" does not exist."},
        {"sub/", "\"" + f + "/sub\" is a folder. Please add the name of the file to write."},
        {"start.flv/a.3gp", "\"" + f + "/start.flv\" is not a folder."},
        {"", "Please set the file destination."},
    };
    for (const Row& r : refused) {
        SCOPED_TRACE(r.typed.toStdString());
        rec.messages.clear();
        d->OutField1->setText(r.typed);
        d->ExportButton1->click();
        EXPECT_EQ(rec.messages, QStringList{r.message});
        EXPECT_FALSE(QTimeExportProgress::existing());
    }
    rec.messages.clear();
    const QString name = QStringLiteral("sub/-\"x\" y; $(touch canary).3gp");
    d->OutField1->setText(name);
    EXPECT_EQ(d->OutField1->text(), name);
    d->ExportButton1->click();
    QPointer<QWidget> p = QTimeExportProgress::existing();
    ASSERT_TRUE(p) << rec.messages.join(QStringLiteral("; ")).toStdString();
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return p.isNull();
    }, 120000));
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QStringLiteral("; ")).toStdString();
    EXPECT_GT(QFileInfo(f + QStringLiteral("/") + name).size(), 1000);
    QFile::remove(f + QStringLiteral("/") + name);
    EXPECT_TRUE(noCanary());
}

// The reading itself, for what a dialog's field cannot hold: a line break, a path too long.
TEST(TypedNames, ResolveRefusesWhatNoFileCanBe)
{
    const QString f = oddFolder();
    EXPECT_EQ(typedpath::resolve(QStringLiteral("a\nb"), f).why, QStringLiteral("A file name cannot hold a line break."));
    QString deep = f;
    while (deep.size() < 4200) deep += QStringLiteral("/sub/..");
    EXPECT_EQ(typedpath::resolve(deep + QStringLiteral("/q.flv"), f).kind, typedpath::Outcome::Refused);
    EXPECT_EQ(typedpath::resolve(QStringLiteral("/"), f).kind, typedpath::Outcome::Folder);
    EXPECT_EQ(typedpath::resolve(QStringLiteral("/"), f).path, QStringLiteral("/"));
    EXPECT_EQ(typedpath::resolve(QStringLiteral("/q.flv"), f).path, QStringLiteral("/q.flv"));
}
