#include "platform/ui/Boxes.h"
#include <QMessageBox>
#include <QPushButton>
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
    QMessageBox box(QMessageBox::Question, QStringLiteral("Удалить?"), question, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

void showInformation(QWidget* parent, const QString& title, const QString& message) {
    if (recording) {
        recordedInformation << message;
        return;
    }
    QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("InformationBox"));
    box.exec();
}

void queueAnswer(bool yes) { queuedAnswers.push_back(yes); }
void setRecordErrors(bool on) {
    recording = on;
    recorded.clear();
    recordedInformation.clear();
}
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
