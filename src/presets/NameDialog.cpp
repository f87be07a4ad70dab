#include "presets/NameDialog.h"
#include "platform/Failure.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Guard.h"
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

NameDialog::NameDialog(QWidget* mainWindow, std::function<void(const QString&)> save)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mainWindow_(mainWindow),
      save_(std::move(save)) {
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("Сохранить?"));
    setFont(mainWindow->font());
    setFixedSize(FixedWidth, FixedHeight);
    // An open dialog must not keep the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* label = new QLabel(QStringLiteral("Имя"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->move(6, 11);
    label->adjustSize();
    edit1_ = new QLineEdit(this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setGeometry(43, 9, 201, 21);
    auto* yes = new QPushButton(QStringLiteral("Да"), this);
    yes->setObjectName(QStringLiteral("Button1"));
    yes->setGeometry(120, 42, 55, 17);
    yes->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setGeometry(189, 42, 55, 17);
    cancel->setAutoDefault(false);

    // A refused name is reported over the dialog, which stays open; the main window is disabled
    // then, and so would be any box shown over it.
    connect(yes, &QPushButton::clicked, this, [this] { guarded(this, [&] { Button1Click(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void NameDialog::showAtPointer() {
    mainWindow_->setEnabled(false);
    show();
    // Its bottom right corner at the pointer, but never off the screen: a long preset menu
    // can leave the pointer near the top.
    const QPoint pointer = QCursor::pos();
    QPoint at = pointer - QPoint(FixedWidth, FixedHeight);
    if (const QScreen* screen = QGuiApplication::screenAt(pointer)) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - FixedWidth)));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - FixedHeight)));
    }
    move(at);
    raise();
    activateWindow();
    edit1_->setFocus();
}

void NameDialog::Button1Click() {
    const QString name = edit1_->text();
    if (name.isEmpty()) return;
    // Such a name would be written in a form that reads back as another preset.
    if (!IniFile::canHoldSectionName(name))
        throw Failure(
            QStringLiteral("Под таким именем набор не сохранить. Имя не должно содержать «[», «]» "
                           "и переводов строки, начинаться или кончаться пробелом, и в нём "
                           "допустимы только знаки кодировки Windows-1251 (русские и латинские "
                           "буквы, цифры, обычные знаки препинания)."));
    mainWindow_->setEnabled(true);
    hide();
    // The dialog is closed by now, so a failed save is reported over the main window.
    guarded(mainWindow_, [&] { save_(name); });
}

void NameDialog::Button2Click() {
    mainWindow_->setEnabled(true);
    hide();
}

void NameDialog::reject() { Button2Click(); }
