#include "catalogue/CatalogueGrid.h"
#include "platform/table/Table.h"
#include "platform/table/TableModel.h"
#include "platform/ui/Anchors.h"
#include "platform/ui/Boxes.h"
#include "platform/ui/Guard.h"
#include "platform/ui/LayoutBeforePaint.h"
#include "platform/ui/ViewCursor.h"
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <utility>

namespace {

const Qt::Edges allEdges = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
const char* const statCodes[] = {"S", "L", "Mt", "Vn", "Z", "Vz", "Vd", "O"};
const char* const statTitles[] = {"Силы", "Ловкости", "Меткости", "Выноса", "Земли", "Воздуха", "Воды", "Огня"};
const char* const otherBonuses[] = {"FA", "FD", "MA", "MD", "Heals", "Pran"};
const char* const otherTitles[] = {"ФА", "ФЗ", "МА", "МЗ", "Жизней", "Праны"};

GridColumn column(const char* name, const char* title, QColor colour = QColor(), bool left = false, int width = 0) {
    GridColumn c;
    c.column = QString::fromLatin1(name);
    c.title = QString::fromUtf8(title);
    c.colour = colour;
    c.leftTitle = left;
    c.width = width;
    return c;
}

// The requirement, stat bonus and other bonus columns, in the order both catalogues show them.
void addStatColumns(std::vector<GridColumn>& to, const char* firstRequirementTitle) {
    for (int i = 0; i < 8; ++i)
        to.push_back(column((QByteArray("Tr") + statCodes[i]).constData(),
                            i == 0 ? firstRequirementTitle : statTitles[i], Colours::yellow()));
    for (int i = 0; i < 8; ++i)
        to.push_back(column((QByteArray("Dast") + statCodes[i]).constData(), i == 0 ? "Дает: Силы" : statTitles[i],
                            Colours::green(), i == 0));
    for (int i = 0; i < 6; ++i)
        to.push_back(column((QByteArray("Dast") + otherBonuses[i]).constData(), otherTitles[i], Colours::blue()));
}

QStringList numbersUpTo(int last) {
    QStringList list;
    for (int i = 1; i <= last; ++i) list << QString::number(i);
    return list;
}

struct Legend {
    const char* name;
    const char* text;
    QColor colour;
    int top;
    int width;
};

std::vector<QLabel*> addLegends(QWidget* page, std::initializer_list<Legend> legends) {
    std::vector<QLabel*> labels;
    for (const Legend& l : legends) {
        auto* label = new QLabel(QString::fromUtf8(l.text), page);
        label->setObjectName(QString::fromLatin1(l.name));
        QFont font = label->font();
        font.setPixelSize(13);
        label->setFont(font);
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, l.colour);
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
        label->setGeometry(11, l.top, l.width, 17);
        anchor(label, Qt::LeftEdge | Qt::BottomEdge);
        labels.push_back(label);
    }
    return labels;
}

// The row indicator. A header's size hint is the largest of its sections' hints, worked out
// over up to 200 rows whenever the grid lays itself out anew (after every reset of its rows);
// the indicator's width is fixed, so that answer could never change the grid, and the hint is
// the width it has.
class RowIndicator : public QHeaderView {
public:
    RowIndicator(int width, QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        setSectionsClickable(true);
        setFixedWidth(width);
    }
    QSize sizeHint() const override { return {maximumWidth(), defaultSectionSize()}; }
};

}

