/*
 * Draws and navigates a one-column list by arithmetic on a single measured row size, so no
 * position is stored for any row. Row r starts at r times the row height in contents coordinates;
 * the two offsets turn these into viewport coordinates. Painting, hit testing, selection and
 * paging all find their rows through the same division. The measured size is shared by all of
 * them, dropped on layout and reset, and measured again when next needed. The row under the mouse
 * is tracked here as well, because painting no longer goes through the base class.
 */
#include "platform/ui/UniformListView.h"
#include "platform/ui/LayoutBeforePaint.h"
#include <QAbstractItemDelegate>
#include <QCursor>
#include <QEvent>
#include <QHoverEvent>
#include <QItemSelection>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <climits>

namespace {

// Plain division rounds towards zero: -1 / 20 is 0, which would let an area ending just above the
// list meet row 0. This gives -1.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}

UniformListView::UniformListView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    // The view is the parent of this object and so deletes it.
    new LayoutBeforePaint(this, [this] { executeDelayedItemsLayout(); });
}

// A model without columns counts as empty, since no valid index could be made for its rows.
int UniformListView::rows() const {
    const QAbstractItemModel* m = model();
    if (!m || m->columnCount(rootIndex()) <= 0) return 0;
    return m->rowCount(rootIndex());
}

QModelIndex UniformListView::rowIndex(int row) const {
    return model() ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
}

// Measures on first use and keeps the result. Without rows or a delegate the size stays invalid,
// with a height of -1, so callers that divide by the height must check it first.
QSize UniformListView::itemSize() const {
    if (!itemSize_.isValid()) {
        const int n = rows();
        if (n <= 0) return QSize();
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // The last row stands for all, as QListView takes it.
        const QModelIndex sample = rowIndex(n - 1);
        const QAbstractItemDelegate* delegate = itemDelegateForIndex(sample);
        itemSize_ = delegate ? delegate->sizeHint(option, sample) : QSize();
    }
    return itemSize_;
}

QSize UniformListView::contentsExtent() const {
    const int n = rows();
    if (n <= 0) return QSize(0, 0);
    const QSize item = itemSize();
    return QSize(item.width(), n * item.height());
}

QRect UniformListView::contentRect(int row) const {
    const QSize item = itemSize();
    return QRect(0, row * item.height(), item.width(), item.height());
}

// Gives the first and last row an area in contents coordinates meets; last below first means none.
// With 5 rows of height 20, an area from 35 to 64 gives rows 1 to 3. The answer can be generous:
// an area starting at 100, just past the end, still gives row 4, and the row's width is not looked
// at. A caller that needs an exact hit must test the rectangle itself.
std::pair<int, int> UniformListView::rowsMeeting(const QRect& area) const {
    const int n = rows();
    const int h = itemSize().height();
    if (n <= 0 || h <= 0 || area.right() < 0 || n * h < area.top()) return {0, -1};
    const int first = std::clamp(area.top() < 0 ? 0 : area.top() / h, 0, n - 1);
    const int last = std::min(n - 1, floorDiv(area.bottom(), h));
    return {first, last};
}

// Gives a null rectangle for an index of another model, parent or column, or past the last row.
// The stretched width makes the empty space to the right of a short text belong to its row.
QRect UniformListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() != modelColumn() || index.row() >= rows())
        return QRect();
    QRect r = contentRect(index.row());
    if (!r.isValid()) return QRect();
    // As wide as the view, never narrower than the row.
    r.setWidth(std::max(r.width(), std::max(contentsExtent().width(), viewport()->width())));
    return r.translated(-horizontalOffset(), -verticalOffset());
}

// The row found by division is only a candidate; the rectangle test rejects a point beside the
// rows or on the pixel line just below the last one.
QModelIndex UniformListView::indexAt(const QPoint& point) const {
    const QRect area(point.x() + horizontalOffset(), point.y() + verticalOffset(), 1, 1);
    const auto [first, last] = rowsMeeting(area);
    const QModelIndex index = last >= first ? rowIndex(last) : QModelIndex();
    if (index.isValid() && visualRect(index).contains(point)) return index;
    return QModelIndex();
}

