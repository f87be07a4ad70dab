#include "equipment/SlotPanel.h"
#include "equipment/Requirements.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/FitCaption.h"
#include "platform/ui/Guard.h"
#include "sheet/Sheet.h"
#include <QFrame>
#include <QLabel>

namespace {

struct ItemSlotPlace {
    const char* name;
    const char* caption;
    QRect geometry;
};

// Canonical order, which the requirement sweep also uses.
const std::array<ItemSlotPlace, SlotPanel::ItemSlotCount> itemPlaces = {{
    {"Helm", "Шлем", {7, 4, 50, 16}},
    {"Amul", "Амулет", {7, 25, 50, 16}},
    {"Shit", "Щит", {7, 67, 50, 16}},
    {"Body", "Тело", {67, 67, 51, 16}},
    {"Perchi", "Перчатки", {127, 67, 51, 16}},
    {"Bras1", "Браслет", {7, 88, 50, 16}},
    {"Bras2", "Браслет", {127, 88, 51, 16}},
    {"Poyas", "Пояс", {67, 88, 51, 16}},
    {"Ponozi", "Штаны", {67, 109, 51, 16}},
    {"Sapogi", "Сапоги", {67, 151, 51, 16}},
    {"Kol1", "Кольцо", {7, 109, 50, 16}},
    {"Kol2", "Кольцо", {7, 130, 50, 16}},
    {"Kol3", "Кольцо", {127, 109, 51, 16}},
    {"Kol4", "Кольцо", {127, 130, 51, 16}},
}};

struct CombatPlace {
    const char* label;
    const char* caption;
    const char* hint;
    QPoint labelAt;
    const char* display;
    QPoint displayAt;
};

const std::array<CombatPlace, CombatCount> combatPlaces = {{
    {"Label28", "ФА", "Физическая атака", {10, 20}, "FA_In", {36, 20}},
    {"Label30", "ФЗ", "Физическая защита", {10, 45}, "FD_In", {36, 45}},
    {"Label32", "МА", "Магическая атака", {117, 20}, "MA_In", {143, 20}},
    {"Label31", "МЗ", "Магическая защита", {117, 45}, "MD_In", {143, 45}},
}};

}

SlotPanel::SlotPanel(QWidget* page, Sheet& sheet, QWidget* window) : QObject(page), sheet_(sheet), window_(window) {
    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("SlotPanel"));
    panel->setGeometry(2, 249, 262, 255);

    for (int i = 0; i < ItemSlotCount; ++i) {
        const ItemSlotPlace& place = itemPlaces[i];
        auto* slot = new SlotButton(SlotButton::Kind::Item, QString::fromLatin1(place.name),
                                    QString::fromUtf8(place.caption), panel);
        slot->setGeometry(place.geometry);
        widenToCaption(slot);
        connect(slot, &QPushButton::clicked, this, [this, slot] { guarded(window_, [&] { Mu(slot); }); });
        items_[i] = slot;
    }
    for (int i = 0; i < BuffSlotCount; ++i) {
        auto* slot = new SlotButton(SlotButton::Kind::Buff, QStringLiteral("Mut%1").arg(i + 1),
                                    QStringLiteral("Мутатор"), panel);
        // Mut1 at the bottom, Mut10 at the top: the column fills from the bottom up.
        slot->setGeometry(207, 193 - 21 * i, 50, 16);
        widenToCaption(slot);
        buffs_[i] = slot;
    }

    auto* combat = new QFrame(panel);
    combat->setObjectName(QStringLiteral("Panel42"));
    combat->setGeometry(1, 173, 203, 78);
    combat->setFrameStyle(QFrame::Panel | QFrame::Raised);
    combat->setLineWidth(2);
    // The lowered inner bevel, under the labels made after it.
    auto* inner = new QFrame(combat);
    inner->setGeometry(2, 2, 203 - 4, 78 - 4);
    inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    inner->setLineWidth(2);
    for (int i = 0; i < CombatCount; ++i) {
        const CombatPlace& place = combatPlaces[i];
        auto* caption = new QLabel(QString::fromUtf8(place.caption), combat);
        caption->setObjectName(QString::fromLatin1(place.label));
        caption->move(place.labelAt);
        caption->setToolTip(QString::fromUtf8(place.hint));
        auto* display = new QLabel(QStringLiteral("0"), combat);
        display->setObjectName(QString::fromLatin1(place.display));
        display->setGeometry(QRect(place.displayAt, QSize(46, 17)));
        display->setAlignment(Qt::AlignCenter);
        display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        combatValues_[i] = display;
    }

    std::vector<const SlotNumbers*> itemNumbers, buffNumbers;
    for (SlotButton* slot : items_) itemNumbers.push_back(&slot->numbers);
    for (SlotButton* slot : buffs_) buffNumbers.push_back(&slot->numbers);
    sheet_.setSlots(std::move(itemNumbers), std::move(buffNumbers));
}

SlotButton* SlotPanel::itemSlot(const QString& name) const {
    for (SlotButton* slot : items_)
        if (slot->objectName() == name) return slot;
    return nullptr;
}

void SlotPanel::ClearItemSlot(SlotButton* slot) {
    slot->setToolTip(QString());
    slot->numbers.clear();
    slot->setEnabled(false);
}

void SlotPanel::fillItemSlot(SlotButton* slot, const SlotNumbers& numbers, const QString& itemName) {
    slot->setToolTip(itemName + QStringLiteral(" (нажать, чтобы снять)"));
    slot->numbers = numbers;
    slot->numbers.Rang = 0;
    slot->numbers.Rod = 0;
    slot->setEnabled(true);
}

void SlotPanel::Mu(SlotButton* slot) {
    ClearItemSlot(slot);
    sheet_.RefreshSheet();
    RefreshCombatValues();
}

void SlotPanel::RefreshCombatValues() {
    for (int value = 0; value < CombatCount; ++value) {
        int64_t items = 0;
        for (SlotButton* slot : items_) items += slot->numbers.DastCombat[value];
        int64_t buffs = 0;
        for (SlotButton* slot : buffs_)
            buffs += sheet_.WithPenalty(slot->numbers.DastCombat[value], slot->numbers.Rang);
        const int32_t itemShare = saturate(items), buffShare = saturate(buffs);
        combatValues_[value]->setText(decimal(addSaturated(itemShare, buffShare)));
        combatValues_[value]->setToolTip(
            QStringLiteral("... из них %1 даёт обкаст и %2 даёт шмот").arg(buffShare).arg(itemShare));
    }
}

void SlotPanel::DropUnmetItems() {
    // One pass against the totals the calling recomputation has just made; taking one item off
    // does not change the tests of the slots after it in the same pass.
    bool tookOff = false;
    for (SlotButton* slot : items_) {
        if (!slot->occupied() || meetsRequirements(slot->numbers, sheet_.state())) continue;
        ClearItemSlot(slot);
        tookOff = true;
    }
    if (!tookOff) return;
    sheet_.RefreshSheet();
    RefreshCombatValues();
}
