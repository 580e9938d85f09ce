#pragma once
// A MOV or MP4 file's boxes, read one level at a time, from the file or from bytes read from it.
// Not for use outside src/media.
#include <QByteArray>
#include <QFile>

#include <vector>

namespace media::internal {

// The boxes of a MOV or MP4 file between `from` and `to`: each one's type and where its contents lie.
struct Box {
    QByteArray type;
    qint64 begin = 0, end = 0;
};
// The boxes between `from` and `to` of a file, or of bytes read from one; the reading stops at a box
// that does not fit.
std::vector<Box> boxesIn(QFile& f, qint64 from, qint64 to);
std::vector<Box> boxesIn(const QByteArray& data, qint64 from, qint64 to);

} // namespace media::internal
