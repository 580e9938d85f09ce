#include "media/ClipHeaders.h"
#include "media/MediaInternal.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace media::internal {
namespace {

// A box as read from a file: where the whole box lies (header included) and its type.
struct Placed {
    QByteArray type;
    qint64 start = 0, begin = 0, end = 0;
};
std::vector<Placed> placedIn(QFile& f, qint64 from, qint64 to)
{
    std::vector<Placed> placed;
    qint64 start = from;
    for (const Box& b : boxesIn(f, from, to)) {
        placed.push_back({b.type, start, b.begin, b.end});
        start = b.end;
    }
    return placed;
}
// The boxes that hold others, read box by box where the clip's header is rewritten.
bool isContainer(const QByteArray& type)
{
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl";
}
// A movie's header nests them five deep (moov, trak, mdia, minf, stbl): one nested deeper is no header
// a reader follows, and is not read.
constexpr int kDeepest = 8;

// A box of a few megabytes at most is copied, and the boxes copied from a movie hold 16 MB at most: a
// larger one is the movie's data, not a header's.
constexpr qint64 kLargestCopied = 4 << 20;
constexpr qint64 kMostCopied = 16 << 20;
bool copied(const Placed& b) { return b.end - b.start <= kLargestCopied; }
// One of a track's own boxes that the clip takes as it is: none that holds a track, a media or its
// tables (nested where it does not belong, it tells of tracks and times), and none past the budget.
bool copiedExtra(const Placed& b, qint64& budget)
{
    if (isContainer(b.type) || !copied(b) || b.end - b.start > budget) return false;
    budget -= b.end - b.start;
    return true;
}

QByteArray wholeBox(QFile& f, const Placed& b)
{
    f.seek(b.start);
    return f.read(b.end - b.start);
}

// A box of the clip's header in memory: a container's boxes are read into `children`, any other box
// keeps its contents as they are.
struct Node {
    QByteArray type;
    QByteArray body;
    std::vector<Node> children;
    bool container = false;
};

// The boxes of `data` between `from` and `to`, `depth` containers down; false where one does not fit
// there, or where containers nest deeper than a header's do.
bool parse(const QByteArray& data, qint64 from, qint64 to, std::vector<Node>& out, int depth = 0)
{
    if (depth > kDeepest) return false;
    qint64 at = from;
    for (const Box& box : boxesIn(data, from, to)) {
        Node node;
        node.type = box.type;
        if (isContainer(node.type)) {
            node.container = true;
            if (!parse(data, box.begin, box.end, node.children, depth + 1)) return false;
        } else {
            node.body = data.mid(box.begin, box.end - box.begin);
        }
        out.push_back(std::move(node));
        at = box.end;
    }
    return at == to;
}
bool parse(const QByteArray& data, std::vector<Node>& out) { return parse(data, 0, data.size(), out); }

// A whole box (as MovieHeaders keeps them) as a node; an empty one when it is not a box.
Node nodeOf(const QByteArray& whole)
{
    std::vector<Node> nodes;
    if (whole.isEmpty() || !parse(whole, nodes) || nodes.size() != 1) return {};
    return std::move(nodes.front());
}

QByteArray bytes(const Node& node)
{
    QByteArray body;
    if (node.container)
        for (const Node& c : node.children) body += bytes(c);
    else
        body = node.body;
    QByteArray out;
    const quint64 size = quint64(body.size()) + 8;
    if (size <= std::numeric_limits<quint32>::max()) {
        out.resize(8);
        qToBigEndian<quint32>(quint32(size), out.data());
    } else {
        out.resize(16);
        qToBigEndian<quint32>(1, out.data());
        qToBigEndian<quint64>(size + 8, out.data() + 8);
    }
    out.replace(4, 4, node.type.leftJustified(4, ' ', true));
    return out + body;
}

Node* childOf(Node& parent, const char* type)
{
    for (Node& c : parent.children)
        if (c.type == type) return &c;
    return nullptr;
}

// Puts `box` in the place of the parent's box of its type, or, where it has none, after the box of
// type `after` (at the end where there is none of that either).
void putInPlace(Node& parent, Node box, const char* after = nullptr)
{
    if (box.type.isEmpty()) return;
    if (Node* same = childOf(parent, box.type.constData())) {
        *same = std::move(box);
        return;
    }
    auto at = parent.children.end();
    if (after)
        for (auto it = parent.children.begin(); it != parent.children.end(); ++it)
            if (it->type == after) at = it + 1;
    parent.children.insert(at, std::move(box));
}

// Puts the boxes in the parent before the box of type `before` (at the end where there is none), in
// the place of the parent's boxes of their types.
void putExtras(Node& parent, const std::vector<QByteArray>& extras, const char* before)
{
    std::vector<Node> nodes;
    for (const QByteArray& whole : extras) {
        Node n = nodeOf(whole);
        if (!n.type.isEmpty()) nodes.push_back(std::move(n));
    }
    if (nodes.empty()) return;
    auto& kids = parent.children;
    kids.erase(std::remove_if(kids.begin(), kids.end(),
                              [&](const Node& c) {
                                  return std::any_of(nodes.begin(), nodes.end(), [&](const Node& n) { return n.type == c.type; });
                              }),
               kids.end());
    auto at = std::find_if(kids.begin(), kids.end(), [&](const Node& c) { return c.type == before; });
    kids.insert(at, std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
}

// The boxes of a track, of its media and of its media information that the clip has of its own or
// that keepTrack() copies one by one; the others are copied as they are.
bool ownedInTrack(const QByteArray& t)
{
    // An edit list, track references and a preload time tell of times and tracks of the movie.
    return t == "tkhd" || t == "tapt" || t == "edts" || t == "tref" || t == "load" || t == "mdia" || t == "udta" || t == "meta";
}
bool ownedInMedia(const QByteArray& t) { return t == "mdhd" || t == "hdlr" || t == "minf"; }
bool ownedInInfo(const QByteArray& t)
{
    return t == "vmhd" || t == "smhd" || t == "gmhd" || t == "nmhd" || t == "sthd" || t == "hmhd" || t == "hdlr" || t == "dinf" || t == "stbl";
}

// A full box's times and the like: values of 32 bits in version 0, of 64 in version 1.
quint64 field(const QByteArray& body, int at, bool wide)
{
    return wide ? qFromBigEndian<quint64>(body.constData() + at) : qFromBigEndian<quint32>(body.constData() + at);
}
void putField(QByteArray& out, quint64 v, bool wide)
{
    char b[8];
    if (wide) {
        qToBigEndian<quint64>(v, b);
        out.append(b, 8);
    } else {
        qToBigEndian<quint32>(quint32(v), b);
        out.append(b, 4);
    }
}
bool fits32(quint64 v) { return v <= std::numeric_limits<quint32>::max(); }

// The header of a box whose first byte is its version, and whose times and length follow it in the
// width the version gives: the creation and modification times, a 32-bit value (`mid`: the track id
// of a track header, the time scale of the others), the length, then the rest. A track header holds
// 4 reserved bytes before its length.
struct Timed {
    bool ok = false;
    quint8 version = 0;
    QByteArray flags;
    quint64 created = 0, modified = 0, length = 0;
    quint32 mid = 0;
    QByteArray rest;

    static Timed of(const QByteArray& body, bool trackHeader)
    {
        Timed t;
        if (body.size() < 4) return t;
        t.version = quint8(body[0]);
        const bool wide = t.version == 1;
        const int w = wide ? 8 : 4;
        const int lengthAt = 4 + 2 * w + 4 + (trackHeader ? 4 : 0);
        if (t.version > 1 || body.size() < lengthAt + w) return t;
        t.flags = body.mid(1, 3);
        t.created = field(body, 4, wide);
        t.modified = field(body, 4 + w, wide);
        t.mid = qFromBigEndian<quint32>(body.constData() + 4 + 2 * w);
        t.length = field(body, lengthAt, wide);
        t.rest = body.mid(lengthAt + w);
        t.ok = true;
        return t;
    }
    // Written in version 1 where `wide` asks for it or a value needs 64 bits.
    QByteArray body(bool trackHeader, bool wide) const
    {
        wide = wide || !fits32(created) || !fits32(modified) || !fits32(length);
        QByteArray out;
        out.append(char(wide ? 1 : 0));
        out += flags;
        putField(out, created, wide);
        putField(out, modified, wide);
        char b[4];
        qToBigEndian<quint32>(mid, b);
        out.append(b, 4);
        if (trackHeader) out.append(4, '\0');
        putField(out, length, wide);
        return out + rest;
    }
};

// The movie header: the movie's times, rate, volume and matrix; the clip's time scale, length, preview,
// poster, selection and next track id. (The rest after the length: rate 4, volume 2, reserved 10,
// matrix 36, then the clip's 28 bytes.)
void keepMovieHeader(Node& clip, const QByteArray& movieWhole)
{
    const Node movie = nodeOf(movieWhole);
    Timed c = Timed::of(clip.body, false);
    const Timed m = Timed::of(movie.body, false);
    if (!c.ok || !m.ok || c.rest.size() < 80 || m.rest.size() < 52) return;
    c.flags = m.flags;
    c.created = m.created;
    c.modified = m.modified;
    c.rest.replace(0, 52, m.rest.left(52));
    clip.body = c.body(false, m.version == 1);
}

// A track header: all of the movie's but the clip's track id and length.
void keepTrackHeader(Node& clip, const QByteArray& movieWhole)
{
    const Node movie = nodeOf(movieWhole);
    const Timed c = Timed::of(clip.body, true);
    Timed m = Timed::of(movie.body, true);
    if (!c.ok || !m.ok) return;
    m.mid = c.mid;
    m.length = c.length;
    clip.body = m.body(true, m.version == 1);
}

// A media header: the movie's times, language and quality; the clip's time scale and length.
void keepMediaHeader(Node& clip, const QByteArray& movieWhole)
{
    const Node movie = nodeOf(movieWhole);
    Timed c = Timed::of(clip.body, false);
    const Timed m = Timed::of(movie.body, false);
    if (!c.ok || !m.ok || m.rest.size() < 4 || c.rest.size() < 4) return;
    c.flags = m.flags;
    c.created = m.created;
    c.modified = m.modified;
    c.rest = m.rest;
    clip.body = c.body(false, c.version == 1);
}

// A handler's type: the 4 bytes after its version, flags and component type.
QByteArray handlerType(const QByteArray& body) { return body.mid(8, 4); }

// A sound description's version, in the 2 bytes after the reserved bytes and data reference index.
int soundVersion(const QByteArray& wholeEntry)
{
    return wholeEntry.size() >= 18 ? qFromBigEndian<quint16>(wholeEntry.constData() + 16) : -1;
}

// Whether a sound description has the sample tables count one packet as one sample, as an MP4 file's
// do: version 1 with the compression ID of packets that vary (-2, the 16 bits after the sample size),
// version 2 with no constant packet size (the 32 bits at 64). A description of version 0 does where
// its format is compressed, which it does not tell: where the writer's description of the same format
// counts packets, it is.
bool packetsCounted(const QByteArray& wholeEntry)
{
    const int version = soundVersion(wholeEntry);
    if (version == 1) return wholeEntry.size() >= 36 && qFromBigEndian<qint16>(wholeEntry.constData() + 28) == -2;
    return version == 2 && wholeEntry.size() >= 72 && qFromBigEndian<quint32>(wholeEntry.constData() + 64) == 0;
}

// Whether a sample description (the whole entry, its size first) is well formed: its size is its
// length, and after the fields of a picture's or a sound's description (their length known: 86 bytes
// for pictures; for sound 36, 52 or 72 by its version) come whole boxes (avcC, esds, wave...) up to its
// end, but for fewer than 8 zero bytes (QuickTime may end the list with 32 zero bits). A reader takes a
// description whose size says more than it holds as running on over the tables that follow it.
bool wellFormed(const QByteArray& entry, const QByteArray& handler)
{
    if (entry.size() < 16 || qFromBigEndian<quint32>(entry.constData()) != quint32(entry.size())) return false;
    qint64 fields = 0;
    if (handler == "vide") {
        fields = 86;
    } else if (handler == "soun") {
        const int version = soundVersion(entry);
        fields = version == 0 ? 36 : version == 1 ? 52 : version == 2 ? 72 : -1;
    }
    if (fields < 0 || entry.size() < fields) return false;
    if (fields == 0) return true;
    qint64 at = fields;
    for (const Box& b : boxesIn(entry, fields, entry.size())) at = b.end;
    const QByteArray tail = entry.mid(at);
    return tail.size() < 8 && tail.count('\0') == tail.size();
}

// The clip's one sample description becomes the movie's, where the movie's is well formed: the clip's
// samples are the movie's, which the movie's description tells as the writer's does from the codec's
// parameters, with the extras the writer leaves out, and under the movie's format where the writer
// picks another for the codec (H.263 is "s263" in a 3GP file, "h263" to the writer). Sound is taken
// only in the same format, and in the same version of the description, whose fields tell how the
// sample tables count its samples, or where both count packets (an MP4 file's AAC in version 0, the
// writer's in version 1).
void keepSampleEntry(Node& stsd, const QByteArray& movieEntry, const QByteArray& handler)
{
    const bool sound = handler == "soun";
    if (movieEntry.size() < 16 || stsd.body.size() < 16 || qFromBigEndian<quint32>(stsd.body.constData() + 4) != 1) return;
    const QByteArray entry = stsd.body.mid(8);
    if (qFromBigEndian<quint32>(entry.constData()) != quint32(entry.size())) return;
    if (!wellFormed(movieEntry, handler)) return;
    if (sound && entry.mid(4, 4) != movieEntry.mid(4, 4)) return;
    if (sound && soundVersion(entry) != soundVersion(movieEntry)
        && !(packetsCounted(entry) && (soundVersion(movieEntry) == 0 || packetsCounted(movieEntry))))
        return;
    stsd.body = stsd.body.left(8) + movieEntry;
}

void keepTrack(Node& trak, const MovieHeaders::Track& movie)
{
    if (Node* tkhd = childOf(trak, "tkhd")) keepTrackHeader(*tkhd, movie.tkhd);
    putInPlace(trak, nodeOf(movie.tapt), "tkhd");
    putExtras(trak, movie.trackExtras, "edts");
    if (Node* mdia = childOf(trak, "mdia")) {
        if (Node* mdhd = childOf(*mdia, "mdhd")) keepMediaHeader(*mdhd, movie.mdhd);
        putExtras(*mdia, movie.mediaExtras, "hdlr");
        const Node handler = nodeOf(movie.mediaHandler);
        Node* hdlr = childOf(*mdia, "hdlr");
        const QByteArray kind = hdlr ? handlerType(hdlr->body) : QByteArray();
        if (hdlr && !handler.type.isEmpty() && handlerType(handler.body) == handlerType(hdlr->body)) *hdlr = handler;
        if (Node* minf = childOf(*mdia, "minf")) {
            const Node mediaHeader = nodeOf(movie.mediaInfoHeader);
            if (!mediaHeader.type.isEmpty())
                for (Node& c : minf->children)
                    if (c.type == mediaHeader.type) c = mediaHeader;
            const Node dataHandler = nodeOf(movie.dataHandler);
            if (Node* h = childOf(*minf, "hdlr"); h && !dataHandler.type.isEmpty()) *h = dataHandler;
            putExtras(*minf, movie.infoExtras, "dinf");
            if (Node* stbl = childOf(*minf, "stbl"))
                if (Node* stsd = childOf(*stbl, "stsd")) keepSampleEntry(*stsd, movie.sampleEntry, kind);
        }
    }
    putInPlace(trak, nodeOf(movie.udta));
    putInPlace(trak, nodeOf(movie.meta));
}

quint32 trackIdOf(const Node& trak)
{
    for (const Node& c : trak.children)
        if (c.type == "tkhd") {
            const Timed t = Timed::of(c.body, true);
            return t.ok ? t.mid : 0;
        }
    return 0;
}

// The items of a user data box and what follows the last (QuickTime may end the list with 32 zero
// bits); false where an item does not fit.
bool userDataItems(const QByteArray& body, std::vector<Node>& items, QByteArray& tail)
{
    qint64 at = 0;
    while (at + 8 <= body.size()) {
        const quint32 size = qFromBigEndian<quint32>(body.constData() + at);
        if (size < 8 || size > body.size() - at) return false;
        items.push_back(nodeOf(body.mid(at, size)));
        at += size;
    }
    tail = body.mid(at);
    return true;
}

// The movie's user data, less its chapter list (times of the movie): the clip's own list, where the
// writer wrote one, stays. User data that cannot be read item by item is copied as it is.
void keepUserData(Node& moov, const QByteArray& movieWhole)
{
    const Node movie = nodeOf(movieWhole);
    std::vector<Node> chapters;
    if (const Node* clip = childOf(moov, "udta")) {
        std::vector<Node> own;
        QByteArray ownTail;
        if (userDataItems(clip->body, own, ownTail))
            for (Node& item : own)
                if (item.type == "chpl") chapters.push_back(std::move(item));
    }
    Node udta;
    udta.type = "udta";
    std::vector<Node> items;
    QByteArray tail;
    if (!movie.type.isEmpty() && !userDataItems(movie.body, items, tail)) {
        udta.body = movie.body;
    } else {
        for (const Node& item : items)
            if (item.type != "chpl") udta.body += bytes(item);
        for (const Node& item : chapters) udta.body += bytes(item);
        udta.body += tail;
    }
    if (movie.type.isEmpty() && udta.body.isEmpty()) {
        moov.children.erase(std::remove_if(moov.children.begin(), moov.children.end(), [](const Node& n) { return n.type == "udta"; }),
                            moov.children.end());
        return;
    }
    putInPlace(moov, std::move(udta));
}

} // namespace

std::shared_ptr<const MovieHeaders> movieHeadersOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    auto headers = std::make_shared<MovieHeaders>();
    qint64 budget = kMostCopied;
    const std::vector<Placed> top = placedIn(f, 0, f.size());
    for (const Placed& b : top)
        if (b.type == "uuid" && copiedExtra(b, budget)) headers->fileExtras.push_back(wholeBox(f, b));
    for (const Placed& moov : top) {
        if (moov.type != "moov") continue;
        for (const Placed& b : placedIn(f, moov.begin, moov.end)) {
            if (b.type == "mvhd") headers->mvhd = wholeBox(f, b);
            else if (b.type == "udta") headers->udta = wholeBox(f, b);
            else if (b.type == "meta") headers->meta = wholeBox(f, b);
            if (b.type != "trak") continue;
            MovieHeaders::Track track;
            for (const Placed& t : placedIn(f, b.begin, b.end)) {
                if (t.type == "tkhd") track.tkhd = wholeBox(f, t);
                else if (t.type == "tapt") track.tapt = wholeBox(f, t);
                else if (t.type == "udta") track.udta = wholeBox(f, t);
                else if (t.type == "meta") track.meta = wholeBox(f, t);
                else if (!ownedInTrack(t.type) && copiedExtra(t, budget)) track.trackExtras.push_back(wholeBox(f, t));
                if (t.type != "mdia") continue;
                for (const Placed& m : placedIn(f, t.begin, t.end)) {
                    if (m.type == "mdhd") track.mdhd = wholeBox(f, m);
                    else if (m.type == "hdlr") track.mediaHandler = wholeBox(f, m);
                    else if (!ownedInMedia(m.type) && copiedExtra(m, budget)) track.mediaExtras.push_back(wholeBox(f, m));
                    if (m.type != "minf") continue;
                    for (const Placed& i : placedIn(f, m.begin, m.end)) {
                        if (i.type == "vmhd" || i.type == "smhd" || i.type == "gmhd" || i.type == "nmhd") track.mediaInfoHeader = wholeBox(f, i);
                        else if (i.type == "hdlr") track.dataHandler = wholeBox(f, i);
                        else if (!ownedInInfo(i.type) && copiedExtra(i, budget)) track.infoExtras.push_back(wholeBox(f, i));
                        if (i.type != "stbl") continue;
                        for (const Placed& s : placedIn(f, i.begin, i.end)) {
                            if (s.type != "stsd" || s.end - s.begin < 16 || !copied(s)) continue;
                            const QByteArray stsd = wholeBox(f, s).mid(s.begin - s.start);
                            if (qFromBigEndian<quint32>(stsd.constData() + 4) == 1) track.sampleEntry = stsd.mid(8);
                        }
                    }
                }
            }
            const Node tkhd = nodeOf(track.tkhd);
            const Timed th = Timed::of(tkhd.body, true);
            if (th.ok) headers->tracks[th.mid] = std::move(track);
        }
        break;
    }
    if (headers->mvhd.isEmpty()) return nullptr;
    return headers;
}

