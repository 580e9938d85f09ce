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

QStringList aviVideoWords(AviVideo codec, const QString& bitrate, const QString& frameRate)
{
    QStringList w{QStringLiteral("-c:v")};
    int keyInterval = 250;
    if (codec == AviVideo::Xvid) {
        w << QStringLiteral("libxvid");
        const QStringList terms = frameRate.split(QLatin1Char('/'));
        const double num = terms.value(0).toDouble(), den = terms.size() > 1 ? terms.value(1).toDouble() : 1.0;
        if (num > 0 && den > 0 && num / den < 1000) keyInterval = qMax(1, qRound(10 * num / den));
    } else {
        w << QStringLiteral("mpeg4") << QStringLiteral("-vtag") << QStringLiteral("FMP4");
    }
    return w + QStringList{QStringLiteral("-b:v"), bitrate + QLatin1Char('k'), QStringLiteral("-r"), frameRate, QStringLiteral("-g"),
                           QString::number(keyInterval)};
}

QStringList aviSoundWords(AviSound codec, Mp3Mode mode, const QString& bitrate, const QString& aacRate, int sourceRate)
{
    if (codec == AviSound::Mp3) return kSoundFromStart + ffmpegMp3(mode, bitrate, sourceRate);
    return kSoundFromStart
           + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), bitrate + QLatin1Char('k'),
                         QStringLiteral("-ar"), aacRate};
}

} // namespace tools
