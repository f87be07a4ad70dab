/*
 * Builds the item editor page and carries a row of the shared item table from the grid into an
 * entry panel and back. Adding and editing both open the panel, which takes the place of the grid
 * and its buttons, and put the table into its insert or edit state. Confirming copies the widgets
 * into the current row, posts it and then leaves through the cancel handler, which closes the
 * panel and refreshes the table. One array of number fields ties input boxes, table columns and
 * error messages together by index.
 */
#include "editor/ItemEditor.h"
#include "catalogue/CatalogueGrid.h"
#include "catalogue/ItemListMenu.h"
#include "platform/Failure.h"
#include "platform/table/Table.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/Anchors.h"
#include "platform/ui/Boxes.h"
#include "platform/ui/FitCaption.h"
#include "platform/ui/Guard.h"
#include "platform/ui/UpDown.h"
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Stands in the kind box only until a kind is first chosen, typed or cleared; Button5Click and
// Button9Click leave an empty text instead.
const QString kindPrompt = QStringLiteral("Тип шмота");

// The object name is read as Latin-1, while the hint, heading and group hold Russian text and must
// be read as UTF-8.
struct SubPanel {
    const char* name;
    QColor colour;
    const char* hint;
    const char* heading;
    const char* group;  // how an error message names the panel's fields
    QRect geometry;
};

// A row's index here is also the index of its input box in fields_, so filling, checking and
// storing stay in step when rows are reordered.
struct NumberField {
    const char* name;
    const char* caption;
    const char* column;
    // Index into subPanels, 0 to 2; x and y count from that sub-panel's corner, not from the
    // page's.
    int panel;
    int x, y;
};

// In the order "Подтвердить" reads them.
const NumberField numberFields[ItemEditor::FieldCount] = {
    {"EdTrebTit", "Титул", "TrTitul", 0, 59, 23},   {"EdTrebStep", "Степень", "TrStepen", 0, 177, 23},
    {"EdTrebS", "Сила", "TrS", 0, 59, 47},          {"EdTrebL", "Ловкость", "TrL", 0, 59, 71},
    {"EdTrebMt", "Меткость", "TrMt", 0, 59, 95},    {"EdTrebVn", "Вынос", "TrVn", 0, 59, 119},
    {"EdTrebZ", "Земля", "TrZ", 0, 177, 47},        {"EdTrebVz", "Воздух", "TrVz", 0, 177, 71},
    {"EdTrebVd", "Вода", "TrVd", 0, 177, 95},       {"EdTrebO", "Огонь", "TrO", 0, 177, 119},
    {"EdBonS", "Сила", "DastS", 1, 59, 47},         {"EdBonL", "Ловкость", "DastL", 1, 59, 71},
    {"EdBonMt", "Меткость", "DastMt", 1, 59, 95},   {"EdBonVn", "Вынос", "DastVn", 1, 59, 119},
    {"EdBonZ", "Земля", "DastZ", 1, 177, 47},       {"EdBonVz", "Воздух", "DastVz", 1, 177, 71},
    {"EdBonVd", "Вода", "DastVd", 1, 177, 95},      {"EdBonO", "Огонь", "DastO", 1, 177, 119},
    {"EdBonFA", "ФА", "DastFA", 2, 54, 29},         {"EdBonFD", "ФЗ", "DastFD", 2, 54, 53},
    {"EdBonMA", "МА", "DastMA", 2, 54, 77},         {"EdBonMD", "МЗ", "DastMD", 2, 54, 101},
    {"EdBonHls", "Жизни", "DastHeals", 2, 54, 125}, {"EdBonPr", "Прана", "DastPran", 2, 54, 149},
};

