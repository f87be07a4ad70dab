#include "builds/BuildSharing.h"
#include "builds/BuildFiles.h"
#include "builds/BuildMenu.h"
#include "builds/CompareWindow.h"
#include "builds/text/BuildContents.h"
#include "platform/Failure.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/Boxes.h"
#include "platform/ui/Guard.h"
#include "sheet/Sheet.h"
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

QString clipboardText() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.trimmed().isEmpty()) throw Failure(QStringLiteral("В буфере обмена нет текста сборки."));
    return text;
}

// A file's failure names the file; the reader's message names the line.
Build readFile(const QString& path) {
    const QString text = BuildFiles::load(path);
    try {
        return BuildText::read(text);
    } catch (const Failure& e) {
        throw Failure(QStringLiteral("Файл «%1»:\n%2").arg(QDir::toNativeSeparators(path), e.message()));
    }
}

}

BuildSharing::BuildSharing(Wiring wiring, QWidget* window) : QObject(window), w_(std::move(wiring)), window_(window) {}

BuildSharing::~BuildSharing() = default;

void BuildSharing::connectTo(BuildMenu& menu, QWidget* page) {
    auto entry = [&](QAction* action, void (BuildSharing::*run)()) {
        connect(action, &QAction::triggered, this, [this, run] { guarded(window_, [&] { (this->*run)(); }); });
    };
    entry(menu.copyBuild(), &BuildSharing::copyBuild);
    entry(menu.pasteBuild(), &BuildSharing::pasteBuild);
    entry(menu.saveBuild(), &BuildSharing::saveBuild);
    entry(menu.openBuild(), &BuildSharing::openBuild);
    entry(menu.compareBuild(), &BuildSharing::compareBuild);
    // A text field that has the focus takes these keys for its own text first.
    for (auto [action, keys] :
         {std::pair{menu.copyBuild(), QKeySequence::Copy}, std::pair{menu.pasteBuild(), QKeySequence::Paste}}) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        page->addAction(action);
    }
}

void BuildSharing::copyBuild() { QGuiApplication::clipboard()->setText(BuildText::write(w_.sheet.character())); }

void BuildSharing::pasteBuild() { applyBuild(BuildText::read(clipboardText())); }

void BuildSharing::saveBuild() {
    const Character& c = w_.sheet.character();
    const QString path = BuildFiles::chooseToSave(window_, QStringLiteral("сборка %1-%2").arg(c.Titul).arg(c.Stepen));
    if (path.isEmpty()) return;
    BuildFiles::save(path, BuildText::write(c));
}

void BuildSharing::openBuild() {
    const QString path = BuildFiles::chooseToOpen(window_);
    if (path.isEmpty()) return;
    applyBuild(readFile(path));
}

void BuildSharing::compareBuild() {
    if (!compare_) {
        CompareWindow::Sources sources;
        sources.clipboard = [] {
            return CompareWindow::Other{BuildText::read(clipboardText()),
                                        QStringLiteral("Сравнение со сборкой из буфера обмена")};
        };
        sources.file = [this]() -> std::optional<CompareWindow::Other> {
            const QString path = BuildFiles::chooseToOpen(compare_.get());
            if (path.isEmpty()) return std::nullopt;
            return CompareWindow::Other{readFile(path),
                                        QStringLiteral("Сравнение со сборкой «%1»").arg(QFileInfo(path).fileName())};
        };
        compare_ = std::make_unique<CompareWindow>(w_.sheet, w_.items, w_.buffs, w_.presetFile, std::move(sources));
    }
    compare_->show();
    compare_->raise();
    compare_->activateWindow();
}

void BuildSharing::applyBuild(const Build& build) {
    const BuildContents contents = contentsOf(build, w_.items, w_.buffs);
    // What a reset followed by loading the levels and stats, putting on and casting would
    // leave, made at once: every slot and stat is the build's, so the reset's own round of
    // recomputations (one per emptied buff slot) would only be undone. One recomputation runs.
    Character& c = w_.sheet.character();
    c = contents.character;
    const Character applied = c;
    // The levels as a preset load sets them: their change handling computes the pools from the
    // own stats and recomputes everything, the sweep and the combat values included.
    for (auto [edit, level] :
         {std::pair{w_.sheet.titleEdit(), build.Titul}, std::pair{w_.sheet.degreeEdit(), build.Stepen}}) {
        const QSignalBlocker quiet(edit);
        edit->setText(decimal(level));
    }
    w_.sheet.Edit1Change();

    const QStringList notApplied = contents.leftOut + droppedItems(applied, w_.sheet.character());
    if (!notApplied.isEmpty())
        Boxes::showInformation(window_, QStringLiteral("Сборка"),
                               QStringLiteral("Сборка применена, кроме этого:\n\n") + notApplied.join(u'\n'));
}
