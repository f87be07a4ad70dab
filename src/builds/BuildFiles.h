#pragma once
#include <QString>

class QWidget;

// Build files: UTF-8 text with the extension ".zorvik", chosen through the standard file
// dialog, which opens in the folder used last. That folder is the one setting the program
// keeps (a small file in the player's configuration folder).
namespace BuildFiles {

// The chosen file, or an empty text when the player cancelled. A name typed without an
// extension gets ".zorvik".
QString chooseToSave(QWidget* parent, const QString& suggestedName);
QString chooseToOpen(QWidget* parent);

// Replaces the file whole and atomically; a failed write leaves it as it was (Failure).
void save(const QString& path, const QString& text);
// The file's text; a file that is no build text (too large, not UTF-8, unreadable) fails.
QString load(const QString& path);

// Test hook: the next choice takes this answer (empty: cancelled) instead of asking.
void queueChoice(const QString& path);

}
