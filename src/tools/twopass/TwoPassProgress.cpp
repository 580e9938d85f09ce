#include "tools/twopass/TwoPassProgress.h"

#include "tools/common/ToolWindow.h"
#include "tools/twopass/TwoPass.h"

#include <QDir>

using jobs::ProgressKind;

ProgressBar4Ia::ProgressBar4Ia()
    : ProgressWindowOf(QStringLiteral("ProgressBar4Ia"), &link, tools::panelRect, ProgressKind::FfmpegProgress)
{
    OutputField->setObjectName(QStringLiteral("outputField"));
    StaticText1->resize(350, 20);
    InputField2 = hiddenField("InputField2", 20, 220);
}

void ProgressBar4Ia::setStatsFile(const QString& name) { statsFile_ = name; }

void ProgressBar4Ia::expectPass2Output(const QString& temporary, const QString& destination, qint64 minBytes)
{
    pass2Outputs_.append({temporary, destination, minBytes});
}

void ProgressBar4Ia::setPass2ProgressKind(jobs::ProgressKind kind, double duration)
{
    pass2Kind_ = kind;
    pass2Duration_ = duration;
}

void ProgressBar4Ia::prepare(jobs::Job* job)
{
    // The stats file is pass 1's own, in the private folder: a message about it names the movie
    // the user chose.
    const QString movie = pass2Outputs_.isEmpty() ? QString() : std::get<1>(pass2Outputs_.first());
    job->expectOwnFile(QDir(job->privateDirPath()).filePath(statsFile_), movie, 1);
}

void ProgressBar4Ia::succeeded()
{
    // Pass 2 in its own window, in the same private folder (it reads pass 1's stats there).
    const jobs::PrivateDir dir = job_ ? job_->privateDir() : jobs::PrivateDir();
    // The still pictures as the second pass is to weigh them (twopass::settleStats).
    if (job_) twopass::settleStats(QDir(job_->privateDirPath()).filePath(statsFile_));
    ProgressBar4Ib* b = ProgressBar4Ib::instance();
    b->StaticText1->setText(QStringLiteral("2-Pass: Work in progress..."));
    b->InputField1->setText(InputField2->text());
    b->setPrivateDir(dir);
    b->setProgressKind(pass2Kind_, pass2Duration_);
    for (const auto& [t, d, n] : pass2Outputs_) b->expectOutput(t, d, n);
    if (pass2Check_) b->setOutputCheck(pass2Check_);
    b->GoButton1->click();
}

ProgressBar4Ib::ProgressBar4Ib()
    : ProgressWindowOf(QStringLiteral("ProgressBar4Ib"), &link, tools::panelRect, ProgressKind::FfmpegProgress)
{
    OutputField->setObjectName(QStringLiteral("outputField"));
    StaticText1->resize(350, 20);
}
