#include "tools/encode/Mp3.h"

#include <QFile>

namespace tools {

int mp3Rate(int sourceRate)
{
    if (sourceRate <= 0 || sourceRate == 32000 || sourceRate == 44100 || sourceRate == 48000) return 0;
    return sourceRate < 44100 ? 44100 : 48000;
}

QStringList mp3Resampling(int sourceRate)
{
    const int rate = mp3Rate(sourceRate);
    if (rate == 0) return {};
    return {QStringLiteral("-srate"), QString::number(rate), QStringLiteral("-af"), QStringLiteral("lavcresample=%1").arg(rate)};
}

QStringList mencoderMp3(const QString& mode, const QString& bitrate, int sourceRate)
{
    return QStringList{QStringLiteral("-oac"), QStringLiteral("mp3lame"), QStringLiteral("-lameopts"), mode.trimmed() + bitrate,
                       QStringLiteral("-mc"), QStringLiteral("0")}
           + mp3Resampling(sourceRate);
}

QStringList ffmpegMp3(const QString& mode, const QString& bitrate, int sourceRate)
{
    QStringList w{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), bitrate + QLatin1Char('k')};
    if (mode.trimmed().startsWith(QLatin1String("abr"))) w << QStringLiteral("-abr") << QStringLiteral("1");
    if (const int rate = mp3Rate(sourceRate)) w << QStringLiteral("-ar") << QString::number(rate);
    return w;
}

bool mp3ByFfmpeg(const QString& movie)
{
    QFile f(movie);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // An ISO media file starts with a box: its size, then its type.
    static const char* const firstBoxes[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
    const QByteArray type = f.read(8).mid(4);
    for (const char* box : firstBoxes)
        if (type == box) return true;
    return false;
}

} // namespace tools
