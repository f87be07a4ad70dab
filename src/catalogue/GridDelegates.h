#pragma once
#include "platform/ui/Colours.h"
#include <QColor>
#include <QFont>
#include <QHash>
#include <QIdentityProxyModel>
#include <QStaticText>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QValidator>
#include <functional>
#include <vector>

// One column of a catalogue grid.
struct GridColumn {
    QString column;  // the catalogue column shown
    QString title;
    bool leftTitle = false;  // titles are centred unless this is set
    QColor colour;           // invalid: the window's default
    QStringList pickList;    // non-empty: the cell offers these values in a drop-down list
    int width = 0;           // 0: wide enough for the title
};

// Lets through only what can be part of a number: digits, signs, the exponent letter and the
// system's decimal separator. Whether the whole text is a number is the store's to decide.
class NumberCharsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    static bool allowed(QChar c);
};

// Adds the grid's look to a catalogue model: cell colours by column and title alignment.
class GridColumnsModel : public QIdentityProxyModel {
public:
    GridColumnsModel(std::vector<GridColumn> columns, QObject* parent);
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<GridColumn> columns_;
};

// The cell editors: a plain edit for text columns, an edit that takes only number characters
// for number columns, and an editable drop-down list where the column offers one.
// Enter in an editor is handed to the grid instead of Qt's deferred commit, so that the value
// is written before the grid's key handler stores the row.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(std::vector<GridColumn> columns, std::vector<bool> numberColumns, QObject* parent);

    void setEnterHandler(std::function<void(QWidget* editor)> handler) { enter_ = std::move(handler); }

    // As the style draws a cell, with each distinct text shaped once: a grid repaints its
    // cells at every scroll and filter change, and most of them hold the same few numbers.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    std::vector<GridColumn> columns_;
    std::vector<bool> numbers_;
    std::function<void(QWidget*)> enter_;
    mutable QHash<QString, QStaticText> shaped_;  // for shapedFont_
    mutable QFont shapedFont_;
};
