#pragma once
class QWidget;
// The whole window's opacity, 0.0 (transparent) to 1.0 (opaque), passed on as given.
void setOpacity(QWidget* window, float alpha);
