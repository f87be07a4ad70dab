/*
 * Measures the text of labels, buttons, memos and drop-down lists in a widget tree and reports
 * texts that do not fit. cutCaptions walks the tree and hands each widget to at most one check,
 * which works out two horizontal spans in the widget's own coordinates: where the text is drawn
 * and the room it has. A text outside its room adds a line to the shared fault list. Labels and
 * buttons that pass are then tested against what their parents leave in sight.
 */
#include "support/Captions.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <algorithm>

namespace {

constexpr int ButtonClearance = 4;  // between a button's text and its bevel, each side
constexpr int ClipClearance = 2;    // between a text and an edge that cuts its control short
constexpr int EditMargin = 2;       // a line edit's own space left and right of its text

// The drop-down lists whose entries are the player's data, not the program's words.
const char* const dataLists[] = {"DriveComboBox1"};

// A span of x coordinates in a widget, [from, to).
struct Span {
    int from, to;
    bool holds(Span s) const { return s.from >= from && s.to <= to; }
};

// Drops an ampersand and keeps the character after it, so "&Open" becomes "Open" and "A&&B"
// becomes "A&B". An ampersand at the very end has nothing to mark and stays.
QString withoutMnemonics(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

int widest(const QFontMetrics& metrics, const QStringList& lines) {
    int w = 0;
    for (const QString& line : lines) w = std::max(w, metrics.horizontalAdvance(line));
    return w;
}

// What of `w` its parents leave in sight, in its own coordinates; short of an edge that cuts
// it by the clearance a text keeps from such an edge.
Span inSight(const QWidget* w) {
    // A widget 100 wide at x = -10 in a parent 50 wide gives left = 10 and the span 10..60, which
    // the clearance then narrows to 12..58.
    Span s{0, w->width()};
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const int left = w->mapFrom(p, QPoint(0, 0)).x();
        s.from = std::max(s.from, left);
        s.to = std::min(s.to, left + p->width());
        if (p->isWindow()) break;
    }
    // The clearance comes off after the loop, once a side however many parents cut it, and not at
    // all on a side that none of them cuts.
    if (s.from > 0) s.from += ClipClearance;
    if (s.to < w->width()) s.to -= ClipClearance;
    return s;
}

QString describe(const QWidget* w, const QString& text, Span drawn, Span room) {
    const QString name = w->objectName().isEmpty() && w->parentWidget()
                             ? QStringLiteral("(in %1)").arg(w->parentWidget()->objectName())
                             : w->objectName();
    return QStringLiteral("%1 «%2»: drawn at %3..%4, room %5..%6")
        .arg(name, text)
        .arg(drawn.from)
        .arg(drawn.to)
        .arg(room.from)
        .arg(room.to);
}

void checkLabel(const QLabel* l, QStringList& faults) {
    const QString text = l->text();
    // Neither wrapped nor rich text can be judged by the plain width of its lines, so both are
    // passed over.
    if (text.isEmpty() || l->wordWrap()) return;
    if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) return;
    const QFontMetrics metrics(l->font());
    const int tw = widest(metrics, text.split(u'\n'));
    QRect cr = l->contentsRect().adjusted(l->margin(), 0, -l->margin(), 0);
    int indent = l->indent();
    // A negative indent means automatic: QLabel then indents by half an x if it has a frame and by
    // nothing otherwise. The margin is taken off because cr already leaves it out.
    if (indent < 0) indent = l->frameWidth() > 0 ? metrics.horizontalAdvance(u'x') / 2 - l->margin() : 0;
    const Qt::Alignment align = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
    Span drawn;
    if (align & Qt::AlignRight) {
        const int right = cr.left() + cr.width() - indent;
        drawn = {right - tw, right};
    } else if (align & Qt::AlignHCenter) {
        // An overlong text sticks out on both sides: 120 pixels in a width of 100 from 0 are drawn
        // at -10..110.
        const int left = cr.left() + (cr.width() - tw) / 2;
        drawn = {left, left + tw};
    } else {
        drawn = {cr.left() + indent, cr.left() + indent + tw};
    }
    const Span own{cr.left(), cr.left() + cr.width()};
    if (!own.holds(drawn))
        faults << describe(l, text, drawn, own);
    else if (const Span sight = inSight(l); !sight.holds(drawn))
        faults << describe(l, text, drawn, sight) + QStringLiteral(", cut by what holds it");
}

void checkButton(const QPushButton* b, QStringList& faults) {
    const QString text = withoutMnemonics(b->text());
    if (text.isEmpty()) return;
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
    const int tw = b->fontMetrics().horizontalAdvance(text);
    const int left = contents.left() + (contents.width() - tw) / 2;
    const Span drawn{left, left + tw};
    // In contents 75 wide from 0 the clear span is 4..71. A text of 67 starts at (75 - 67) / 2 = 4
    // and fits; one of 68 starts at 3 and is reported.
    const Span clear{contents.left() + ButtonClearance, contents.left() + contents.width() - ButtonClearance};
    if (!clear.holds(drawn))
        faults << describe(b, text, drawn, clear);
    else if (const Span sight = inSight(b); !sight.holds(drawn))
        faults << describe(b, text, drawn, sight) + QStringLiteral(", cut by what holds it");
}

void checkMemo(const QPlainTextEdit* m, QStringList& faults) {
    // Where lines wrap or a scroll bar may appear, a long line can still be reached, so only memos
    // with neither are measured.
    if (m->lineWrapMode() != QPlainTextEdit::NoWrap || m->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) return;
    const int margin = int(m->document()->documentMargin());
    const Span room{margin, m->viewport()->width() - margin};
    const QFontMetrics metrics(m->font());
    for (const QString& line : m->toPlainText().split(u'\n'))
        if (const Span drawn{margin, margin + metrics.horizontalAdvance(line)}; !room.holds(drawn))
            faults << describe(m, line, drawn, room);
}

void checkList(const QComboBox* c, QStringList& faults) {
    for (const char* name : dataLists)
        if (c->objectName() == QLatin1String(name)) return;
    QStyleOptionComboBox option;
    option.initFrom(c);
    option.editable = c->isEditable();
    option.frame = c->hasFrame();
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
    const Span room{field.left() + EditMargin, field.left() + field.width() - EditMargin};
    // The current text is added on its own, since an editable list can hold a text that is none of
    // its entries.
    QStringList texts{c->currentText()};
    for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
    for (const QString& text : texts)
        if (const Span drawn{room.from, room.from + c->fontMetrics().horizontalAdvance(text)}; !room.holds(drawn))
            faults << describe(c, text, drawn, room);
}

// A page that its page control does not show has no size of its own yet.
bool onPageNotShown(const QWidget* w, const QWidget* root) {
    // The walk goes on past a page that is current, as its page control may itself lie on a page
    // that is not. The place of root in a stack is not looked at.
    for (; w && w != root; w = w->parentWidget())
        if (auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget()); stack && stack->currentWidget() != w)
            return true;
    return false;
}

}

QStringList cutCaptions(QWidget* root) {
    QStringList faults;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        if (w->window() != root->window()) continue;  // menus and dialogs are windows of their own
        if (onPageNotShown(w, root)) continue;
        if (auto* l = qobject_cast<QLabel*>(w))
            checkLabel(l, faults);
        else if (auto* b = qobject_cast<QPushButton*>(w))
            checkButton(b, faults);
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            checkMemo(m, faults);
        else if (auto* c = qobject_cast<QComboBox*>(w))
            checkList(c, faults);
    }
    return faults;
}
