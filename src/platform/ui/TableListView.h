#pragma once
#include "platform/ui/UniformListView.h"
#include <QPointer>

class Table;
class TableModel;

// A list of the Name column of a table's visible rows whose selection always sits on the
// table's current row. When the user picks a row with the mouse or the keyboard it makes that
// row current and emits rowChosen(); moving the current row from the program emits nothing.
class TableListView : public UniformListView {
    Q_OBJECT
public:
    TableListView(Table* table, QWidget* parent);

    TableModel* tableModel() const { return model_; }

Q_SIGNALS:
    void rowChosen();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followTable();
    void userMoved(const QModelIndex& current);

    QPointer<Table> table_;
    TableModel* model_;
    bool following_ = false;
};
