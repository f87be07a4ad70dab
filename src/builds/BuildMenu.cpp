#include "builds/BuildMenu.h"
#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <QWidget>

namespace {

QAction* entry(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}

BuildMenu::BuildMenu(QWidget* page, QRect block, QWidget* window) : QObject(window), page_(page), block_(block) {
    menu_ = new QMenu(window);
    menu_->setObjectName(QStringLiteral("BuildMenu"));
    copy_ = entry(menu_, "CopyBuild", QStringLiteral("Копировать сборку"));
    paste_ = entry(menu_, "PasteBuild", QStringLiteral("Вставить сборку"));
    menu_->addSeparator();
    save_ = entry(menu_, "SaveBuild", QStringLiteral("Сохранить сборку…"));
    open_ = entry(menu_, "OpenBuild", QStringLiteral("Открыть сборку…"));
    menu_->addSeparator();
    compare_ = entry(menu_, "CompareBuild", QStringLiteral("Сравнить…"));
    findGear_ = entry(menu_, "FindGear", QStringLiteral("Подобрать шмот…"));
    menu_->addSeparator();
    undo_ = entry(menu_, "Undo", QStringLiteral("Отменить"));
    redo_ = entry(menu_, "Redo", QStringLiteral("Повторить"));

    // A right click anywhere in the block whose widget has no menu of its own: the page gets
    // the request, also for its child widgets, which pass context menu events up.
    page->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(page, &QWidget::customContextMenuRequested, this, [this, page, block](const QPoint& at) {
        if (block.contains(at)) menu_->popup(page->mapToGlobal(at));
    });
    // How a player finds the menu: the block's hint, wherever a control shows no hint of its own
    // (a hint request goes up to the page from a widget without one).
    page->installEventFilter(this);
}

bool BuildMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (block_.contains(help->pos())) {
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("Правая кнопка мыши — меню сборки: копировать и вставить (Ctrl+C, "
                                              "Ctrl+V), сохранить в файл, открыть, сравнить…"),
                               page_, block_);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
