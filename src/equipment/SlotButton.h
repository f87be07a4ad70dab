#pragma once
#include "sheet/SlotNumbers.h"
#include <QPushButton>

// A slot: the button the player sees and clicks, and the numbers of its content. An item slot
// is occupied while enabled, a buff slot while shown; both flags are the button's own, never
// derived from the window (Qt reports every child of a hidden or disabled window as such).
class SlotButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { Item, Buff };
    SlotButton(Kind kind, const QString& name, const QString& caption, QWidget* parent);

    Kind kind() const { return kind_; }
    bool occupied() const;
    SlotNumbers numbers;

private:
    Kind kind_;
};