// The order is fixed by NumberField::panel. Position 2 is also the one that buildPanel lays out
// with a single column of captions.
const SubPanel subPanels[3] = {
    {"Panel29", Colours::yellow(), "Требования для надевания шмота", " Требования:", "Требования", {8, 37, 244, 149}},
    {"Panel30", Colours::green(), "Добаляемые статы", " Бонусы статов:", "Бонусы статов", {261, 37, 244, 149}},
    {"Panel31",
     Colours::blue(),
     "Другие добавляемые параметры",
     " Остальные бонусы:",
     "Остальные бонусы",
     {514, 8, 133, 179}},
};

// Works on a copy of the widget's palette, so the other colour roles keep what they had and
// several calls on one widget add up.
void paint(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                    const QString& hint = {}) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setToolTip(hint);
    widenToCaption(b);
    return b;
}

}

// The editor is a child of the window, while the widgets it makes belong to the page; the pointers
// kept here own nothing.
ItemEditor::ItemEditor(QWidget* page, Table& items, ItemListMenu& menu, QWidget* window)
    : QObject(window), items_(items), window_(window) {
    auto* label9 = new QLabel(QStringLiteral("Здесь Вы можете добавлять, изменять и удалять шмот."), page);
    label9->setObjectName(QStringLiteral("Label9"));
    QFont big = label9->font();
    big.setPixelSize(17);
    label9->setFont(big);
    label9->move(4, 5);
    // The size is taken after the font is set; measured earlier, the label would be cut to the
    // smaller text.
    label9->adjustSize();

    grid_ = createItemGrid(items, page);
    grid_->setKeyPressHandler([this](QChar key) { DBGrid1KeyPress(key); });
    menu.setGrid(grid_);
    menu.attachTo(grid_);
    legends_ = addItemLegends(page);

    add_ =
        button(page, "Button1", QStringLiteral("Добавить"), {11, 290, 75, 25}, QStringLiteral("Добавить новую запись"));
    delete_ = button(page, "Button2", QStringLiteral("Удалить"), {91, 290, 75, 25},
                     QStringLiteral("Удалить выделенную запись"));
    edit_ = button(page, "Button5", QStringLiteral("Редактировать"), {171, 290, 83, 25},
                   QStringLiteral("Редактировать выделенную запись"));
    update_ = button(page, "Button12", QStringLiteral("Обновить"), {259, 290, 75, 25});
    for (QPushButton* b : {add_, delete_, edit_}) anchor(b, Qt::LeftEdge | Qt::BottomEdge);

    buildTypeLegend(page);
    buildPanel(page);

    // Wraps a handler in guarded, so that a Failure thrown while confirming is dealt with there
    // and does not escape into Qt's event loop. The lambda takes no parameters, which drops the
    // checked flag that clicked and triggered send.
    auto on = [this](auto* sender, auto signal, void (ItemEditor::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded(window_, [&] { (this->*handler)(); }); });
    };
    on(add_, &QPushButton::clicked, &ItemEditor::Button1Click);
    on(delete_, &QPushButton::clicked, &ItemEditor::Button2Click);
    on(edit_, &QPushButton::clicked, &ItemEditor::Button5Click);
    on(menu.editAction(), &QAction::triggered, &ItemEditor::N16Click);
    on(menu.deleteAction(), &QAction::triggered, &ItemEditor::N17Click);
    on(confirm_, &QPushButton::clicked, &ItemEditor::Button3Click);
    on(cancel_, &QPushButton::clicked, &ItemEditor::Button4Click);
    on(clearFields_, &QPushButton::clicked, &ItemEditor::Button9Click);
}