CatalogueGrid::CatalogueGrid(Table& table, std::vector<GridColumn> columns, QWidget* parent)
    : QTableView(parent), table_(&table), names_(QLocale(QLocale::Russian)) {
    names_.setCaseSensitivity(Qt::CaseInsensitive);
    setVerticalHeader(new RowIndicator(16, this));
    new LayoutBeforePaint(this, [this] { executeDelayedItemsLayout(); });
    std::vector<int> tableColumns;
    std::vector<bool> numbers;
    QStringList titles;
    for (const GridColumn& c : columns) {
        const int at = table.FieldByName(c.column).column();
        tableColumns.push_back(at);
        numbers.push_back(!table.schema().columns[size_t(at)].text);
        titles << c.title;
    }
    // The models connect to the table before this view does, so they have already reset when
    // followTable runs. The grid follows its table from when it is first shown.
    source_ = new TableModel(&table, tableColumns, this, false);
    source_->setHeaders(titles);
    model_ = new GridColumnsModel(columns, this);
    model_->setSourceModel(source_);
    setModel(model_);
    numbers_ = numbers;
    delegate_ = new GridDelegate(columns, numbers, this);
    delegate_->setEnterHandler([this](QWidget* editor) { enterInEditor(editor); });
    setItemDelegate(delegate_);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    setShowGrid(true);

    QHeaderView* top = horizontalHeader();
    top->setSectionsMovable(true);
    top->setSectionResizeMode(QHeaderView::Interactive);
    top->setHighlightSections(false);
    top->setStretchLastSection(false);
    const QFontMetrics metrics(font());
    for (int i = 0; i < int(columns.size()); ++i) {
        const GridColumn& c = columns[size_t(i)];
        setColumnWidth(i, c.width > 0 ? c.width : std::max(40, metrics.horizontalAdvance(c.title) + 14));
    }
    // Fixed row heights keep a long catalogue as cheap to scroll as a short one.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(metrics.height() + 6);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setHighlightSections(false);

    connect(&table, &Table::rowsReset, this, [this] {
        // Of the moves a hidden grid missed, those before the rows changed no longer count.
        if (!source_->following()) missedMoves_.clear();
        followTable();
    });
    connect(&table, &Table::currentChanged, this, &CatalogueGrid::followTable);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &CatalogueGrid::userMoved);
    connect(source_, &TableModel::editFailed, this, &CatalogueGrid::editFailed);
    connect(qApp, &QApplication::focusChanged, this, &CatalogueGrid::focusMoved);
    followTable();
}

int CatalogueGrid::gridColumn(QStringView name) const {
    if (!table_) return -1;
    const int wanted = table_->columnIndex(name);
    for (int i = 0; i < source_->columnCount(); ++i)
        if (source_->tableColumn(i) == wanted) return i;
    return -1;
}

bool CatalogueGrid::contains(const QWidget* w) const { return w && (w == this || isAncestorOf(w)); }

bool CatalogueGrid::inNameOrder(int column) const {
    return table_ && table_->schema().sortedByName && source_->tableColumn(column) == table_->columnIndex(u"Name");
}

