#pragma once
#include "catalogue/GridDelegates.h"
#include "platform/table/Table.h"
#include <QCollator>
#include <QElapsedTimer>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <vector>

class GridColumnsModel;
class QLabel;
class TableModel;

// An editable grid over a catalogue table. It shows the table's visible rows and always sits
// on the table's current row, so the list on the main page, which shares the table, follows
// it and the other way round. Typing writes into the table's pending row; moving to another
// row stores a changed row; Insert starts a new row; Ctrl+Del deletes after the confirmation
// box; Enter goes to the key handler, after the cell being typed has been written; leaving the
// grid drops a new row nobody wrote into. The model answers only for the rows on screen.
class CatalogueGrid : public QTableView {
    Q_OBJECT
public:
    CatalogueGrid(Table& table, std::vector<GridColumn> columns, QWidget* parent);

    Table& table() const { return *table_; }
    TableModel* tableModel() const { return source_; }
    // The first grid column that shows the catalogue column `name`, or -1.
    int gridColumn(QStringView name) const;

    // Sees every typed character, Enter as '\r'; after a cell editor's Enter the cell has
    // already been written.
    void setKeyPressHandler(std::function<void(QChar key)> handler) { keyPress_ = std::move(handler); }

    // A key that reaches the grid rather than a cell editor moves to the next row whose text in
    // the current column it begins. Reading every cell for that costs a frame and more at a
    // catalogue's size: a number column is not searched, and the name column of a catalogue in
    // name order is searched by halves.
    void keyboardSearch(const QString& search) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A grid that is not shown does not follow its table's resets, which cost a pass over every
    // row of its header: it catches up when shown.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followTable();
    void followRow(int row);
    void userMoved(const QModelIndex& current, const QModelIndex& previous);
    void enterInEditor(QWidget* editor);
    bool handKey(QChar key);  // false when the handler failed
    void focusMoved(QWidget* old, QWidget* now);
    void editFailed(const QString& message);
    void showEditError();
    bool contains(const QWidget* w) const;
    bool inNameOrder(int column) const;
    int firstNameFrom(const QString& prefix) const;  // the first row whose name is not before it

    QPointer<Table> table_;
    TableModel* source_ = nullptr;
    GridColumnsModel* model_ = nullptr;
    GridDelegate* delegate_ = nullptr;
    std::function<void(QChar)> keyPress_;
    std::vector<bool> numbers_;  // by grid column
    QCollator names_;            // as the table orders its names
    QString typed_;              // the keys of the search going on
    QElapsedTimer sinceKey_;
    bool following_ = false;
    int column_ = 0;                // the cell column kept while the table moves the current row
    std::vector<int> missedMoves_;  // rows the table made current while the grid was not shown
    QString editError_;             // a refused cell, shown once the editor has gone
};

// The two grids with their columns, placed and anchored on their pages.
CatalogueGrid* createItemGrid(Table& items, QWidget* page);
CatalogueGrid* createBuffGrid(Table& buffs, QWidget* page);

// The colour legends under each grid, anchored to the bottom left of the page.
std::vector<QLabel*> addItemLegends(QWidget* page);
std::vector<QLabel*> addBuffLegends(QWidget* page);

// The buff grid's key handler: Enter stores a pending row.
void DBGrid2KeyPress(Table& buffs, QChar key);
