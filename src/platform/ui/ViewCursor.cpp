/*
 * Sets the current index and the selection in one call, then scrolls; clearing asks for no
 * scrolling.
 */
#include "platform/ui/ViewCursor.h"
#include <QAbstractItemView>
#include <QItemSelectionModel>

void putViewCursor(QAbstractItemView* view, const QModelIndex& target) {
    if (target.isValid()) {
        view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        view->scrollTo(target);
    } else {
        view->selectionModel()->clear();
    }
}
