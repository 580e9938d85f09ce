/*
 * Builds what the encoding forms share: the ToolSpec that describes their window, the places of
 * the base's controls, and helpers that make named widgets at window coordinates. Those
 * coordinates are turned into a group box's own through offsetIn. Pop-up rows map to the rates
 * ffmpeg takes, and field checks show their message and refuse. startSizeJob runs its checks in
 * order, then makes the progress window and hands it to startJob, which sets the command, the
 * expected output and its check before pressing Go. pollSize later copies the temporary file's
 * size into that window.
 */
#include "tools/encode/EncodeForm.h"

#include "jobs/Job.h"
#include "jobs/ProgressWindow.h"
#include "platform/Messages.h"
#include "platform/Programs.h"
#include "platform/Text.h"
#include "tools/common/OutputCheck.h"
#include "tools/common/ToolWindow.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace encode {

namespace {
// A child of a group box keeps the window's coordinates: the box's own place is taken off.
QPoint offsetIn(QWidget* parent)
{
    // Only a group box shifts its children; any other parent gives no offset. For example, a box
    // at (20, 100) holding a control asked for at (40, 130) places it at (20, 30) inside the box.
    if (auto* box = qobject_cast<QGroupBox*>(parent)) return box->pos();
    return {};
}

// Returns the widget as its own type, so callers can go on configuring the concrete class.
template <class W>
W* put(W* w, QWidget* parent, const char* name, int left, int top, int width, int height)
{
    const QPoint o = offsetIn(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left - o.x(), top - o.y(), width, height);
    return w;
}
} // namespace

tools::ToolSpec toolSpec(const char* name, const char* defaultName, const char* filter, bool sizePoll)
{
    tools::ToolSpec s;
    s.name = QString::fromLatin1(name);
    s.width = 590;
    s.height = 420;
    s.createCaption = QStringLiteral("Export");
    s.destination = tools::ToolSpec::Destination::File;
    s.defaultName = QString::fromLatin1(defaultName);
    s.suggestedName = QStringLiteral("Movie");
    s.filter = QString::fromLatin1(filter);
    s.show = tools::ToolSpec::ShowKind::File;
    s.showTimerIsTimer2 = sizePoll;
    s.ownTimer1 = sizePoll;
    s.closeClosesInfoPanel = true;
    s.statFields = true;
    s.dataSize = sizePoll;
    s.infoIcon = true;
    return s;
}

void placeFrame(tools::ToolWindow* w)
{
    w->place(w->CreateButton1, 309, 370, 76, 20);
    w->place(w->CancelButton1, 200, 370, 76, 20);
    w->place(w->StaticText0, 40, 295, 80, 22);
    w->place(w->OutField1, 120, 295, 344, 22);
    w->place(w->SetButton1, 474, 295, 76, 22);
    w->place(w->OpenButton1, 120, 325, 76, 20);
    // Seven fields stacked 25 pixels apart down the right edge, with tops at 0, 25, … 150.
    for (int i = 0; i < 7; ++i) w->place(w->StatField[i], 550, i * 25, 40, 22);
    w->place(w->DoneField1, 570, 175, 20, 22);
    // The input field moves 132 pixels right to leave room for DataSize1, but only when the tool
    // has one.
    w->place(w->InputField1, w->DataSize1 ? 132 : 0, 0, 390, 22);
    if (w->DataSize1) w->place(w->DataSize1, 0, 0, 100, 22);
}

QGroupBox* groupBox(tools::ToolWindow* w, const char* name, const QString& caption, int left, int top, int width, int height)
{
    return put(new QGroupBox(caption, w->Content), w->Content, name, left, top, width, height);
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height)
{
    return put(new QLabel(text, parent), parent, name, left, top, width, height);
}

QComboBox* popup(QWidget* parent, const char* name, const QStringList& items, int left, int top, int width, int height)
{
    auto* c = put(new QComboBox(parent), parent, name, left, top, width, height);
    c->addItems(items);
    c->setCurrentIndex(0);
    // Every item is shown without scrolling.
    c->setMaxVisibleItems(items.size());
    return c;
}

QLineEdit* digitField(QWidget* parent, const char* name, int digits, int left, int top, int width, int height)
{
    auto* f = put(new QLineEdit(parent), parent, name, left, top, width, height);
    f->setAlignment(Qt::AlignCenter);
    // The pattern also accepts empty text, so the field can be cleared. With `digits` 4, "1200" is
    // accepted and a fifth digit is blocked.
    f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), f));
    return f;
}

