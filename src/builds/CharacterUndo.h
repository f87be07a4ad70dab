#pragma once
#include "builds/history/CharacterHistory.h"
#include "platform/ui/Guard.h"
#include <QObject>

class QAction;
class QLineEdit;
class QWidget;
class Sheet;

// Undo and redo of every change to the character. Each action of the player (the outermost
// guarded body) that leaves the character other than it found it is one step; the keys typed
// into one level edit without leaving it, and the steps of one press on a spinner, make one.
// Undo and redo put back the whole character as it was before and after a step.
class CharacterUndo : public QObject, private GuardObserver {
    Q_OBJECT
public:
    // Records from now on. `undo` and `redo` are the two entries it drives; they also go on
    // `window`, so that their keys work anywhere in it but in a text field, which keeps them
    // for its own text.
    CharacterUndo(Sheet& sheet, QAction* undo, QAction* redo, QWidget* window);
    ~CharacterUndo() override;

    void undo();
    void redo();

private:
    void actionStarted() noexcept override;
    void actionEnded() noexcept override;
    void restore(const Character& state);
    void showAvailable();

    Sheet& sheet_;
    QAction* undo_;
    QAction* redo_;
    QWidget* window_;
    CharacterHistory history_;
    Character before_;                // the character as the running action found it
    QLineEdit* typedInto_ = nullptr;  // the level edit the running action's keys went to
};
