#pragma once
#include <QObject>

class QPushButton;
class QWidget;
class Sheet;
class SlotPanel;
class Table;

// Casting buffs into the ten buff slots and removing them again.
class BuffCasting : public QObject {
    Q_OBJECT
public:
    BuffCasting(Sheet& sheet, SlotPanel& slots, QWidget* window);

    // The catalogue whose current row "Кастануть" (`kastanut`) casts.
    void castFrom(Table& buffs, QPushButton* kastanut);

    // Casts the current catalogue buff into the first slot that is empty or holds a buff of the
    // same kinship, then recomputes. With all ten slots taken by unrelated buffs, or no current
    // row, nothing is cast; the recomputations run all the same.
    void KastanutClick();
    // A click on buff slot `slot` (0 for Mut1): empties and hides it, then recomputes.
    void Mut1Click(int slot);

private:
    Sheet& sheet_;
    SlotPanel& slots_;
    QWidget* window_;
    Table* buffs_ = nullptr;
};
