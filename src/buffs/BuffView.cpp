/*
 * Shows the buff list and, for the table's current row, its requirements, its bonuses and the cast
 * button. The constructor builds every row once and keeps the column numbers;
 * DBLookupListBox2Click() then works out the bracketed texts from the sheet's totals and rank, has
 * the rows stacked and passes the resulting row count to PlaceKastanutButton(). It runs when a row
 * is chosen, and has to be called again whenever the filter, the totals or the rank change, since
 * the bracketed texts are plain labels not bound to the table.
 */
#include "buffs/BuffView.h"
#include "platform/table/Table.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/BoundLabel.h"
#include "platform/ui/Colours.h"
#include "platform/ui/Guard.h"
#include "platform/ui/RowStack.h"
#include "platform/ui/TableListView.h"
#include "platform/ui/ViewContent.h"
#include "rules/RankPenalty.h"
#include "sheet/Sheet.h"
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// One line of the view as data: the object names of its widgets, its caption and the table column
// it shows. Captions and hints are UTF-8 and go through fromUtf8; names and columns are read as
// Latin-1.
struct Row {
    const char* panel;
    const char* caption;
    const char* column;
    const char* display;
    const char* displayHint;  // nullptr: none
    const char* text;         // missing amount or reduced bonus
};

// The order is part of the logic: the requirement at index i is compared with totals[i], so moving
// a line here without the matching stat would check it against the wrong total.
const std::array<Row, BuffView::RequirementCount> requirementRows = {{
    {"Panel40", " Силы", "TrS", "DBText30", "Требует силы", "StaticText34"},
    {"Panel39", " Ловкость", "TrL", "DBText29", "Требует ловкости", "StaticText33"},
    {"Panel38", " Меткость", "TrMt", "DBText28", "Требует меткости", "StaticText32"},
    {"Panel35", " Выносливость", "TrVn", "DBText27", "Требует выносливости", "StaticText31"},
    {"Panel34", " Землю", "TrZ", "DBText26", "Требует земли", "StaticText30"},
    {"Panel33", " Воздух", "TrVz", "DBText25", "Требует воздуха", "StaticText28"},
    {"Panel58", " Воду", "TrVd", "DBText48", "Требует воды", "StaticText38"},
    {"Panel57", " Огонь", "TrO", "DBText47", "Требует огня", "StaticText37"},
}};

// The first eight are the stat bonuses (green), then the combat bonuses, lives and prana.
const std::array<Row, BuffView::BonusCount> bonusRows = {{
    {"Panel56", " Силы", "DastS", "DBText46", "Должен прибавить силы", "StaticText39"},
    {"Panel55", " Ловкость", "DastL", "DBText45", "Должен прибавить ловкости", "StaticText40"},
    {"Panel54", " Меткость", "DastMt", "DBText44", nullptr, "StaticText41"},
    {"Panel53", " Выносливость", "DastVn", "DBText43", "Должен прибавить выносливости", "StaticText42"},
    {"Panel52", " Землю", "DastZ", "DBText42", "Должен прибавить земли", "StaticText43"},
    {"Panel51", " Воздух", "DastVz", "DBText41", "Должен прибавить воздуха", "StaticText44"},
    {"Panel50", " Воду", "DastVd", "DBText40", "Должен прибавить воды", "StaticText45"},
    {"Panel49", " Огонь", "DastO", "DBText39", "Должен прибавить огня", "StaticText46"},
    {"Panel48", " Физ. атаку", "DastFA", "DBText38", "Должен прибавить к физической атаке", "StaticText47"},
    {"Panel47", " Физ. защиту", "DastFD", "DBText37", "Должен прибавить к физической защите", "StaticText48"},
    {"Panel46", " Маг. атаку", "DastMA", "DBText36", "Должен прибавить к магической атаке", "StaticText49"},
    {"Panel45", " Маг. защиту", "DastMD", "DBText35", "Должен прибавить к магической защите", "StaticText50"},
    {"Panel44", " Жизней", "DastHeals", "DBText34", nullptr, "StaticText35"},
    {"Panel43", " Праны", "DastPran", "DBText33", nullptr, "StaticText36"},
}};
constexpr int HintedReducedBonuses = 12;  // lives and prana count nowhere, so no hint

