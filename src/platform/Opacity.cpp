/*
 * Sets the opacity of the top-level window that holds the given widget.
 */
#include "platform/Opacity.h"

#include <QWidget>

void setOpacity(QWidget* window, float alpha)
{
    if (window) window->window()->setWindowOpacity(double(alpha));
}
