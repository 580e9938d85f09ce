/*
 * Builds the three encoders' progress windows, each named after its own class and placed at
 * tools::panelRect. Only ProgressBar4E is built with ProgressKind::FfmpegStats, and each one gives
 * its output field an object name.
 */
#include "tools/encode/EncodeProgress.h"

#include "tools/common/ToolWindow.h"

using jobs::ProgressKind;

ProgressBar4E::ProgressBar4E()
    : ProgressWindowOf(QStringLiteral("ProgressBar4E"), &link, tools::panelRect, ProgressKind::FfmpegStats)
{
    OutputField->setObjectName(QStringLiteral("outputField"));
}

ProgressBar4F::ProgressBar4F() : ProgressWindowOf(QStringLiteral("ProgressBar4F"), &link, tools::panelRect)
{
    OutputField->setObjectName(QStringLiteral("OutputField1"));
}

ProgressBar4H::ProgressBar4H() : ProgressWindowOf(QStringLiteral("ProgressBar4H"), &link, tools::panelRect)
{
    OutputField->setObjectName(QStringLiteral("OutputField1"));
}
