/*
 * Rereads the table's current row on each of its change signals, and shows blank text when that
 * row is negative or the table is gone.
 */
#include "platform/ui/BoundLabel.h"
#include "platform/table/Table.h"

BoundLabel::BoundLabel(Table* table, const QString& column, QWidget* parent)
    : QLabel(parent), table_(table), column_(table->FieldByName(column).column()) {
    connect(table, &Table::rowsReset, this, &BoundLabel::follow);
    connect(table, &Table::currentChanged, this, &BoundLabel::follow);
    // A change to another row leaves the text alone.
    connect(table, &Table::rowChanged, this, [this](int row) {
        if (table_ && row == table_->currentRow()) follow();
    });
    follow();
}

void BoundLabel::follow() {
    const int row = table_ ? table_->currentRow() : -1;
    setText(row < 0 ? QString() : table_->displayText(row, column_));
}
