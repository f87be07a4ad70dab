#pragma once
#include <QObject>
#include <array>

class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;
class Sheet;
class Table;
class TableListView;

// The buff column of the main page: the buff list, the level row with the level at which the
// rank penalty ends and, under it, the view of the selected buff's requirements with the
// amounts still missing, its bonuses as they count at the current rank band, and the button
// "Кастануть".
class BuffView : public QObject {
    Q_OBJECT
public:
    static constexpr int RequirementCount = 8;
    static constexpr int BonusCount = 14;

    BuffView(QWidget* page, Table& buffs, Sheet& sheet, QWidget* window);

    TableListView* list() const { return list_; }
    QPushButton* castButton() const { return kastanut_; }
    // The menu entry "Чужой обкаст": while it is checked the button is shown whatever the
    // requirements.
    void setForeignCastEntry(const QAction* n23) { foreignCast_ = n23; }

    void DBLookupListBox2Click();
    void PlaceKastanutButton(int rows, bool met);

private:
    Table& buffs_;
    Sheet& sheet_;
    QWidget* window_;
    const QAction* foreignCast_ = nullptr;
    TableListView* list_ = nullptr;
    QLabel* penaltyEnd_ = nullptr;
    QScrollArea* area_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* requirementHeader_ = nullptr;
    QLabel* bonusHeader_ = nullptr;
    int rangColumn_ = -1;
    std::array<int, RequirementCount> requirementColumns_{};
    std::array<int, BonusCount> bonusColumns_{};
    std::array<QWidget*, RequirementCount> requirementRows_{};
    std::array<QLabel*, RequirementCount> missing_{};
    std::array<QWidget*, BonusCount> bonusRows_{};
    std::array<QLabel*, BonusCount> reduced_{};
    QPushButton* kastanut_ = nullptr;
};
