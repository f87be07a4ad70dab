/*
 * Evaluates a chosen build once into a character and shows its values beside those of the live
 * one. The clipboard and file buttons get a build from the injected sources, a preset is put
 * together from its section of the ini file, and all three ways end in compareWith, which stores
 * the evaluated character in other_. From then on only the current side moves: showValues
 * recomputes both columns from the two characters without going back to the catalogues. The cells
 * are created once in the constructor and rewritten in place afterwards.
 */
#include "builds/CompareWindow.h"
#include "builds/text/BuildContents.h"
#include "platform/Failure.h"
#include "platform/ini/IniFile.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/Guard.h"
#include "rules/LevelRules.h"
#include "rules/Requirements.h"
#include "rules/Totals.h"
#include "sheet/Sheet.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order is that of the header labels set in the constructor; ColumnCount stays last because it
// counts the others.
enum Column { CurrentColumn, OtherColumn, DifferenceColumn, ColumnCount };
// With eight totals and four combat values the rows are 0 to 7 and 8 to 11, and the two extra
// ones, lives and prana, are 12 and 13.
constexpr int RowCount = StatCount + CombatCount + 2;

// The names must keep the order in which valuesOf fills its array, since only the row index ties a
// label to its value.
const char* const rowNames[RowCount] = {"Сила",  "Ловкость", "Меткость", "Выносливость", "Земля", "Воздух", "Вода",
                                        "Огонь", "ФА",       "ФЗ",       "МА",           "МЗ",    "Жизней", "Праны"};

// The compared values of a character, in the order of the rows.
std::array<int32_t, RowCount> valuesOf(const Character& c) {
    std::array<int32_t, RowCount> v{};
    const Totals totals = computeTotals(c);
    const CombatValues combat = computeCombatValues(c);
    const WornExtras extras = wornExtras(c);
    for (int stat = 0; stat < StatCount; ++stat) v[stat] = totals.total[stat];
    for (int value = 0; value < CombatCount; ++value) v[StatCount + value] = combat.total[value];
    v[StatCount + CombatCount] = extras.heals;
    v[StatCount + CombatCount + 1] = extras.pran;
    return v;
}

// Text and brush are set only where they differ, so a refresh touches just the cells that changed.
// Without a colour the cell gets the default brush back, which matters when a difference goes from
// a green +5 to 0. The cell must already hold an item.
void setCell(QTableWidget* table, int row, int column, const QString& text, const QColor& colour = QColor()) {
    QTableWidgetItem* item = table->item(row, column);
    if (item->text() != text) item->setText(text);
    const QBrush brush = colour.isValid() ? QBrush(colour) : QBrush();
    if (item->foreground() != brush) item->setForeground(brush);
}

}

// The sheet and both tables are kept by reference and must outlive the window. The preset file is
// only named here; it is read when the preset menu opens and when a preset is picked.
CompareWindow::CompareWindow(Sheet& sheet, const Table& items, const Table& buffs, QString presetFile, Sources sources)
    : sheet_(sheet), items_(items), buffs_(buffs), presetFile_(std::move(presetFile)), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("CompareWindow"));
    setWindowTitle(QStringLiteral("Сравнение сборок"));
    // A window of its own beside the main one; it does not keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* fromClipboard = new QPushButton(QStringLiteral("Из буфера обмена"), this);
    fromClipboard->setObjectName(QStringLiteral("CompareFromClipboard"));
    fromClipboard->setToolTip(QStringLiteral("Сравнить со сборкой, скопированной как текст"));
    auto* fromFile = new QPushButton(QStringLiteral("Из файла…"), this);
    fromFile->setObjectName(QStringLiteral("CompareFromFile"));
    fromFile->setToolTip(QStringLiteral("Сравнить со сборкой из файла .zorvik"));
    auto* fromPreset = new QPushButton(QStringLiteral("Пресет"), this);
    fromPreset->setObjectName(QStringLiteral("CompareFromPreset"));
    fromPreset->setToolTip(QStringLiteral("Сравнить с пресетом: уровни и собственные статы, без шмота и обкаста"));
    presets_ = new QMenu(fromPreset);
    presets_->setObjectName(QStringLiteral("ComparePresets"));
    fromPreset->setMenu(presets_);
    // The menu is filled anew at each opening, so presets added while the window is open appear in
    // it.
    connect(presets_, &QMenu::aboutToShow, this, [this] { guarded(this, [&] { rebuildPresetMenu(); }); });
    connect(fromClipboard, &QPushButton::clicked, this,
            [this] { guarded(this, [&] { compareWith(sources_.clipboard()); }); });
    connect(fromFile, &QPushButton::clicked, this, [this] {
        guarded(this, [&] {
            // A cancelled choice gives nothing, and the comparison shown so far stays.
            if (const std::optional<Other> other = sources_.file()) compareWith(*other);
        });
    });

    table_ = new QTableWidget(RowCount, ColumnCount, this);
    table_->setObjectName(QStringLiteral("CompareTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Сейчас"), QStringLiteral("Другая"), QStringLiteral("Разница")});
    table_->horizontalHeaderItem(DifferenceColumn)->setToolTip(QStringLiteral("Сейчас минус другая"));
    QStringList rowLabels;
    for (const char* name : rowNames) rowLabels << QString::fromUtf8(name);
    table_->setVerticalHeaderLabels(rowLabels);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    // Fixed sizes: fitting rows to their contents would measure every row again at each change
    // of a cell, and the cells change with every step of the character.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setDefaultSectionSize(90);
    for (int row = 0; row < RowCount; ++row)
        for (int column = 0; column < ColumnCount; ++column) {
            // QTableWidget returns null for a cell without an item, and setCell uses the item
            // unchecked, so every cell is filled before the first showValues.
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(row, column, item);
        }

    // All fourteen rows and three columns in view, without scroll bars.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The size is summed from the headers, so this has to follow the labels and section sizes:
    // three columns of 90 give 270 pixels, plus the row labels and the frame on both sides.
    table_->setFixedSize(
        table_->verticalHeader()->sizeHint().width() + table_->horizontalHeader()->length() + 2 * table_->frameWidth(),
        table_->horizontalHeader()->sizeHint().height() + table_->verticalHeader()->length() +
            2 * table_->frameWidth());

    notes_ = new QLabel(QStringLiteral("Выберите, с чем сравнить."), this);
    notes_->setObjectName(QStringLiteral("CompareNotes"));
    notes_->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fromClipboard);
    buttons->addWidget(fromFile);
    buttons->addWidget(fromPreset);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(table_);
    layout->addWidget(notes_);
    layout->addStretch(1);

    // While the window is hidden changes are skipped; showEvent catches up with them.
    connect(&sheet_, &Sheet::characterChanged, this, [this] {
        if (isVisible()) showValues();
    });
    showValues();
}

