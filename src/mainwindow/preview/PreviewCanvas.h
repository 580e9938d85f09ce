#pragma once
// The thumbnail grid of the screenshots of all playlists.
#include <QWidget>

class PreviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PreviewCanvas(QWidget* parent = nullptr);
    // Empties the grid (stops any rendering first).
    void clear();
};
