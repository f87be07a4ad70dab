/*
 * Runs each box modally on the stack, or replaces it by the lists and the queue kept here at file
 * level. The two substitutes are independent: recording silences error and information boxes,
 * while a queued answer silences one question. The error count grows in both modes, so callers can
 * compare it before and after a call.
 */
#include "platform/ui/Boxes.h"
#include "platform/table/Table.h"
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <deque>

namespace {
std::deque<bool> queuedAnswers;
bool recording = false;
QStringList recorded;
QStringList recordedInformation;
int errorCount = 0;
}

namespace Boxes {

void showError(QWidget* parent, const QString& message) {
    // The window behind the box shows every change made before the failure.
    Table::flushHeldSignals();
    // Counted before the recording test, so a recorded error counts like a shown one.
    ++errorCount;
    if (recording) {
        recorded << message;
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"), message, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

int errorsShown() { return errorCount; }

// Answers are taken in the order they were queued. Recording has no effect here: with an empty
// queue the box opens and waits for the user even while errors are being recorded.
bool confirm(QWidget* parent, const QString& question) {
    if (!queuedAnswers.empty()) {
        const bool yes = queuedAnswers.front();
        queuedAnswers.pop_front();
        return yes;
    }
    Table::flushHeldSignals();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Удалить?"), question, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Enter, Escape and closing the box all come out as "Отмена", so only a deliberate choice of
    // "Да" returns true.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

void showInformation(QWidget* parent, const QString& title, const QString& message, const QString& details) {
    if (recording) {
        recordedInformation << (details.isEmpty() ? message : message + QStringLiteral("\n\n") + details);
        return;
    }
    // Not a QMessageBox: its details button speaks only English.
    QDialog box(parent);
    box.setObjectName(QStringLiteral("InformationBox"));
    box.setWindowTitle(title);
    // The widgets start without a parent; the layouts hand them to the box, which deletes them
    // when it leaves scope.
    auto* icon = new QLabel;
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(box.style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, &box).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(message);
    text->setTextFormat(Qt::PlainText);  // names from a file are no markup
    text->setWordWrap(true);
    text->setMinimumWidth(480);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(&box);
    layout->addLayout(row);
    if (!details.isEmpty()) {
        auto* list = new QPlainTextEdit(details);
        list->setObjectName(QStringLiteral("InfoDetails"));
        list->setReadOnly(true);
        list->setLineWrapMode(QPlainTextEdit::NoWrap);
        layout->addWidget(list);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.exec();
}

void queueAnswer(bool yes) { queuedAnswers.push_back(yes); }
// Both switching on and switching off drop the notes, so they must be taken before recording ends.
// Queued answers and the error count stay.
void setRecordErrors(bool on) {
    recording = on;
    recorded.clear();
    recordedInformation.clear();
}
// The swap empties the list, so each message is handed out once and recording goes on.
QStringList takeRecordedErrors() {
    QStringList out;
    out.swap(recorded);
    return out;
}
QStringList takeRecordedInformation() {
    QStringList out;
    out.swap(recordedInformation);
    return out;
}

}