// Whatever can fail on the build's contents comes before other_ is assigned, so a failure there
// leaves the previous comparison with its title and notes.
void CompareWindow::compareWith(const Other& other) {
    const BuildContents contents = contentsOf(other.build, items_, buffs_);
    // The sweep's result goes into a second character because droppedItems needs the state before
    // and after it to name what fell off. Those names join the ones contentsOf had already left
    // out.
    Character swept = sweepUnmetItems(contents.character);
    const QStringList leftOut = contents.leftOut + droppedItems(contents.character, swept);
    other_ = std::move(swept);
    setWindowTitle(other.title);
    notes_->setText(leftOut.isEmpty() ? QString() : QStringLiteral("В другой сборке нет:\n") + leftOut.join(u'\n'));
    showValues();
}

void CompareWindow::comparePreset(const QString& name) {
    const IniFile file(presetFile_);
    // Only own stats and levels are filled in below; the rest of the Build keeps its defaults.
    Other other{Build(), QStringLiteral("Сравнение с пресетом «%1»").arg(name)};
    // Read as loading the preset reads it: own stats as whole numbers (0 when missing or not
    // one), levels as the texts the level edits would get.
    for (int stat = 0; stat < StatCount; ++stat)
        other.build.OwnStats[stat] = file.ReadInteger(name, statCodes()[stat], 0);
    // A missing level reads as "1". A text such as "12" gives 12, while "abc" throws before
    // compareWith is reached, so the old comparison stays.
    auto level = [&](const QString& key) {
        const QString text = file.ReadString(name, key, QStringLiteral("1"));
        const std::optional<int32_t> n = parseWholeNumber(text);
        if (!n)
            throw Failure(QStringLiteral("В пресете «%1» уровень %2 — «%3», а не целое число.").arg(name, key, text));
        return levelOrOne(*n);
    };
    other.build.Titul = level(QStringLiteral("Titul"));
    other.build.Stepen = level(QStringLiteral("Stepen"));
    compareWith(other);
}

void CompareWindow::rebuildPresetMenu() {
    // Clearing also deletes the menu's old actions and with them their connections, so entries do
    // not pile up from one opening to the next.
    presets_->clear();
    const QStringList names = IniFile(presetFile_).ReadSections();
    for (const QString& name : names) {
        QAction* entry = presets_->addAction(name);
        // The name is captured by value: the list it comes from is gone by the time the entry is
        // picked.
        connect(entry, &QAction::triggered, this, [this, name] { guarded(this, [&] { comparePreset(name); }); });
    }
    if (names.isEmpty()) presets_->addAction(QStringLiteral("Пресетов нет"))->setEnabled(false);
}

void CompareWindow::showEvent(QShowEvent* event) {
    // The values are brought up to date before the window is painted, as changes made while it was
    // hidden were not followed.
    showValues();
    QWidget::showEvent(event);
}

void CompareWindow::showValues() {
    const std::array<int32_t, RowCount> current = valuesOf(sheet_.character());
    std::array<int32_t, RowCount> other{};
    if (other_) other = valuesOf(*other_);
    for (int row = 0; row < RowCount; ++row) {
        setCell(table_, row, CurrentColumn, decimal(current[row]));
        // With nothing chosen the other two columns stay blank; the zeros in the array would pass
        // for real values.
        if (!other_) {
            setCell(table_, row, OtherColumn, QString());
            setCell(table_, row, DifferenceColumn, QString());
            continue;
        }
        setCell(table_, row, OtherColumn, decimal(other[row]));
        // Plain subtraction could overflow int32_t at the extremes, which C++ leaves undefined.
        // With 15 now and 12 in the other build the cell shows a green +3, the other way round a
        // red -3; decimal writes the minus itself, the plus is added by hand.
        const int32_t difference = subSaturated(current[row], other[row]);
        if (difference > 0)
            setCell(table_, row, DifferenceColumn, QStringLiteral("+") + decimal(difference), QColor(0, 128, 0));
        else if (difference < 0)
            setCell(table_, row, DifferenceColumn, decimal(difference), QColor(200, 0, 0));
        else
            setCell(table_, row, DifferenceColumn, QStringLiteral("0"));
    }
}
