/*
 * Looks for the set of items that brings a chosen goal highest, shows it beside the current values
 * and puts it on. find() takes a snapshot of the character and the item rows, a worker thread
 * turns the rows into candidates and searches them, and queued calls carry progress and the end
 * back to the window's thread. finished() keeps the answer in found_, which showResult() displays
 * and apply() plans again against the character as it is by then. run_ is set exactly while a
 * search is under way, and GearFinderEntry keeps one window for repeated opening.
 */
#include "gear/GearFinder.h"
#include "equipment/SlotPanel.h"
#include "gear/search/GearCandidates.h"
#include "platform/table/Table.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/Guard.h"
#include "rules/Requirements.h"
#include "rules/SlotChoice.h"
#include "rules/Totals.h"
#include "sheet/Sheet.h"
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <optional>

namespace {

// Indexed by GoalValue, as are the weight rows and the entries of the goal box, so the box's index
// converts straight into a GoalValue.
const char* const valueNames[GoalValueCount] = {"ФА",       "ФЗ",       "МА",           "МЗ",    "Сила",
                                                "Ловкость", "Меткость", "Выносливость", "Земля", "Воздух",
                                                "Вода",     "Огонь",    "Жизней",       "Праны"};
// The goal box offers the fourteen values, then the weighted sum.
constexpr int WeightedGoal = GoalValueCount;

// Indexed by ItemSlot. The numbers tell apart the slots that share a caption on the slot panel.
const char* const slotCaptions[ItemSlotCount] = {"Шлем",      "Амулет",    "Щит",      "Тело",    "Перчатки",
                                                 "Браслет 1", "Браслет 2", "Пояс",     "Штаны",   "Сапоги",
                                                 "Кольцо 1",  "Кольцо 2",  "Кольцо 3", "Кольцо 4"};
// Indexed by item type minus 1, which is not the slot order: armour is third here, while the third
// slot is the shield.
const char* const typeNames[ItemTypeCount] = {"Шлемы",    "Амулеты", "Броня/Робы", "Щиты",   "Перчатки",
                                              "Браслеты", "Пояса",   "Штаны",      "Сапоги", "Кольца"};

// The part of the character a search takes as it is: all of it but the item slots, and those
// too when the worn items are kept.
bool sameFixedPart(const Character& a, const Character& b, bool withItems) {
    // Worn items are compared only when they were kept, because otherwise the search started from
    // empty slots and what is worn doesn't affect its answer.
    return a.Titul == b.Titul && a.Stepen == b.Stepen && a.OwnStats == b.OwnStats && a.buffs == b.buffs &&
           (!withItems || a.items == b.items);
}

QString number(int64_t v) { return QLocale(QLocale::Russian).toString(qlonglong(v)); }

// "1 вещь", "3 вещи", "5 вещей".
QString things(int64_t n) {
    // The last digit picks the form unless the last two are 11 to 14: 21 gives "вещь", 22 gives
    // "вещи", but 11 and 12 give "вещей".
    const int64_t last = n % 10, lastTwo = n % 100;
    const char* word = (last == 1 && lastTwo != 11)                                 ? "вещь"
                       : (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) ? "вещи"
                                                                                    : "вещей";
    return number(n) + u' ' + QString::fromUtf8(word);
}

// With only ItemIsEnabled set, the cell can be neither selected nor edited.
QTableWidgetItem* cell(const QString& text, bool right = false) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}

// One search: what it starts from, and what the worker thread leaves when it is through.
struct GearFinder::Run {
    // Atomic because the window's thread sets it while the worker reads it.
    std::atomic<bool> cancel{false};
    bool keepWorn = false;
    // The item table's revision when the rows were copied; apply() refuses the set once the table
    // has moved on.
    uint64_t revision = 0;
    // A copy, so the worker never touches the live table, which the window may go on changing.
    TableRows rows;
    GearProblem problem;  // the candidates are read from the rows on the worker thread
    int unreadable = 0;
    // Candidates per item type, at index type - 1; finished() names the types left at zero.
    std::array<int, ItemTypeCount> perType{};
    GearOutcome outcome;
    QElapsedTimer clock;
};

