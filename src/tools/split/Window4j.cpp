#include "tools/split/Window4j.h"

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
    tools::ToolSpec s = split::toolSettings(QStringLiteral("Window4j"), 295, QStringLiteral("Movie.mkv"),
                                        QStringLiteral("video/mkv;video/mkv"), tools::ToolSpec::ShowKind::FolderOfFile);
    s.dataSize = true;
    s.movieInvalidText = QStringLiteral("An error has occured. Error - 0001");
    s.movieMissingText = QStringLiteral("An error has occured. Error - 0002");
    return s;
}
} // namespace

Window4j::Window4j() : Tool(windowSettings()) { buildSizeForm(this); }

void Window4j::CreateButton1_Action()
{
    QString dest, movie;
    if (!sizeChecks(this, &dest, &movie)) return;
    // mkvmerge makes the part names from the output name, and reads a "%d" anywhere in it as the
    // part number (folders included) and an output name starting with "@" as an options file: it
    // runs in a folder of its own and gets "./" and the file name alone. That folder is a staging
    // folder in the destination's folder: the parts move into place only once the split has
    // succeeded, and nothing there changes before.
    const QFileInfo fi(dest);
    const QString folder = fi.absolutePath();
    const QString name = fi.fileName();
    // The parts by the names mkvmerge gives them ("%d" included), where they go and where they are
    // written: kept by the job, so that it finds every part it made, and by the check that adds
    // them up.
    const auto placed = [folder, name](int n) { return QDir(folder).filePath(split::mkvPartName(name, n)); };
    jobs::EarlierFiles taken;
    const int count = int(std::min<double>(split::sizeCount(DataSize1->text(), DataField1->text()), jobs::kAllParts));
    if (!split::confirmPartNames(placed, count, movie, QStringLiteral("part"), &taken)) return;
    const jobs::StagingPtr staging = split::stagingIn(folder);
    if (!staging) return;
    const QString stage = staging->path();
    const auto part = [stage, name](int n) { return QDir(stage).filePath(split::mkvPartName(name, n)); };

    // English messages whatever the user's language (the job's locale says so too).
    const QStringList words{program(QStringLiteral("mkvmerge")), QStringLiteral("--ui-language"), QStringLiteral("en_US"), QStringLiteral("-o"), QStringLiteral("./") + name, movie,
                            QStringLiteral("--split"), QStringLiteral("size:") + DataField1->text() + QLatin1Char('m')};
    ProgressBar4J* p = ProgressBar4J::instance();
    p->InputField1->setText(programs::join(words));
    p->setWorkingDirectory(stage);
    p->setSuccessExitCodes({0, 1});   // 1: warnings, the parts are written
    p->expectParts(part);
    p->stageParts(staging, taken);
    p->setOutputCheck(tools::partsCheck(movie, part, tools::CutLoss::LeadingPictures));
    p->GoButton1->click();
}
