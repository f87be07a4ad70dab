/*
 * Shows chosen columns of one table to Qt views and hands their edits back to it. The table's
 * signals arrive at tableReset, tableRowChanged and markCurrent, which pass them on as model
 * signals only while the model follows. Otherwise a reset just sets stale_, and setFollowing
 * catches up later. Cell values are not kept here: data asks the table at each call, within the
 * row count the views were last told.
 */
#include "platform/table/TableModel.h"
#include "platform/Failure.h"
#include "platform/table/Table.h"
#include <exception>

// A model made not following starts stale, so its first setFollowing(true) takes the reset that
// loads the row count.
TableModel::TableModel(Table* table, std::vector<int> columns, QObject* parent, bool following)
    : QAbstractTableModel(parent),
      table_(table),
      columns_(std::move(columns)),
      following_(following),
      stale_(!following) {
    // A column number outside the table still gets an empty title, so headers_ stays in step with
    // columns_.
    for (int c : columns_)
        headers_ << (c >= 0 && c < table->columnCount() ? table->schema().columns[size_t(c)].name : QString());
    rows_ = following ? table->RecordCount() : 0;
    connect(table, &Table::rowsReset, this, &TableModel::tableReset);
    connect(table, &Table::rowChanged, this, &TableModel::tableRowChanged);
    connect(table, &Table::currentChanged, this, &TableModel::markCurrent);
    connect(table, &Table::stateChanged, this, &TableModel::markCurrent);
    marked_ = following ? table->currentRow() : -1;
}

bool TableModel::setFollowing(bool on) {
    if (on == following_) return false;
    // Set before tableReset and markCurrent are called, since both return early while following_
    // is false.
    following_ = on;
    if (!on) return false;
    if (stale_) {
        stale_ = false;
        tableReset();
        return true;
    }
    // The rows are the same, but the current row may have moved while markCurrent was ignoring
    // signals.
    markCurrent();
    return false;
}

void TableModel::markCurrent() {
    if (!following_) return;
    const int now = table_ ? table_->currentRow() : -1;
    const int old = marked_;
    marked_ = now;
    // The old row is announced even when it is still current, because a state change can turn its
    // arrow into a star. Moving from row 3 to 5 announces both; starting an edit on row 5
    // announces 5 once.
    if (old >= 0 && old < rows_) Q_EMIT headerDataChanged(Qt::Vertical, old, old);
    if (now >= 0 && now < rows_ && now != old) Q_EMIT headerDataChanged(Qt::Vertical, now, now);
}

int TableModel::tableColumn(int modelColumn) const {
    return modelColumn >= 0 && modelColumn < int(columns_.size()) ? columns_[size_t(modelColumn)] : -1;
}

void TableModel::setHeaders(const QStringList& titles) {
    for (int i = 0; i < headers_.size() && i < titles.size(); ++i) headers_[i] = titles[i];
    if (!headers_.isEmpty()) Q_EMIT headerDataChanged(Qt::Horizontal, 0, int(headers_.size()) - 1);
}

void TableModel::tableReset() {
    if (!following_) {
        stale_ = true;
        return;
    }
    // The count and the marked row change between begin and end, so views never meet a new count
    // outside a reset.
    beginResetModel();
    rows_ = table_ ? table_->RecordCount() : 0;
    marked_ = table_ ? table_->currentRow() : -1;
    endResetModel();
}

void TableModel::tableRowChanged(int row) {
    // A model that does not follow is not shown; once shown, its view asks for every cell anew.
    if (!following_ || row < 0 || row >= rows_ || columns_.empty()) return;
    // The table names only the row, so its whole width is announced. With no columns there would
    // be no valid last index, hence the guard above.
    Q_EMIT dataChanged(index(row, 0), index(row, int(columns_.size()) - 1), {Qt::DisplayRole, Qt::EditRole});
}

int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!table_ || !index.isValid() || index.row() >= rows_ || index.column() >= int(columns_.size()))
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
    return table_->displayText(index.row(), columns_[size_t(index.column())]);
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < headers_.size() ? QVariant(headers_[section]) : QVariant();
    // The row indicator: the pending row is marked, the current row gets an arrow.
    if (table_ && table_->isPendingRow(section)) return QStringLiteral("*");
    // Tested after the pending row, which is current too and must show the star.
    if (table_ && table_->currentRow() == section) return QStringLiteral("▶");
    return QString();
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && editable_) f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!table_ || !index.isValid() || role != Qt::EditRole || !editable_) return false;
    // A failure must not cross the view's event handling: report it and keep the old value.
    try {
        // No dataChanged is emitted here: views learn of the change through the table's own
        // signals.
        table_->setCellFromText(index.row(), columns_[size_t(index.column())], value.toString());
        return true;
    } catch (const Failure& f) {
        Q_EMIT editFailed(f.message());
    } catch (const std::exception& e) {
        Q_EMIT editFailed(QString::fromUtf8(e.what()));
    }
    return false;
}
