/*
 * Starts a slot button empty, disabled for an item or hidden for a buff, and reads occupancy back
 * from that same flag.
 */
#include "equipment/SlotButton.h"

SlotButton::SlotButton(Kind kind, const QString& name, const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), kind_(kind) {
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    if (kind == Kind::Item)
        setEnabled(false);
    else
        hide();
}

bool SlotButton::occupied() const {
    if (kind_ == Kind::Item) return !testAttribute(Qt::WA_ForceDisabled);
    return !isHidden();
}
