#include "tools/encode/Readers.h"

#include <QFile>

namespace tools {

namespace {
const QStringList kLavf{QStringLiteral("-demuxer"), QStringLiteral("lavf")};
} // namespace

bool isProgramStream(const QString& movie)
{
    QFile f(movie);
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("\x00\x00\x01\xba", 4);
}

QStringList mencoderSource(const QString& movie)
{
    if (isProgramStream(movie))
        return {movie, QStringLiteral("-audiofile"), movie, QStringLiteral("-audio-demuxer"), QStringLiteral("lavf")};
    return kLavf + QStringList{movie};
}

QStringList mplayerSoundSource(const QString& movie) { return kLavf + QStringList{movie}; }

QStringList mplayerPictureSource(const QString& movie)
{
    if (isProgramStream(movie)) return {movie};
    return kLavf + QStringList{movie};
}

} // namespace tools
