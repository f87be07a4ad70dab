#include "platform/ui/Anchors.h"
#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>
#include <vector>

namespace {

// Children keep their laid-out geometry while the window has its smallest size; when it is
// larger, each moves or stretches by how much the parent has grown past its size at that time.
class AnchorKeeper : public QObject {
public:
    explicit AnchorKeeper(QWidget* parent) : QObject(parent) {
        setObjectName(QStringLiteral("anchorKeeper"));
        parent->installEventFilter(this);
    }

    void add(QWidget* child, Qt::Edges edges) {
        anchored_.push_back({child, edges, child->geometry()});
        if (base_.isValid()) place(anchored_.back(), static_cast<QWidget*>(parent())->size());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::Resize) return false;
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        // Pages are laid out for the window at its smallest size: whatever size the parent has
        // then is the one the laid-out geometry belongs to.
        const QWidget* window = static_cast<QWidget*>(parent())->window();
        if (window->size() == window->minimumSize()) base_ = size;
        if (!base_.isValid()) return false;
        for (const Anchored& a : anchored_) place(a, size);
        return false;
    }

private:
    struct Anchored {
        QPointer<QWidget> widget;
        Qt::Edges edges;
        QRect laidOut;
    };

    void place(const Anchored& a, QSize size) const {
        if (!a.widget) return;
        const int dx = size.width() - base_.width(), dy = size.height() - base_.height();
        QRect g = a.laidOut;
        const bool l = a.edges & Qt::LeftEdge, r = a.edges & Qt::RightEdge;
        const bool t = a.edges & Qt::TopEdge, b = a.edges & Qt::BottomEdge;
        if (l && r)
            g.setWidth(std::max(0, g.width() + dx));
        else if (r)
            g.translate(dx, 0);
        if (t && b)
            g.setHeight(std::max(0, g.height() + dy));
        else if (b)
            g.translate(0, dy);
        a.widget->setGeometry(g);
    }

    QSize base_;
    std::vector<Anchored> anchored_;
};

}

void anchor(QWidget* child, Qt::Edges edges) {
    QWidget* parent = child->parentWidget();
    auto* keeper = static_cast<AnchorKeeper*>(
        parent->findChild<QObject*>(QStringLiteral("anchorKeeper"), Qt::FindDirectChildrenOnly));
    if (!keeper) keeper = new AnchorKeeper(parent);
    keeper->add(child, edges);
}
