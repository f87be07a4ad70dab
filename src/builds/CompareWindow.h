#pragma once
#include "builds/text/BuildText.h"
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class Sheet;
class Table;

// The comparison window: the current character beside another build, row by row for the eight
// totals, the four combat values and the lives and prana of the worn items, with the
// difference (current minus other; more green, less red). It follows the current character as
// it changes. The other build is evaluated as pasting it would make it: its names read from the
// catalogues once, when it is chosen, and the requirement sweep run over it.
class CompareWindow : public QWidget {
    Q_OBJECT
public:
    struct Other {
        Build build;
        QString title;  // the window's title while this build is compared
    };
    // Where the other build comes from besides the presets; a source fails with a message, or
    // gives nothing when the player cancelled.
    struct Sources {
        std::function<Other()> clipboard;
        std::function<std::optional<Other>()> file;
    };
    CompareWindow(Sheet& sheet, const Table& items, const Table& buffs, QString presetFile, Sources sources);

    void compareWith(const Other& other);
    void comparePreset(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildPresetMenu();
    void showValues();

    Sheet& sheet_;
    const Table& items_;
    const Table& buffs_;
    QString presetFile_;
    Sources sources_;
    std::optional<Character> other_;

    QTableWidget* table_ = nullptr;
    QLabel* notes_ = nullptr;
    QMenu* presets_ = nullptr;
};
