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
// An information box with one OK button; a long `details` text is shown below the message in a
// field of its own that scrolls.
void showInformation(QWidget* parent, const QString& title, const QString& message, const QString& details = QString());

// How many error boxes have been shown (or recorded) so far: a caller can tell whether a call
// ended in one.
int errorsShown();

// Test hooks.
void queueAnswer(bool yes);
void setRecordErrors(bool on);
QStringList takeRecordedErrors();
// While recording, information boxes are only noted too: the message, and the details after a
// blank line when there are any.
QStringList takeRecordedInformation();
}