const QStringList& frameRateItems()
{
    static const QStringList items{"- Choose an FPS -", "23.976", "24.000", "25.000", "29.970",
                                   "30.000", "50.000", "59.940", "60.000"};
    return items;
}

QString frameRate(int row)
{
    // Indexes match frameRateItems row for row, so "29.970" (row 4) gives the exact fraction
    // "30000/1001". The range check gives "" for the prompt row and for -1 from an empty pop-up.
    static const char* const rates[] = {"", "24000/1001", "24", "25", "30000/1001", "30", "50", "60000/1001", "60"};
    return row > 0 && row < 9 ? QString::fromLatin1(rates[row]) : QString();
}

void keep(QString& property, const QString& value)
{
    if (!value.isEmpty()) property = value;
}

const QStringList& sampleRateItems()
{
    static const QStringList items{"- Choose one -", "8,000 Hz",  "11,025 Hz", "12,000 Hz", "16,000 Hz",
                                   "22,050 Hz",      "24,000 Hz", "32,000 Hz", "44,100 Hz", "48,000 Hz",
                                   "64,000 Hz",      "88,200 Hz", "96,000 Hz", "192,000 Hz"};
    return items;
}

QString sampleRate(int row)
{
    static const char* const rates[] = {"",      "8000",  "11025", "12000", "16000", "22050", "24000",
                                        "32000", "44100", "48000", "64000", "88200", "96000", "192000"};
    // Same mapping for sample rates: row 8, "44,100 Hz", gives "44100".
    return row > 0 && row < 14 ? QString::fromLatin1(rates[row]) : QString();
}

bool refuse(QWidget* parent, const char* text)
{
    msg::show(QString::fromUtf8(text), parent);
    return false;
}

bool rateSet(const QLineEdit* f) { return !f->text().isEmpty() && f->text() != QLatin1String("0"); }

bool rateInRange(const QLineEdit* f, double low, double high)
{
    const double v = text::Val(f->text());
    // Both bounds are inclusive.
    return v >= low && v <= high;
}

QString programOrMessage(const QString& name, QWidget* parent)
{
    bool found = false;
    // Whether the program was found comes from the flag, not from the path's text.
    const QString path = tools::ToolWindow::program(name, &found);
    if (found) return path;
    msg::show(QStringLiteral("The program %1 cannot be found.").arg(name), parent);
    return {};
}

void startJob(jobs::ShellProgressWindow* p, const QStringList& words, const QString& temporary, const QString& destination,
              const QString& movie, media::Tracks tracks)
{
    p->InputField1->setText(programs::join(words));
    p->expectOutput(temporary, destination);
    p->setOutputCheck(tools::outputCheck(movie, temporary, tools::Makes::Movie, tracks));
    p->GoButton1->click();
}

QString startSizeJob(tools::ToolWindow* w, const std::function<jobs::SizeProgressWindow*()>& window, const QString& movie,
                     const QString& destination, bool askReplace,
                     const std::function<QStringList(const QString& output)>& words)
{
    // Every check may show its message and stop, and all of them come before the temporary name
    // and the window exist, so a refused export creates neither.
    if (programOrMessage(QStringLiteral("ffmpeg"), w).isEmpty()) return {};
    if (!tools::ToolWindow::destinationIsNotMovie(destination, movie)) return {};
    if (askReplace && !tools::ToolWindow::replaceConfirmed(destination, w)) return {};
    const QString tmp = jobs::temporaryBeside(destination);
    jobs::SizeProgressWindow* p = window();
    // The expected size is the tool's own DataSize1, copied before the job starts.
    p->DataSize2->setText(w->DataSize1->text());
    startJob(p, words(tmp), tmp, destination, movie, {});
    w->Timer1->start();
    return tmp;
}

void pollSize(jobs::SizeProgressWindow* p, const QString& temporary)
{
    // With no window or no temporary, nothing is read. While the file does not exist yet, the
    // window keeps its previous value.
    if (!p || temporary.isEmpty()) return;
    const QFileInfo fi(temporary);
    if (fi.isFile()) p->DataSize1->setText(QString::number(fi.size()));
}

} // namespace encode
