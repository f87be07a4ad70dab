#include "platform/ui/Boxes.h"
#include "platform/table/Table.h"
#include <QMessageBox>
#include <QPushButton>
#include <deque>

namespace {
std::deque<bool> queuedAnswers;
bool recording = false;
QStringList recorded;
int errorCount = 0;
}

namespace Boxes {

void showError(QWidget* parent, const QString& message) {
    // The window behind the box shows every change made before the failure.
    Table::flushHeldSignals();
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
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

void queueAnswer(bool yes) { queuedAnswers.push_back(yes); }
void setRecordErrors(bool on) {
    recording = on;
    recorded.clear();
}
QStringList takeRecordedErrors() {
    QStringList out;
    out.swap(recorded);
    return out;
}

}
