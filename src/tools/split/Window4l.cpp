/*
 * Splits an AVI movie by part size through avisplit. Once the size checks pass and the user agrees
 * to lose the files at the parts' names, a staging folder is made beside the destination. The
 * progress window then runs avisplit into that folder, counts the staged parts and hands them over
 * to be moved into place once the split succeeds.
 */
#include "tools/split/Window4l.h"

#include "tools/split/SplitProgress.h"
#include "media/Media.h"
#include "platform/Programs.h"
#include "tools/common/OutputCheck.h"
#include "tools/split/SplitRules.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
tools::ToolSpec windowSettings()
{
    tools::ToolSpec s = split::toolSettings(QStringLiteral("Window4l"), 295, QStringLiteral("Movie.avi"),
                                        QStringLiteral("video/avi;video/avi"), tools::ToolSpec::ShowKind::FolderOfFile);
    s.dataSize = true;
    return s;
}
} // namespace

Window4l::Window4l() : Tool(windowSettings()) { buildSizeForm(this); }

void Window4l::CreateButton1_Action()
{
    QString dest, movie;
    if (!sizeChecks(this, &dest, &movie)) return;
    // avisplit writes its parts in a staging folder in the destination's folder: they move into
    // place only once the split has succeeded, and nothing there changes before.
    const QString base = split::aviBase(dest);
    const auto placed = [base](int n) { return split::aviPartName(base, n); };
    jobs::EarlierFiles taken;
    // The estimated count is capped at jobs::kAllParts before it becomes an int, so an infinite
    // estimate stays in range.
    const int count = int(std::min<double>(split::sizeCount(DataSize1->text(), DataField1->text()), jobs::kAllParts));
    // `taken` keeps the files the user agreed to lose, and stageParts later replaces or removes
    // only those.
    if (!split::confirmPartNames(placed, count, movie, QStringLiteral("part"), &taken)) return;
    const jobs::StagingPtr staging = split::stagingIn(QFileInfo(base).absolutePath());
    if (!staging) return;
    // The staged base keeps the destination base's file name, so staged part n and placed part n
    // share a name.
    const QString stagedBase = QDir(staging->path()).filePath(QFileInfo(base).fileName());
    const auto part = [stagedBase](int n) { return split::aviPartName(stagedBase, n); };

    const QStringList words{program(QStringLiteral("avisplit")), QStringLiteral("-s"), DataField1->text(),
                            QStringLiteral("-i"), movie, QStringLiteral("-o"), stagedBase};
    ProgressBar4L* p = ProgressBar4L::instance();
    p->InputField1->setText(programs::join(words));
    p->expectParts(part);
    p->stageParts(staging, taken);
    p->setOutputCheck(tools::partsCheck(movie, part, tools::CutLoss::LeadingPictures));
    p->GoButton1->click();
}
