#pragma once
#include "rules/Character.h"
#include <QObject>
#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QWidget;
class UpDown;

// The steps that follow every recomputation of the sheet, in this fixed order. The main window
// fills them in with the subsystems that own them.
struct RefreshSteps {
    std::function<void()> showSlots;       // the slot buttons and their hints
    std::function<void()> dropUnmetItems;  // the requirement sweep
    std::function<void()> refilterItems;   // the item list's filter, which may follow the totals
    std::function<void()> refilterBuffs;   // the buff list's filter, likewise
    std::function<void()> showItem;        // the item requirement view
    std::function<void()> showBuff;        // the buff requirement view
};

// The character sheet: the one Character of the program, the character block of the main page
// (levels, pools, stat boxes with their spinners and the typing box) and the central
// recomputation. The widgets show the character; the rules compute from it.
class Sheet : public QObject {
    Q_OBJECT
public:
    // Builds the character block on `page`. Errors are shown over `window`.
    Sheet(QWidget* page, QWidget* window);

    const Character& character() const { return character_; }
    // For the subsystems that change the character; each change ends in RefreshSheet.
    Character& character() { return character_; }
    // The totals as the last RefreshSheet made them: what the lists, views and the sweep read.
    const StatValues& totals() const { return totals_; }

    void setRefreshSteps(RefreshSteps steps) { steps_ = std::move(steps); }
    // The levels decide the rank penalty of the cast buffs, so after a change of level the
    // combat values are recomputed too, not only at the next change of the slots.
    void setRefreshCombatValues(std::function<void()> refresh) { refreshCombatValues_ = std::move(refresh); }

    void RefreshSheet();
    void Edit1Change();
    // Puts back a character the player had (undo, redo) and shows it. The level edits get its
    // levels without running their change handling, so nothing is read back or refused, and the
    // sweep is left out: the state is taken back exactly as it was.
    void restoreCharacter(const Character& character);
    int32_t CharacterRank() const;
    int32_t WithPenalty(int32_t value, int32_t rang) const;

    QLineEdit* titleEdit() const { return edit1_; }
    QLineEdit* degreeEdit() const { return edit2_; }

    // One spinner step of a stat (+1 up, -1 down), and the typing box.
    void UpDownSChangingEx(int stat, int direction);
    void SilaInClick(int stat);
    void Edit3Enter();

Q_SIGNALS:
    // At the end of every RefreshSheet, for views of the character outside the cascade.
    void characterChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLevels(QWidget* page);
    void buildStats(QWidget* page);

    QWidget* window_;
    Character character_;
    StatValues totals_{};
    RefreshSteps steps_;
    std::function<void()> refreshCombatValues_;

    QLineEdit* edit1_ = nullptr;
    QLineEdit* edit2_ = nullptr;
    QLabel* titleFree_ = nullptr;
    QLabel* degreeFree_ = nullptr;
    std::array<QLabel*, StatCount> statBoxes_{};
    QLineEdit* typingBox_ = nullptr;
    int typedStat_ = -1;  // which stat the open typing box edits
};
