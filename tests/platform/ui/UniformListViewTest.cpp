// The list that places its rows by arithmetic against a plain QListView with uniform item
// sizes on the same model: after every step both must look and behave alike, pixel for pixel,
// scroll bar for scroll bar, row for row.
#include "platform/ui/UniformListView.h"
#include "support/PaintCount.h"
#include <QApplication>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QWheelEvent>
#include <functional>

namespace {

// The last row is lastLength letters long whatever the others hold: texts(3, 4) gives "Вещь 0",
// "Вещь 1", "ЖЖЖЖ". With no rows there is no last element to replace, hence the check.
QStringList texts(int rows, int lastLength) {
    QStringList out;
    for (int i = 0; i < rows; ++i) out << QStringLiteral("Вещь %1").arg(i);
    if (rows > 0) out.last() = QString(lastLength, u'Ж');
    return out;
}

// Both views side by side in one window, so that they share its activation and palette.
struct Pair {
    // Declared before the window so that it is destroyed after it: the window deletes its child
    // views, and they still point at this model until then.
    QStringListModel model;
    QWidget window;
    QListView* ref;
    UniformListView* own;
    QWidget* elsewhere;  // takes the focus from both

    explicit Pair(QSize size) {
        QFont font = window.font();
        font.setPixelSize(11);
        window.setFont(font);
        // For a 200 by 160 view the window is 460 by 220: the views start at x 10 and 230, and the
        // focus taker sits below them at y 180.
        window.resize(2 * size.width() + 60, size.height() + 60);
        ref = new QListView(&window);
        ref->setUniformItemSizes(true);
        own = new UniformListView(&window);
        int left = 10;
        for (QListView* v : {ref, static_cast<QListView*>(own)}) {
            v->setGeometry(QRect(QPoint(left, 10), size));
            // One model serves both views, but setModel gives each view a selection model of its
            // own, so selections and current rows have to be set on each.
            v->setModel(&model);
            v->setSelectionMode(QAbstractItemView::SingleSelection);
            left += size.width() + 20;
        }
        elsewhere = new QWidget(&window);
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        elsewhere->setGeometry(0, size.height() + 20, 10, 10);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) qWarning("window not exposed");
        elsewhere->setFocus();
    }
    // Runs the same action on both views before any events are handled, so that work they put off
    // is done for both by the time they are compared. The second pass handles events posted during
    // the first.
    void both(const std::function<void(QListView*)>& f) {
        f(ref);
        f(own);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

QString bar(const QScrollBar* b) {
    return QStringLiteral("%1..%2 at %3 page %4 step %5 %6")
        .arg(b->minimum())
        .arg(b->maximum())
        .arg(b->value())
        .arg(b->pageStep())
        .arg(b->singleStep())
        .arg(b->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
}

// Everything a player or a caller can see of a view.
QStringList seen(QListView* v) {
    QStringList out;
    out << bar(v->verticalScrollBar()) << bar(v->horizontalScrollBar());
    out << QStringLiteral("viewport %1,%2 %3x%4")
               .arg(v->viewport()->x())
               .arg(v->viewport()->y())
               .arg(v->viewport()->width())
               .arg(v->viewport()->height());
    out << QStringLiteral("current %1").arg(v->currentIndex().row());
    QStringList selected;
    for (const QModelIndex& i : v->selectionModel()->selectedIndexes()) selected << QString::number(i.row());
    out << QStringLiteral("selected %1").arg(selected.join(u' '));
    const int rows = v->model()->rowCount();
    // In short lists some of these rows do not exist: with one row, rows - 2 is -1, and rows
    // itself is always past the end. Their indexes are invalid, and the views must agree on the
    // rectangle for those too.
    for (int r : {0, 1, 2, rows / 2, rows - 2, rows - 1, rows}) {
        const QRect rect = v->visualRect(v->model()->index(r, 0));
        out << QStringLiteral("rect %1: %2,%3 %4x%5")
                   .arg(r)
                   .arg(rect.x())
                   .arg(rect.y())
                   .arg(rect.width())
                   .arg(rect.height());
    }
    // Probes a grid that also reaches outside the viewport on every side. Where no item lies, the
    // invalid index shows as row -1.
    for (int y = -3; y < v->viewport()->height() + 20; y += 7)
        for (int x : {-2, 0, 5, v->viewport()->width() - 1, v->viewport()->width() + 30})
            out << QStringLiteral("at %1,%2: %3").arg(x).arg(y).arg(v->indexAt(QPoint(x, y)).row());
    return out;
}

}

class UniformListViewTest : public QObject {
    Q_OBJECT

    // Alike without the focus, then alike each with it.
    static void same(Pair& p, const char* step) {
        p.elsewhere->setFocus();
        // Text comes before pixels so that a failure names the property that differs. The number
        // of probes in seen depends on the viewport height, but the viewport line precedes them,
        // so a different height ends the loop before the lists can run out of step.
        const QStringList a = seen(p.ref), b = seen(p.own);
        for (qsizetype i = 0; i < a.size(); ++i)
            QVERIFY2(a[i] == b[i],
                     qPrintable(QStringLiteral("%1: %2 | %3").arg(QString::fromLatin1(step), a[i], b[i])));
        QVERIFY2(p.ref->grab().toImage() == p.own->grab().toImage(), step);
        // Only one widget can hold the focus, so each view is grabbed during its own turn. The
        // focus then leaves both, and the next step starts from the same state.
        p.ref->setFocus();
        const QImage focusedRef = p.ref->grab().toImage();
        p.own->setFocus();
        const QImage focusedOwn = p.own->grab().toImage();
        p.elsewhere->setFocus();
        QVERIFY2(focusedRef == focusedOwn, step);
    }

private Q_SLOTS:
    // New rows are laid out before the window paints, not after: they are painted once.
    void newRowsArePaintedOnce() {
        Pair p({150, 120});
        p.model.setStringList(texts(5, 4));
        // Lets the paint for the five rows finish before counting starts; otherwise it would be
        // added to the one expected below.
        QCoreApplication::processEvents();
        PaintCount paints;
        p.own->viewport()->installEventFilter(&paints);
        p.model.setStringList(texts(40, 4));
        // Several passes, so that a late second paint, such as one caused by the scroll bar
        // appearing and narrowing the viewport, would still be counted.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCOMPARE(paints.count, 1);
        QCOMPARE(p.own->verticalScrollBar()->maximum(), p.ref->verticalScrollBar()->maximum());
    }

    void looksAndBehavesAsQListView_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("lastLength");
        QTest::addColumn<QSize>("size");
        QTest::newRow("empty") << 0 << 5 << QSize(200, 160);
        QTest::newRow("one") << 1 << 5 << QSize(200, 160);
        QTest::newRow("fits") << 6 << 5 << QSize(200, 160);
        QTest::newRow("one more than fits") << 10 << 5 << QSize(200, 160);
        QTest::newRow("many") << 500 << 5 << QSize(200, 160);
        // The wide row starts far out of view, while the next case has it among the few rows at
        // the top.
        QTest::newRow("many, a wide last row") << 500 << 60 << QSize(200, 160);
        QTest::newRow("few, a wide last row") << 4 << 60 << QSize(200, 160);
        QTest::newRow("small view") << 300 << 12 << QSize(90, 67);
    }
    void looksAndBehavesAsQListView() {
        QFETCH(int, rows);
        QFETCH(int, lastLength);
        QFETCH(QSize, size);
        Pair p(size);
        p.model.setStringList(texts(rows, lastLength));
        QCoreApplication::processEvents();
        same(p, "start");
        // The steps below compute rows such as rows - 1, which mean nothing in an empty list.
        if (rows == 0) return;

        // For 500 rows this visits 0, 166, 499 and 1, so it scrolls both down and back up. With
        // one row the last entry is an invalid index, which both views must take alike.
        for (int row : {0, rows / 3, rows - 1, 1}) {
            p.both([&](QListView* v) {
                v->selectionModel()->setCurrentIndex(v->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
                v->scrollTo(v->model()->index(row, 0));
            });
            same(p, "current and scrolled to");
        }
        for (auto hint : {QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter,
                          QAbstractItemView::PositionAtTop, QAbstractItemView::EnsureVisible}) {
            // The order end, middle, start makes each hint work from a different scroll position,
            // and at both ends the wanted place may be out of the bar's range.
            for (int row : {rows - 1, rows / 2, 0}) {
                p.both([&](QListView* v) { v->scrollTo(v->model()->index(row, 0), hint); });
                same(p, "scrolled with a hint");
            }
        }
        // The keyboard, each view having the focus in turn.
        for (int key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Up, Qt::Key_PageUp,
                        Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_Down}) {
            for (QListView* v : {p.ref, static_cast<QListView*>(p.own)}) {
                v->setFocus();
                QTest::keyClick(v, Qt::Key(key));
            }
            QCoreApplication::processEvents();
            // Compared before the full check because a wrong row is easier to read than a
            // differing picture. A failure here ends the test for this data row, whereas one
            // inside same returns only from that helper.
            QCOMPARE(p.own->currentIndex().row(), p.ref->currentIndex().row());
            same(p, "a key");
        }
        // The mouse: clicks, then the wheel.
        for (int y : {3, 40, size.height() - 8}) {
            p.both([&](QListView* v) { QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(20, y)); });
            same(p, "a click");
        }
        // 120 is one notch and negative values scroll down, so these are one notch, three at once,
        // one back, and fifty in a single event.
        for (int delta : {-120, -360, 120, -120 * 50}) {
            p.both([&](QListView* v) {
                QWheelEvent wheel(QPointF(20, 20), v->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                                  QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(v->viewport(), &wheel);
            });
            same(p, "the wheel");
        }
        // New rows, fewer rows, a row of the model changed in place, a resized view.
        p.model.setStringList(texts(rows / 2 + 1, lastLength + 3));
        QCoreApplication::processEvents();
        same(p, "reset");
        // Changes the text without a model reset: the last row shrinks from lastLength + 3 letters
        // to 2, so any size taken from it has to be measured again.
        p.model.setData(p.model.index(p.model.rowCount() - 1), QString(2, u'Ж'));
        QCoreApplication::processEvents();
        same(p, "last row changed");
        // Narrower and taller at once, 200 by 160 becoming 170 by 185, so both scroll bars' ranges
        // and pages are put to the test.
        p.both([&](QListView* v) { v->resize(v->size() + QSize(-30, 25)); });
        same(p, "resized");
    }
};

QTEST_MAIN(UniformListViewTest)
#include "UniformListViewTest.moc"
