/*
 * Fills the item column of a page from two constant tables: each entry becomes a row in a scroll
 * area, with a label bound to one column of the item table. Choosing a list row runs
 * DBLookupListBox1Click, which weighs the item's requirements against the sheet's character and
 * totals, lets RowStack lay out the rows and passes the row count on to PlaceNadetButton. The
 * button appears only when nothing is missing, and NadetClick then stores the current item in a
 * character slot and refreshes the sheet before the combat values.
 */
#include "equipment/ItemView.h"
#include "equipment/SlotPanel.h"
#include "platform/table/Table.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/BoundLabel.h"
#include "platform/ui/Colours.h"
#include "platform/ui/Guard.h"
#include "platform/ui/RowStack.h"
#include "platform/ui/TableListView.h"
#include "platform/ui/ViewContent.h"
#include "rules/CatalogueRows.h"
#include "rules/SlotChoice.h"
#include "sheet/Sheet.h"
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Captions hold Cyrillic text and are decoded as UTF-8; the column and object names are plain
// ASCII and go through fromLatin1.
struct Row {
    const char* panel;
    const char* caption;
    const char* column;
    const char* display;
    const char* missing;  // requirement rows only
};

// The order is tied to the array current in DBLookupListBox1Click: entry i is compared with
// current[i], so a row moved here must move there too.
const std::array<Row, ItemView::RequirementCount> requirementRows = {{
    {"Panel1", " Титул", "TrTitul", "DBText1", "StaticText12"},
    {"Panel2", " Степень", "TrStepen", "DBText2", "StaticText10"},
    {"Panel3", " Силы", "TrS", "DBText3", "StaticText13"},
    {"Panel4", " Ловкость", "TrL", "DBText4", "StaticText23"},
    {"Panel5", " Меткость", "TrMt", "DBText5", "StaticText25"},
    {"Panel6", " Выносливость", "TrVn", "DBText6", "StaticText27"},
    {"Panel7", " Землю", "TrZ", "DBText7", "StaticText29"},
    {"Panel8", " Воздух", "TrVz", "DBText8", "StaticText8"},
    {"Panel9", " Воду", "TrVd", "DBText9", "StaticText9"},
    {"Panel10", " Огонь", "TrO", "DBText10", "StaticText11"},
}};

// The position decides the colour: the constructor paints the first eight rows green and those
// from DastFA on blue. A bonus inserted among the first eight needs that limit raised.
const std::array<Row, ItemView::BonusCount> bonusRows = {{
    {"Panel13", " Силу", "DastS", "DBText11", nullptr},
    {"Panel14", " Ловкость", "DastL", "DBText12", nullptr},
    {"Panel15", " Меткость", "DastMt", "DBText13", nullptr},
    {"Panel16", " Выносливость", "DastVn", "DBText14", nullptr},
    {"Panel17", " Землю", "DastZ", "DBText15", nullptr},
    {"Panel18", " Воздух", "DastVz", "DBText16", nullptr},
    {"Panel19", " Воду", "DastVd", "DBText17", nullptr},
    {"Panel20", " Огонь", "DastO", "DBText18", nullptr},
    {"Panel21", " Физическую атаку", "DastFA", "DBText19", nullptr},
    {"Panel22", " Физическую защиту", "DastFD", "DBText20", nullptr},
    {"Panel23", " Магическую атаку", "DastMA", "DBText21", nullptr},
    {"Panel24", " Магическую защиту", "DastMD", "DBText22", nullptr},
    {"Panel25", " Жизней", "DastHeals", "DBText23", nullptr},
    {"Panel26", " Праны", "DastPran", "DBText24", nullptr},
}};

// Returns its argument so that a label can be created, placed and stored in one expression.
QLabel* rightAligned(QLabel* label, QRect geometry) {
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}