// Right to left, the bar's maximum is the unscrolled position: with maximum 100, a value of 100
// gives offset 0.
int UniformListView::horizontalOffset() const {
    const QScrollBar* bar = horizontalScrollBar();
    return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

// In row mode the bar's value is a row number and becomes pixels here. A value far beyond the row
// count can only be left from a longer list, and counts as unscrolled.
int UniformListView::verticalOffset() const {
    const int value = verticalScrollBar()->value();
    if (verticalScrollMode() != ScrollPerItem) return value;
    if (value > rows() + 1) return 0;
    return value * itemSize().height();
}

void UniformListView::scrollContentsBy(int dx, int dy) {
    // The vertical bar counts rows.
    if (verticalScrollMode() == ScrollPerItem) dy *= itemSize().height();
    viewport()->scroll(isRightToLeft() ? -dx : dx, dy);
}

// Row mode and pixel mode need separate sums because the bar's value means a row in one and a
// pixel in the other. A row that is already wholly visible is only repainted.
void UniformListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.parent() != rootIndex() || index.column() != modelColumn()) return;
    const QRect rect = visualRect(index);
    if (!rect.isValid()) return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() != ScrollPerItem) {
        // Pixels: the rectangle's top, bottom or middle at the matching edge.
        int value = bar->value();
        if (hint == PositionAtTop || (hint == EnsureVisible && rect.top() < area.top()))
            value += rect.top();
        else if (hint == PositionAtBottom || (hint == EnsureVisible && rect.bottom() > area.bottom()))
            value += rect.bottom() - area.height() + 1;
        else if (hint == PositionAtCenter)
            value += rect.center().y() - area.height() / 2;
        bar->setValue(value);
        return;
    }
    // Neither holds for a row that is merely wider than the view, and the bar then keeps its
    // place. A row taller than the view can be both; its top wins.
    const bool above = hint == EnsureVisible && rect.top() < area.top();
    const bool below = hint == EnsureVisible && rect.bottom() > area.bottom();
    int value = std::clamp(bar->value(), 0, rows());
    if (above)
        hint = PositionAtTop;
    else if (below)
        hint = PositionAtBottom;
    if (hint != EnsureVisible) {
        const int row = index.row(), h = itemSize().height();
        // How many rows up to this one fit in the view, as QListView counts them.
        int top = row;
        while (top > 0 && (row * h - (top - 1) * h + h) <= area.height()) --top;
        // For row 7 of height 20 in a view 100 high, top stops at 3 and five rows fit. Placing the
        // row at the bottom then sets the bar to 3, and at the centre to 5. A partly visible row
        // does not count as fitting.
        const int fitting = row - top + 1;
        if (hint == PositionAtTop)
            value = row;
        else if (hint == PositionAtBottom)
            value = row - fitting + 1;
        else if (hint == PositionAtCenter)
            value = row - fitting / 2;
    }
    bar->setValue(value);
}

void UniformListView::doItemsLayout() {
    // As QListView does it, but with nothing to lay out: the state keeps the scroll bars that
    // come and go from starting another layout.
    const State old = state();
    setState(ExpandingState);
    // The font, style or data may have changed since the last layout, so the row is measured
    // afresh. This must come before the base call, which updates the scroll bars from that size.
    itemSize_ = QSize();
    QAbstractItemView::doItemsLayout();
    setState(old);
}

void UniformListView::reset() {
    // Cleared first, so that nothing the base class does during the reset works with the old
    // model's row size.
    itemSize_ = QSize();
    QListView::reset();
}

void UniformListView::updateGeometries() {
    const int n = rows();
    if (geometry().isEmpty() || n <= 0) {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
    } else {
        const QSize step = itemSize();
        const QSize contents = contentsExtent();
        QScrollBar* hbar = horizontalScrollBar();
        hbar->setSingleStep(step.width() + spacing());
        hbar->setPageStep(viewport()->width());
        // With both bars as needed, one that is needed only for the room the other takes
        // stays away (QTBUG-39902).
        const bool bothAsNeeded =
            verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
        const QSize room = maximumViewportSize();
        const bool verticalWanted = contents.height() > room.height();
        // A vertical bar takes width from the rows: with room for 200 pixels, contents 190 wide
        // and a bar of 17, only 183 remain and the horizontal bar is wanted too.
        const bool horizontalWanted = verticalWanted ? contents.width() > room.width() - verticalScrollBar()->width()
                                                     : contents.width() > room.width();
        if (bothAsNeeded && !horizontalWanted)
            hbar->setRange(0, 0);
        else
            hbar->setRange(0, contents.width() - viewport()->width());

        QScrollBar* vbar = verticalScrollBar();
        if (verticalScrollMode() == ScrollPerItem) {
            // Five rows of 20 in a view 70 high give a page of 3 and a range of 0 to 2, so the
            // last position shows rows 2 to 4 whole. When all rows fit, the page of n + 1 makes
            // the maximum negative, which Qt turns into an empty range.
            const int pageSteps = contents.height() <= viewport()->height()
                                      ? n + 1
                                      : (step.height() > 0 ? viewport()->height() / step.height() : 0);
            vbar->setSingleStep(1);
            vbar->setPageStep(pageSteps);
            vbar->setRange(0, n - pageSteps);
        } else {
            vbar->setSingleStep(step.height() + spacing());
            vbar->setPageStep(viewport()->height());
            vbar->setRange(0, contents.height() - viewport()->height());
        }
    }
    QAbstractItemView::updateGeometries();
    // The bars shown or hidden and the viewport sized now, as QListView does; setting the
    // margins again lays them out.
    setViewportMargins(viewportMargins());
    // Without this, a hidden bar would keep its range and the rows could still slide sideways.
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) horizontalScrollBar()->setRange(0, 0);
}

