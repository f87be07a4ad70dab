#include "builds/CharacterUndo.h"
#include "platform/ui/UpDown.h"
#include "sheet/Sheet.h"
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QScopeGuard>
#include <QWidget>
#include <new>

namespace {
// Groups of steps that make one: the keys typed into each level edit, and (negative) each press
// held on a spinner.
constexpr int TypedIntoTitle = 1;
constexpr int TypedIntoDegree = 2;
}

CharacterUndo::CharacterUndo(Sheet& sheet, QAction* undo, QAction* redo, QWidget* window)
    : QObject(window), sheet_(sheet), undo_(undo), redo_(redo), window_(window) {
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    window_->addAction(undo_);
    window_->addAction(redo_);
    connect(undo_, &QAction::triggered, this, [this] { guarded(window_, [&] { this->undo(); }); });
    connect(redo_, &QAction::triggered, this, [this] { guarded(window_, [&] { this->redo(); }); });

    // Only the player's keys mark a level as typed: the edit's text set by the program (a
    // spinner, the reset, a preset) does not. The mark comes just before the change it causes.
    for (QLineEdit* edit : {sheet_.titleEdit(), sheet_.degreeEdit()})
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { typedInto_ = edit; });
    // Leaving the edit ends the typing: what is typed after coming back is a step of its own.
    connect(qApp, &QApplication::focusChanged, this, [this] { history_.endGroup(); });
    // The sheet goes before this object when the window is taken down.
    connect(&sheet_, &QObject::destroyed, this, [this] { removeGuardObserver(this); });

    before_ = sheet_.character();
    addGuardObserver(this);
    showAvailable();
}

CharacterUndo::~CharacterUndo() { removeGuardObserver(this); }

void CharacterUndo::actionStarted() noexcept { before_ = sheet_.character(); }

void CharacterUndo::actionEnded() noexcept {
    const Character& after = sheet_.character();
    int group = 0;
    if (const int press = UpDown::heldPress())
        group = -press;
    else if (typedInto_)
        group = typedInto_ == sheet_.titleEdit() ? TypedIntoTitle : TypedIntoDegree;
    typedInto_ = nullptr;
    if (after == before_) return;
    try {
        history_.record(before_, after, group);
    } catch (const std::bad_alloc&) {
        // Short of memory the history is given up rather than the action.
        history_.clear();
    }
    showAvailable();
}

void CharacterUndo::undo() {
    if (history_.canUndo()) restore(history_.undo());
}

void CharacterUndo::redo() {
    if (history_.canRedo()) restore(history_.redo());
}

void CharacterUndo::restore(const Character& state) {
    // Putting a state back is no step of its own: the running action (this undo or redo) is
    // to find the character as it leaves it, also when showing it fails half-way.
    const auto settle = qScopeGuard([&] {
        before_ = sheet_.character();
        showAvailable();
    });
    sheet_.restoreCharacter(state);
}

void CharacterUndo::showAvailable() {
    undo_->setEnabled(history_.canUndo());
    redo_->setEnabled(history_.canRedo());
}
