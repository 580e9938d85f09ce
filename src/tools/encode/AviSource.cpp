#include "tools/encode/AviSource.h"

#include "tools/encode/Mp3.h"

namespace tools {

namespace {
const QStringList kSoundFromStart{QStringLiteral("-af"), QStringLiteral("aresample=first_pts=0")};
} // namespace

QStringList aviSource(const QString& movie, const QString& filters)
{
    QStringList w{QStringLiteral("-noautorotate"), QStringLiteral("-i"), movie, QStringLiteral("-map"), QStringLiteral("0:V:0"),
                  QStringLiteral("-map"), QStringLiteral("0:a:0?")};
    if (!filters.isEmpty()) w << QStringLiteral("-vf") << filters;
    return w;
}

QStringList aviMp3Sound(const QString& mode, const QString& bitrate, int sourceRate)
{
    return kSoundFromStart + ffmpegMp3(mode, bitrate, sourceRate);
}

QStringList aviAacSound(const QString& bitrate, const QString& rate)
{
    return kSoundFromStart
           + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), bitrate + QLatin1Char('k'),
                         QStringLiteral("-ar"), rate};
}

} // namespace tools
