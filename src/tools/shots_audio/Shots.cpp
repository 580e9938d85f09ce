/*
 * Makes a movie's screenshots on a worker thread and shows their progress. Run keeps the picture
 * format chosen with the radio buttons, runs the window's checks in generate, and then starts a
 * Worker with a Plan and a count progress window. The worker takes pictures at fixed intervals or
 * at random whole seconds, writes each one as a numbered file in the destination folder, and
 * signals each number, completion or failure. Timer1 copies the latest number to the progress
 * window once a second, and a "1" in CancelField1 stops the worker and closes the progress window.
 */
#include "tools/shots_audio/Shots.h"

#include "jobs/ProgressWindow.h"
#include "platform/Files.h"
#include "media/Media.h"
#include "platform/Messages.h"
#include "tools/common/ToolWindow.h"

#include <QBuffer>
#include <QDir>
#include <QGroupBox>
#include <QImageWriter>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cmath>

namespace shots {

QString pictureName(int number, const QString& extension)
{
    // The number is padded with zeros to at least three digits, and the extension brings its own
    // dot. Example: 7 with ".png" gives "007.png", while 1234 gives "1234.png".
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) + extension;
}

bool isNumber(const QString& text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

tools::ToolSpec toolSpec(const QString& name, int height)
{
    tools::ToolSpec s;
    s.name = name;
    s.width = 590;
    s.height = height;
    s.createCaption = QStringLiteral("Generate");
    s.createHelp = QStringLiteral("Click to generate movie screenshots");
    s.destination = tools::ToolSpec::Destination::Folder;
    s.show = tools::ToolSpec::ShowKind::Folder;
    s.showTimerIsTimer2 = true;
    s.ownTimer1 = true;
    s.doneEnablesShow = false;
    s.cancelField = true;
    s.checks = tools::ToolSpec::Checks::MovieOnly;
    return s;
}

void placeDestination(tools::ToolWindow* w, int destTop, int buttonsTop)
{
    w->place(w->StaticText0, 40, destTop, 80, 22);
    w->place(w->OutField1, 120, destTop, 344, 22);
    w->place(w->SetButton1, 474, destTop, 76, 22);
    w->place(w->OpenButton1, 120, destTop + 30, 76, 20);
    w->place(w->CancelButton1, 200, buttonsTop, 76, 20);
    w->place(w->CreateButton1, 309, buttonsTop, 76, 20);
}

// Returns an empty string on success, otherwise the reason. QSaveFile writes to a temporary file
// and replaces the target only on commit, and cancelWriting discards what was written.
QString writePicture(const QImage& picture, const QString& path, const QByteArray& format)
{
    // The picture is made in memory, then its bytes written straight to the file (no buffer of the
    // file's own), each write asked again for what the last one left: a drive that takes part of
    // the bytes gives the system's reason ("No space left on device") only at the next write. The
    // image writer and the file's buffer each give up at the short write and say "Unknown error".
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Only JPEG gets a set quality (90). The other formats use the writer's defaults.
    if (format == "jpeg") writer.setQuality(90);
    if (!writer.write(picture)) return writer.errorString();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    // Each pass writes what is left. Example: for 100 bytes where the first write takes 60, the
    // next write asks for 40, and that write reports the system's reason if the drive is full.
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString why = file.errorString();
            file.cancelWriting();
            return why;
        }
        done += written;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

Worker::Worker(const Plan& plan, QObject* parent) : QThread(parent), plan_(plan)
{
    setObjectName(QStringLiteral("Thread1"));
}

Worker::~Worker()
{
    // The destructor stops the worker and then waits, so run() has ended before the plan and the
    // flags are destroyed.
    stop();
    wait();
}

void Worker::run()
{
    // Random positions are whole seconds from 0 to the rounded duration, a fresh generator a run.
    QRandomGenerator random(QRandomGenerator::system()->generate());
    // last stays 0 unless random positions are needed, so the duration is read only in random
    // mode.
    long long last = 0;
    if (plan_.random && plan_.count > 0) {
        const double d = media::duration(plan_.movie);
        if (d < 0) {
            emit failed(QStringLiteral("The selected movie cannot be read."));
            return;
        }
        last = std::llround(d);
    }
    const QDir folder(plan_.folder);
    for (int i = 1; i <= plan_.count; ++i) {
        // Stop is checked only between pictures, so a picture in progress is finished first. After
        // a stop, neither completed nor failed is emitted.
        if (stop_.load()) return;
        // In fixed mode the first picture is at one interval, not at 0. Example: an interval of 10
        // and a count of 3 give 10, 20 and 30. In random mode bounded(last + 1) yields 0 to last
        // inclusive, for example 0 to 60 for a 59.6 s movie, and repeats are possible.
        const double at = !plan_.random ? plan_.interval * i : double(random.bounded(quint64(last) + 1));
        const QString path = folder.filePath(pictureName(i, plan_.extension));
        const QImage picture = media::frameAt(plan_.movie, at);
        const QString why = picture.isNull() ? QStringLiteral("The movie gives no picture at %1 seconds.").arg(at)
                                             : writePicture(picture, path, plan_.format);
        if (!why.isEmpty()) {
            emit failed(QStringLiteral("The screenshot could not be written:\n") + files::pathAndReason(path, why));
            return;
        }
        emit pictureWritten(i);
    }
    // Checking again keeps a stop that arrives after the last picture from reporting completion.
    if (!stop_.load()) emit completed();
}

// ---- The run ----

namespace {
struct Format { const char* caption; const char* extension; int code; const char* writer; };
// The code values are what imgType holds for the chosen format. The TIFF entry has no extension,
// code or writer, and its button is disabled and hidden.
constexpr Format kFormats[4] = {
    {"BMP", ".bmp", 350, "bmp"}, {"JPEG", ".jpg", 151, "jpeg"}, {"PNG", ".png", 150, "png"}, {"TIFF", "", 0, ""}};
} // namespace

Run::Run(tools::ToolWindow* window, Progress instance, Progress existing)
    : QObject(window), window_(window), instance_(instance), existing_(existing)
{
    window->Timer1->setInterval(1000);
    connect(window->Timer1, &QTimer::timeout, this, &Run::Timer1_Action);
    connect(window->CancelField1, &QLineEdit::textChanged, this, &Run::CancelField1_SelChange);
}

Run::~Run()
{
    if (worker_) worker_->stop();
}

void Run::makeFormats(QGroupBox* box, int pngWidth)
{
    // Layout places: BMP 70,75; JPEG 70,100; PNG 150,75; TIFF 150,100 (the box at 40,40).
    const QPoint at[4] = {{70, 75}, {70, 100}, {150, 75}, {150, 100}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(kFormats[i].caption), box);
        b->setObjectName(QStringLiteral("RadioButton1"));
        b->setProperty("index", i);
        // The fixed places are converted to coordinates relative to the box. BMP and JPEG are 80
        // wide, and PNG and TIFF take pngWidth.
        b->setGeometry(at[i].x() - box->x(), at[i].y() - box->y(), i < 2 ? 80 : pngWidth, 20);
        connect(b, &QRadioButton::clicked, this, [this, i] { RadioButton1_Action(i); });
        RadioButton1[i] = b;
    }
    RadioButton1[3]->setEnabled(false);
    RadioButton1[3]->hide();
}