// Asks for the height of all rows together. It measures the first row only when no size is cached,
// and leaves the cache as it is.
QSize UniformListView::viewportSizeHint() const {
    const int n = model() ? model()->rowCount() : 0;
    if (n == 0) return QAbstractItemView::viewportSizeHint();
    QSize size = itemSize_.isValid() ? itemSize_ : sizeHintForIndex(model()->index(0, modelColumn()));
    size.setHeight(n * size.height());
    return size;
}

// Steps to a neighbour and to the start are left to the base class, as is any move without a
// current row. The others are worked out here, and return the current index when there is nowhere
// to go.
QModelIndex UniformListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || action == MoveUp || action == MovePrevious || action == MoveDown || action == MoveNext ||
        action == MoveHome)
        return QListView::moveCursor(action, modifiers);
    if (action == MoveEnd) return rowIndex(rows() - 1);

    // The rest walks a rectangle as QListView does, over the rows it meets.
    const QRect initialRect = contentRect(current.row());
    QRect rect = initialRect;
    if (rect.isEmpty()) return rowIndex(0);
    const QSize contents = contentsExtent();
    // The current row is left out so that a move never ends where it began, and disabled rows are
    // left out so that the walking loops go on past them.
    auto candidates = [&](const QRect& area) {
        std::vector<int> found;
        const auto [first, last] = rowsMeeting(area);
        for (int row = first; row <= last; ++row)
            if (row != current.row() && (model()->flags(rowIndex(row)) & Qt::ItemIsEnabled)) found.push_back(row);
        return found;
    };
    auto closest = [&](const std::vector<int>& found) {
        int best = INT_MAX;
        int chosen = -1;
        for (int row : found) {
            const int distance = std::abs(contentRect(row).center().y() - initialRect.center().y());
            if (distance < best) {
                best = distance;
                chosen = row;
            }
        }
        return rowIndex(chosen);
    };
    std::vector<int> found;
    switch (action) {
    // Left and right stay on the current row: the contents are exactly one row wide, so the first
    // step already leaves them.
    case MoveLeft:
        while (found.empty()) {
            rect.translate(-rect.width(), 0);
            if (rect.right() <= 0) return current;
            if (rect.left() < 0) rect.setLeft(0);
            found = candidates(rect);
        }
        return closest(found);
    case MoveRight:
        while (found.empty()) {
            rect.translate(rect.width(), 0);
            if (rect.left() >= contents.width()) return current;
            if (rect.right() > contents.width()) rect.setRight(contents.width());
            found = candidates(rect);
        }
        return closest(found);
    // From row 10 of height 20 in a view 100 high, the top goes from 200 to 140, and the first
    // step up to 120, which is row 6. Near the start the top is held at one row height, so that
    // step lands on row 0. If the target is disabled, the walk goes on upwards.
    case MovePageUp:
        // By the rows the view shows, less one; the step up follows.
        rect.moveTop(rect.top() - viewport()->height() + 2 * rect.height());
        if (rect.top() < rect.height()) rect.moveTop(rect.height());
        while (found.empty()) {
            rect.translate(0, -rect.height());
            if (rect.bottom() <= 0) return current;
            if (rect.top() < 0) rect.setTop(0);
            found = candidates(rect);
        }
        return closest(found);
    // The mirror of paging up: row 10 leads to row 14 with the same sizes. Near the end the
    // rectangle is held one row short, so that the following step reaches the last row.
    case MovePageDown:
        rect.moveTop(rect.top() + viewport()->height() - 2 * rect.height());
        if (rect.bottom() > contents.height() - rect.height()) rect.moveBottom(contents.height() - rect.height());
        while (found.empty()) {
            rect.translate(0, rect.height());
            if (rect.top() >= contents.height()) return current;
            if (rect.bottom() > contents.height()) rect.setBottom(contents.height());
            found = candidates(rect);
        }
        return closest(found);
    default: break;
    }
    return current;
}

