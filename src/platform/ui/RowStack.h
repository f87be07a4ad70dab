#pragma once
#include <Qt>
#include <span>

class QColor;
class QLabel;
class QString;
class QWidget;

// A row of a requirement view, 200 × 20 pixels: a coloured panel whose own text is its
// caption, hidden until placed.
QLabel* viewRow(QWidget* parent, const char* name, const QString& caption, const QColor& colour,
                Qt::Alignment alignment = Qt::AlignLeft);

// The column of a requirement view (the item view and the buff view): the requirement header
// with the requirement rows that are shown under it, then the bonus header with the bonus rows
// that are shown, one row height apart from the top. With no requirement shown the requirement
// header goes and the bonus header moves to the top.
struct RowStack {
    QWidget* requirementHeader;
    std::span<QWidget* const> requirementRows;
    QWidget* bonusHeader;
    std::span<QWidget* const> bonusRows;
    int rowHeight;

    // Shows the rows whose flag is set and hides the others; returns the count of rows the
    // views' button placement counts: the shown rows, and the bonus header when it stands
    // below requirements.
    int place(std::span<const bool> requirementShown, std::span<const bool> bonusShown) const;
};
