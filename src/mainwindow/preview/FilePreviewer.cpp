#include "mainwindow/preview/PreviewableObject.h"

#include <QCache>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <atomic>
#include <climits>
#include <cmath>
#include <malloc.h>

namespace previews {

namespace {
QMutex g_mutex;
QCache<QString, QImage>& cache()
{
    static QCache<QString, QImage> c(int(kDefaultCacheBudget / 1024));   // cost in KB
    return c;
}
std::atomic<qint64> g_decodes{0};

QString keyText(const Key& k)
{
    return k.path + QChar(0x1f) + QString::number(k.mtime) + QChar(0x1f) + QString::number(k.w) + QChar(0x1f)
           + QString::number(k.h);
}

void remember(const Key& k, const QImage& img)
{
    QMutexLocker lock(&g_mutex);
    cache().insert(keyText(k), new QImage(img), int(img.sizeInBytes() / 1024) + 1);
}

QImage makeCaution()
{
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    tri.moveTo(16, 2);
    tri.lineTo(30.5, 29);
    tri.lineTo(1.5, 29);
    tri.closeSubpath();
    p.setPen(QPen(QColor(120, 90, 0), 1.5));
    p.setBrush(QColor(250, 200, 30));
    p.drawPath(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(14.5, 10, 3, 11), 1.5, 1.5);
    p.drawEllipse(QRectF(14.5, 23, 3, 3));
    return img;
}
} // namespace

QSize fit(QSize pic, int w, int h)
{
    if (pic.width() <= 0 || pic.height() <= 0) return QSize(1, 1);
    const float s = pic.height() < pic.width() ? float(double(w - 4) / pic.width())
                                               : float(double(h - 4) / pic.height());
    const int nw = int(pic.width() * double(s));
    const int nh = int(pic.height() * double(s));
    return QSize(qMax(1, nw), qMax(1, nh));
}

QImage caution()
{
    static const QImage img = makeCaution();
    return img;
}

QImage cached(const Key& key)
{
    if (key.isNull()) return QImage();
    QMutexLocker lock(&g_mutex);
    QImage* img = cache().object(keyText(key));
    return img ? *img : QImage();
}

void setCacheBudget(qint64 bytes)
{
    QMutexLocker lock(&g_mutex);
    cache().setMaxCost(int(qMax<qint64>(1, bytes / 1024)));
}

qint64 cacheBudget()
{
    QMutexLocker lock(&g_mutex);
    return qint64(cache().maxCost()) * 1024;
}

qint64 cacheBytes()
{
    QMutexLocker lock(&g_mutex);
    return qint64(cache().totalCost()) * 1024;
}

int cacheHolds(int w, int h)
{
    const qint64 preview = qint64(qMax(1, w - 4)) * qMax(1, h - 4) * 4 + 1024;
    return int(qMin<qint64>(INT_MAX, cacheBudget() * 3 / 4 / preview));
}

void boundMemory()
{
    // Every thread that allocates gets a malloc arena of its own by default, and the pages that freed previews
    // leave in them stay with the process. Two arenas are plenty for a few decoding threads.
    static const bool once = [] { return mallopt(M_ARENA_MAX, 2) == 1; }();
    Q_UNUSED(once);
}

void releaseFreeMemory() { malloc_trim(0); }

void clearCache()
{
    QMutexLocker lock(&g_mutex);
    cache().clear();
}

qint64 decodeCount() { return g_decodes.load(); }

media::PixelShape pixelShape(const QString& path)
{
    // A JFIF file begins with its APP0 segment: FF D8, FF E0, its length, "JFIF\0", the version,
    // the unit, then the horizontal and vertical densities (two bytes each). With unit 0 the
    // densities give no resolution, only the pixels' shape: ffmpeg writes a picture's pixel shape
    // so, and reads it back so. Dots per inch or per centimetre say nothing of the shape.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = f.read(18);
    if (head.size() < 18 || !head.startsWith("\xFF\xD8\xFF\xE0") || head.mid(6, 5) != QByteArray("JFIF\0", 5)) return {};
    if (head[13] != 0) return {};
    auto word = [&](int at) { return int(uchar(head[at])) << 8 | int(uchar(head[at + 1])); };
    return media::pixelShapeOf(word(14), word(16));
}

QImage render(const QString& path, int w, int h, Key* keyOut)
{
    const QFileInfo fi(path);
    Key key{path, fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : -1, w, h};
    if (keyOut) *keyOut = key;
    QImage img = cached(key);
    if (!img.isNull()) return img;

    ++g_decodes;
    // A file nobody may read is unreadable, also to a program that could read it all the same.
    const auto readBits = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (fi.isFile() && (fi.permissions() & readBits)) {
        QImageReader reader(path);
        reader.setAutoTransform(false);
        const QSize full = reader.size();
        const media::PixelShape shape = pixelShape(path);
        if (full.isValid() && !full.isEmpty()) {
            const QSize target = fit(shape.widened(full), w, h);
            reader.setScaledSize(target);
            img = reader.read();
            if (!img.isNull() && img.size() != target)
                img = img.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else if (!full.isValid()) {
            // A format that cannot tell its size before reading: read it whole once, then scale.
            const QImage whole = reader.read();
            if (!whole.isNull() && whole.width() > 0 && whole.height() > 0)
                img = whole.scaled(fit(shape.widened(whole.size()), w, h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    if (img.isNull()) {
        img = caution();
    } else if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32_Premultiplied) {
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
    }
    remember(key, img);
    return img;
}

} // namespace previews

void FilePreviewer::update(int width, int height)
{
    // The same width keeps the preview made for it (the height is not compared), while it is still at hand.
    if (width == lastUpdatedRez_ && !previews::cached(key_).isNull()) return;
    const QImage img = previews::render(filePtr, width, height, &key_);
    size_ = img.size();
    lastUpdatedRez_ = width;
}

bool FilePreviewer::takeCached(int width, int height)
{
    const QFileInfo fi(filePtr);
    const previews::Key key{filePtr, fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : -1, width, height};
    const QImage img = previews::cached(key);
    if (img.isNull()) return false;
    key_ = key;
    size_ = img.size();
    lastUpdatedRez_ = width;
    return true;
}

bool FilePreviewer::hit(int hx, int hy) const
{
    if (lastUpdatedRez_ == 0) return false;
    return x_ <= hx && hx <= x_ + size_.width() && y_ <= hy && hy <= y_ + size_.height();
}

QImage FilePreviewer::currentImage() const
{
    if (lastUpdatedRez_ == 0) return QImage();
    return previews::cached(key_);
}
