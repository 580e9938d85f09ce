#pragma once
// A small pair of up and down arrows beside a number field: a press on the upper half emits Up(),
// on the lower half Down(). The arrows never take the keyboard focus.
#include <QWidget>

class UpDownArrows : public QWidget {
    Q_OBJECT
public:
    explicit UpDownArrows(QWidget* parent = nullptr);
signals:
    void Up();
    void Down();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
};
