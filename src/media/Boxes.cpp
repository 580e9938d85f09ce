#include "media/Boxes.h"

#include <QtEndian>

namespace media::internal {

namespace {
// The size of the box whose header starts `h` (its first 8 to 16 bytes), `room` bytes lying from its
// start to the end of what holds it, and the length of its header; 0 where no box fits there.
quint64 boxSize(const QByteArray& h, qint64 room, qint64& header)
{
    if (h.size() < 8) return 0;
    quint64 size = qFromBigEndian<quint32>(h.constData());
    header = 8;
    if (size == 1 && h.size() >= 16) {
        size = qFromBigEndian<quint64>(h.constData() + 8);
        header = 16;
    } else if (size == 0) {
        size = quint64(room);
    }
    return size < quint64(header) || size > quint64(room) ? 0 : size;
}
} // namespace

std::vector<Box> boxesIn(QFile& f, qint64 from, qint64 to)
{
    std::vector<Box> found;
    qint64 header = 0;
    while (from + 8 <= to && f.seek(from)) {
        const QByteArray h = f.read(16);
        const quint64 size = boxSize(h, to - from, header);
        if (size == 0) break;
        found.push_back({h.mid(4, 4), from + header, from + qint64(size)});
        from += qint64(size);
    }
    return found;
}

std::vector<Box> boxesIn(const QByteArray& data, qint64 from, qint64 to)
{
    std::vector<Box> found;
    qint64 header = 0;
    while (from + 8 <= to) {
        const QByteArray h = data.mid(from, 16);
        const quint64 size = boxSize(h, to - from, header);
        if (size == 0) break;
        found.push_back({h.mid(4, 4), from + header, from + qint64(size)});
        from += qint64(size);
    }
    return found;
}

} // namespace media::internal
