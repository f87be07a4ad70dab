/*
 * Draws the cells of a grid and makes, fills and reads their editors. The model sits between the
 * source model and the view and answers cell colours and title alignment itself, passing other
 * roles through. The delegate fills an editor from the cell's edit text, writes back only a
 * changed text, and paints simple cells from a cache of shaped texts. Column settings are looked
 * up by position, so the columns and the number flags must stand in the model's column order.
 */
#include "catalogue/GridDelegates.h"
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <cmath>

// isDigit also accepts the digits of other scripts, hence the ASCII bound. Where the system
// separator is a comma, "1,5" passes and "1.5" is refused.
bool NumberCharsValidator::allowed(QChar c) {
    if (c.isDigit() && c.unicode() < 128) return true;
    if (c == u'+' || c == u'-' || c == u'E' || c == u'e') return true;
    return QLocale::system().decimalPoint() == QString(c);
}

// Only the characters are judged: an empty text is acceptable, so a number cell can be cleared,
// and so is an unfinished "1e".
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
        // A column with no colour gets an empty answer, which hides whatever background the source
        // model has.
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
    // A column beyond the end of the flags counts as text.
    const bool number = c < numbers_.size() && numbers_[c];
    if (c < columns_.size() && !columns_[c].pickList.isEmpty()) {
        auto* box = new QComboBox(parent);
        box->setFrame(false);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(columns_[c].pickList);
        // The default completer would extend a typed "1" to a listed "10" and change the value
        // being entered.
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
        // A value that is not in the list gives -1, which clears the edit text, so the text is set
        // afterwards. Setting the index from code does not emit activated, so filling the editor
        // commits nothing.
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

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    // Line feeds in the text become line separators here, which the test for a plain cell relies
    // on.
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // A text of several lines, an icon or a check box: as the style lays them out.
    const bool plain = opt.features == QStyleOptionViewItem::HasDisplay && !(opt.state & QStyle::State_Editing) &&
                       opt.direction == Qt::LeftToRight && !opt.text.contains(QChar::LineSeparator);
    if (!plain) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cache is keyed by text alone, so a change of font must empty it; it pays off only while
    // cells share a font. The size limit keeps it from growing without end.
    if (opt.font != shapedFont_ || shaped_.size() > 20000) {
        shaped_.clear();
        shapedFont_ = opt.font;
    }
    auto found = shaped_.constFind(opt.text);
    if (found == shaped_.constEnd()) {
        QStaticText text(opt.text);
        // Without this, a text that looks like markup would be laid out as rich text.
        text.setTextFormat(Qt::PlainText);
        // Laying out now, in the cell's font, makes the size read below the one that will be
        // drawn.
        text.prepare(QTransform(), opt.font);
        found = shaped_.insert(opt.text, text);
    }
    // The text's place as the style works it out: inside the focus frame's margins, aligned as
    // the cell says, on whole pixels.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // With a focus margin of 2, the margin is 3, and a text area 60 wide leaves 54: a text 54 wide
    // is drawn here, a wider one goes to the style.
    const QRect inside = textRect.adjusted(margin, 0, -margin, 0);
    const QSizeF size = found->size();
    if (size.width() > inside.width()) {
        QStyledItemDelegate::paint(painter, option, index);  // elided as the style elides
        return;
    }
    // The clip, pen and font set below must not leak into the next cell. The early returns all
    // come before this, so save and restore stay paired.
    painter->save();
    painter->setClipRect(opt.rect);
    // Background and selection go first, under the text.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
    painter->setPen(
        opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // Must be the font the text was prepared with, or it would be laid out again at each draw.
    painter->setFont(opt.font);
    // Sizes round up so that the text stays inside: a right-aligned text 30.2 wide takes 31 of 54
    // pixels and starts at 23.
    const QRect at = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                         QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))), inside);
    painter->drawStaticText(at.topLeft(), *found);
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies just the part common to all style options, such as state and palette; the focus
        // fields are filled in below.
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        // Some styles leave the frame out unless the focus is marked as moved by keyboard.
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor =
            opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

// Enter is swallowed once a handler is set, so that handler has to write the cell and close the
// editor. Other keys, and Enter with no handler, get the standard treatment.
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