// The numbers in this legend are the values of the Tip column. They must agree with the order of
// the entries in the kind box, where entry 0 is stored as 1 and entry 9 as 10.
void ItemEditor::buildTypeLegend(QWidget* page) {
    typeLegend_ = new QFrame(page);
    typeLegend_->setObjectName(QStringLiteral("Panel27"));
    typeLegend_->setGeometry(0, 406, 413, 88);
    const QStringList left{QStringLiteral("Типы шмота:"),
                           QStringLiteral("1 - надеваемый на голову (шапки, шлемы, ...)"),
                           QStringLiteral("3 - надеваемый на тело (кирассы, робы, ...)"),
                           QStringLiteral("5 - надеваемый на руки (перчатки, рукавицы, ...)"),
                           QStringLiteral("7 - пояса"),
                           QStringLiteral("9 - сапоги, тапки, ботинки, ...")};
    const QStringList right{QStringLiteral(" 2 - амулеты"), QStringLiteral(" 4 - щиты"),
                            QStringLiteral(" 6 - браслеты"), QStringLiteral(" 8 - штаны, поножи"),
                            QStringLiteral("10  - кольца")};
    for (auto [name, lines, geometry] :
         {std::tuple{"Memo2", left, QRect(11, 3, 249, 83)}, std::tuple{"Memo3", right, QRect(275, 14, 104, 69)}}) {
        auto* memo = new QPlainTextEdit(lines.join(QLatin1Char('\n')), typeLegend_);
        memo->setObjectName(QString::fromLatin1(name));
        memo->setGeometry(geometry);
        memo->setReadOnly(true);
        memo->setFrameStyle(QFrame::NoFrame);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        // The text is drawn on the viewport, which has a background role of its own; setting only
        // the memo's role would leave the text area in the input colour.
        memo->viewport()->setBackgroundRole(QPalette::Button);
        memo->setBackgroundRole(QPalette::Button);
        widenToCaption(memo);
    }
    anchor(typeLegend_, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
}

void ItemEditor::buildPanel(QWidget* page) {
    panel_ = new QFrame(page);
    panel_->setObjectName(QStringLiteral("Panel28"));
    panel_->setFrameStyle(QFrame::NoFrame);
    panel_->setGeometry(3, 38, 659, 238);
    // Without an explicit hide the panel would appear together with the page, and editing() would
    // report true from the start.
    panel_->hide();
    panel_->raise();

    name_ = new QLineEdit(QStringLiteral("Наименование"), panel_);
    name_->setObjectName(QStringLiteral("EdName"));
    name_->setGeometry(8, 8, 352, 21);
    name_->setToolTip(QStringLiteral("Название шмотки (можно своё)."));

    kind_ = new QComboBox(panel_);
    kind_->setObjectName(QStringLiteral("ComboTipShm"));
    kind_->setGeometry(367, 8, 81, 21);
    kind_->setEditable(true);
    kind_->setInsertPolicy(QComboBox::NoInsert);
    // With a completer, typing could fill in an entry's text by itself.
    kind_->setCompleter(nullptr);
    // Only the list chooses a kind. The box would pick the entry a typed text names once
    // editing finishes (Enter, or the focus leaving it); with duplicates allowed, Enter inserts
    // nothing either.
    kind_->setDuplicatesEnabled(true);
    disconnect(kind_->lineEdit(), &QLineEdit::editingFinished, kind_, nullptr);
    kind_->setToolTip(QStringLiteral("Тип шмота (выбирайте из предоставленных)"));
    kind_->addItems({QStringLiteral("Шлем"), QStringLiteral("Амулет"), QStringLiteral("Броня/Роба"),
                     QStringLiteral("Щит"), QStringLiteral("Перчатки"), QStringLiteral("Браслет"),
                     QStringLiteral("Пояс"), QStringLiteral("Штаны"), QStringLiteral("Сапоги"),
                     QStringLiteral("Кольцо")});
    // Filling an empty box makes its first entry current, so the choice is taken back here. This
    // also empties the text, which is why the prompt is set afterwards.
    kind_->setCurrentIndex(-1);
    kind_->setEditText(kindPrompt);
    widenToCaption(kind_);
    paint(kind_, QPalette::Base, Colours::lilac());
    paint(kind_, QPalette::Button, Colours::lilac());
    // Typed text is no kind: typing over a chosen one leaves none chosen.
    connect(kind_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // With nothing chosen the typed text can stay as it is. The changes below do not come back
        // here, because textEdited reports only the user's typing.
        if (kind_->currentIndex() < 0) return;
        // Dropping the choice empties the line and putting the text back moves the cursor to its
        // end. Typing "x" before the last letter of "Шлем" gives "Шлеxм" with the cursor at 4, and
        // it must be at 4 again afterwards.
        const int cursor = kind_->lineEdit()->cursorPosition();
        kind_->setCurrentIndex(-1);
        kind_->setEditText(text);
        kind_->lineEdit()->setCursorPosition(cursor);
    });

    std::array<QFrame*, 3> panels{};
    for (int i = 0; i < 3; ++i) {
        const SubPanel& s = subPanels[i];
        auto* panel = new QFrame(panel_);
        panel->setObjectName(QString::fromLatin1(s.name));
        panel->setGeometry(s.geometry);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setToolTip(QString::fromUtf8(s.hint));
        // A child widget does not paint its Window colour unless it is told to fill its
        // background.
        panel->setAutoFillBackground(true);
        paint(panel, QPalette::Window, s.colour);
        auto* heading = new QLabel(QString::fromUtf8(s.heading), panel);
        QFont font = heading->font();
        font.setPixelSize(13);
        heading->setFont(font);
        heading->move(2, 2);
        heading->adjustSize();
        panels[size_t(i)] = panel;
    }
    for (int i = 0; i < FieldCount; ++i) {
        const NumberField& n = numberFields[i];
        QFrame* panel = panels[size_t(n.panel)];
        auto* caption = new QLabel(QString::fromUtf8(n.caption), panel);
        // The first two sub-panels have two columns: a field at x 59 has its caption at 6, one at
        // 177 has it at 124. "Степень" at (177, 23) thus gets its caption at (124, 26).
        caption->move(n.panel == 2 || n.x < 100 ? 6 : 124, n.y + 3);
        caption->adjustSize();
        auto* field = new QLineEdit(QStringLiteral("0"), panel);
        field->setObjectName(QString::fromLatin1(n.name));
        field->setGeometry(n.x, n.y, 41, 21);
        auto* spinner = new UpDown(panel);
        spinner->setGeometry(n.x + 41, n.y, 16, 21);
        // The range 0 to 100 is given to the spinner; Button3Click reads the field's text and
        // makes no range check of its own.
        spinner->tieTo(field, 0, 100);
        fields_[size_t(i)] = field;
    }

    confirm_ = button(panel_, "Button3", QStringLiteral("Подтвердить"), {8, 202, 75, 25},
                      QStringLiteral("Подтвердить добавление/изменение записи"));
    cancel_ = button(panel_, "Button4", QStringLiteral("Отмена"), {88, 202, 75, 25},
                     QStringLiteral("Отменить добавление/изменение записи"));
    clearFields_ = button(panel_, "Button9", QStringLiteral("Сброс"), {168, 202, 75, 25});
}

