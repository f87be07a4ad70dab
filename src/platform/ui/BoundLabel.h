#pragma once
#include <QLabel>
#include <QPointer>

class Table;

// A label that always shows one column of a table's current row as a grid shows it, and
// nothing when there is no current row. No code writes into it.
class BoundLabel : public QLabel {
    Q_OBJECT
public:
    // Fails when the table has no such column.
    BoundLabel(Table* table, const QString& column, QWidget* parent);

    int column() const { return column_; }

private:
    void follow();

    QPointer<Table> table_;
    int column_;
};
