#include "platform/ui/RowStack.h"
#include <QWidget>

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
