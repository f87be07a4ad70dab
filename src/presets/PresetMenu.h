#pragma once
#include "presets/PresetStore.h"
#include <QObject>
#include <QPoint>

class NameDialog;
class QAction;
class QListWidget;
class QMenu;
class QPushButton;
class QWidget;

// The button "Save & Load" of the main page and its menu: "Сохранить", the mark "Удалять" and
// one entry per preset of the file, which loads that preset or, while "Удалять" is marked,
// deletes it after a question.
class PresetMenu : public QObject {
    Q_OBJECT
public:
    // Places SL and the hidden ListBox1 on `page`; `window` is the main window.
    PresetMenu(QWidget* page, PresetStore store, QWidget* window);

    // The dialog that "Сохранить" opens.
    void setNameDialog(NameDialog* dialog) { nameDialog_ = dialog; }

    PresetStore& store() { return store_; }
    QMenu* menu() const { return menu_; }
    QPushButton* button() const { return sl_; }

    void SLClick();
    void RebuildPresetMenu();
    void N2Click();
    void PresetEntryClick(QAction* entry);

    // Where SLClick opens the menu: the more presets, the higher, so that the menu rises from the
    // button; with none it opens just below the button's top.
    static QPoint menuPosition(QPoint window, QPoint button, int entryCount);

private:
    PresetStore store_;
    QWidget* window_;
    NameDialog* nameDialog_ = nullptr;
    QPushButton* sl_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* deleting_ = nullptr;
    QListWidget* listBox1_ = nullptr;
};
