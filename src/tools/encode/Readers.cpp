#include "tools/encode/Readers.h"

#include <QFile>

namespace tools {

namespace {
// An MPEG program stream, known by its first pack header.
bool isProgramStream(const QString& movie)
{
    QFile f(movie);
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("\x00\x00\x01\xba", 4);
}
} // namespace

QStringList mplayerPictureSource(const QString& movie)
{
    if (isProgramStream(movie)) return {movie};
    return {QStringLiteral("-demuxer"), QStringLiteral("lavf"), movie};
}

} // namespace tools
