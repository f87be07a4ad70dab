#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Qt's item views lay out changed rows from a timer or when their frame is painted: after the
// rows were painted once, so each change of a shown view's rows was painted twice. A view given
// one of these lays out (`layOut`, its executeDelayedItemsLayout) just before its window paints.
class LayoutBeforePaint : public QObject {
public:
    LayoutBeforePaint(QWidget* view, std::function<void()> layOut);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* view_;
    std::function<void()> layOut_;
    QPointer<QWidget> window_;  // whose paints are watched: the view's window when last shown
};
