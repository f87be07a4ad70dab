#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// The program's modal boxes: the error box (critical icon, one OK button), the confirmation box
// "Удалить?" with "Да" and "Отмена", and an information box (one OK button) for what an action
// did only in part.
//
// Tests can take the boxes off the screen: with answers queued, confirm() takes the next one
// instead of asking, and while recording, showError() and showInformation() only note the
// message.
namespace Boxes {
void showError(QWidget* parent, const QString& message);
bool confirm(QWidget* parent, const QString& question);
void showInformation(QWidget* parent, const QString& title, const QString& message);

// How many error boxes have been shown (or recorded) so far: a caller can tell whether a call
// ended in one.
int errorsShown();

// Test hooks.
void queueAnswer(bool yes);
void setRecordErrors(bool on);
QStringList takeRecordedErrors();
QStringList takeRecordedInformation();
}