void Run::RadioButton1_Action(int index)
{
    // Index 3 (TIFF) is ignored, so extType and imgType keep their earlier values.
    if (index < 0 || index > 2) return;
    extType = QString::fromLatin1(kFormats[index].extension);
    imgType = kFormats[index].code;
}

void Run::generate(const std::function<bool()>& ownChecks, Plan plan)
{
    // A second Generate while a run is going does nothing.
    if (running()) return;
    auto checks = [&] {
        // The tool's own checks run first, then the format check. The lambda is passed to
        // commonChecks, which also fills plan.movie.
        if (ownChecks && !ownChecks()) return false;
        if (formatChosen()) return true;
        msg::show(QStringLiteral("Please select a graphic format."), window_);
        return false;
    };
    if (!window_->commonChecks(checks, nullptr, &plan.movie)) return;
    plan.folder = window_->OutField1->text();
    start(plan);
}

void Run::start(Plan plan)
{
    // The writer is chosen by matching imgType against the codes. If no entry matches, plan.format
    // keeps the Plan's own value.
    for (const Format& f : kFormats)
        if (f.code == imgType) plan.format = f.writer;
    plan.extension = extType;

    jobs::CountProgressWindow* p = instance_();
    p->MaxField1->setText(QString::number(plan.count));
    p->show();
    window_->Timer1->start();
    window_->CancelField1->setText(QStringLiteral("0"));
    // Reset to 0 so the progress window does not show the previous run's count before the first
    // picture.
    itr_ = 0;

    auto* w = new Worker(plan, this);
    worker_ = w;
    // The signal comes from the worker's thread, and this context makes it queued, so itr_ is
    // changed only on Run's thread.
    connect(w, &Worker::pictureWritten, this, [this](int n) { itr_ = n; });
    connect(w, &Worker::completed, this, [this] {
        // Every picture is written: the end is reported before anything else can close the run.
        window_->Timer1->stop();
        window_->jobDone();
        end();
    });
    connect(w, &Worker::failed, this, [this](const QString& why) {
        // The progress window is closed before the message is shown.
        end();
        msg::show(why, window_);
    });
    // The worker deletes itself once its thread finishes, whether it completed, failed or was
    // stopped.
    connect(w, &QThread::finished, w, &QObject::deleteLater);
    w->start(QThread::LowPriority);
}

void Run::Timer1_Action()
{
    // Nothing is updated once the progress window has closed and existing_ returns none.
    if (jobs::CountProgressWindow* p = existing_()) p->ValueField1->setText(QString::number(itr_));
}

void Run::CancelField1_SelChange()
{
    // Only the exact text "1" cancels. The "0" that start() writes passes through here and
    // returns.
    if (window_->CancelField1->text() != QLatin1String("1")) return;
    if (worker_) {
        // The worker is disconnected so its later signals no longer reach this Run. It stops
        // before its next picture, and the pictures already written stay in the folder.
        worker_->disconnect(this);
        worker_->stop();
    }
    end();
}

void Run::end()
{
    window_->Timer1->stop();
    // worker_ is cleared, so ~Run and a later cancel no longer reach the worker.
    worker_ = nullptr;
    if (jobs::CountProgressWindow* p = existing_()) p->close();
}

} // namespace shots
