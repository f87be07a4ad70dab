#pragma once
#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

// The name dialog TForm2 that "Сохранить" opens. It is a window of its own, without a Qt parent:
// the main window is disabled while it is open, and a child window would be disabled with it.
// However it is left (its buttons, Escape, the window manager's close), the main window takes
// input again.
class NameDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int FixedWidth = 255;
    static constexpr int FixedHeight = 93;

    // `save` stores the current character under the accepted name.
    NameDialog(QWidget* mainWindow, std::function<void(const QString&)> save);

    QLineEdit* nameEdit() const { return edit1_; }

    // Disables the main window and shows the dialog with its bottom right corner at the pointer.
    void showAtPointer();

    void Button1Click();
    void Button2Click();

    // Escape and the window manager's close both end here.
    void reject() override;

private:
    QWidget* mainWindow_;
    std::function<void(const QString&)> save_;
    QLineEdit* edit1_ = nullptr;
};
