#include "presets/PresetStore.h"
#include "platform/ini/IniFile.h"
#include "platform/table/Table.h"
#include "sheet/Sheet.h"
#include <QLineEdit>
#include <QSignalBlocker>

PresetStore::PresetStore(QString path, Sheet& sheet, std::function<void()> resetSheet)
    : path_(std::move(path)), sheet_(sheet), resetSheet_(std::move(resetSheet)) {}

QStringList PresetStore::presetNames() const { return IniFile(path_).ReadSections(); }

void PresetStore::SavePreset(const QString& name) {
    const Character& state = sheet_.character();
    // One replacement of the file: after a failure it holds the whole old preset or the new one.
    // The key of L is written as a small letter; reading ignores letter case.
    std::vector<std::pair<QString, int32_t>> values{{QStringLiteral("Titul"), state.Titul},
                                                    {QStringLiteral("Stepen"), state.Stepen}};
    for (int stat = 0; stat < StatCount; ++stat)
        values.emplace_back(stat == L ? QStringLiteral("l") : statCodes()[stat], state.OwnStats[stat]);
    IniFile(path_).WriteIntegers(name, values);
}

void PresetStore::LoadPreset(const QString& name) {
    // The reset and the refreshes after it lay out the lists once, at the end.
    const Table::SignalHold hold;
    resetSheet_();
    const IniFile file(path_);
    for (int stat = 0; stat < StatCount; ++stat)
        sheet_.character().OwnStats[stat] = file.ReadInteger(name, statCodes()[stat], 0);
    const QString titul = file.ReadString(name, QStringLiteral("Titul"), QStringLiteral("1"));
    const QString stepen = file.ReadString(name, QStringLiteral("Stepen"), QStringLiteral("1"));
    const bool titulChanged = setLevelText(sheet_.titleEdit(), titul);
    const bool stepenChanged = setLevelText(sheet_.degreeEdit(), stepen);
    // Levels 1 and 1 change neither text; the pools still have to take the loaded stats.
    if (!titulChanged && !stepenChanged) sheet_.Edit1Change();
    sheet_.RefreshSheet();
}

// Puts a level text into its edit and runs the change handling the new text calls for. The
// handler runs here rather than from the edit's signal, so that a level that is not a whole
// number ends the load instead of failing alone while the load goes on.
bool PresetStore::setLevelText(QLineEdit* edit, const QString& text) {
    if (edit->text() == text) return false;
    {
        const QSignalBlocker quiet(edit);
        edit->setText(text);
    }
    sheet_.Edit1Change();
    return true;
}

void PresetStore::DeletePreset(const QString& name) { IniFile(path_).EraseSection(name); }
