#pragma once
// The thumbnail-size slider, which also tells when the user lets go of it.
#include <QSlider>

class cSlider : public QSlider {
    Q_OBJECT
public:
    explicit cSlider(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {}
};
