#include "platform/ui/FitCaption.h"
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <algorithm>

namespace {

constexpr int ButtonClearance = 4;  // between a button's text and its bevel, each side
constexpr int EditMargin = 2;       // a line edit's own space left and right of its text

void widenBy(QWidget* w, int missing) {
    if (missing > 0) w->resize(w->width() + missing, w->height());
}

// A button's caption as drawn: "&&" shows one "&", a single "&" marks the mnemonic.
QString drawnText(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

}

void widenToCaption(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const int need = button->fontMetrics().horizontalAdvance(drawnText(button->text())) + 2 * ButtonClearance;
    widenBy(button, need - contents.width());
}

void widenToCaption(QComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    int widest = box->fontMetrics().horizontalAdvance(box->currentText());
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    widenBy(box, widest + 2 * EditMargin - field.width());
}

void widenToCaption(QPlainTextEdit* memo) {
    const QFontMetrics metrics(memo->font());
    int widest = 0;
    for (const QString& line : memo->toPlainText().split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Neither wrapping nor scrolling, the text has the width less the frame and the margins.
    const int room = memo->width() - 2 * memo->frameWidth() - 2 * int(memo->document()->documentMargin());
    widenBy(memo, widest - room);
}
