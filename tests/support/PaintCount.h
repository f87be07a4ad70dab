#pragma once
#include <QEvent>
#include <QObject>

// Counts the paint events of the widget it is installed on as an event filter.
struct PaintCount : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
};