// The last set found, as it would be put on.
struct GearFinder::Found {
    // The character the search began with: its item slots are empty unless the worn items were
    // kept.
    Character start;
    bool keepWorn = false;
    uint64_t revision = 0;
    GearGoal goal;
    bool proven = true;
    // In wearing order, which must be preserved: an earlier item's bonus may be what makes a later
    // one wearable.
    std::vector<std::pair<ItemSlot, SlotContent>> steps;
    Character after;  // the start with the set on
};

GearFinder::GearFinder(Sheet& sheet, SlotPanel& slots, Table& items) : sheet_(sheet), slots_(slots), items_(items) {
    setObjectName(QStringLiteral("GearFinder"));
    setWindowTitle(QStringLiteral("Подбор шмота"));
    // Closing the main window ends the program also while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildControls();
    resize(560, 560);
}

// The flag goes up before the wait, so that the wait need not last for the whole search. The
// thread has to end before the members go, because its code uses this object; calls it has already
// queued are discarded by Qt together with their receiver.
GearFinder::~GearFinder() {
    if (run_) run_->cancel = true;
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
}

void GearFinder::buildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* goalRow = new QHBoxLayout;
    goalRow->addWidget(new QLabel(QStringLiteral("Цель:")));
    goal_ = new QComboBox;
    goal_->setObjectName(QStringLiteral("GearGoal"));
    for (const char* name : valueNames) goal_->addItem(QString::fromUtf8(name));
    // Added after the fourteen values, so its index equals WeightedGoal.
    goal_->addItem(QStringLiteral("Сумма с весами"));
    goal_->setToolTip(QStringLiteral("Что сделать как можно больше"));
    goalRow->addWidget(goal_, 1);
    left->addLayout(goalRow);
    keepWorn_ = new QCheckBox(QStringLiteral("Оставить надетое"));
    keepWorn_->setObjectName(QStringLiteral("GearKeepWorn"));
    keepWorn_->setToolTip(QStringLiteral("Заполнить только пустые слоты, ничего не снимая"));
    left->addWidget(keepWorn_);
    shownOnly_ = new QCheckBox(QStringLiteral("Только из списка"));
    shownOnly_->setObjectName(QStringLiteral("GearShownOnly"));
    shownOnly_->setToolTip(QStringLiteral("Выбирать только из шмота, который сейчас показывает список"));
    left->addWidget(shownOnly_);
    left->addStretch(1);
    top->addLayout(left, 1);

    weights_ = new QTableWidget(GoalValueCount, 1);
    weights_->setObjectName(QStringLiteral("GearWeights"));
    weights_->setHorizontalHeaderLabels({QStringLiteral("Вес")});
    QStringList names;
    for (int v = 0; v < GoalValueCount; ++v) {
        names << QString::fromUtf8(valueNames[v]);
        // The sum starts as the four combat values with weight 1 each, everything else at 0.
        auto* item = new QTableWidgetItem(v < CombatCount ? QStringLiteral("1") : QStringLiteral("0"));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        weights_->setItem(v, 0, item);
    }
    weights_->setVerticalHeaderLabels(names);
    weights_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    weights_->verticalHeader()->setDefaultSectionSize(18);
    weights_->setToolTip(
        QStringLiteral("Веса для суммы: целые числа от %1 до %2").arg(-MaxGoalWeight).arg(MaxGoalWeight));
    weights_->setFixedWidth(200);
    // Matches the goal box, which starts on its first entry; the connection below enables the
    // table once the weighted sum is chosen.
    weights_->setEnabled(false);
    top->addWidget(weights_);
    layout->addLayout(top);
    connect(goal_, &QComboBox::currentIndexChanged, this,
            [this](int index) { weights_->setEnabled(index == WeightedGoal); });

    auto* actions = new QHBoxLayout;
    find_ = new QPushButton(QStringLiteral("Подобрать"));
    find_->setObjectName(QStringLiteral("GearFind"));
    cancel_ = new QPushButton(QStringLiteral("Отменить"));
    cancel_->setObjectName(QStringLiteral("GearCancel"));
    cancel_->setEnabled(false);
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("GearProgress"));
    // The range is in thousandths because showProgress passes the search's permille straight in.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    actions->addWidget(find_);
    actions->addWidget(cancel_);
    actions->addWidget(progress_, 1);
    layout->addLayout(actions);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("GearStatus"));
    status_->setWordWrap(true);
    status_->setMinimumHeight(34);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(status_);

    result_ = new QTableWidget(0, 3);
    result_->setObjectName(QStringLiteral("GearResult"));
    result_->setHorizontalHeaderLabels({QString(), QStringLiteral("Сейчас"), QStringLiteral("С набором")});
    result_->verticalHeader()->hide();
    result_->verticalHeader()->setDefaultSectionSize(18);
    result_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    result_->setSelectionMode(QAbstractItemView::NoSelection);
    result_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(result_, 1);

    apply_ = new QPushButton(QStringLiteral("Надеть"));
    apply_->setObjectName(QStringLiteral("GearApply"));
    apply_->setToolTip(QStringLiteral("Снять надетое не из набора и надеть набор по порядку"));
    apply_->setEnabled(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(apply_);
    layout->addLayout(bottom);

    connect(find_, &QPushButton::clicked, this, [this] { guarded(this, [&] { find(); }); });
    connect(cancel_, &QPushButton::clicked, this, [this] { guarded(this, [&] { cancelSearch(); }); });
    connect(apply_, &QPushButton::clicked, this, [this] { guarded(this, [&] { apply(); }); });
}

