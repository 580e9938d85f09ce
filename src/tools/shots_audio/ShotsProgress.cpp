/*
 * Builds the four progress windows of the screenshot and sound tools, each passing its own name,
 * its link and the shared panel rectangle to ProgressWindowOf; ProgressBar4D alone asks for
 * ffmpeg-statistics progress, and 4D and 4G give their output fields different object names.
 */
#include "tools/shots_audio/ShotsProgress.h"

#include "tools/common/ToolWindow.h"

using jobs::ProgressKind;

ProgressBar4B::ProgressBar4B() : ProgressWindowOf(QStringLiteral("ProgressBar4B"), &link, tools::panelRect) {}

ProgressBar4C::ProgressBar4C() : ProgressWindowOf(QStringLiteral("ProgressBar4C"), &link, tools::panelRect)
{
    // Only 4C moves its bar, to (20, 18).
    ProgressBar1->move(20, 18);
}

ProgressBar4D::ProgressBar4D()
    : ProgressWindowOf(QStringLiteral("ProgressBar4D"), &link, tools::panelRect, ProgressKind::FfmpegStats)
{
    OutputField->setObjectName(QStringLiteral("OutputField"));
}

ProgressBar4G::ProgressBar4G() : ProgressWindowOf(QStringLiteral("ProgressBar4G"), &link, tools::panelRect)
{
    OutputField->setObjectName(QStringLiteral("OutputField1"));
}
