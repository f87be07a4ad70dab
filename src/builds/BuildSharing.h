#pragma once
#include <QObject>
#include <QString>
#include <memory>

class BuildMenu;
class CompareWindow;
class QWidget;
class Sheet;
class Table;
struct Build;

// Copying the character as a build text, pasting one back, keeping one in a file and opening
// the comparison window: the entries CopyBuild, PasteBuild, SaveBuild, OpenBuild and
// CompareBuild of the build menu, and Ctrl+C / Ctrl+V on the main page while no text field has
// the focus.
class BuildSharing : public QObject {
    Q_OBJECT
public:
    struct Wiring {
        Sheet& sheet;
        Table& items;
        Table& buffs;
        QString presetFile;  // where the presets to compare with are read
    };
    BuildSharing(Wiring wiring, QWidget* window);
    ~BuildSharing() override;

    // Connects the entries; the two shortcuts work while the focus is on `page`.
    void connectTo(BuildMenu& menu, QWidget* page);

    void copyBuild();
    void pasteBuild();
    void saveBuild();
    void openBuild();
    void compareBuild();

    // Makes the build the current character, as a reset, loading the levels and stats as a
    // preset does, putting on and casting would. Every name is looked up first, so a catalogue
    // that cannot be read leaves the character as it was. What could not be applied is listed
    // in one message.
    void applyBuild(const Build& build);

private:
    Wiring w_;
    QWidget* window_;
    std::unique_ptr<CompareWindow> compare_;
};