int CatalogueGrid::firstNameFrom(const QString& prefix) const {
    const int name = table_->columnIndex(u"Name");
    int low = 0, high = table_->RecordCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (names_.compare(table_->displayText(middle, name), prefix) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void CatalogueGrid::keyboardSearch(const QString& search) {
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    if (column >= int(numbers_.size()) || numbers_[size_t(column)]) return;
    if (!inNameOrder(column)) {
        QTableView::keyboardSearch(search);
        return;
    }
    // As the base search does: keys within the input interval make one text, and the same key
    // again goes on to the next row it begins; a new text starts after the current row.
    const bool fresh =
        search.isEmpty() || !sinceKey_.isValid() || sinceKey_.elapsed() > QApplication::keyboardInputInterval();
    sinceKey_.start();
    typed_ = fresh ? search : typed_ + search;
    if (typed_.isEmpty()) return;
    const bool sameKey = typed_.size() > 1 && typed_.count(typed_.back()) == typed_.size();
    const QString prefix = sameKey ? QString(typed_.back()) : typed_;
    const int rows = table_->RecordCount();
    const int name = table_->columnIndex(u"Name");
    auto begins = [&](int row) {
        return row >= 0 && row < rows && table_->displayText(row, name).startsWith(prefix, Qt::CaseInsensitive);
    };
    // The rows a text begins follow each other in name order: from the current row (or the one
    // after it) if it is one of them, else round to the first.
    const int from = !current.isValid() ? 0 : current.row() + ((fresh || sameKey) ? 1 : 0);
    const int first = firstNameFrom(prefix);
    const int row = from >= first && begins(from) ? from : begins(first) ? first : -1;
    if (row >= 0) setCurrentIndex(model()->index(row, column));
}

void CatalogueGrid::followTable() {
    if (!table_) return;
    if (!source_->following()) {
        // Replayed when shown, so the grid scrolls as these moves would have scrolled it.
        if (missedMoves_.empty() || missedMoves_.back() != table_->currentRow())
            missedMoves_.push_back(table_->currentRow());
        return;
    }
    followRow(table_->currentRow());
}

void CatalogueGrid::followRow(int row) {
    const QModelIndex now = currentIndex();
    if (now.isValid()) column_ = now.column();
    if (row >= 0 && now.isValid() && now.row() == row && selectionModel()->isSelected(now)) return;
    const QModelIndex target = row >= 0 && row < model_->rowCount()
                                   ? model_->index(row, std::clamp(column_, 0, model_->columnCount() - 1))
                                   : QModelIndex();
    if (!target.isValid() && !now.isValid()) return;
    following_ = true;
    putViewCursor(this, target);
    following_ = false;
}

void CatalogueGrid::userMoved(const QModelIndex& current, const QModelIndex&) {
    if (following_ || !table_ || !current.isValid()) return;
    column_ = current.column();
    const int row = current.row();
    if (row == table_->currentRow()) return;
    // Leaving a changed row stores it; a refused row stays pending and current.
    if (!guarded(window(), [&] { table_->setCurrentRow(row); })) followTable();
}

bool CatalogueGrid::handKey(QChar key) {
    return guarded(window(), [&] {
        if (keyPress_) keyPress_(key);
    });
}

void CatalogueGrid::enterInEditor(QWidget* editor) {
    // The cell is written first, so that the key handler stores the value just typed.
    editError_.clear();
    Q_EMIT delegate_->commitData(editor);
    Q_EMIT delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
    const QString failed = std::exchange(editError_, QString());
    if (!failed.isEmpty())
        Boxes::showError(window(), failed);
    else
        handKey(QChar(u'\r'));
    followTable();
}

void CatalogueGrid::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
        guarded(window(), [&] { table_->Insert(); });
        followTable();
        return;
    }
    if (event->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
        guarded(window(), [&] {
            if (Boxes::confirm(window(), QStringLiteral("Удалить запись?"))) table_->Delete();
        });
        followTable();
        return;
    }
    // Escape gives up the row being edited, as in any data grid: the way out of a row that
    // cannot be stored (a write-protected catalogue, a row another copy deleted, which the
    // re-read then drops).
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier && table_->State() != TableState::Browse) {
        guarded(window(), [&] {
            table_->Cancel();
            table_->Refresh();
        });
        followTable();
        return;
    }
    if (!event->text().isEmpty() && !handKey(event->text().at(0))) {
        followTable();
        return;
    }
    QTableView::keyPressEvent(event);
    // The base handler may select by position after the table has moved rows.
    followTable();
}

void CatalogueGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    followTable();
}

void CatalogueGrid::showEvent(QShowEvent* event) {
    std::vector<int> moves;
    moves.swap(missedMoves_);
    source_->setFollowing(true);
    for (int row : moves) followRow(row);
    followTable();
    QTableView::showEvent(event);
}

void CatalogueGrid::hideEvent(QHideEvent* event) {
    QTableView::hideEvent(event);
    if (!event->spontaneous()) source_->setFollowing(false);
}

void CatalogueGrid::focusMoved(QWidget* old, QWidget* now) {
    if (!table_ || !contains(old) || contains(now)) return;
    // Only a move within the window leaves the grid: a box on top or another program does not.
    if (now ? now->window() != window() : QApplication::activeWindow() != window()) return;
    guarded(window(), [&] {
        if (table_->State() == TableState::Insert && !table_->pendingWritten()) table_->Cancel();
    });
}

void CatalogueGrid::editFailed(const QString& message) {
    editError_ = message;
    // A refusal met while the editor loses focus is shown once the focus change is over, so
    // the box cannot pull the focus from under the editor in the middle of it.
    QMetaObject::invokeMethod(this, &CatalogueGrid::showEditError, Qt::QueuedConnection);
}

void CatalogueGrid::showEditError() {
    if (editError_.isEmpty()) return;
    Boxes::showError(window(), std::exchange(editError_, QString()));
}

