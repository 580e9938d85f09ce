#pragma once
// The three shadow pictures drawn around every preview of a grid, made once and shared.
#include <QImage>

namespace PreviewCanvasGlobals {
// Each is made on its first call from its resource picture: as dark as the picture is dark, as opaque
// as it is dark. A null image when the resource picture is missing (the grid then draws no shadow).
QImage getRightShadow();
QImage getLowerShadow();
QImage getCornerShadow();
} // namespace PreviewCanvasGlobals
