/*
 * Builds the character block of the page and runs the recomputation behind it. A level edit or a
 * typed stat goes through Edit1Change, which reads both levels, sets the pools and calls
 * RefreshSheet; a spinner step changes the pool and stat itself and calls RefreshSheet directly.
 * RefreshSheet stores the totals first, then shows them and runs the steps that read them. A step
 * may change the character and refresh again, so these calls can nest.
 */
#include "sheet/Sheet.h"
#include "platform/table/Table.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/Guard.h"
#include "platform/ui/UpDown.h"
#include "rules/LevelRules.h"
#include "rules/RankPenalty.h"
#include "rules/StatAllocation.h"
#include "rules/Totals.h"
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <utility>

namespace {

QFont pixelFont(const QWidget* parent, int pixels) {
    QFont f = parent->font();
    f.setPixelSize(pixels);
    return f;
}

// The given width is a minimum: a caption that needs more room widens the label to the right.
QLabel* label(QWidget* parent, const QString& name, const QString& text, QRect geometry, int fontPixels = 11) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(pixelFont(parent, fontPixels));
    // Laid out for a narrower face than the ones found here: never cut a caption short.
    if (!text.isEmpty() && l->sizeHint().width() > geometry.width()) geometry.setWidth(l->sizeHint().width());
    l->setGeometry(geometry);
    return l;
}

// One stat's widgets: the object names of its value box and spinner, its UTF-8 caption, and where
// the box and spinner stand.
struct StatRow {
    const char* box;
    const char* spinner;
    const char* caption;
    int left;
    int top;
    QRect spinnerRect;
};

// Indexed by Stat, so the rows must keep the order of that enum: the first four form the title
// column, the last four the degree column.
const std::array<StatRow, StatCount> statRows = {{
    {"SilaIn", "UpDownS", "Сила", 102, 106, {137, 105, 12, 21}},
    {"LovkIn", "UpDownL", "Ловкость", 102, 141, {137, 141, 13, 20}},
    {"MetkIn", "UpDownMt", "Меткость", 102, 176, {137, 175, 12, 21}},
    {"VinosIn", "UpDownVn", "Вынослисость", 102, 211, {137, 210, 12, 21}},
    {"ZemIn", "UpDownZ", "Земля", 206, 106, {241, 105, 12, 21}},
    {"VozdIn", "UpDownVz", "Воздух", 206, 141, {241, 140, 12, 21}},
    {"VodaIn", "UpDownVd", "Вода", 206, 176, {241, 175, 12, 21}},
    {"OgonIn", "UpDownO", "Огонь", 206, 211, {241, 210, 12, 21}},
}};

}

Sheet::Sheet(QWidget* page, QWidget* window) : QObject(page), window_(window) {
    buildLevels(page);
    buildStats(page);
}

void Sheet::buildLevels(QWidget* page) {
    label(page, QStringLiteral("StaticText3"), QStringLiteral("Титул"), {106, 5, 33, 17});
    label(page, QStringLiteral("StaticText4"), QStringLiteral("Степень"), {206, 5, 46, 17});
    label(page, QStringLiteral("StaticText5"), QStringLiteral("Уровень"), {6, 27, 48, 17});
    label(page, QStringLiteral("StaticText6"), QStringLiteral("Свободные статы"), {6, 74, 94, 17});

    // Builds one level edit with its spinner. The text handler is connected last, after the
    // starting text and the spinner's tie: Edit1Change reads both edits, and the second does not
    // exist while the first is being built.
    auto levelEdit = [&](const QString& name, const QString& spinnerName, int left, const QString& hint) {
        auto* edit = new QLineEdit(QStringLiteral("1"), page);
        edit->setObjectName(name);
        edit->setGeometry(left, 25, 35, 21);
        edit->setFont(pixelFont(page, 13));
        edit->setToolTip(hint);
        auto* spinner = new UpDown(page);
        spinner->setObjectName(spinnerName);
        spinner->setGeometry(left + 35, 25, 12, 21);
        spinner->setToolTip(hint);
        // The same range that levelOrOne accepts, so a level within the spinner's bounds is never
        // replaced by 1.
        spinner->tieTo(edit, 1, 59);
        connect(edit, &QLineEdit::textChanged, this, [this] { guarded(window_, [&] { Edit1Change(); }); });
        return edit;
    };
    edit1_ = levelEdit(QStringLiteral("Edit1"), QStringLiteral("UpDown1"), 102, QStringLiteral("Уровень титула"));
    edit2_ = levelEdit(QStringLiteral("Edit2"), QStringLiteral("UpDown2"), 206, QStringLiteral("Уровень степени"));

    // Both pools start by showing 4, which is what level 1 gives beside another level 1 with no
    // own stats: LevelBase(1) is 4 and CrossBonus(1) is 0.
    titleFree_ = label(page, QStringLiteral("TitStatsIn"), QStringLiteral("4"), {102, 72, 35, 17}, 13);
    titleFree_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    titleFree_->setToolTip(QStringLiteral("Свободные статы в титуле"));
    degreeFree_ = label(page, QStringLiteral("StepStatsIn"), QStringLiteral("4"), {206, 72, 35, 16}, 13);
    degreeFree_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    degreeFree_->setToolTip(QStringLiteral("Свободные статы в степени"));
}

