#pragma once
#include <QObject>

class Sheet;
class SlotButton;
class SlotPanel;
class QWidget;

// Casting buffs into the ten buff slots and removing them again.
class BuffCasting : public QObject {
    Q_OBJECT
public:
    BuffCasting(Sheet& sheet, SlotPanel& slots, QWidget* window);

    // A click on a buff slot: empties and hides it, then recomputes.
    void Mut1Click(SlotButton* slot);

private:
    Sheet& sheet_;
    SlotPanel& slots_;
    QWidget* window_;
};