constexpr int RowHeight = 20;
constexpr int ButtonHeight = 16;

// The display of one column of the current row, at the same place in every row.
BoundLabel* boundDisplay(Table& table, const char* column, QWidget* row, const char* name, const char* hint) {
    // The row becomes the Qt parent and deletes the display, so callers need the pointer only to
    // ask for its column or to hide it.
    auto* display = new BoundLabel(&table, QString::fromLatin1(column), row);
    display->setObjectName(QString::fromLatin1(name));
    display->setGeometry(83, 1, 45, 17);
    display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (hint) display->setToolTip(QString::fromUtf8(hint));
    return display;
}

// The text the layout writes beside a display: a bracketed number or nothing.
QLabel* bracketText(QWidget* row, const char* name, const QString& hint) {
    auto* text = new QLabel(row);
    text->setObjectName(QString::fromLatin1(name));
    text->setGeometry(139, 1, 42, 17);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setToolTip(hint);
    return text;
}

QString bracketed(int32_t value) { return QStringLiteral("[") + decimal(value) + QStringLiteral("]"); }

}

BuffView::BuffView(QWidget* page, Table& buffs, Sheet& sheet, QWidget* window)
    : QObject(page), buffs_(buffs), sheet_(sheet), window_(window) {
    auto* heading = new QLabel(QStringLiteral("Обкаст"), page);
    heading->setObjectName(QStringLiteral("StaticText26"));
    heading->setGeometry(500, 5, 200, 17);
    heading->setAlignment(Qt::AlignCenter);

    list_ = new TableListView(&buffs_, page);
    list_->setObjectName(QStringLiteral("DBLookupListBox2"));
    list_->setGeometry(500, 25, 200, 160);
    connect(list_, &TableListView::rowChosen, this, [this] { guarded(window_, [&] { DBLookupListBox2Click(); }); });

    // The level row sits on the page between the list and the scroll area, so it stays in sight
    // while the requirements and bonuses scroll.
    auto* level = new QLabel(QStringLiteral(" Уровень"), page);
    level->setObjectName(QStringLiteral("Panel41"));
    level->setGeometry(500, 195, 200, RowHeight);
    level->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    boundDisplay(buffs_, "Rang", level, "DBText31", nullptr);
    // The kinship group of the selected buff travels with the level row but is not shown: the
    // view has no place for it, and casting reads it from the row itself.
    boundDisplay(buffs_, "Rod", level, "DBText32", nullptr)->hide();
    penaltyEnd_ = bracketText(level, "StaticText51", QStringLiteral("На этом уровне исчезнет штраф."));
    // Columns are looked up by name once, here and in the loops below; each recomputation then
    // reads its fields by number.
    rangColumn_ = buffs_.FieldByName(u"Rang").column();

    area_ = new QScrollArea(page);
    area_->setObjectName(QStringLiteral("ScrollBox5"));
    area_->setGeometry(500, 215, 200, 250);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new ViewContent(area_);

    requirementHeader_ = viewRow(content_, "Panel37", QStringLiteral("Требует     [еще требуется]"), Colours::yellow(),
                                 Qt::AlignHCenter);
    bonusHeader_ = viewRow(content_, "Panel36", QStringLiteral("Прибавляет     [с учетом штрафа]"), Colours::green(),
                           Qt::AlignHCenter);
    // Index i ties together the row, its column and its bracketed text in three parallel arrays,
    // which the recomputation walks in the same order.
    for (int i = 0; i < RequirementCount; ++i) {
        const Row& r = requirementRows[i];
        QLabel* row = viewRow(content_, r.panel, QString::fromUtf8(r.caption), Colours::yellow());
        requirementColumns_[i] = boundDisplay(buffs_, r.column, row, r.display, r.displayHint)->column();
        missing_[i] = bracketText(row, r.text, QStringLiteral("Не хватает"));
        requirementRows_[i] = row;
    }
    for (int i = 0; i < BonusCount; ++i) {
        const Row& r = bonusRows[i];
        QLabel* row = viewRow(content_, r.panel, QString::fromUtf8(r.caption),
                              i < StatCount ? Colours::green() : Colours::blue());
        bonusColumns_[i] = boundDisplay(buffs_, r.column, row, r.display, r.displayHint)->column();
        reduced_[i] = bracketText(row, r.text,
                                  i < HintedReducedBonuses ? QStringLiteral("Прибавит на данном уровне") : QString());
        bonusRows_[i] = row;
    }

    // The button is a child of the scrolled content, so it moves with the rows. It stays hidden at
    // this provisional position until the first recomputation places it.
    kastanut_ = new QPushButton(QStringLiteral("Кастануть"), content_);
    kastanut_->setObjectName(QStringLiteral("Kastanut"));
    kastanut_->setGeometry(1, 0, 199, ButtonHeight);
    kastanut_->setToolTip(QStringLiteral("Кастануть выбранный мутатор"));
    kastanut_->hide();
}

