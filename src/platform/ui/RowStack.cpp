/*
 * Builds the coloured rows of a view and stacks the shown ones without gaps, using a running row
 * count as the vertical position.
 */
#include "platform/ui/RowStack.h"
#include <QColor>
#include <QLabel>
#include <QPalette>

QLabel* viewRow(QWidget* parent, const char* name, const QString& caption, const QColor& colour,
                Qt::Alignment alignment) {
    auto* row = new QLabel(caption, parent);
    row->setObjectName(QString::fromLatin1(name));
    row->setGeometry(0, 0, 200, 20);
    row->setAlignment(alignment | Qt::AlignVCenter);
    row->setAutoFillBackground(true);
    QPalette p = row->palette();
    p.setColor(QPalette::Window, colour);
    row->setPalette(p);
    row->hide();
    return row;
}

// With height 20, two requirements and one bonus shown, the requirements stand at 20 and 40, the
// bonus header at 60 and the bonus at 80; the result is 4. Without requirements the bonus stands
// at 20 and the result is 1, its header uncounted. Each flag span must be at least as long as its
// row span.
int RowStack::place(std::span<const bool> requirementShown, std::span<const bool> bonusShown) const {
    int rows = 0;
    auto stack = [&](std::span<QWidget* const> widgets, std::span<const bool> shown) {
        for (size_t i = 0; i < widgets.size(); ++i) {
            if (shown[i]) {
                widgets[i]->move(0, rows * rowHeight + rowHeight);
                widgets[i]->show();
                ++rows;
            } else {
                widgets[i]->hide();
            }
        }
    };
    stack(requirementRows, requirementShown);
    if (rows > 0) {
        requirementHeader->move(0, 0);
        requirementHeader->show();
        bonusHeader->move(0, rows * rowHeight + rowHeight);
        ++rows;
    } else {
        requirementHeader->hide();
        bonusHeader->move(0, 0);
    }
    bonusHeader->show();
    stack(bonusRows, bonusShown);
    return rows;
}
