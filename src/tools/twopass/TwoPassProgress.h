#pragma once
// The two passes of the two-pass export, each in its window. Pass 1 (ProgressBar4Ia) at its
// successful end shows ProgressBar4Ib with the second command line (InputField2) in the same private
// folder, and reports nothing to the tool window; pass 2 reports the end.
#include "jobs/ProgressWindow.h"
#include "tools/twopass/Window4i.h"

class ProgressBar4Ia : public jobs::ProgressWindowOf<jobs::ShellProgressWindow, ProgressBar4Ia, Window4i> {
public:
    ProgressBar4Ia();
    QLineEdit* InputField2 = nullptr;
    // Pass 1 must leave this stats file (relative to the private folder; default "ffmpeg2pass-0.log").
    void setStatsFile(const QString& name);
    // Pass 2's expectations, handed to ProgressBar4Ib with InputField2.
    void expectPass2Output(const QString& temporary, const QString& destination, qint64 minBytes = 1);
    void setPass2ProgressKind(jobs::ProgressKind kind, double duration = 0);
    void setPass2OutputCheck(const jobs::OutputCheck& check) { pass2Check_ = check; }
protected:
    void prepare(jobs::Job* job) override;
    void succeeded() override;
private:
    QString statsFile_ = QStringLiteral("ffmpeg2pass-0.log");
    QList<std::tuple<QString, QString, qint64>> pass2Outputs_;
    jobs::ProgressKind pass2Kind_ = jobs::ProgressKind::FfmpegProgress;
    double pass2Duration_ = 0;
    jobs::OutputCheck pass2Check_;
};

class ProgressBar4Ib : public jobs::ProgressWindowOf<jobs::ShellProgressWindow, ProgressBar4Ib, Window4i> {
public:
    ProgressBar4Ib();
};
