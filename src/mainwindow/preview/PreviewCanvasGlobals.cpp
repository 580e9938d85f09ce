/*
 * Builds each shadow picture once from its resource picture, turning darkness into opacity, and
 * returns copies of the stored result.
 */
#include "mainwindow/preview/PreviewCanvasGlobals.h"

#include "platform/Resources.h"

namespace PreviewCanvasGlobals {

namespace {
QImage makeShadow(const char* name)
{
    // Converting first lets each scan line be read as 32-bit QRgb values; a missing resource stays
    // null and is caught below.
    const QImage source = res::picture(QString::fromLatin1(name)).convertToFormat(QImage::Format_ARGB32);
    if (source.isNull()) return QImage();
    QImage shadow(source.size(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            // White is fully transparent, black fully opaque, grey in between.
            const int alpha = (255 - qGray(in[x])) * qAlpha(in[x]) / 255;
            // The colour is kept; for example, grey 128 at full opacity gives alpha (255 - 128) *
            // 255 / 255 = 127.
            out[x] = qRgba(qRed(in[x]), qGreen(in[x]), qBlue(in[x]), alpha);
        }
    }
    // The pixels were written unpremultiplied, so this conversion multiplies each colour by its
    // new alpha.
    return shadow.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
} // namespace

QImage getRightShadow()
{
    // A function-local static is built on the first call only, and C++ makes that construction
    // thread-safe.
    static const QImage img = makeShadow("rightPrevShadow.png");
    return img;
}

QImage getLowerShadow()
{
    static const QImage img = makeShadow("lowerPrevShadow.png");
    return img;
}

QImage getCornerShadow()
{
    static const QImage img = makeShadow("cornerPrevShadow.png");
    return img;
}

} // namespace PreviewCanvasGlobals
