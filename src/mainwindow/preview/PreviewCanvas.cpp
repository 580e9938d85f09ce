#include "mainwindow/preview/PreviewCanvas.h"

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent) {}

void PreviewCanvas::clear() {}
