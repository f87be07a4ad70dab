#include "catalogue/GridDelegates.h"
#include <QBrush>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

bool NumberCharsValidator::allowed(QChar c) {
    if (c.isDigit() && c.unicode() < 128) return true;
    if (c == u'+' || c == u'-' || c == u'E' || c == u'e') return true;
    return QLocale::system().decimalPoint() == QString(c);
}

QValidator::State NumberCharsValidator::validate(QString& input, int&) const {
    for (QChar c : input)
        if (!allowed(c)) return Invalid;
    return Acceptable;
}

GridColumnsModel::GridColumnsModel(std::vector<GridColumn> columns, QObject* parent)
    : QIdentityProxyModel(parent), columns_(std::move(columns)) {}

QVariant GridColumnsModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::BackgroundRole && index.isValid() && index.column() < int(columns_.size())) {
        const QColor& c = columns_[size_t(index.column())].colour;
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    return QIdentityProxyModel::data(index, role);
}

QVariant GridColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 &&
        section < int(columns_.size()))
        return QVariant::fromValue(
            Qt::Alignment(Qt::AlignVCenter | (columns_[size_t(section)].leftTitle ? Qt::AlignLeft : Qt::AlignHCenter)));
    return QIdentityProxyModel::headerData(section, orientation, role);
}

GridDelegate::GridDelegate(std::vector<GridColumn> columns, std::vector<bool> numberColumns, QObject* parent)
    : QStyledItemDelegate(parent), columns_(std::move(columns)), numbers_(std::move(numberColumns)) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const size_t c = size_t(index.column());
    const bool number = c < numbers_.size() && numbers_[c];
    if (c < columns_.size() && !columns_[c].pickList.isEmpty()) {
        auto* box = new QComboBox(parent);
        box->setFrame(false);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(columns_[c].pickList);
        box->setCompleter(nullptr);
        if (number) box->setValidator(new NumberCharsValidator(box));
        // Picking from the list writes the cell at once, as typing and leaving the cell would.
        connect(box, &QComboBox::activated, this,
                [this, box] { Q_EMIT const_cast<GridDelegate*>(this)->commitData(box); });
        return box;
    }
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    if (number) edit->setValidator(new NumberCharsValidator(edit));
    return edit;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const QString text = index.data(Qt::EditRole).toString();
        const int at = box->findText(text);
        box->setCurrentIndex(at);
        box->setEditText(text);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // Unchanged text writes nothing, so merely passing through a cell opens no row.
        if (box->currentText() != index.data(Qt::EditRole).toString()) model->setData(index, box->currentText());
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        if (edit->text() != index.data(Qt::EditRole).toString()) model->setData(index, edit->text());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress && enter_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* editor = qobject_cast<QWidget*>(object);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && editor) {
            enter_(editor);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
