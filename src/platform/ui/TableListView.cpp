#include "platform/ui/TableListView.h"
#include "platform/table/Table.h"
#include "platform/table/TableModel.h"
#include "platform/ui/Guard.h"
#include "platform/ui/ViewCursor.h"
#include <QMouseEvent>

TableListView::TableListView(Table* table, QWidget* parent)
    : UniformListView(parent),
      table_(table),
      model_(new TableModel(table, {table->FieldByName(u"Name").column()}, this)) {
    model_->setEditable(false);
    setModel(model_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model connected to the table first, so it has already reset when these run.
    connect(table, &Table::rowsReset, this, &TableListView::followTable);
    connect(table, &Table::currentChanged, this, &TableListView::followTable);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { userMoved(current); });
    followTable();
}

void TableListView::followTable() {
    if (!table_) return;
    const int row = table_->currentRow();
    const QModelIndex target = row >= 0 && row < model_->rowCount() ? model_->index(row, 0) : QModelIndex();
    if (target == currentIndex() && (!target.isValid() || selectionModel()->isSelected(target))) return;
    following_ = true;
    putViewCursor(this, target);
    following_ = false;
}

void TableListView::userMoved(const QModelIndex& current) {
    if (following_ || !table_ || !current.isValid()) return;
    const int row = current.row();
    const bool ok = guarded(this, [&] {
        table_->setCurrentRow(row);
        Q_EMIT rowChosen();
    });
    if (!ok) followTable();
}

// Only the left button selects: the right one opens the list's menu over the entry chosen
// before. The base handler may select by position after the table has moved rows (a pending row
// that took its sorted place), so the selection goes back on the table's current row afterwards.
// A click on the entry that is already current chooses it again: the program may have moved the
// table onto that row without laying out what shows it.
void TableListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex before = currentIndex();
    UniformListView::mousePressEvent(event);
    followTable();
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && at == before && at == currentIndex()) guarded(this, [&] { Q_EMIT rowChosen(); });
}

void TableListView::keyPressEvent(QKeyEvent* event) {
    UniformListView::keyPressEvent(event);
    followTable();
}
