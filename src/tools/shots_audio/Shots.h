#pragma once
// What the two screenshot tools share: the picture formats, the worker that takes the pictures
// off the GUI thread, and the run that drives the worker, the tool's Timer1 and its progress window.
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTimer;

namespace jobs {
class CountProgressWindow;
}
namespace tools {
class ToolWindow;
struct ToolSpec;
}

namespace shots {

// Everything a run needs, copied when it starts: the worker never reads a control.
struct Plan {
    QString movie;            // absolute path
    QString folder;           // the destination folder
    QString extension;        // ".jpg"
    QByteArray format;        // QImageWriter's name: "bmp", "jpeg", "png"
    int count = 0;            // pictures 001 .. count
    bool random = false;      // at random whole seconds from 0 to the rounded duration ...
    double interval = 0;      // ... else picture i at interval x i seconds
};

// The numeric test of the count and interval fields: the whole text is a number.
bool isNumber(const QString& text);

// The window facts both screenshot tools share (folder destination, Timer2 for Show, their own
// Timer1, CancelField1, the movie check alone).
tools::ToolSpec toolSpec(const QString& name, int height);
// The destination row at destTop, Show under it and Close and Generate at buttonsTop.
void placeDestination(tools::ToolWindow* w, int destTop, int buttonsTop);

// "007.png": the picture number in three digits and the extension.
QString pictureName(int number, const QString& extension);

// Writes the picture whole (a temporary beside it, renamed at the end) in the given format;
// "" on success, else why not.
QString writePicture(const QImage& picture, const QString& path, const QByteArray& format);

class Worker : public QThread {
    Q_OBJECT
public:
    explicit Worker(const Plan& plan, QObject* parent = nullptr);
    ~Worker() override;
    // Asks the worker to stop before its next picture; the picture being written is finished.
    void stop() { stop_.store(true); }

signals:
    void pictureWritten(int written);      // pictures written so far
    void failed(const QString& message);   // the run stopped on a picture it could not make
    void completed();                      // every picture is written

protected:
    void run() override;

private:
    Plan plan_;
    std::atomic_bool stop_{false};
};

// The run of one screenshot tool window: the format buttons, Generate's last step, the progress
// feed and the three ends (all written, cancelled, failed).
class Run : public QObject {
    Q_OBJECT
public:
    using Progress = jobs::CountProgressWindow* (*)();
    // instance/existing: the tool's progress window (ProgressBar4B or 4C).
    Run(tools::ToolWindow* window, Progress instance, Progress existing);
    ~Run() override;

    // The four radio buttons of the format group (the fourth, TIFF, hidden and disabled) at the
    // given layout places; pngWidth is the width of the right-hand column.
    void makeFormats(QGroupBox* box, int pngWidth);
    QRadioButton* RadioButton1[4] = {};
    QString extType;                       // "" until a format is chosen
    int imgType = 0;                       // 350, 151, 150
    void RadioButton1_Action(int index);
    bool formatChosen() const { return !extType.isEmpty(); }

    // Generate: the common checks with the tool's own (then the format), and the worker started on
    // the plan (count and positions from the tool; movie, folder and format filled in here).
    void generate(const std::function<bool()>& ownChecks, Plan plan);
    bool running() const { return worker_ && worker_->isRunning(); }
    int itr() const { return itr_; }

private:
    void start(Plan plan);
    void Timer1_Action();
    void CancelField1_SelChange();
    void end();
    tools::ToolWindow* window_;
    Progress instance_, existing_;
    QPointer<Worker> worker_;
    int itr_ = 0;
};

} // namespace shots
