#include "platform/ui/Anchors.h"
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace {

class AnchorKeeper : public QObject {
public:
    explicit AnchorKeeper(QWidget* parent, QSize design) : QObject(parent), design_(design) {
        setObjectName(QStringLiteral("anchorKeeper"));
        parent->installEventFilter(this);
    }

    void add(QWidget* child, Qt::Edges edges) {
        const QRect g = child->geometry();
        anchored_.push_back({child, edges, g.left(), g.top(), design_.width() - g.right() - 1,
                             design_.height() - g.bottom() - 1, g.width(), g.height()});
        place(anchored_.back(), static_cast<QWidget*>(parent())->size());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            for (const Anchored& a : anchored_) place(a, static_cast<QWidget*>(parent())->size());
        return false;
    }

private:
    struct Anchored {
        QPointer<QWidget> widget;
        Qt::Edges edges;
        int left, top, right, bottom, width, height;
    };

    void place(const Anchored& a, QSize size) const {
        if (!a.widget) return;
        // Until the parent has its real size, keep the design geometry.
        if (size.width() < 10 || size.height() < 10) return;
        int x = a.left, w = a.width, y = a.top, h = a.height;
        const bool l = a.edges & Qt::LeftEdge, r = a.edges & Qt::RightEdge;
        const bool t = a.edges & Qt::TopEdge, b = a.edges & Qt::BottomEdge;
        if (l && r) w = std::max(0, size.width() - a.left - a.right);
        else if (r) x = size.width() - a.right - a.width;
        if (t && b) h = std::max(0, size.height() - a.top - a.bottom);
        else if (b) y = size.height() - a.bottom - a.height;
        a.widget->setGeometry(x, y, w, h);
    }

    QSize design_;
    std::vector<Anchored> anchored_;
};

}

void anchor(QWidget* child, Qt::Edges edges, QSize parentDesignSize) {
    QWidget* parent = child->parentWidget();
    auto* keeper = static_cast<AnchorKeeper*>(parent->findChild<QObject*>(QStringLiteral("anchorKeeper"), Qt::FindDirectChildrenOnly));
    if (!keeper) keeper = new AnchorKeeper(parent, parentDesignSize);
    keeper->add(child, edges);
}
