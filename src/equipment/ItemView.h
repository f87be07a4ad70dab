#pragma once
#include <QObject>
#include <array>

class BoundLabel;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;
class Sheet;
class SlotPanel;
class Table;
class TableListView;

// The item column of the main page: the item list and, under it, the view of the selected
// item's requirements with the amounts still missing, its bonuses and the button "Надеть".
class ItemView : public QObject {
    Q_OBJECT
public:
    static constexpr int RequirementCount = 10;
    static constexpr int BonusCount = 14;

    ItemView(QWidget* page, Table& items, Sheet& sheet, SlotPanel& slots, QWidget* window);

    TableListView* list() const { return list_; }

    void DBLookupListBox1Click();
    void PlaceNadetButton(int rows, bool met);
    void NadetClick();

private:
    Table& items_;
    Sheet& sheet_;
    SlotPanel& slots_;
    QWidget* window_;
    TableListView* list_ = nullptr;
    QScrollArea* area_ = nullptr;
    QLabel* requirementHeader_ = nullptr;
    QLabel* bonusHeader_ = nullptr;
    std::array<int, RequirementCount> requirementColumns_{};
    std::array<int, BonusCount> bonusColumns_{};
    std::array<QWidget*, RequirementCount> requirementRows_{};
    std::array<QLabel*, RequirementCount> missing_{};
    std::array<QWidget*, BonusCount> bonusRows_{};
    QPushButton* nadet_ = nullptr;
};
