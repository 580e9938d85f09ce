#include "support/AviHeaders.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <cstring>
#include <functional>
#include <vector>

namespace testsupport {

namespace {

// strh: fccType at 0, dwScale at 20, dwRate at 24, dwStart at 28, dwSampleSize at 44. strf of a
// sound: nBlockAlign at 12.
constexpr qsizetype kScaleAt = 20, kRateAt = 24, kStartAt = 28, kSampleSizeAt = 44, kBlockAlignAt = 12, kSampleRateAt = 4;

quint32 le32(const QByteArray& b, qsizetype at)
{
    quint32 v = 0;
    if (at >= 0 && at + 4 <= b.size()) std::memcpy(&v, b.constData() + at, 4);
    return v;
}

QByteArray bytes32(quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }

struct Chunk {
    QByteArray id;
    qsizetype at = 0;     // where its id is
    quint32 size = 0;
    qsizetype body() const { return at + 8; }
    qsizetype end() const { return at + 8 + qsizetype(size) + (size & 1); }
    bool isList(const QByteArray& b, const char* type) const { return id == "LIST" && b.mid(body(), 4) == type; }
};

// The chunks from `begin` to `end`. The last may run a byte past `end`: mencoder counts a list's size
// without the pad byte of an odd chunk within it (a picture format of 87 bytes), and readers pass it.
std::vector<Chunk> chunks(const QByteArray& b, qsizetype begin, qsizetype end)
{
    std::vector<Chunk> out;
    for (qsizetype at = begin; at + 8 <= end;) {
        Chunk c{b.mid(at, 4), at, le32(b, at + 4)};
        if (c.body() + qsizetype(c.size) > end + 1) break;
        out.push_back(c);
        at = c.end();
    }
    return out;
}

// The header list (LIST hdrl) among the form's chunks; false when there is none.
bool headerList(const QByteArray& b, Chunk* hdrl)
{
    for (const Chunk& c : chunks(b, 12, b.size()))
        if (c.isList(b, "hdrl")) {
            *hdrl = c;
            return true;
        }
    return false;
}

// Where the sound's stream header begins (its id), or -1.
qsizetype soundHeaderAt(const QByteArray& b, qsizetype* listAt = nullptr, qsizetype* formatAt = nullptr)
{
    Chunk hdrl;
    if (!headerList(b, &hdrl)) return -1;
    for (const Chunk& l : chunks(b, hdrl.body() + 4, hdrl.body() + hdrl.size)) {
        if (!l.isList(b, "strl")) continue;
        qsizetype header = -1, format = -1;
        for (const Chunk& c : chunks(b, l.body() + 4, l.body() + l.size)) {
            if (c.id == "strh" && b.mid(c.body(), 4) == "auds") header = c.at;
            if (c.id == "strf" && format < 0) format = c.at;
        }
        if (header < 0) continue;
        if (listAt) *listAt = l.at;
        if (formatAt) *formatAt = format;
        return header;
    }
    return -1;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& b)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
}

QByteArray chunk(const char* id, const QByteArray& body) { return QByteArray(id, 4) + bytes32(quint32(body.size())) + body; }

} // namespace

AviSoundHeader aviSoundHeader(const QString& path)
{
    AviSoundHeader h;
    const QByteArray b = readAll(path);
    qsizetype format = -1;
    const qsizetype header = soundHeaderAt(b, nullptr, &format);
    if (header < 0) return h;
    h.found = true;
    h.scale = le32(b, header + 8 + kScaleAt);
    h.rate = le32(b, header + 8 + kRateAt);
    h.start = le32(b, header + 8 + kStartAt);
    h.sampleSize = le32(b, header + 8 + kSampleSizeAt);
    if (format >= 0) {
        h.blockAlign = le32(b, format + 8 + kBlockAlignAt) & 0xffff;
        h.sampleRate = le32(b, format + 8 + kSampleRateAt);
    }
    return h;
}