void Sheet::buildStats(QWidget* page) {
    for (int stat = 0; stat < StatCount; ++stat) {
        const StatRow& row = statRows[stat];
        // Each label stands left of its box: the title column's at the page edge, the degree
        // column's between the two columns.
        label(page, QString(), QString::fromUtf8(row.caption), {paidByTitle(stat) ? 6 : 153, row.top + 2, 50, 17});
        QLabel* box = label(page, QString::fromLatin1(row.box), QStringLiteral("0"), {row.left, row.top, 35, 20}, 13);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        box->setCursor(Qt::IBeamCursor);
        // A QLabel has no click signal, so the sheet watches the box's events and handles the
        // press in eventFilter.
        box->installEventFilter(this);
        statBoxes_[stat] = box;

        auto* spinner = new UpDown(page);
        spinner->setObjectName(QString::fromLatin1(row.spinner));
        spinner->setGeometry(row.spinnerRect);
        spinner->setToolTip(paidByTitle(stat) ? QStringLiteral("Уровень титула") : QStringLiteral("Уровень степени"));
        // The stat is captured by value because the lambda outlives the loop variable. The spinner
        // reports only a direction; whether the step is allowed is decided by steppedStat.
        connect(spinner, &UpDown::stepped, this,
                [this, stat](int direction) { guarded(window_, [&] { UpDownSChangingEx(stat, direction); }); });
    }
    // One edit serves all eight stats. It stays hidden until SilaInClick places it over a box, and
    // typedStat_ tells which stat Enter will change.
    typingBox_ = new QLineEdit(page);
    typingBox_->setObjectName(QStringLiteral("Edit3"));
    typingBox_->resize(35, 21);
    typingBox_->setFont(pixelFont(page, 13));
    typingBox_->hide();
    connect(typingBox_, &QLineEdit::returnPressed, this, [this] { guarded(window_, [&] { Edit3Enter(); }); });
}

