#pragma once
// The small job-progress windows (418 x 64, application-modal, placed over the window they work
// for): a bar, a status text and a cancel icon, a poll timer, and hidden fields through which the
// window they work for drives them. ShellProgressWindow runs a command line (InputField1) as a Job.
// They know no tool: each tool names its own windows and is reached through JobClient.
#include "jobs/Job.h"
#include "jobs/StatusText.h"
#include "platform/Windows.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class PictureCanvas;

namespace jobs {

// What a progress window asks of the window it works for.
class JobClient {
public:
    virtual ~JobClient() = default;
    // The job ended well.
    virtual void jobDone() = 0;
    // The client's own poll of the job (its size or count feed) stops.
    virtual void stopPolling() {}
    // The cancel icon of a window whose work the client itself runs (the screenshots).
    virtual void cancelRequested() {}
};

// How a progress window reaches its client: instance() makes a closed one again (the end of a job
// is shown even where the user closed the window meanwhile), existing() never does.
template <class C = JobClient>
struct ClientLink {
    C* (*instance)() = nullptr;
    C* (*existing)() = nullptr;
    C* get() const { return instance ? instance() : nullptr; }
    C* ifOpen() const { return existing ? existing() : nullptr; }
};
// The link to a window class with instance() and existing() (SingleWindow).
template <class T, class C = JobClient>
ClientLink<C> linkTo()
{
    return {[]() -> C* { return T::instance(); }, []() -> C* { return T::existing(); }};
}

class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    // client: the window served; it is read each time it is needed, so that it can be pointed
    // elsewhere. place: the rectangle the window is placed over when it opens (an empty one leaves
    // it where the system puts it). closeBox: whether the window has one.
    ProgressWindow(const QString& objectName, const ClientLink<>* client, std::function<QRect()> place, int timerMs,
                   bool closeBox);

    QWidget* Content = nullptr;            // below the menu bar: the controls' coordinates
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* StaticText1 = nullptr;
    PictureCanvas* CanvasDel = nullptr;
    QTimer* Timer1 = nullptr;

    // The bar in the platform's terms: Maximum 0 shows a busy bar.
    void setMaximum(int m);
    void setValue(int v);
    int Maximum() const { return maximum_; }
    int Value() const { return value_; }

    Q_INVOKABLE void Event_EnableMenuItems();

    // Placement over the rectangle of the window it works for: 50 px above its top, centred on its
    // width; then shown in front.
    void eventOpen();
    void placeOver(const QRect& owner);

    // The cancel icon's release (also the close box where there is one).
    virtual void cancel() = 0;
    // The poll, every tick of Timer1.
    virtual void Timer1_Action() = 0;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    QLineEdit* hiddenField(const char* name, int left, int top, int width = 350, int height = 22);
    JobClient* client() const { return client_ ? client_->get() : nullptr; }
    JobClient* clientIfOpen() const { return client_ ? client_->ifOpen() : nullptr; }

    const ClientLink<>* client_;
    std::function<QRect()> place_;
    bool closing_ = false;                 // our own close(): no cancel

private:
    int maximum_ = 0, value_ = 0;
};

// The windows that run a command line.
class ShellProgressWindow : public ProgressWindow {
    Q_OBJECT
public:
    ShellProgressWindow(const QString& objectName, const ClientLink<>* client, std::function<QRect()> place, ProgressKind kind);
    ~ShellProgressWindow() override;

    QLineEdit* InputField1 = nullptr;      // the command line: programs::join of the words
    QPushButton* GoButton1 = nullptr;      // starts it
    QPlainTextEdit* OutputField = nullptr; // the last figure read (objectName per window)

    // Set before GoButton1 (the tool window's part of the hand-off). They apply to the next start.
    void expectOutput(const QString& temporary, const QString& destination, qint64 minBytes = 1);
    void expectParts(const QString& firstPart);
    void expectParts(const PartNames& nameOf);
    void setWorkingDirectory(const QString& dir);
    void setSuccessExitCodes(const QList<int>& codes);
    void setProgressKind(ProgressKind kind, double duration = 0);
    void setPrivateDir(const PrivateDir& dir);
    void setOutputCheck(const OutputCheck& check);
    void stageParts(const StagingPtr& staging, const EarlierFiles& others);

    Job* job() const { return job_; }
    void cancel() override;

    void Timer1_Action() override;

protected:
    void GoButton1_Action();
    // The bar rule of the window while its job runs (default: the parser's percentage, 1..99).
    virtual void progress();
    // After a successful end, before the window closes (default: the client's jobDone()).
    virtual void succeeded();
    virtual void cancelExtras() {}
    // Last word before the job starts (pass 1 adds its stats file).
    virtual void prepare(Job*) {}
    void onEnded(Outcome o, const QString& detail);
    void endWindow();

    QPointer<Job> job_;
    std::unique_ptr<StatusText> status_;
    ProgressKind kind_;
    double duration_ = 0;
    struct Pending {
        QList<std::tuple<QString, QString, qint64>> outputs;
        PartNames parts;
        QString workDir;
        QList<int> codes{0};
        PrivateDir dir;
        OutputCheck check;
        StagingPtr staging;
        EarlierFiles stagedOthers;
    } pending_;
};

// The output-size windows: the bar follows DataSize1 / DataSize2 (written by the client).
class SizeProgressWindow : public ShellProgressWindow {
    Q_OBJECT
public:
    SizeProgressWindow(const QString& objectName, const ClientLink<>* client, std::function<QRect()> place);
    QLineEdit* DataSize1 = nullptr;
    QLineEdit* DataSize2 = nullptr;
protected:
    void progress() override;
    void succeeded() override;
    void cancelExtras() override;
};

// The windows of work the client runs itself: the bar follows MaxField1 and ValueField1 (written
// by the client); the cancel icon asks the client to stop.
class CountProgressWindow : public ProgressWindow {
    Q_OBJECT
public:
    CountProgressWindow(const QString& objectName, const ClientLink<>* client, std::function<QRect()> place);
    QLineEdit* MaxField1 = nullptr;
    QLineEdit* ValueField1 = nullptr;
    void cancel() override;
    void Timer1_Action() override;
};

// A progress window class of its own, Self, one instance at a time (instance()/existing()), made of
// one of the kinds above and reporting to the window class Client through its static `link`
// (which tests point at stand-ins):
//   class ProgressBar4D : public jobs::ProgressWindowOf<jobs::ShellProgressWindow, ProgressBar4D, Window4d> {...};
template <class Kind, class Self, class Client>
class ProgressWindowOf : public Kind, public SingleWindow<Self> {
public:
    using Kind::Kind;
    static inline ClientLink<> link = linkTo<Client>();
};

} // namespace jobs