void GearFinder::say(const QString& text) { status_->setText(text); }

// Reads found_, so a new result has to be stored before this is called with false, or the apply
// button stays disabled. The bar is reset only at a start, which leaves the final position visible
// afterwards.
void GearFinder::setBusy(bool busy) {
    find_->setEnabled(!busy);
    cancel_->setEnabled(busy);
    apply_->setEnabled(!busy && found_ != nullptr);
    if (busy) progress_->setValue(0);
}

// Returns false after reporting a bad weight, with the goal possibly half filled; find() then
// gives up before changing anything.
bool GearFinder::readGoal(GearGoal& goal) {
    const int index = goal_->currentIndex();
    if (index != WeightedGoal) {
        // An index of -1, which a combo box has when nothing is selected, becomes the first value.
        goal = GearGoal::single(GoalValue(std::clamp(index, 0, GoalValueCount - 1)));
        return true;
    }
    for (int v = 0; v < GoalValueCount; ++v) {
        const QTableWidgetItem* item = weights_->item(v, 0);
        const QString text = item ? item->text().trimmed() : QString();
        // An empty cell counts as weight 0, while text that isn't a whole number leaves w empty
        // and is reported below.
        const std::optional<int32_t> w = text.isEmpty() ? std::optional<int32_t>(0) : parseWholeNumber(text);
        if (!w || *w < -MaxGoalWeight || *w > MaxGoalWeight) {
            say(QStringLiteral("Вес «%1» у «%2» — не целое число от %3 до %4.")
                    .arg(text, QString::fromUtf8(valueNames[v]))
                    .arg(-MaxGoalWeight)
                    .arg(MaxGoalWeight));
            return false;
        }
        goal.weights[size_t(v)] = *w;
    }
    return true;
}