QString soundHeaderFaults(const QString& movie, const QStringList& parts)
{
    const AviSoundHeader m = aviSoundHeader(movie);
    if (!m.found) return QStringLiteral("The movie has no sound stream header.");
    const quint32 countedBy = m.sampleSize && m.blockAlign ? m.blockAlign : m.sampleSize;
    // A clock whose unit is a codec frame (64 samples or more), not some bytes: only its chunks may
    // be counted by a larger block align.
    const quint64 samplesATick = quint64(m.scale) * m.sampleRate;
    const bool frameClock = m.rate > 0 && samplesATick % m.rate == 0 && samplesATick / m.rate >= 64;
    auto says = [](const AviSoundHeader& h, quint32 sampleSize) {
        return QStringLiteral("%1/%2 s, sample size %3, block align %4").arg(h.scale).arg(h.rate).arg(sampleSize).arg(h.blockAlign);
    };
    QStringList faults;
    for (const QString& part : parts) {
        const AviSoundHeader h = aviSoundHeader(part);
        if (!h.found)
            faults << part + QStringLiteral(": no sound stream header");
        else if (h.scale != m.scale || h.rate != m.rate || h.sampleSize != countedBy || (h.blockAlign != m.blockAlign && !(m.sampleSize == 0 && frameClock && h.blockAlign > m.blockAlign)))
            faults << part + QStringLiteral(": ") + says(h, h.sampleSize) + QStringLiteral(", not ") + says(m, countedBy);
    }
    return faults.join(QLatin1Char('\n'));
}

bool addUncountedStreamLists(const QString& movie)
{
    QByteArray b = readAll(movie);
    qsizetype soundList = -1;
    if (soundHeaderAt(b, &soundList) < 0) return false;
    // A padding stream: 1/25 s units and no sample size, as a stream of pictures would have.
    QByteArray padding = QByteArray("pads") + QByteArray(4, '\0');
    for (quint32 v : {0u, 0u, 0u, 1u, 25u, 0u, 100u, 0u, 0u, 0u}) padding += bytes32(v);
    padding += QByteArray(8, '\0');   // the picture's frame (rcFrame)
    const QByteArray lists = chunk("LIST", QByteArray("strl") + chunk("strh", padding)) +
                             chunk("LIST", QByteArray("strl") + chunk("JUNK", QByteArray(16, '\0')));
    Chunk hdrl;
    if (!headerList(b, &hdrl)) return false;
    const qsizetype hdrlAt = hdrl.at;
    const quint32 hdrlSize = hdrl.size + quint32(lists.size());
    b.insert(soundList, lists);
    b.replace(hdrlAt + 4, 4, bytes32(hdrlSize));
    // The reserve after the grown header list gives the room.
    for (const Chunk& c : chunks(b, hdrlAt + 8 + qsizetype(hdrlSize) + (hdrlSize & 1), b.size())) {
        if (c.isList(b, "movi")) break;
        if (c.id != "JUNK" || qsizetype(c.size) < lists.size()) continue;
        b.remove(c.body(), lists.size());
        b.replace(c.at + 4, 4, bytes32(c.size - quint32(lists.size())));
        return writeAll(movie, b);
    }
    return false;
}

qsizetype headerChunkAt(const QByteArray& avi, const char* id, int stream)
{
    Chunk hdrl;
    if (!headerList(avi, &hdrl)) return -1;
    int lists = 0;
    for (const Chunk& l : chunks(avi, hdrl.body() + 4, hdrl.body() + hdrl.size)) {
        if (l.id == id) return l.at;
        if (!l.isList(avi, "strl") || lists++ != stream) continue;
        if (std::strcmp(id, "strl") == 0) return l.at;
        for (const Chunk& c : chunks(avi, l.body() + 4, l.body() + l.size))
            if (c.id == id) return c.at;
    }
    return -1;
}

bool setSoundSampleSize(const QString& movie, quint32 size)
{
    QByteArray b = readAll(movie);
    const qsizetype header = soundHeaderAt(b);
    if (header < 0) return false;
    b.replace(header + 8 + kSampleSizeAt, 4, bytes32(size));
    return writeAll(movie, b);
}

