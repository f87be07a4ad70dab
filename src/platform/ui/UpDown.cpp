/*
 * Turns a press into one immediate step and then a timed series that lasts until the hold ends.
 * The held direction ties the parts together: the press sets it, the timer slot and the painting
 * read it, and endHold clears it along with the press number and the timer. Press and timer share
 * stepHeld, so either can end the hold after a step. The press number is shared by all spinners.
 */
#include "platform/ui/UpDown.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/Boxes.h"
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOption>
#include <QStylePainter>
#include <algorithm>

namespace {
int pressesSoFar = 0;
int pressHeld = 0;
}

int UpDown::heldPress() { return pressHeld; }

UpDown::UpDown(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    connect(&repeat_, &QTimer::timeout, this, &UpDown::repeatStep);
}

void UpDown::tieTo(QLineEdit* edit, int minimum, int maximum) {
    edit_ = edit;
    minimum_ = minimum;
    maximum_ = maximum;
}

void UpDown::step(int direction) {
    if (edit_) {
        // A text that is no number starts again from the lower bound, as a native spinner does.
        const auto current = parseWholeNumber(edit_->text());
        // Clamping before the step makes a number outside the range count from the nearest bound:
        // within 1 to 10, a written 50 steps down to 9.
        const int64_t value = current ? std::clamp<int64_t>(*current, minimum_, maximum_) : minimum_;
        const int64_t next = std::clamp<int64_t>(value + direction, minimum_, maximum_);
        // At a bound the text stays untouched, but the signal below is still emitted.
        if (!current || next != *current) edit_->setText(QString::number(next));
    }
    Q_EMIT stepped(direction);
}

void UpDown::repeatStep() {
    // The first repeat waits 400 ms after the press, later ones 50 ms.
    repeat_.setInterval(50);
    if (heldDirection_ != 0) stepHeld();
}

void UpDown::stepHeld() {
    const int errors = Boxes::errorsShown();
    step(heldDirection_);
    // An error box takes the mouse, so the button's release never reaches the spinner: the
    // hold ends with the box.
    if (Boxes::errorsShown() != errors) endHold();
}

void UpDown::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    heldDirection_ = e->position().y() < height() / 2.0 ? 1 : -1;
    // Numbers run from 1 to 1000000 and then start at 1 again, so 0 stays free to mean no press.
    pressHeld = pressesSoFar = pressesSoFar % 1000000 + 1;
    update();
    stepHeld();
    // The first step may already have ended the hold, and then the timer must stay off.
    if (heldDirection_ != 0) repeat_.start(400);
}

void UpDown::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) endHold();
}

void UpDown::endHold() {
    if (heldDirection_ == 0 && !repeat_.isActive()) return;
    heldDirection_ = 0;
    pressHeld = 0;
    repeat_.stop();
    update();
}

void UpDown::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    // Two small push buttons, one in each half, the held one drawn pressed.
    const QRect up(0, 0, width(), height() / 2);
    // The lower half takes the odd pixel: a height of 25 splits into 12 and 13.
    const QRect down(0, height() / 2, width(), height() - height() / 2);
    for (const auto& [rect, arrow, direction] :
         {std::tuple{up, QStyle::PE_IndicatorArrowUp, 1}, std::tuple{down, QStyle::PE_IndicatorArrowDown, -1}}) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = rect;
        button.state |= heldDirection_ == direction ? QStyle::State_Sunken : QStyle::State_Raised;
        p.drawPrimitive(QStyle::PE_PanelButtonBevel, button);
        QStyleOption arrowOpt;
        arrowOpt.initFrom(this);
        arrowOpt.rect = rect.adjusted(2, 1, -2, -1);
        p.drawPrimitive(arrow, arrowOpt);
    }
}
