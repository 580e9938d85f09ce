#pragma once
// The items of the thumbnail grid and the picture file previewer.
#include "media/Turn.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

// An item of the grid: renders its own preview for a cell size, hands it to the painter,
// remembers where it was drawn and tells whether a point lies on it.
class PreviewableObject {
public:
    virtual ~PreviewableObject() = default;
    virtual void update(int width, int height) = 0;
    virtual bool hit(int x, int y) const = 0;
    virtual QImage currentImage() const = 0;   // a null image while it has none
    virtual void setXY(int x, int y) = 0;
};

namespace previews {

// The size a picture of the given size gets in a cell of w x h: fitted to (w - 4) by the width when it is
// wider than tall, else to (h - 4) by the height; the factor is single precision and the sides are truncated.
// Never smaller than 1 x 1, so tiny cells and flat pictures still give a picture.
QSize fit(QSize picture, int w, int h);

// What a picture file's preview is cached by: its path, its modification time and the cell size.
struct Key {
    QString path;
    qint64 mtime = 0;
    int w = 0;
    int h = 0;
    bool isNull() const { return w == 0; }
};

// The shape of a picture file's pixels, width : height, as its header tells it and players take it:
// a JPEG's JFIF density (ffmpeg writes a movie's pixel shape there, as the import's grabs made before
// they were made square did); square when the file says nothing else or cannot be read.
media::PixelShape pixelShape(const QString& path);

// Makes (or takes from the cache) the preview of a picture file for a cell of w x h, at the shape
// players show it (pixelShape: the height kept, the width scaled by the pixels' shape). The picture is decoded
// at the preview's size, never at full size. A file that cannot be read as a picture gives the caution
// picture. Safe to call from any thread.
QImage render(const QString& path, int w, int h, Key* key = nullptr);
// The cached preview for a key, or a null image when it is not (or no longer) in the cache.
QImage cached(const Key& key);
// The 32 x 32 caution picture shown for files that are no pictures.
QImage caution();
// The cache keeps previews up to this many bytes, least recently used first out.
constexpr qint64 kDefaultCacheBudget = 64 * 1024 * 1024;
void setCacheBudget(qint64 bytes);
qint64 cacheBudget();
qint64 cacheBytes();   // what the cached previews take now
void clearCache();
// How many previews for a cell of w x h the cache holds at once, with room to spare for the pictures of the
// size before (which the grid shows scaled until the new ones are ready).
int cacheHolds(int w, int h);
// Keeps the memory of the decoding threads in bounds: few malloc arenas, free pages handed back.
void boundMemory();
void releaseFreeMemory();
// How many pictures were decoded from their files so far (for checks and benchmarks).
qint64 decodeCount();

} // namespace previews

// The item for one picture file.
class FilePreviewer : public PreviewableObject {
public:
    explicit FilePreviewer(const QString& file) : filePtr(file) {}

    void update(int width, int height) override;
    bool hit(int hx, int hy) const override;
    QImage currentImage() const override;
    void setXY(int x, int y) override { x_ = x; y_ = y; }

    // Takes the preview for a cell of width x height when the cache holds it; false (and no change) otherwise.
    bool takeCached(int width, int height);
    // Drops the preview: the next paint that shows the item renders it anew.
    void forget() { key_ = previews::Key(); lastUpdatedRez_ = 0; }

    int lastUpdatedRez() const { return lastUpdatedRez_; }
    QSize previewSize() const { return size_; }
    QPoint position() const { return QPoint(x_, y_); }   // where the painter last drew it

    const QString filePtr;   // the picture file

private:
    previews::Key key_;
    QSize size_;
    int x_ = 0;
    int y_ = 0;
    int lastUpdatedRez_ = 0;
};