void GearFinder::find() {
    // One search at a time: worker_ and run_ have room for a single run.
    if (run_) return;
    GearGoal goal;
    if (!readGoal(goal)) return;
    // Shared between this window, the thread and the queued calls, so the data lives until the
    // last of them lets go.
    auto run = std::make_shared<Run>();
    run->keepWorn = keepWorn_->isChecked();
    run->revision = items_.revision();
    run->problem.goal = goal;
    run->problem.start = sheet_.character();
    // Unless worn items are kept, the search is free to fill all slots, so their bonuses must not
    // count at the start either.
    if (!run->keepWorn)
        for (Slot& slot : run->problem.start.items) slot = Slot();
    run->rows = items_.copyRows(shownOnly_->isChecked());
    run->clock.start();

    // The old set is dropped at once, so neither the table nor the apply button can refer to it
    // during the new search.
    found_.reset();
    showResult();
    run_ = run;
    setBusy(true);
    say(QStringLiteral("Подбор…"));
    worker_ = QThread::create([this, run] {
        run->problem.candidates = gearCandidates(run->rows, TableSchema::items(), &run->unreadable);
        // Types outside 1 to 10 would index past the array, so they are not counted.
        for (const GearCandidate& c : run->problem.candidates)
            if (c.content.tip >= 1 && c.content.tip <= ItemTypeCount) ++run->perType[size_t(c.content.tip - 1)];
        QElapsedTimer sinceShown;
        run->outcome = findBestGear(
            run->problem,
            [&](const GearProgress& p) {
                // A few times a second is all the window needs to show.
                if (sinceShown.isValid() && sinceShown.elapsed() < 50) return;
                // Restarted only when a report is passed on, so the 50 ms run from the last one
                // shown. The first report always passes because the timer is not valid yet.
                sinceShown.start();
                // Widgets may be used only on the window's thread; the queued call moves the
                // report there, with its own copy of p.
                QMetaObject::invokeMethod(
                    this,
                    [this, run, p] {
                        // A report that arrives after its run has ended is ignored.
                        if (run == run_) showProgress(p);
                    },
                    Qt::QueuedConnection);
            },
            &run->cancel);
        // Queued last, so it is delivered after the progress reports from the same thread.
        QMetaObject::invokeMethod(
            this, [this, run] { finished(run); }, Qt::QueuedConnection);
    });
    worker_->start();
}

// Only raises the flag. The run still ends through finished(), which shows the best set found so
// far, and the buttons stay in their busy state until then.
void GearFinder::cancelSearch() {
    if (run_) run_->cancel = true;
}

void GearFinder::showProgress(const GearProgress& p) {
    progress_->setValue(p.permille);
    say(QStringLiteral("Подбор… просмотрено вариантов: %1, лучшая цель пока %2.")
            .arg(number(p.nodes), number(p.bestGoal)));
}