// Unlike openPanel, this includes the legends and the type list, which stay in sight while a
// record is being edited.
std::vector<QWidget*> ItemEditor::coveredByImport() const {
    std::vector<QWidget*> covered = {grid_, add_, delete_, edit_, update_};
    covered.insert(covered.end(), legends_.begin(), legends_.end());
    covered.push_back(typeLegend_);
    return covered;
}

// isHidden tells only whether the panel itself was hidden, so an open panel still counts as
// editing when the page around it is out of sight.
bool ItemEditor::editing() const { return !panel_->isHidden(); }

void ItemEditor::openPanel() {
    panel_->show();
    panel_->raise();
    // Button4Click shows the same five widgets again; the two lists must stay equal.
    for (QWidget* w : std::initializer_list<QWidget*>{grid_, add_, delete_, edit_, update_}) w->hide();
}

void ItemEditor::Button1Click() {
    openPanel();
    // The fields keep what they last held.
    items_.Insert();
}

// Fills the panel from the current row before the table goes into its edit state.
void ItemEditor::Button5Click() {
    openPanel();
    name_->setText(items_.FieldByName(u"Name").AsString());
    const int32_t tip = items_.FieldByName(u"Tip").AsInteger();
    // Tip counts from 1 and the box from 0: a Tip of 3 selects entry 2, "Броня/Роба". A value
    // outside 1 to 10, such as a blank cell's 0, leaves no kind chosen.
    if (tip >= 1 && tip <= kind_->count()) {
        kind_->setCurrentIndex(tip - 1);
    } else {
        kind_->setCurrentIndex(-1);
        kind_->setEditText(QString());
    }
    for (int i = 0; i < FieldCount; ++i)
        fields_[size_t(i)]->setText(
            decimal(items_.FieldByName(QString::fromLatin1(numberFields[i].column)).AsInteger()));
    items_.Edit();
}