// The rectangle comes in viewport coordinates and is read in three ways: a single pixel picks one
// row, a rubber band picks the rows it meets, and anything else is a range between the rows at its
// two corners.
void UniformListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel()) return;
    auto enabled = [&](const QModelIndex& i) { return bool(model()->flags(i) & Qt::ItemIsEnabled); };
    // The rows a rectangle in contents coordinates meets, in runs of neighbours.
    auto rowsIn = [&](const QRect& area) {
        QItemSelection s;
        if (!area.isValid()) return s;
        const auto [first, last] = rowsMeeting(area);
        if (last >= first) s.select(rowIndex(first), rowIndex(last));
        return s;
    };
    auto lastAt = [&](const QPoint& p) {
        const auto [first, last] = rowsMeeting(QRect(p.x() + horizontalOffset(), p.y() + verticalOffset(), 1, 1));
        return last >= first ? rowIndex(last) : QModelIndex();
    };
    QItemSelection selection;
    if (rect.width() == 1 && rect.height() == 1) {
        const QModelIndex tl = lastAt(rect.topLeft());
        if (tl.isValid() && enabled(tl)) selection.select(tl, tl);
    } else if (state() == DragSelectingState) {
        selection = rowsIn(rect.translated(horizontalOffset(), verticalOffset()));
    } else {
        const QModelIndex tl = lastAt(rect.topLeft()), br = lastAt(rect.bottomRight());
        if (tl.isValid() && br.isValid() && enabled(tl) && enabled(br)) {
            // One column: the upper end's rectangle reaches down to the lower end's.
            QRect first = contentRect(tl.row()), last = contentRect(br.row());
            // The corners may come in either order. For rows 2 and 5 of height 20, the first
            // rectangle grows from 40 to 99 and covers rows 2 to 4, and the other adds row 5. When
            // both corners are on one row, the second rectangle becomes invalid and adds nothing.
            if (first.bottom() < last.top())
                first.setBottom(last.top() - 1);
            else
                last.setBottom(first.top() - 1);
            selection.merge(rowsIn(first), QItemSelectionModel::Select);
            selection.merge(rowsIn(last), QItemSelectionModel::Select);
        }
    }
    // An empty selection is passed on too, so a click on a disabled row with a clearing command
    // still clears the old selection.
    selectionModel()->select(selection, command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.topLeft().parent() != rootIndex()) continue;
        // The rows of a range are neighbours, so one rectangle from the first to the last covers
        // them all.
        const QRect rect(visualRect(rowIndex(range.top())).topLeft(),
                         visualRect(rowIndex(range.bottom())).bottomRight());
        if (area.intersects(rect)) region += rect;
    }
    return region;
}

void UniformListView::paintEvent(QPaintEvent* event) {
    if (!itemDelegate() || !model()) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    // Only the rows that meet the area to be repainted are visited, so the cost does not depend on
    // the length of the list.
    const auto [first, last] = rowsMeeting(event->rect().translated(horizontalOffset(), verticalOffset()));
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const bool alternate = alternatingRowColors();
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const int maxWidth = std::max(viewport()->width(), contentsExtent().width()) - 2 * spacing();
    bool alternateBase = false;
    int previousRow = -2;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = rowIndex(row);
        option.rect = visualRect(index);
        option.rect.setWidth(std::min(maxWidth, option.rect.width()));
        // One option object serves all rows, so each starts from the view's own state; otherwise
        // selection or focus would leak into the next row.
        option.state = state;
        if (selections && selections->isSelected(index)) option.state |= QStyle::State_Selected;
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && current == index) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState) option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover_);
        if (alternate) {
            // The stripe comes from the row number where painting starts, then alternates. A
            // repaint that begins at row 3 thus gives it the same stripe as a full one.
            if (row != previousRow + 1) alternateBase = (row & 1) != 0;
            option.features.setFlag(QStyleOptionViewItem::Alternate, alternateBase);
            // The row's background, for the alternate rows; the delegate paints the rest.
            const QStyle::State kept = option.state;
            // The selection is hidden from this call and put back for the delegate, so that here
            // only the stripe is drawn.
            option.state &= ~QStyle::State_Selected;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            option.state = kept;
            alternateBase = !alternateBase;
            previousRow = row;
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

// Updated before the base class handles the event, so a repaint it causes already finds the new
// row.
bool UniformListView::viewportEvent(QEvent* event) {
    // The row under the mouse, kept as the base keeps it for its own painting.
    switch (event->type()) {
    case QEvent::HoverMove:
    case QEvent::HoverEnter: hover_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()); break;
    case QEvent::HoverLeave:
    case QEvent::Leave: hover_ = QModelIndex(); break;
    default: break;
    }
    return QListView::viewportEvent(event);
}

void UniformListView::mouseMoveEvent(QMouseEvent* event) {
    hover_ = indexAt(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

// Scrolling moves the rows under a resting mouse without any mouse event, so the row beneath it is
// looked up again. With the mouse outside the viewport, the remembered row stays as it was.
void UniformListView::verticalScrollbarValueChanged(int value) {
    QListView::verticalScrollbarValueChanged(value);
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(at)) hover_ = indexAt(at);
}

void UniformListView::horizontalScrollbarValueChanged(int value) {
    QListView::horizontalScrollbarValueChanged(value);
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(at)) hover_ = indexAt(at);
}
