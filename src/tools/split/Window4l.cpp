#include "tools/split/Window4l.h"

#include "jobs/ProgressWindow.h"
#include "platform/Media.h"
#include "platform/Programs.h"
#include "tools/common/OutputCheck.h"
#include "tools/split/SplitRules.h"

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
    const QString base = split::aviBase(dest);
    auto part = [&](int n) { return split::aviPartName(base, n); };
    if (!split::clearPartNames(part, 999, movie, QStringLiteral("part"), true)) return;

    const QStringList words{program(QStringLiteral("avisplit")), QStringLiteral("-s"), DataField1->text(),
                            QStringLiteral("-i"), movie, QStringLiteral("-o"), base};
    ProgressBar4L* p = ProgressBar4L::instance();
    p->InputField1->setText(programs::join(words));
    p->expectParts(part(1));
    p->setOutputCheck(tools::partsCheck(media::streams(movie), [base](int n) { return split::aviPartName(base, n); }));
    p->GoButton1->click();
}