// Checks and writes field by field. A bad number leaves by exception before Post, so the panel
// stays open and the row stays unposted, with the earlier fields already written; the next
// confirmation writes them again.
void ItemEditor::Button3Click() {
    items_.FieldByName(u"Name").setString(name_->text());
    // With no kind chosen Tip is not touched, so an edited row keeps its stored kind, even one the
    // box cannot show.
    if (kind_->currentIndex() >= 0) items_.FieldByName(u"Tip").setInteger(kind_->currentIndex() + 1);
    for (int i = 0; i < FieldCount; ++i) {
        const NumberField& n = numberFields[i];
        const QString text = fields_[size_t(i)]->text();
        const auto value = parseWholeNumber(text);
        if (!value) {
            // The group is needed because captions repeat: "Сила" occurs under both "Требования"
            // and "Бонусы статов".
            const QString field =
                QStringLiteral("%1: %2").arg(QString::fromUtf8(subPanels[n.panel].group), QString::fromUtf8(n.caption));
            // Text of spaces alone is reported as empty. The field and the typed text go into one
            // arg call, so a "%1" typed by the user is quoted as it stands and not replaced.
            throw Failure(
                text.trimmed().isEmpty()
                    ? QStringLiteral("Поле «%1» пустое, а в нём должно стоять целое число. Запись не сохранена.")
                          .arg(field)
                    : QStringLiteral("В поле «%1» стоит «%2», а должно стоять целое число. Запись не сохранена.")
                          .arg(field, text));
        }
        Field cell = items_.FieldByName(QString::fromLatin1(n.column));
        // The row holds what the panel shows: a 0 leaves the cell blank, which reads 0, also
        // where an edited row had another number.
        if (*value != 0)
            cell.setInteger(*value);
        else
            cell.setNull();
    }
    // Must come before Button4Click, whose Cancel would otherwise discard the new values. If Post
    // throws, the panel stays open with what was typed.
    items_.Post();
    Button4Click();
}

// Serves both as the cancel button and as the last step of a confirmation. The page is restored
// before the table is touched, so it is back even if Cancel or Refresh fails.
void ItemEditor::Button4Click() {
    panel_->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{grid_, add_, delete_, edit_, update_}) w->show();
    items_.Cancel();
    items_.Refresh();
}

// Clears only the widgets; the row changes on confirmation. The zeros then blank the number
// columns, while Tip stays as it was because no kind is chosen.
void ItemEditor::Button9Click() {
    name_->clear();
    kind_->setCurrentIndex(-1);
    kind_->setEditText(QString());
    for (QLineEdit* field : fields_) field->setText(QStringLiteral("0"));
}

void ItemEditor::Button2Click() {
    if (Boxes::confirm(window_, QStringLiteral("Удалить выбранную запись?"))) items_.Delete();
}

// Enter stores a row that is being edited or inserted; in the Browse state nothing is pending, so
// the key does nothing here.
void ItemEditor::DBGrid1KeyPress(QChar key) {
    if (key == QChar(u'\r') && items_.State() != TableState::Browse) items_.Post();
}
