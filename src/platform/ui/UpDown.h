#pragma once
#include <QTimer>
#include <QWidget>

class QLineEdit;

// An up-down spinner like a native one: a left click in the upper half steps up, in the lower
// half steps down, and holding the button repeats the step. No other button and no wheel moves
// it. Free spinners only report the step; a spinner tied to an edit steps the number written in
// it within its range, without wrapping around.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent = nullptr);

    void tieTo(QLineEdit* edit, int minimum, int maximum);

    // One step as if the arrow were clicked: +1 up, -1 down.
    void step(int direction);

    // While a spinner is held down, the number of that press (each press has its own); 0 when
    // none is held. The steps of one press are one action of the player.
    static int heldPress();

Q_SIGNALS:
    void stepped(int direction);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void repeatStep();
    void stepHeld();
    void endHold();

    QLineEdit* edit_ = nullptr;
    int minimum_ = 0;
    int maximum_ = 0;
    int heldDirection_ = 0;
    QTimer repeat_;
};
