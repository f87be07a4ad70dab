#pragma once
#include "gear/search/GearSearch.h"
#include "rules/Character.h"
#include <QElapsedTimer>
#include <QObject>
#include <QWidget>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;
class Sheet;
class SlotPanel;
class Table;

// The gear finder: a window of its own where the player picks a goal and gets the best set of
// items for it, proven best, with the order to put them on, and can put that set on. The search
// runs on a copy of the item rows on a thread of its own; the window answers all the while and
// can cancel it.
class GearFinder : public QWidget {
    Q_OBJECT
public:
    GearFinder(Sheet& sheet, SlotPanel& slots, Table& items);
    ~GearFinder() override;

    // "Подобрать": starts a search with the goal and options shown.
    void find();
    // Ends a running search; the best set found so far is shown as not proven best.
    void cancelSearch();
    // "Надеть": makes the set found the worn items, as one action.
    void apply();

    bool searching() const { return run_ != nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Run;
    struct Found;

    void buildControls();
    bool readGoal(GearGoal& goal);
    void showProgress(const GearProgress& p);
    void finished(std::shared_ptr<Run> run);
    void showResult();
    void setBusy(bool busy);
    void say(const QString& text);

    Sheet& sheet_;
    SlotPanel& slots_;
    Table& items_;

    QComboBox* goal_ = nullptr;
    QTableWidget* weights_ = nullptr;
    QCheckBox* keepWorn_ = nullptr;
    QCheckBox* shownOnly_ = nullptr;
    QPushButton* find_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QTableWidget* result_ = nullptr;
    QPushButton* apply_ = nullptr;

    std::shared_ptr<Run> run_;  // the search running, if any
    QThread* worker_ = nullptr;
    std::unique_ptr<Found> found_;  // the last set found
};

// Opens the gear finder from the build menu's entry, making it the first time.
class GearFinderEntry : public QObject {
    Q_OBJECT
public:
    GearFinderEntry(QAction* findGear, Sheet& sheet, SlotPanel& slots, Table& items, QWidget* mainWindow);
    ~GearFinderEntry() override;

    GearFinder* finder() const { return finder_.get(); }
    void open();

private:
    Sheet& sheet_;
    SlotPanel& slots_;
    Table& items_;
    QWidget* mainWindow_;
    // A window of its own, without a Qt parent: it stays usable while the main window is
    // disabled by a dialog.
    std::unique_ptr<GearFinder> finder_;
};