bool keepMovieHeaders(const QString& clipPath, const MovieHeaders& movie, const std::vector<TrackPair>& pairs)
{
    QFile f(clipPath);
    if (!f.open(QIODevice::ReadWrite)) return false;
    const std::vector<Placed> top = placedIn(f, 0, f.size());
    // The header must be the file's last box, after the samples, so that nothing points past it.
    if (top.empty() || top.back().type != "moov" || top.back().end != f.size()) return true;
    const Placed& at = top.back();
    std::vector<Node> read;
    if (!parse(wholeBox(f, at), read) || read.size() != 1) return true;
    Node& moov = read.front();
    if (Node* mvhd = childOf(moov, "mvhd")) keepMovieHeader(*mvhd, movie.mvhd);
    // The writer makes a clip's timecode tracks itself (from the time code of its first picture):
    // they take the headers of the movie's timecode tracks, in order.
    std::vector<const MovieHeaders::Track*> timecodes;
    for (const auto& [id, track] : movie.tracks)
        if (handlerType(nodeOf(track.mediaHandler).body) == "tmcd") timecodes.push_back(&track);
    size_t timecodesKept = 0;
    for (Node& trak : moov.children) {
        if (trak.type != "trak") continue;
        const quint32 id = trackIdOf(trak);
        const auto pair = std::find_if(pairs.begin(), pairs.end(), [id](const TrackPair& p) { return p.clip == id; });
        if (pair == pairs.end()) {
            Node* mdia = childOf(trak, "mdia");
            const Node* hdlr = mdia ? childOf(*mdia, "hdlr") : nullptr;
            if (hdlr && handlerType(hdlr->body) == "tmcd" && timecodesKept < timecodes.size()) keepTrack(trak, *timecodes[timecodesKept++]);
            continue;
        }
        const auto found = movie.tracks.find(pair->movie);
        if (found != movie.tracks.end()) keepTrack(trak, found->second);
    }
    keepUserData(moov, movie.udta);
    putInPlace(moov, nodeOf(movie.meta), "udta");
    QByteArray written = bytes(moov);
    // The file's own boxes go after the header, where they move no sample.
    if (!std::any_of(top.begin(), top.end(), [](const Placed& b) { return b.type == "uuid"; }))
        for (const QByteArray& extra : movie.fileExtras) written += extra;
    // Written over the old header, never cut short: a header that shrank is followed by a free box (a
    // file cut shorter has the file system write out its data at once, which costs the split a
    // tenth of its time).
    const qint64 old = at.end - at.start;
    if (written.size() < old) {
        const qint64 gap = old - written.size();
        Node free;
        free.type = "free";
        free.body = QByteArray(int(gap >= 8 ? gap - 8 : gap), '\0');
        written += bytes(free);
    }
    return f.seek(at.start) && f.write(written) == written.size() && f.flush();
}

} // namespace media::internal
