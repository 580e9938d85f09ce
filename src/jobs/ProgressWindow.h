#pragma once
// The small job-progress windows (418 x 64, application-modal, over the movie-list panel): a bar,
// a status text and a cancel icon, a poll timer, and hidden fields through which the tool window
// drives them. ShellProgressWindow runs a command line (InputField1) as a Job.
#include "jobs/Job.h"
#include "jobs/StatusText.h"
#include "platform/Windows.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <memory>

class PictureCanvas;

namespace jobs {

// The menus while a job's window is in front: playlist and movie menus hidden, the others locked.

class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    // toolName: the tool window served ("Window4e"); closeBox: whether the window has one.
    ProgressWindow(const QString& objectName, const QString& toolName, int timerMs, bool closeBox);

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

    QString toolName() const { return toolName_; }
    Q_INVOKABLE void Event_EnableMenuItems();

    // Placement over the movie-list panel: 50 px above its top, centred on its width.
    void eventOpen();

    // The cancel icon's release (also the close box where there is one).
    virtual void cancel() = 0;
    // The poll, every tick of Timer1.
    virtual void Timer1_Action() = 0;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    QLineEdit* hiddenField(const char* name, int left, int top, int width = 350, int height = 22);

    QString toolName_;
    bool closing_ = false;                 // our own close(): no cancel

private:
    int maximum_ = 0, value_ = 0;
};

// The windows that run a command line.
class ShellProgressWindow : public ProgressWindow {
    Q_OBJECT
public:
    ShellProgressWindow(const QString& objectName, const QString& toolName, ProgressKind kind);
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
    void stageParts(const StagingPtr& staging, const QStringList& others);

    Job* job() const { return job_; }
    void cancel() override;

    void Timer1_Action() override;

protected:
    void GoButton1_Action();
    // The bar rule of the window while its job runs (default: the parser's percentage, 1..99).
    virtual void progress();
    // After a successful end, before the window closes (default: DoneField1 of the tool window).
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
        QStringList stagedOthers;
    } pending_;
};

// The three output-size windows: the bar follows DataSize1 / DataSize2 (written by the tool).
class SizeProgressWindow : public ShellProgressWindow {
    Q_OBJECT
public:
    SizeProgressWindow(const QString& objectName, const QString& toolName);
    QLineEdit* DataSize1 = nullptr;
    QLineEdit* DataSize2 = nullptr;
protected:
    void progress() override;
    void succeeded() override;
    void cancelExtras() override;
};

// The two screenshot windows: the bar follows MaxField1 and ValueField1 (written by the tool).
class CountProgressWindow : public ProgressWindow {
    Q_OBJECT
public:
    CountProgressWindow(const QString& objectName, const QString& toolName);
    QLineEdit* MaxField1 = nullptr;
    QLineEdit* ValueField1 = nullptr;
    void cancel() override;
    void Timer1_Action() override;
};

} // namespace jobs

// The twelve windows by name. Each is one instance at a time (instance()/existing()).
#define VISTRELLE_PROGRESS_WINDOW(Name, Base)                                                       \
    class Name : public Base, public SingleWindow<Name> {                                           \
        Q_OBJECT                                                                                    \
    public:                                                                                         \
        Name();                                                                                     \
    };

VISTRELLE_PROGRESS_WINDOW(ProgressBar4B, jobs::CountProgressWindow)
VISTRELLE_PROGRESS_WINDOW(ProgressBar4C, jobs::CountProgressWindow)
VISTRELLE_PROGRESS_WINDOW(ProgressBar4D, jobs::ShellProgressWindow)
VISTRELLE_PROGRESS_WINDOW(ProgressBar4E, jobs::ShellProgressWindow)
VISTRELLE_PROGRESS_WINDOW(ProgressBar4F, jobs::SizeProgressWindow)
VISTRELLE_PROGRESS_WINDOW(ProgressBar4G, jobs::SizeProgressWindow)
VISTRELLE_PROGRESS_WINDOW(ProgressBar4H, jobs::SizeProgressWindow)
VISTRELLE_PROGRESS_WINDOW(ProgressBar4Ib, jobs::ShellProgressWindow)
VISTRELLE_PROGRESS_WINDOW(ProgressBar4J, jobs::ShellProgressWindow)
VISTRELLE_PROGRESS_WINDOW(ProgressBar4L, jobs::ShellProgressWindow)
#undef VISTRELLE_PROGRESS_WINDOW

// Pass 1 of the two-pass export: at its successful end it shows ProgressBar4Ib with the second
// command line (InputField2) in the same private folder, and reports nothing to the tool window.
class ProgressBar4Ia : public jobs::ShellProgressWindow, public SingleWindow<ProgressBar4Ia> {
    Q_OBJECT
public:
    ProgressBar4Ia();
    QLineEdit* InputField2 = nullptr;
    // Pass 1 must leave this stats file (relative to the private folder; default "divx2pass.log").
    void setStatsFile(const QString& name);
    // Pass 2's expectations, handed to ProgressBar4Ib with InputField2.
    void expectPass2Output(const QString& temporary, const QString& destination, qint64 minBytes = 1);
    void setPass2ProgressKind(jobs::ProgressKind kind, double duration = 0);
    void setPass2OutputCheck(const jobs::OutputCheck& check) { pass2Check_ = check; }
protected:
    void prepare(jobs::Job* job) override;
    void succeeded() override;
private:
    QString statsFile_ = QStringLiteral("divx2pass.log");
    QList<std::tuple<QString, QString, qint64>> pass2Outputs_;
    jobs::ProgressKind pass2Kind_ = jobs::ProgressKind::Mencoder;
    double pass2Duration_ = 0;
    jobs::OutputCheck pass2Check_;
};
