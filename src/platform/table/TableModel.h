#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <vector>

class Table;

// A Qt model over a Table showing a chosen list of its columns (by column index; a column may
// appear twice). It answers only for the rows a view asks about, so 100,000 rows cost nothing,
// and follows the table's signals: rowsReset resets the model, rowChanged emits dataChanged.
// Edits go through Table::setCellFromText; a refused edit is not shown here but reported
// through editFailed, so whoever owns the view decides how to show it.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TableModel(Table* table, std::vector<int> columns, QObject* parent = nullptr, bool following = true);

    Table* table() const { return table_; }
    int tableColumn(int modelColumn) const;
    void setHeaders(const QStringList& titles);  // defaults to the column names
    void setEditable(bool on) { editable_ = on; }
    // A view that is not shown need not follow every change of its table: while the model does
    // not follow, it shows what it showed and only notes that the table changed; following
    // again, it catches up with one reset if the rows changed meanwhile. A model made not
    // following shows no rows until it follows.
    // Returns whether following again took a reset.
    bool setFollowing(bool on);
    bool following() const { return following_; }

    // Views of 100,000 rows ask for every index while laying out: no virtual calls for that.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override {
        if (parent.isValid() || row < 0 || row >= rows_ || column < 0 || column >= int(columns_.size())) return {};
        return createIndex(row, column);
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void editFailed(const QString& message);

private:
    void tableReset();
    void tableRowChanged(int row);
    void markCurrent();

    QPointer<Table> table_;
    std::vector<int> columns_;
    QStringList headers_;
    int rows_ = 0;  // the count the views know, changed only inside reset notifications
    bool editable_ = true;
    bool following_ = true;
    bool stale_ = false;  // the rows changed while the model did not follow
    int marked_ = -1;     // the row whose header shows the indicator
};
