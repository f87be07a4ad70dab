#include "builds/BuildMenu.h"
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QWidget>

namespace {

QAction* entry(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}

BuildMenu::BuildMenu(QWidget* page, QRect block, QWidget* window) : QObject(window) {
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
}