void BuffView::DBLookupListBox2Click() {
    // Another buff can show a different set of rows, so the view goes back to the top rather than
    // keep the old scroll position.
    area_->verticalScrollBar()->setValue(0);
    const StatValues& totals = sheet_.totals();
    // With no current row every column reads 0.
    const int32_t rang = Field(&buffs_, rangColumn_).AsInteger();
    // An end level of 0 means there is none to announce, and the bracket beside the level is left
    // blank.
    const int32_t end = penaltyEndLevel(rang, sheet_.CharacterRank());
    penaltyEnd_->setText(end != 0 ? bracketed(end) : QString());

    // Stays true only if no requirement exceeds its total; a single shortfall clears it for the
    // whole buff.
    bool met = true;
    std::array<bool, RequirementCount> required{};
    for (int i = 0; i < RequirementCount; ++i) {
        const int32_t q = Field(&buffs_, requirementColumns_[i]).AsInteger();
        const int32_t t = totals[i];
        // A requirement of 50 against a total of 42 shows [8]; against 50 or more the text is
        // cleared, which also removes the amount left by the previous buff. The subtraction goes
        // through subSaturated because a large requirement minus a negative total could overflow
        // 32 bits.
        if (q > t) {
            met = false;
            missing_[i]->setText(bracketed(subSaturated(q, t)));
        } else {
            missing_[i]->clear();
        }
        // A requirement that is met still counts as a row to show; only a value of 0 leaves it
        // out.
        required[i] = q != 0;
    }
    std::array<bool, BonusCount> gives{};
    for (int i = 0; i < BonusCount; ++i) {
        const int32_t v = Field(&buffs_, bonusColumns_[i]).AsInteger();
        // Negative bonuses count as well, so a buff that lowers a value still shows that row.
        gives[i] = v != 0;
        const int32_t p = sheet_.WithPenalty(v, rang);
        // The bracket appears only when the penalty changes the value: a bonus of 20 that comes
        // back as 15 shows [15], one that comes back as 20 shows nothing.
        reduced_[i]->setText(p != v ? bracketed(p) : QString());
    }
    const int rows =
        RowStack{requirementHeader_, requirementRows_, bonusHeader_, bonusRows_, RowHeight}.place(required, gives);
    PlaceKastanutButton(rows, met);
}

// Puts the button below the stacked rows and decides whether it shows. With 5 rows its top is 5 *
// 20 + 20 + 3 = 123, and the content becomes at least 139 high; that height is reserved even when
// the button is hidden.
void BuffView::PlaceKastanutButton(int rows, bool met) {
    const int top = rows * RowHeight + RowHeight + 3;
    // With no current row every requirement reads 0 and met can stay true, so at least one row is
    // demanded too. A marked foreign cast overrides both conditions. The entry is null until
    // setForeignCastEntry() hands it over, hence the check.
    if ((met && rows != 0) || (foreignCast_ && foreignCast_->isChecked())) {
        kastanut_->move(1, top);
        kastanut_->show();
    } else {
        kastanut_->hide();
    }
    // The area scrolls only as far as the rows and the button reach.
    content_->setMinimumHeight(top + ButtonHeight);
}