// Items, sheet and slots are kept as references, so they must outlive this object, which the page
// owns as its QObject parent.
ItemView::ItemView(QWidget* page, Table& items, Sheet& sheet, SlotPanel& slots, QWidget* window)
    : QObject(page), items_(items), sheet_(sheet), slots_(slots), window_(window) {
    auto* heading = new QLabel(QStringLiteral("Шмот"), page);
    heading->setObjectName(QStringLiteral("ItemListHeading"));
    heading->setGeometry(280, 5, 200, 17);
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    list_ = new TableListView(&items_, page);
    list_->setObjectName(QStringLiteral("DBLookupListBox1"));
    list_->setGeometry(280, 25, 200, 160);
    list_->setToolTip(QStringLiteral("Список шмота. Правая кнопка - дополнительное меню."));
    connect(list_, &TableListView::rowChosen, this, [this] { guarded(window_, [&] { DBLookupListBox1Click(); }); });

    area_ = new QScrollArea(page);
    area_->setObjectName(QStringLiteral("ScrollBox1"));
    area_->setGeometry(280, 195, 200, 270);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new ViewContent(area_);

    requirementHeader_ = viewRow(content, "Panel11", QStringLiteral("Требует     [еще требуется]"), Colours::yellow());
    bonusHeader_ = viewRow(content, "Panel12", QStringLiteral("Прибавляет:"), Colours::green());
    for (int i = 0; i < RequirementCount; ++i) {
        const Row& r = requirementRows[i];
        QLabel* row = viewRow(content, r.panel, QString::fromUtf8(r.caption), Colours::yellow());
        auto* value = new BoundLabel(&items_, QString::fromLatin1(r.column), row);
        value->setObjectName(QString::fromLatin1(r.display));
        rightAligned(value, {83, 1, 45, 17});
        // The column is remembered as a number, so a click reads the cell through Field without
        // naming the column again.
        requirementColumns_[i] = value->column();
        missing_[i] = rightAligned(new QLabel(row), {139, 1, 42, 17});
        missing_[i]->setObjectName(QString::fromLatin1(r.missing));
        requirementRows_[i] = row;
    }
    for (int i = 0; i < BonusCount; ++i) {
        const Row& r = bonusRows[i];
        QLabel* row =
            viewRow(content, r.panel, QString::fromUtf8(r.caption), i < 8 ? Colours::green() : Colours::blue());
        auto* value = new BoundLabel(&items_, QString::fromLatin1(r.column), row);
        value->setObjectName(QString::fromLatin1(r.display));
        rightAligned(value, {148, 1, 45, 17});
        content->pinRight(value);
        bonusColumns_[i] = value->column();
        bonusRows_[i] = row;
    }

    // A child of the scrolled content, so it moves with the rows. The y of 0 is provisional: the
    // button stays hidden until PlaceNadetButton moves it below the last row.
    nadet_ = new QPushButton(QStringLiteral("Надеть"), content);
    nadet_->setObjectName(QStringLiteral("Nadet"));
    nadet_->setGeometry(1, 0, 199, 16);
    nadet_->setToolTip(QStringLiteral("Надеть выбранную шмотку"));
    nadet_->hide();
    connect(nadet_, &QPushButton::clicked, this, [this] { guarded(window_, [&] { NadetClick(); }); });
}

// Runs with the item table standing on the chosen row. A requirement of 50 against a current value
// of 42 shows "[8]" and clears met; 42 against 42 counts as fulfilled.
void ItemView::DBLookupListBox1Click() {
    area_->verticalScrollBar()->setValue(0);
    const Character& c = sheet_.character();
    const StatValues& t = sheet_.totals();
    // Title and degree come from the character itself, the eight stats from the totals, which
    // include more than the character's own values.
    const std::array<int32_t, RequirementCount> current = {c.Titul, c.Stepen, t[S],  t[L],  t[Mt],
                                                           t[Vn],   t[Z],     t[Vz], t[Vd], t[O]};
    bool met = true;
    std::array<bool, RequirementCount> required{};
    for (int i = 0; i < RequirementCount; ++i) {
        const int32_t r = Field(&items_, requirementColumns_[i]).AsInteger();
        if (r > current[i]) {
            met = false;
            // The plain difference could overflow 32 bits when the current value is far below
            // zero, hence the saturating subtraction.
            missing_[i]->setText(QStringLiteral("[%1]").arg(subSaturated(r, current[i])));
        } else {
            missing_[i]->clear();
        }
        // Separate from the comparison above: a requirement of 0 is not marked as required, yet
        // against a current value of -3 it still counts as unmet.
        required[i] = r != 0;
    }
    std::array<bool, BonusCount> gives{};
    for (int i = 0; i < BonusCount; ++i) gives[i] = Field(&items_, bonusColumns_[i]).AsInteger() != 0;
    const int rows =
        RowStack{requirementHeader_, requirementRows_, bonusHeader_, bonusRows_, 20}.place(required, gives);
    PlaceNadetButton(rows, met);
}

// With 5 rows the button lands at y = 5 * 20 + 23 = 123 and the content becomes at least 139 high,
// which leaves room for the button's 16 pixels. The 20 must equal the row height given to
// RowStack. An item with no rows gets no button even when met is true.
void ItemView::PlaceNadetButton(int rows, bool met) {
    if (met && rows != 0) {
        nadet_->move(1, rows * 20 + 23);
        nadet_->show();
    } else {
        nadet_->hide();
    }
    // The area scrolls only as far as the rows go.
    area_->widget()->setMinimumHeight(rows * 20 + 23 + 16);
}

// Does not compare requirements itself; it relies on the button being shown only after they were
// found met. When slotForItem yields no slot, nothing is stored and the refreshes still run.
void ItemView::NadetClick() {
    Character& c = sheet_.character();
    // Read everything before a slot is touched, so a bad cell leaves the slots as they were.
    if (const std::optional<ItemSlot> slot = slotForItem(c, items_.FieldByName(u"Tip").AsInteger()))
        c.items[*slot] = Slot(itemAtCurrentRow(items_));
    sheet_.RefreshSheet();
    slots_.RefreshCombatValues();
}