// Runs on the window's thread when the worker is through. It releases the thread, gathers the
// messages line by line, keeps a usable outcome in found_ and shows the texts last.
void GearFinder::finished(std::shared_ptr<Run> run) {
    if (run != run_) return;
    // The thread posted this call just before returning and may still be winding down; deleting a
    // QThread that is running would be fatal.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    // Frees the way for a new search. The parameter still holds the run, so the references taken
    // next remain valid.
    run_.reset();
    const GearOutcome& out = run->outcome;
    const GearProblem& p = run->problem;

    QStringList lines;
    // With no candidates and no unreadable records, either there were no rows at all or no row had
    // a usable type; a list of ten missing types would only obscure that.
    if (p.candidates.empty() && run->unreadable == 0) {
        lines << (run->rows.places.empty() ? QStringLiteral("В списке нет ни одной вещи: подбирать не из чего.")
                                           : QStringLiteral("Ни у одной записи нет типа вещи от 1 до 10."));
    } else {
        QStringList missing;
        for (int t = 0; t < ItemTypeCount; ++t)
            if (run->perType[size_t(t)] == 0) missing << QString::fromUtf8(typeNames[t]);
        if (!missing.isEmpty())
            lines << QStringLiteral("Нет ни одной записи: %1.").arg(missing.join(QStringLiteral(", ")));
    }
    if (run->unreadable > 0)
        lines << QStringLiteral("Пропущено записей: %1 — в них есть числа, которые не читаются как целые 32-разрядные.")
                     .arg(run->unreadable);

    // Can stay false only when worn items were kept, since otherwise all slots were emptied before
    // the search.
    bool freeSlot = false;
    for (const Slot& slot : p.start.items) freeSlot |= !slot.occupied();
    // No Found is made here, so found_ stays empty as find() left it and the apply button remains
    // disabled.
    if (out.startFails) {
        lines << QStringLiteral("Надетые вещи не держатся при этих статах: подбирать не от чего.");
    } else {
        auto found = std::make_unique<Found>();
        found->start = p.start;
        found->keepWorn = run->keepWorn;
        found->revision = run->revision;
        found->goal = p.goal;
        found->proven = !out.cancelled;
        std::vector<SlotContent> contents;
        for (const GearStep& step : out.steps) {
            // The contents are copied out of the candidates, since the candidate list goes away
            // with the run.
            found->steps.push_back({step.slot, p.candidates[size_t(step.candidate)].content});
            contents.push_back(p.candidates[size_t(step.candidate)].content);
        }
        // Wears the set on the starting character to get the values for the right-hand column; if
        // that fails, the start itself stands in.
        found->after = wearInOrder(p.start, contents).value_or(p.start);
        found_ = std::move(found);

        if (out.cancelled)
            lines << QStringLiteral(
                "Подбор отменён: показан лучший из найденных наборов, но не проверено, что лучше нет.");
        // The order of the cases matters: without a free slot the list of steps is empty too, and
        // the later messages would give the wrong reason.
        if (!freeSlot) {
            lines << QStringLiteral("Все слоты заняты, а надетое оставлено: подбирать некуда.");
        } else if (out.puttableFirst == 0 && out.steps.empty()) {
            lines << QStringLiteral("Ничего из этого шмота нельзя надеть при этих уровнях и статах.");
        } else if (out.steps.empty()) {
            lines << QStringLiteral("Ни одна вещь не прибавляет к цели: лучше ничего не надевать.");
        } else {
            // The value in brackets is the present character's, with what is worn now, not that of
            // the emptied start.
            lines << QStringLiteral("Набор: %1, цель %2 (сейчас %3).")
                         .arg(things(int64_t(out.steps.size())), number(out.goal),
                              number(goalValue(sheet_.character(), p.goal)));
        }
    }
    lines << QStringLiteral("Просмотрено вариантов: %1 за %2 с.")
                 .arg(number(out.nodes))
                 .arg(QLocale(QLocale::Russian).toString(double(run->clock.elapsed()) / 1000.0, 'f', 2));
    // A cancelled search leaves the bar where it stopped, a completed one fills it even if the
    // last report came earlier.
    progress_->setValue(out.cancelled ? progress_->value() : progress_->maximum());
    showResult();
    setBusy(false);
    say(lines.join(u'\n'));
}

