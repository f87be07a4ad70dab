#pragma once
#include "sheet/CharacterState.h"
#include "sheet/SlotNumbers.h"
#include <QObject>
#include <array>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QWidget;
class UpDown;

// The steps that follow every recomputation of the sheet, in this fixed order. The main window
// fills them in with the subsystems that own them.
struct RefreshSteps {
    std::function<void()> DropUnmetItems;
    std::function<void()> N6Click;
    std::function<void()> N23Click;
    std::function<void()> DBLookupListBox1Click;
    std::function<void()> DBLookupListBox2Click;
};

// The character sheet: the character record, the character block of the main page (levels,
// pools, stat boxes with their spinners and the typing box) and the central recomputation.
class Sheet : public QObject {
    Q_OBJECT
public:
    // Builds the character block on `page`. Errors are shown over `window`.
    Sheet(QWidget* page, QWidget* window);

    CharacterState& state() { return state_; }
    const CharacterState& state() const { return state_; }

    // The slots whose numbers the totals add up: fourteen item slots, ten buff slots.
    void setSlots(std::vector<const SlotNumbers*> itemSlots, std::vector<const SlotNumbers*> buffSlots);
    void setRefreshSteps(RefreshSteps steps) { steps_ = std::move(steps); }
    // The levels decide the rank penalty of the cast buffs, so after a change of level the
    // combat values are recomputed too, not only at the next change of the slots.
    void setRefreshCombatValues(std::function<void()> refresh) { refreshCombatValues_ = std::move(refresh); }

    void RefreshSheet();
    void Edit1Change();
    int32_t CharacterRank() const;
    int32_t WithPenalty(int32_t value, int32_t rang) const;

    QLineEdit* titleEdit() const { return edit1_; }
    QLineEdit* degreeEdit() const { return edit2_; }

    // One spinner step of a stat (+1 up, -1 down), and the typing box.
    void UpDownSChangingEx(int stat, int direction);
    void SilaInClick(int stat);
    void Edit3Enter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLevels(QWidget* page);
    void buildStats(QWidget* page);

    QWidget* window_;
    CharacterState state_;
    RefreshSteps steps_;
    std::function<void()> refreshCombatValues_;
    std::vector<const SlotNumbers*> itemSlots_;
    std::vector<const SlotNumbers*> buffSlots_;

    QLineEdit* edit1_ = nullptr;
    QLineEdit* edit2_ = nullptr;
    QLabel* titleFree_ = nullptr;
    QLabel* degreeFree_ = nullptr;
    std::array<QLabel*, StatCount> statBoxes_{};
    QLineEdit* edit3_ = nullptr;
    int edit3Stat_ = -1;  // which stat the open typing box edits
};
