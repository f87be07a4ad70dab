#pragma once
#include <QObject>
#include <QRect>

class QAction;
class QMenu;
class QWidget;

// The right-click menu of the character block on the main page (levels, pools, stats, slots and
// combat values, where no other menu is defined): the ways to share, compare and find a build
// and to undo a change. It only holds the entries; each feature connects the entries it owns.
class BuildMenu : public QObject {
    Q_OBJECT
public:
    // `block` is the area of `page` the menu belongs to, in page coordinates.
    BuildMenu(QWidget* page, QRect block, QWidget* window);

    QMenu* menu() const { return menu_; }
    QAction* copyBuild() const { return copy_; }
    QAction* pasteBuild() const { return paste_; }
    QAction* saveBuild() const { return save_; }
    QAction* openBuild() const { return open_; }
    QAction* compareBuild() const { return compare_; }
    QAction* findGear() const { return findGear_; }
    QAction* undo() const { return undo_; }
    QAction* redo() const { return redo_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* page_;
    QRect block_;
    QMenu* menu_;
    QAction* copy_;
    QAction* paste_;
    QAction* save_;
    QAction* open_;
    QAction* compare_;
    QAction* findGear_;
    QAction* undo_;
    QAction* redo_;
};