// A left press on a stat box opens the typing box and is consumed; other events take their normal
// course.
bool Sheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int stat = 0; stat < StatCount; ++stat) {
            if (watched == statBoxes_[stat]) {
                guarded(window_, [&] { SilaInClick(stat); });
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// The :: is needed here and in WithPenalty, since the member hides the free function of the same
// name.
int32_t Sheet::CharacterRank() const { return ::CharacterRank(character_.Titul, character_.Stepen); }

int32_t Sheet::WithPenalty(int32_t value, int32_t rang) const { return ::WithPenalty(value, rang, CharacterRank()); }

// Both edits are read whichever one changed, since each level also feeds the other pool. A text
// that is not a whole number ends the run before the pools and the sheet are recomputed.
void Sheet::Edit1Change() {
    Character& c = character_;
    c.Titul = requireWholeNumber(edit1_->text());
    c.Stepen = requireWholeNumber(edit2_->text());
    // A typed 75 becomes 1 here, not 59.
    c.Titul = levelOrOne(c.Titul);
    c.Stepen = levelOrOne(c.Stepen);
    // Rewriting a text that changes (a fallback, leading zeros, a sign) runs this handler again,
    // nested; that run sees valid texts and completes, and this one goes on with the same values.
    // A text already right is left alone: setting it again would wipe the edit's own undo.
    if (edit1_->text() != decimal(c.Titul)) edit1_->setText(decimal(c.Titul));
    if (edit2_->text() != decimal(c.Stepen)) edit2_->setText(decimal(c.Stepen));
    // Pools are worked out afresh from levels and own stats, so earlier values cannot drift in. At
    // title level 10 and degree level 5, the title pool is 54 + 1 less its four own stats.
    const FreePools pools = freePools(c.Titul, c.Stepen, c.OwnStats);
    c.TitulFree = pools.titul;
    c.StepenFree = pools.stepen;
    RefreshSheet();
    // Comes after the refresh, whose sweep may have emptied item slots that the combat values
    // count.
    if (refreshCombatValues_) refreshCombatValues_();
}

// Recomputes the totals but not the pools, so a caller that changes levels or own stats must have
// brought the pools up to date.
void Sheet::RefreshSheet() {
    // The lists follow their tables once, when the outermost refresh (a nested sweep's, or a
    // reset's) ends, however often the cascade set their filters.
    const Table::SignalHold hold;
    const Totals t = computeTotals(character_);
    // Stored before the steps run, because the sweep and the filters read totals() and would
    // otherwise judge by the old values.
    totals_ = t.total;
    for (int stat = 0; stat < StatCount; ++stat)
        statBoxes_[stat]->setToolTip(QStringLiteral("... из них %1 собственных, %2 обкаста и %3 дает шмот")
                                         .arg(t.own[stat])
                                         .arg(t.buffs[stat])
                                         .arg(t.items[stat]));
    titleFree_->setText(decimal(character_.TitulFree));
    degreeFree_->setText(decimal(character_.StepenFree));
    for (int stat = 0; stat < StatCount; ++stat) statBoxes_[stat]->setText(decimal(totals_[stat]));

    // The list holds copies of the steps, and those not set are skipped. The sweep comes before
    // the filters and views so that they follow the character it leaves.
    for (const auto& step : {steps_.showSlots, steps_.dropUnmetItems, steps_.refilterItems, steps_.refilterBuffs,
                             steps_.showItem, steps_.showBuff})
        if (step) step();
    // A refresh nested in a step emits its own signal first, so one action can emit it more than
    // once.
    Q_EMIT characterChanged();
}

// The pools come back with the rest of the character instead of being derived again from its
// levels.
void Sheet::restoreCharacter(const Character& character) {
    character_ = character;
    {
        // Without the blockers, setting the first edit would run Edit1Change while the second
        // still held the old level, overwriting the restored degree level.
        const QSignalBlocker titleQuiet(edit1_), degreeQuiet(edit2_);
        edit1_->setText(decimal(character_.Titul));
        edit2_->setText(decimal(character_.Stepen));
    }
    // Every state reached by a completed action has been swept already; one left by an action
    // that failed half-way (a stat typed while a level edit held no number) was not, and must
    // come back as it was too.
    std::function<void()> sweep = std::exchange(steps_.dropUnmetItems, nullptr);
    // Puts the sweep back however this function is left, even by an exception from a refresh step;
    // otherwise later refreshes would no longer take off unmet items.
    const auto sweepBack = qScopeGuard([&] { steps_.dropUnmetItems = std::move(sweep); });
    RefreshSheet();
    if (refreshCombatValues_) refreshCombatValues_();
}

// The step keeps pool and stat in balance, so freePools is not needed. A refused step leaves the
// sheet untouched and skips the refresh.
void Sheet::UpDownSChangingEx(int stat, int direction) {
    const std::optional<Character> stepped = steppedStat(character_, stat, direction);
    if (!stepped) return;
    character_ = *stepped;
    RefreshSheet();
}

// Opens the typing box over a stat. If it was already open on another stat, it moves here and the
// number not yet entered there is dropped.
void Sheet::SilaInClick(int stat) {
    QLabel* box = statBoxes_[stat];
    typingBox_->move(box->pos());
    typingBox_->show();
    typingBox_->raise();
    typingBox_->setFocus();
    // The box beneath shows the total, but only own points can be typed: with 10 own points and a
    // total of 25, the edit starts at 10.
    typingBox_->setText(decimal(character_.OwnStats[stat]));
    typingBox_->selectAll();  // typing replaces the number
    typedStat_ = stat;
}

void Sheet::Edit3Enter() {
    if (typedStat_ < 0) return;
    // Read before anything changes, so a text that is no number leaves the character as it was and
    // the typing box open.
    const int32_t n = requireWholeNumber(typingBox_->text());
    // The pool is still the old one here. With 3 free and 5 in the stat, typing 20 stores 8, and
    // Edit1Change below then brings the pool to 0.
    character_.OwnStats[typedStat_] = typedOwnStat(character_, typedStat_, n);
    typingBox_->hide();
    // Marks the typing box as closed, so another Enter returns at the first check.
    typedStat_ = -1;
    Edit1Change();
}