// Called when a search starts, when it ends and after the set is put on. The middle column is read
// from the live character each time, so after apply() it reflects the new items.
void GearFinder::showResult() {
    result_->clearContents();
    // Spans outlast the cells. After a set of 5 items, a set of 3 would otherwise keep rows 3 and
    // 4 merged, and these now hold the goal and the first total.
    result_->clearSpans();
    if (!found_) {
        result_->setRowCount(0);
        return;
    }
    const Found& f = *found_;
    const std::array<int32_t, GoalValueCount> now = goalValues(sheet_.character());
    const std::array<int32_t, GoalValueCount> with = goalValues(f.after);
    const int steps = int(f.steps.size());
    // A set of 5 items takes 5 + 1 + 14 = 20 rows: the items, the goal and the fourteen values.
    result_->setRowCount(steps + 1 + GoalValueCount);
    int row = 0;
    for (const auto& [slot, content] : f.steps) {
        result_->setItem(row, 0,
                         cell(QStringLiteral("%1. %2").arg(row + 1).arg(QString::fromUtf8(slotCaptions[slot]))));
        result_->setItem(row, 1, cell(content.name));
        // The item's name takes up both value columns.
        result_->setSpan(row, 1, 1, 2);
        ++row;
    }
    // Starts as the name of the weighted sum and is replaced when the goal equals a single value,
    // even if it was entered through the weights.
    QString goalName = goal_->itemText(WeightedGoal).toLower();
    for (int v = 0; v < GoalValueCount; ++v)
        if (f.goal == GearGoal::single(GoalValue(v))) goalName = QString::fromUtf8(valueNames[v]);
    auto* goalCell = cell(QStringLiteral("Цель (%1)").arg(goalName));
    QFont bold = goalCell->font();
    bold.setBold(true);
    goalCell->setFont(bold);
    result_->setItem(row, 0, goalCell);
    result_->setItem(row, 1, cell(number(goalValue(sheet_.character(), f.goal)), true));
    result_->setItem(row, 2, cell(number(goalValue(f.after, f.goal)), true));
    ++row;
    // The totals first, as the sheet shows them, then the combat values, lives and prana.
    static const int order[GoalValueCount] = {GoalS, GoalL,  GoalMt, GoalVn, GoalZ,  GoalVz,    GoalVd,
                                              GoalO, GoalFA, GoalFD, GoalMA, GoalMD, GoalHeals, GoalPran};
    for (int v : order) {
        result_->setItem(row, 0, cell(QString::fromUtf8(valueNames[v])));
        result_->setItem(row, 1, cell(number(now[size_t(v)]), true));
        result_->setItem(row, 2, cell(number(with[size_t(v)]), true));
        ++row;
    }
}

