#include "tools/shots_audio/Window4d.h"

#include "jobs/Job.h"
#include "tools/shots_audio/ShotsProgress.h"
#include "media/Media.h"
#include "platform/Messages.h"
#include "platform/Programs.h"
#include "tools/common/OutputCheck.h"

#include <QFileInfo>

namespace {
tools::ToolSpec spec4d()
{
    tools::ToolSpec s;
    s.name = QStringLiteral("Window4d");
    s.width = 500;
    s.height = 160;
    s.createCaption = QStringLiteral("Export");
    s.createHelp = QStringLiteral("Click to extract audio");
    s.defaultName = QStringLiteral("Audio.wav");
    s.suggestedName = QStringLiteral("Audio");
    s.filter = QStringLiteral("audio/wav;audio/x-wav");
    s.checks = tools::ToolSpec::Checks::MovieOnly;
    s.movieMissingText = QStringLiteral("The selected movie cannot be found.");
    return s;
}
// A WAV file holds a 44-byte header before any sound.
constexpr qint64 kWavHeader = 44;
} // namespace

Window4d::Window4d() : Tool(spec4d())
{
    place(InputField1, 110, 0, 274, 22);
    place(StaticText0, 30, 30, 80, 22);
    place(OutField1, 110, 30, 274, 22);
    place(SetButton1, 394, 30, 76, 22);
    place(OpenButton1, 110, 60, 76, 20);
    place(CancelButton1, 155, 110, 76, 20);
    place(CreateButton1, 264, 110, 76, 20);
    place(DoneField1, 0, 120, 20, 22);
}

QStringList Window4d::decoderWords(const QString& ffmpeg, const QString& movie, const QString& output)
{
    // The movie's first sound track as FFmpeg plays it (its edit list applied, a DVD's LPCM read as
    // such), as 16-bit PCM at its own rate. mplayer's line gave 16-bit samples at the source's rate in
    // two channels at most (mplayer's own default mixes more down to two): so does this, keeping a
    // mono track mono.
    return QStringList{ffmpeg, QStringLiteral("-nostdin"), QStringLiteral("-i"), movie, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                       QStringLiteral("-af"), QStringLiteral("aformat=sample_fmts=s16:channel_layouts=mono|stereo"),
                       QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-f"), QStringLiteral("wav"), output};
}

void Window4d::CreateButton1_Action()
{
    QString dest, movie;
    if (!commonChecks(nullptr, &dest, &movie)) return;
    if (dest.isEmpty()) {
        msg::show(QStringLiteral("The path to the export file is invalid."), this);
        return;
    }
    if (!destinationIsNotMovie(dest, movie)) return;
    if (!tools::soundReadable(media::streams(movie, media::Lengths::Skipped), this)) return;
    const QString tmp = jobs::temporaryBeside(dest);
    ProgressBar4D* p = ProgressBar4D::instance();
    p->InputField1->setText(programs::join(decoderWords(program(QStringLiteral("ffmpeg")), movie, tmp)));
    // Run in the destination's folder: a folder that has gone is told as such before ffmpeg runs.
    p->setWorkingDirectory(QFileInfo(tmp).absolutePath());
    p->expectOutput(tmp, dest, kWavHeader + 1);
    p->setOutputCheck(tools::outputCheck(movie, tmp, tools::Makes::Sound, media::Tracks{-1, 0}));
    p->setProgressKind(jobs::ProgressKind::FfmpegStats);
    p->GoButton1->click();
}
