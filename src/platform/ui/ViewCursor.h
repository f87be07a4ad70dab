#pragma once

class QAbstractItemView;
class QModelIndex;

// Puts a view's current index and its selection on `target` and scrolls it into sight; an
// invalid target clears both. The views that follow a table's current row use it.
void putViewCursor(QAbstractItemView* view, const QModelIndex& target);
