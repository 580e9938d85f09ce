/*
 * Small application-modal progress windows for the program's jobs. ProgressWindow builds the
 * fixed-size window with a busy bar, a status label, a cancel picture and a poll timer that starts
 * at once. ShellProgressWindow gathers a job's settings in pending_ until GoButton1 is pressed,
 * then hands them to a new Job, feeds its output to a StatusText parser on each tick, and on
 * Job::ended either reports success to the client or shows a failure message; closing_ tells its
 * own close apart from the window system's. SizeProgressWindow and CountProgressWindow instead
 * draw the bar from hidden fields that the client writes.
 */
#include "jobs/ProgressWindow.h"

#include "core/MenuBar1.h"
#include "platform/Messages.h"
#include "platform/PictureCanvas.h"
#include "platform/Programs.h"
#include "platform/Text.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenuBar>
#include <QVBoxLayout>

#include <cstring>

namespace jobs {

namespace {
// kWidth also centres the window in placeOver; both sizes go to installWithContent.
constexpr int kWidth = 418;
constexpr int kHeight = 64;
} // namespace

ProgressWindow::ProgressWindow(const QString& objectName, const ClientLink<>* client, std::function<QRect()> place,
                               int timerMs, bool closeBox)
    : client_(client), place_(std::move(place))
{
    setObjectName(objectName);
    setWindowTitle(QString());
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeBox) flags |= Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    setWindowModality(Qt::ApplicationModal);

    Content = MenuBar1::installWithContent(this, kWidth, kHeight);

