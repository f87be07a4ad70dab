#pragma once
#include <QListView>
#include <QPersistentModelIndex>

// A QListView for long lists of rows of one height, as a plain QListView with uniform item
// sizes shows them in list mode (top to bottom, no wrapping, no spacing, scrolled by rows):
// the same rows in the same places, painted, scrolled, hit and moved through the same way.
// QListView lays out every row whenever its model changes, some hundred nanoseconds a row;
// here a row's place is worked out from its number, so a million rows cost what ten do.
class UniformListView : public QListView {
    Q_OBJECT
public:
    explicit UniformListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void scrollContentsBy(int dx, int dy) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    QSize viewportSizeHint() const override;
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

protected Q_SLOTS:
    void verticalScrollbarValueChanged(int value) override;
    void horizontalScrollbarValueChanged(int value) override;

private:
    int rows() const;
    // The size of every row: the last row's size hint, as QListView takes it, until the next
    // layout.
    QSize itemSize() const;
    QSize contentsExtent() const;
    // A row's rectangle in contents coordinates, as wide as the view.
    QRect contentRect(int row) const;
    // The rows whose rectangles meet `area` (contents coordinates), first to last.
    std::pair<int, int> rowsMeeting(const QRect& area) const;
    QModelIndex rowIndex(int row) const;

    mutable QSize itemSize_;
    QPersistentModelIndex hover_;
};