// First plans on a copy of the character, then carries the plan out slot by slot. Until a plan has
// succeeded nothing on the sheet changes, so each early return leaves the player's items as they
// were.
void GearFinder::apply() {
    if (!found_ || run_) return;
    const Found& f = *found_;
    const Character now = sheet_.character();
    // Compares with the start of the search, since the set was worked out for exactly those stats,
    // buffs and item records.
    if (!sameFixedPart(now, f.start, f.keepWorn) || items_.revision() != f.revision) {
        say(QStringLiteral("После подбора изменились персонаж или каталог: подберите заново."));
        return;
    }
    // What the set wants in each slot; an empty entry means the set leaves that slot bare.
    std::array<std::optional<SlotContent>, ItemSlotCount> target;
    for (const auto& [slot, content] : f.steps) target[size_t(slot)] = content;

    // What to take off and which of the set to put on. Where a worn item is already the set's
    // item in that slot it may stay, if the rest then still goes on in order; else everything
    // comes off first and the whole set goes on.
    std::vector<ItemSlot> takeOff;
    std::vector<size_t> putOn;
    // Tries the whole change on a copy and fills takeOff and putOn as it goes. False means that
    // some step would fail or end differently from the set.
    auto plan = [&](bool keepMatching) {
        takeOff.clear();
        putOn.clear();
        Character c = now;
        // When worn items are kept, nothing may come off; the steps then only fill slots that were
        // empty.
        if (!f.keepWorn)
            for (int s = 0; s < ItemSlotCount; ++s) {
                const Slot& slot = c.items[size_t(s)];
                // Say the set wants ring A in Kol1 and ring B in Kol2, and A and C are worn there:
                // with keepMatching A stays and only C comes off, without it both do.
                if (slot.occupied() && !(keepMatching && target[size_t(s)] && *target[size_t(s)] == slot.content())) {
                    takeOff.push_back(ItemSlot(s));
                    c.items[size_t(s)] = Slot();
                }
            }
        std::vector<ItemSlot> dropped;
        // Removing items can leave a retained one without the stats it needs. Such a plan is
        // rejected, because the real sheet refresh would take that item off too.
        c = sweepUnmetItems(c, &dropped);
        if (!dropped.empty()) return false;
        for (size_t i = 0; i < f.steps.size(); ++i) {
            const auto& [slot, content] = f.steps[i];
            // An item that stayed on from before needs no step of its own; putting it on again
            // could send it to another slot of the same type.
            if (c.items[size_t(slot)].occupied() && c.items[size_t(slot)].content() == content &&
                now.items[size_t(slot)].occupied() && !f.keepWorn)
                continue;
            // The real run lets slotForItem choose again, so the plan holds only if that choice is
            // the set's slot at this very point.
            if (slotForItem(c, content.tip) != slot) return false;
            const std::optional<Character> next = wearInOrder(c, {content});
            if (!next) return false;
            c = *next;
            putOn.push_back(i);
        }
        // Checks the end state too, in case something moved or fell along the way. Slots that were
        // already filled at the start of a search with kept items are not compared.
        for (int s = 0; s < ItemSlotCount; ++s)
            if (!f.start.items[size_t(s)].occupied() &&
                (c.items[size_t(s)].occupied() != target[size_t(s)].has_value() ||
                 (target[size_t(s)] && c.items[size_t(s)].content() != *target[size_t(s)])))
                return false;
        return true;
    };
    // The second plan runs only if the first fails, and it clears both lists first, so they hold
    // the plan that succeeded.
    if (!plan(true) && !plan(false)) {
        say(QStringLiteral("Набор не надеть по порядку при нынешних статах: подберите заново."));
        return;
    }

    if (!takeOff.empty()) {
        // All slots are emptied before the single refresh, as in the plan. Refreshing between them
        // would sweep against totals the plan never looked at.
        for (ItemSlot slot : takeOff) slots_.ClearItemSlot(slot);
        sheet_.RefreshSheet();
        slots_.RefreshCombatValues();
    }
    // The sheet is recomputed after every item, so that the next one is judged with the bonuses of
    // those before it: one that needs 20 of a stat may fit only after an earlier item has raised
    // it from 17.
    for (size_t i : putOn) {
        const SlotContent& content = f.steps[i].second;
        Character& c = sheet_.character();
        if (const std::optional<ItemSlot> slot = slotForItem(c, content.tip)) c.items[size_t(*slot)] = Slot(content);
        sheet_.RefreshSheet();
        slots_.RefreshCombatValues();
    }
    showResult();
    // A set without steps can still be applied: it then only takes off what is worn.
    say(f.steps.empty() ? QStringLiteral("Надетое снято.") : QStringLiteral("Набор надет."));
}

// Closing hides the window without destroying it, as GearFinderEntry owns it. The cancelled run
// still finishes, and its best set is there when the window is opened again.
void GearFinder::closeEvent(QCloseEvent* event) {
    cancelSearch();
    QWidget::closeEvent(event);
}

// The main window is the parent of this entry, while the search window itself has no parent and
// belongs to finder_.
GearFinderEntry::GearFinderEntry(QAction* findGear, Sheet& sheet, SlotPanel& slots, Table& items, QWidget* mainWindow)
    : QObject(mainWindow), sheet_(sheet), slots_(slots), items_(items), mainWindow_(mainWindow) {
    connect(findGear, &QAction::triggered, this, [this] { guarded(mainWindow_, [&] { open(); }); });
}

GearFinderEntry::~GearFinderEntry() = default;

// The window is created on first use and kept, so goal, weights and the last result survive
// closing it.
void GearFinderEntry::open() {
    if (!finder_) {
        finder_ = std::make_unique<GearFinder>(sheet_, slots_, items_);
        // Without a parent widget, the font and icon have to be copied from the main window.
        finder_->setFont(mainWindow_->font());
        finder_->setWindowIcon(mainWindow_->windowIcon());
    }
    finder_->show();
    // Brings the window to the front when it is already open behind others, where show() alone
    // would change nothing.
    finder_->raise();
    finder_->activateWindow();
}
