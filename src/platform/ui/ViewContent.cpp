/*
 * Stretches the direct children on every resize, then moves the pinned displays by the gaps
 * measured when they were pinned.
 */
#include "platform/ui/ViewContent.h"
#include <QScrollArea>

ViewContent::ViewContent(QScrollArea* area) {
    area->setWidgetResizable(true);
    area->setWidget(this);
}

void ViewContent::pinRight(QWidget* display) {
    const int gap = display->parentWidget()->width() - display->x() - display->width();
    pinned_.emplace_back(display, gap);
    place(display, gap);
}

void ViewContent::place(QWidget* display, int gap) {
    display->move(display->parentWidget()->width() - gap - display->width(), display->y());
}

void ViewContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->resize(width() - child->x(), child->height());
    // This comes after the stretching because a display's place is counted from its parent's new
    // width.
    for (const auto& [display, gap] : pinned_) place(display, gap);
}