CatalogueGrid* createItemGrid(Table& items, QWidget* page) {
    std::vector<GridColumn> columns;
    columns.push_back(column("Name", "Наименование", QColor(), false, 160));
    GridColumn tip = column("Tip", "Тип шмота", Colours::lilac(), true);
    tip.pickList = numbersUpTo(10);
    columns.push_back(tip);
    columns.push_back(column("TrTitul", "Требует: Титул", Colours::yellow()));
    columns.push_back(column("TrStepen", "Степень", Colours::yellow()));
    // "Требует:" already heads the title column.
    addStatColumns(columns, "Силы");

    auto* grid = new CatalogueGrid(items, std::move(columns), page);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setToolTip(QStringLiteral("Таблица шмота с параметрами. Правая кнопка - дополнительное меню."));
    grid->setGeometry(0, 37, 714, 236);
    anchor(grid, allEdges);
    return grid;
}

CatalogueGrid* createBuffGrid(Table& buffs, QWidget* page) {
    std::vector<GridColumn> columns;
    columns.push_back(column("Name", "Наименование", QColor(), false, 160));
    columns.push_back(column("Rang", "Уровень", Colours::lilac()));
    GridColumn tip = column("Tip", "Порох/Мантра", Colours::lilac());
    tip.pickList = numbersUpTo(2);
    columns.push_back(tip);
    columns.push_back(column("Rod", "Родственность", Colours::pink(), false, 82));
    addStatColumns(columns, "Требует: Силы");
    const QColor lilac = Colours::lilac();
    columns.push_back(column("RealName", "Название в игре", lilac, true, 160));
    columns.push_back(column("TimeDey", "Время действия", lilac, true));
    columns.push_back(column("TimeRel", "Время перезарядки", lilac, true));
    columns.push_back(column("TimeRef", "Время восстановления", lilac, true));
    columns.push_back(column("DalDey", "Дальность действия", lilac, true));
    columns.push_back(column("RadiusDey", "Радиус действия", lilac, true));
    // The name again near the right end, so a row can be told apart while scrolled.
    columns.push_back(column("Name", "Наименование", QColor(), true, 160));
    columns.push_back(column("Pictur", "Индекс рисунка", lilac, true));
    columns.push_back(column("Poyasnenie", "Пояснения", QColor(), true, 240));

    auto* grid = new CatalogueGrid(buffs, std::move(columns), page);
    grid->setObjectName(QStringLiteral("DBGrid2"));
    grid->setGeometry(0, 37, 714, 360);
    grid->setKeyPressHandler([&buffs](QChar key) { DBGrid2KeyPress(buffs, key); });
    anchor(grid, allEdges);
    return grid;
}

std::vector<QLabel*> addItemLegends(QWidget* page) {
    return addLegends(
        page,
        {
            {"StaticText1", " Жёлтым цветом отмечены поля с требованиями. ", Colours::yellow(), 320, 328},
            {"StaticText7", " Зеленым цветом отмечены поля с прибавляемыми статами. ", Colours::green(), 341, 401},
            {"StaticText14", " Синим цветом отмечены поля с иными прибавляемыми параметрами. ", Colours::blue(), 362,
             464},
            {"StaticText24", " Сиреневым цветом отмечено поле, указывающее тип вещи. Оно обязательно для заполнения! ",
             Colours::lilac(), 383, 628},
        });
}

std::vector<QLabel*> addBuffLegends(QWidget* page) {
    return addLegends(
        page,
        {
            {"StaticText52", " Жёлтым цветом отмечены поля с требованиями. ", Colours::yellow(), 400, 328},
            {"StaticText53", " Зеленым цветом отмечены поля с прибавляемыми статами. ", Colours::green(), 421, 401},
            {"StaticText54", " Синим цветом отмечены поля с иными прибавляемыми параметрами. ", Colours::blue(), 442,
             464},
            {"StaticText55", " Сиреневым цветом отмечены поля, указывающие спец параметры пороха/мантры. ",
             Colours::lilac(), 463, 550},
            {"StaticText56", " Они обязательны для заполнения! Подробнее о них - в справке по данному окну.",
             Colours::lilac(), 484, 537},
        });
}

void DBGrid2KeyPress(Table& buffs, QChar key) {
    if (key == QChar(u'\r') && buffs.State() != TableState::Browse) buffs.Post();
}