namespace {

// The movie's data written anew, its picture chunks as they are (each with its old index flags) and
// its sound (first sound stream) as `regroup` lays out again the sound chunks that come after each
// picture chunk (`due`: all the sound up to there, spread evenly by bytes; the last takes the
// rest): its new index after it. False for a movie without pictures, sound and an old index.
bool soundRewritten(QByteArray& b, const std::function<QList<QByteArray>(const QList<QByteArray>& chunks, qsizetype due)>& regroup)
{
    const std::vector<Chunk> top = chunks(b, 12, b.size());
    const Chunk* movi = nullptr;
    const Chunk* idx1 = nullptr;
    for (const Chunk& c : top) {
        if (c.isList(b, "movi") && !movi) movi = &c;
        if (c.id == "idx1" && !idx1) idx1 = &c;
    }
    if (!movi || !idx1) return false;
    QList<quint32> keys;   // each picture's flags in the old index
    for (qsizetype at = idx1->body(); at + 16 <= idx1->body() + qsizetype(idx1->size); at += 16)
        if (b.mid(at + 2, 2) == "dc") keys << le32(b, at + 4);
    std::vector<Chunk> pictures;
    QList<QByteArray> sound;
    QByteArray soundId;
    qsizetype soundBytes = 0;
    for (const Chunk& c : chunks(b, movi->body() + 4, movi->body() + qsizetype(movi->size))) {
        if (c.id.endsWith("dc")) pictures.push_back(c);
        if (!c.id.endsWith("wb")) continue;
        sound << b.mid(c.body(), c.size);
        soundBytes += c.size;
        soundId = c.id;
    }
    if (qsizetype(pictures.size()) != keys.size() || sound.isEmpty()) return false;
    QByteArray body, index;
    auto put = [&](const QByteArray& id, const QByteArray& data, quint32 flags) {
        index += id + bytes32(flags) + bytes32(quint32(4 + body.size())) + bytes32(quint32(data.size()));
        body += id + bytes32(quint32(data.size())) + data + QByteArray(data.size() & 1, '\0');
    };
    for (size_t i = 0; i < pictures.size(); ++i) {
        put(pictures[i].id, b.mid(pictures[i].body(), pictures[i].size), keys[qsizetype(i)]);
        const qsizetype due = i + 1 == pictures.size() ? soundBytes : soundBytes * qsizetype(i + 1) / qsizetype(pictures.size());
        for (const QByteArray& data : regroup(sound, due)) put(soundId, data, 0x10);
    }
    b = b.left(movi->at) + chunk("LIST", QByteArray("movi") + body) + chunk("idx1", index);
    b.replace(4, 4, bytes32(quint32(b.size() - 8)));
    return true;
}

} // namespace

bool soundInChunksOf(const QString& movie, qsizetype bytes, quint32 blockAlign)
{
    QByteArray b = readAll(movie);
    if (bytes <= 0) return false;
    QByteArray sound;
    qsizetype given = 0;
    const bool rewritten = soundRewritten(b, [&](const QList<QByteArray>& chunks, qsizetype due) {
        if (sound.isEmpty())
            for (const QByteArray& c : chunks) sound += c;
        QList<QByteArray> out;
        for (; given < due; given += bytes) out << sound.mid(given, bytes);
        return out;
    });
    if (!rewritten) return false;
    if (blockAlign > 0) {
        qsizetype format = -1;
        const qsizetype header = soundHeaderAt(b, nullptr, &format);
        if (header < 0 || format < 0) return false;
        const quint32 perSecond = le32(b, format + 8 + 8);   // nAvgBytesPerSec
        b.replace(header + 8 + kScaleAt, 16, bytes32(1) + bytes32(perSecond) + bytes32(0) + bytes32(quint32(sound.size())));
        b.replace(header + 8 + kSampleSizeAt, 4, bytes32(1));
        b.replace(format + 8 + kBlockAlignAt, 2, bytes32(blockAlign).left(2));
    }
    return writeAll(movie, b);
}

bool soundChunksJoined(const QString& movie, int n)
{
    QByteArray b = readAll(movie);
    if (n <= 0) return false;
    qsizetype next = 0, given = 0;   // the next of the movie's sound chunks, and the bytes before it
    const bool rewritten = soundRewritten(b, [&](const QList<QByteArray>& chunks, qsizetype due) {
        QList<QByteArray> out;
        while (given < due && next < chunks.size()) {
            QByteArray joined;
            for (int k = 0; k < n && next < chunks.size(); ++k, ++next) joined += chunks[next];
            given += joined.size();
            out << joined;
        }
        return out;
    });
    return rewritten && writeAll(movie, b);
}

} // namespace testsupport
