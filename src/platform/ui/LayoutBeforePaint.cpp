/*
 * Follows the view to its window at each show and, on the window's update request, which comes
 * before painting, runs the layout so that its result lands in the same frame.
 */
#include "platform/ui/LayoutBeforePaint.h"
#include <QEvent>
#include <QWidget>

LayoutBeforePaint::LayoutBeforePaint(QWidget* view, std::function<void()> layOut)
    : QObject(view), view_(view), layOut_(std::move(layOut)) {
    view->installEventFilter(this);
}

bool LayoutBeforePaint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Show && window_ != view_->window()) {
        if (window_) window_->removeEventFilter(this);
        window_ = view_->window();
        window_->installEventFilter(this);
    } else if (watched == window_ && event->type() == QEvent::UpdateRequest && view_->isVisible()) {
        layOut_();
    }
    return false;
}
