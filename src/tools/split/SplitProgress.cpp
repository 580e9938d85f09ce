/*
 * Two shell progress windows for the split tools: ProgressBar4J follows mkvmerge's percentage,
 * while ProgressBar4L shows no figure until the end.
 */
#include "tools/split/SplitProgress.h"

#include "tools/common/ToolWindow.h"

using jobs::ProgressKind;

ProgressBar4J::ProgressBar4J()
    : ProgressWindowOf(QStringLiteral("ProgressBar4J"), &link, tools::panelRect, ProgressKind::Mkvmerge)
{
    OutputField->setObjectName(QStringLiteral("outputField"));
}

ProgressBar4L::ProgressBar4L()
    : ProgressWindowOf(QStringLiteral("ProgressBar4L"), &link, tools::panelRect, ProgressKind::None)
{
    OutputField->setObjectName(QStringLiteral("outputField"));
}