    ProgressBar1 = new QProgressBar(Content);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(20, 20, 350, 17);
    ProgressBar1->setTextVisible(false);
    // A range of 0..0 shows a busy bar until setMaximum gets a maximum above 0.
    ProgressBar1->setRange(0, 0);
    StaticText1 = new QLabel(QStringLiteral("Work in progress..."), Content);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    QFont f = StaticText1->font();
    f.setPixelSize(10);
    StaticText1->setFont(f);
    StaticText1->setGeometry(20, 35, 110, 20);
    CanvasDel = new PictureCanvas(Content);
    CanvasDel->setObjectName(QStringLiteral("CanvasDel"));
    CanvasDel->setGeometry(382, 18, 16, 16);
    CanvasDel->setToolTip(QStringLiteral("Click to cancel"));
    CanvasDel->setBackdrop(canvasart::picture(QStringLiteral("Del1.png")));
    connect(CanvasDel, &PictureCanvas::MouseDown, this,
            [this] { CanvasDel->setBackdrop(canvasart::picture(QStringLiteral("Del2.png"))); });
    connect(CanvasDel, &PictureCanvas::MouseExit, this,
            [this] { CanvasDel->setBackdrop(canvasart::picture(QStringLiteral("Del1.png"))); });
    connect(CanvasDel, &PictureCanvas::MouseUp, this, [this] {
        CanvasDel->setBackdrop(canvasart::picture(QStringLiteral("Del1.png")));
        cancel();
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(timerMs);
    // The timer runs from construction, before any job exists, so each Timer1_Action must cope
    // with there being nothing to poll yet.
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    Timer1->start();
}

// A hidden field under Content that the client finds by objectName and writes; width and height
// default to 350 by 22.
QLineEdit* ProgressWindow::hiddenField(const char* name, int left, int top, int width, int height)
{
    auto* f = new QLineEdit(Content);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(left, top, width, height);
    f->hide();
    return f;
}

void ProgressWindow::setMaximum(int m)
{
    maximum_ = m;
    // A negative maximum becomes 0, a busy bar. The stored value is clamped into the new range, so
    // value_ 150 under setMaximum(100) shows 100.
    ProgressBar1->setRange(0, qMax(0, m));
    if (m > 0) ProgressBar1->setValue(qBound(0, value_, m));
}

void ProgressWindow::setValue(int v)
{
    value_ = v;
    // The value is kept even while the bar is busy, so a later setMaximum shows it.
    if (maximum_ > 0) ProgressBar1->setValue(qBound(0, v, maximum_));
}

void ProgressWindow::placeOver(const QRect& owner)
{
    if (owner.isNull()) return;
    // Centred on the owner's width, 50 px above its top: an owner at left 100 and width 600 gives
    // x = 100 + (600 - 418) / 2 = 191. A null rectangle leaves the window where it is.
    move(int(owner.left() + (owner.width() - double(kWidth)) / 2.0), owner.top() - 50);
}

void ProgressWindow::eventOpen()
{
    // place_ is asked again at each open, so the window follows the owner's current rectangle.
    if (place_) placeOver(place_());
    show();
    raise();
    activateWindow();
}

void ProgressWindow::Event_EnableMenuItems() { MenuBar1::lockForDialog(); }

void ProgressWindow::closeEvent(QCloseEvent* e)
{
    // The close box (a close from the window system) is the cancel icon; a window without one
    // cannot be closed that way. Our own close() goes through.
    if (e->spontaneous() && !closing_) {
        // A window-system close runs cancel() only where there is a close box. It goes through
        // only if cancel() set closing_ through endWindow; otherwise it is ignored.
        if (windowFlags() & Qt::WindowCloseButtonHint) cancel();
        if (!closing_) {
            e->ignore();
            return;
        }
    }
    QWidget::closeEvent(e);
}

void ProgressWindow::keyPressEvent(QKeyEvent* e)
{
    // Escape stops here and never reaches the base handler.
    if (e->key() == Qt::Key_Escape) return;   // no key closes a job's window
    QWidget::keyPressEvent(e);
}

// ---- Shell windows ----

ShellProgressWindow::ShellProgressWindow(const QString& objectName, const ClientLink<>* client, std::function<QRect()> place,
                                         ProgressKind kind)
    : ProgressWindow(objectName, client, std::move(place), 250, true), kind_(kind)
{
    InputField1 = hiddenField("InputField1", 20, 195);
    GoButton1 = new QPushButton(QStringLiteral("Go"), Content);
    GoButton1->setObjectName(QStringLiteral("GoButton1"));
    GoButton1->setGeometry(430, 20, 60, 20);
    GoButton1->hide();
    OutputField = new QPlainTextEdit(Content);
    OutputField->setGeometry(20, 67, 350, 75);
    OutputField->hide();
    connect(GoButton1, &QPushButton::clicked, this, [this] { GoButton1_Action(); });
}

ShellProgressWindow::~ShellProgressWindow() = default;

void ShellProgressWindow::expectOutput(const QString& temporary, const QString& destination, qint64 minBytes)
{
    pending_.outputs.append({temporary, destination, minBytes});
}
void ShellProgressWindow::expectParts(const QString& firstPart)
{
    // An empty first part clears any part naming set before.
    pending_.parts = firstPart.isEmpty() ? PartNames() : PartNames([firstPart](int n) { return partName(firstPart, n); });
}
void ShellProgressWindow::expectParts(const PartNames& nameOf) { pending_.parts = nameOf; }
void ShellProgressWindow::setWorkingDirectory(const QString& dir) { pending_.workDir = dir; }
void ShellProgressWindow::setSuccessExitCodes(const QList<int>& codes) { pending_.codes = codes; }
void ShellProgressWindow::setPrivateDir(const PrivateDir& dir) { pending_.dir = dir; }
void ShellProgressWindow::setOutputCheck(const OutputCheck& check) { pending_.check = check; }
void ShellProgressWindow::stageParts(const StagingPtr& staging, const EarlierFiles& others)
{
    pending_.staging = staging;
    pending_.stagedOthers = others;
}
void ShellProgressWindow::setProgressKind(ProgressKind kind, double duration)
{
    kind_ = kind;
    duration_ = duration;
}

void ShellProgressWindow::GoButton1_Action()
{
    // job_ is a QPointer, so a deleted job reads as null and a new one may start.
    if (job_ && !job_->hasEnded()) return;   // one job per window
    QStringList words;
    // A command line that fails to split, or has no words, starts nothing and leaves pending_ as
    // it was.
    if (!programs::split(InputField1->text(), &words) || words.isEmpty()) return;
    // Without a private folder from the client, a new one is made for this job.
    if (!pending_.dir) pending_.dir = makePrivateDir();
    job_ = new Job(words, this);
    job_->setPrivateDir(pending_.dir);
    if (!pending_.workDir.isEmpty()) job_->setWorkingDirectory(pending_.workDir);
    job_->setSuccessExitCodes(pending_.codes);
    for (const auto& [t, d, n] : pending_.outputs) job_->expectOutput(t, d, n);
    if (pending_.parts) job_->expectParts(pending_.parts);
    if (pending_.check) job_->setOutputCheck(pending_.check);
    if (pending_.staging) job_->stageParts(pending_.staging, pending_.stagedOthers);
    prepare(job_);
    // pending_ is reset once handed over, so no setting carries into the next start; the exit
    // codes go back to {0}.
    pending_ = Pending();
    // Each start gets a fresh parser, so no earlier job's lines or percentage leak in.
    status_ = std::make_unique<StatusText>(makeParser(kind_, duration_));
    connect(job_, &Job::ended, this, &ShellProgressWindow::onEnded);
    job_->start();
}

void ShellProgressWindow::Timer1_Action()
{
    if (!job_ || !status_) return;
    status_->feed(job_->readNew());
    progress();
}

void ShellProgressWindow::progress()
{
    const double p = status_->percent();
    if (p < 0) return;
    // While running, the bar stays within 1..99, so only a successful end fills it. Percent 0.4
    // gives bar 1 and figure "0"; 99.7 gives bar 99 and figure "99". A negative percent leaves the
    // bar as it was.
    const int v = qBound(1, int(p), 99);
    const QString figure = QString::number(int(p));
    // OutputField is rewritten only when the figure changes.
    if (OutputField->toPlainText() != figure) OutputField->setPlainText(figure);
    setMaximum(100);
    setValue(v);
}

void ShellProgressWindow::succeeded()
{
    if (JobClient* c = client()) c->jobDone();
}

void ShellProgressWindow::endWindow()
{
    // closing_ must be set before close() so that closeEvent lets it through; stopping the timer
    // ends polling of a finished job.
    closing_ = true;
    Timer1->stop();
    close();
}

void ShellProgressWindow::onEnded(Outcome o, const QString& detail)
{
    // The last output is read first so that lastLines() holds the program's final words.
    if (status_ && job_) status_->feed(job_->readNew());
    if (o == Outcome::Cancelled) return;
    if (o == Outcome::Success) {
        setMaximum(100);
        setValue(100);
        succeeded();
        endWindow();
        return;
    }
    // On failure the subclass's extras stop too (a size window's client stops its polling).
    cancelExtras();
    QString text = detail;
    if (text.isEmpty()) {
        const QString name = job_ ? job_->programName() : QString();
        // The reason is chosen in this order: the signal that stopped the program, an output it
        // should have written, then its exit status.
        if (const int sig = job_ ? job_->endSignal() : 0) {
            const char* what = ::sigdescr_np(sig);   // the English name, whatever our own locale
            text = QStringLiteral("%1 stopped on signal %2 (%3).").arg(name).arg(sig).arg(QString::fromLatin1(what ? what : "unknown signal"));
        } else if (const QString unwritten = job_ ? job_->unwritten() : QString(); !unwritten.isEmpty()) {
            // It said it was done: what it should have written is the news, unless the drive it
            // wrote on is full, which the message leads with (Job::inUsersTerms).
            if (job_->fullDrive().isEmpty())
                text = (job_->unwrittenIsOwnFile() ? QStringLiteral("%1 ended without writing its own file for \"%2\".")
                                                   : QStringLiteral("%1 ended without writing \"%2\"."))
                           .arg(name, unwritten);
        } else {
            // Without a job the status reads -1.
            text = QStringLiteral("%1 has failed (exit status %2).").arg(name).arg(job_ ? job_->exitCode() : -1);
        }
        // The program's last words that may say why (StatusText leaves out the programs' usual
        // lines, one rule for every window); where it said nothing else, its exit status tells alone.
        const QStringList last = status_ ? status_->lastLines().mid(qMax(0, int(status_->lastLines().size()) - 3)) : QStringList();
        // The last three lines are added after a blank line, or stand alone where the full-drive
        // case left the text empty.
        if (!last.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + last.join(QLatin1Char('\n'));
    }
    // A split's files as the user knows them, never in its private folder.
    if (job_) text = job_->inUsersTerms(text);
    // The window closes before the message is shown, so the message does not sit behind a modal
    // progress window.
    endWindow();
    msg::show(text);
}

void ShellProgressWindow::cancel()
{
    cancelExtras();
    if (job_ && !job_->hasEnded()) {
        // The job is disconnected so onEnded never runs for it, and unparented so this window's
        // deletion does not take it along; clearing job_ lets a later press start another.
        Job* j = job_;
        j->disconnect(this);
        j->setParent(nullptr);   // it cleans up and goes once its process has ended
        job_ = nullptr;
        j->cancel();
    }
    endWindow();
}

// ---- Output-size windows ----

SizeProgressWindow::SizeProgressWindow(const QString& objectName, const ClientLink<>* client, std::function<QRect()> place)
    : ShellProgressWindow(objectName, client, std::move(place), ProgressKind::None)
{
    DataSize1 = hiddenField("DataSize1", 430, 50, 100, 22);
    DataSize2 = hiddenField("DataSize2", 430, 80, 100, 22);
}

void SizeProgressWindow::progress()
{
    // The expected size comes from DataSize2; zero, negative or unreadable leaves the bar busy.
    // DataSize1 2500 against 10000 gives 25.
    const double expected = text::Val(DataSize2->text());
    if (expected <= 0) return;
    const double p = text::Val(DataSize1->text()) / expected * 100.0;
    // Only 0 < p <= 99 moves the bar; above 99 it holds until the end sets 100.
    if (p > 0 && p <= 99) {
        setMaximum(100);
        setValue(int(p));
    }
}

void SizeProgressWindow::succeeded()
{
    // stopPolling goes only to a client that is open, while jobDone goes through client(), which
    // may make it again.
    if (JobClient* c = clientIfOpen()) c->stopPolling();
    if (JobClient* c = client()) c->jobDone();
}

void SizeProgressWindow::cancelExtras()
{
    if (JobClient* c = clientIfOpen()) c->stopPolling();
}

// ---- Screenshot windows ----

CountProgressWindow::CountProgressWindow(const QString& objectName, const ClientLink<>* client, std::function<QRect()> place)
    : ProgressWindow(objectName, client, std::move(place), 1000, false)
{
    MaxField1 = hiddenField("MaxField1", 430, 20, 100, 22);
    ValueField1 = hiddenField("ValueField1", 430, 50, 100, 22);
    StaticText1->move(20, 33);
}

void CountProgressWindow::Timer1_Action()
{
    // The count window polls each second (timerMs 1000) and reads both fields each time.
    setMaximum(int(text::Val(MaxField1->text())));
    setValue(int(text::Val(ValueField1->text())));
    // Work remains while the maximum is above the value.
    if (Maximum() > Value()) return;
    if (Maximum() > 0) return;   // every picture is taken: the worker's own end reports it and closes us
    // Nothing to take: the client stops its timer and worker and closes this window.
    if (JobClient* c = clientIfOpen()) c->stopPolling();
    // Reached when the maximum is 0 or below and the value is not under it, for example both 0.
    cancel();
}

void CountProgressWindow::cancel()
{
    // cancel only asks the client; the window stays open until the client closes it.
    if (JobClient* c = client()) c->cancelRequested();
}

} // namespace jobs
