#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class Sheet;

// The three operations on the preset file: a preset is a section holding the two levels and the
// eight own stats. The file is opened anew by every call, so changes made by hand are seen.
class PresetStore {
public:
    PresetStore(QString path, Sheet& sheet, std::function<void()> resetSheet);

    const QString& path() const { return path_; }
    QStringList presetNames() const;

    void SavePreset(const QString& name);
    void LoadPreset(const QString& name);
    void DeletePreset(const QString& name);

private:
    bool setLevelText(QLineEdit* edit, const QString& text);

    QString path_;
    Sheet& sheet_;
    std::function<void()> resetSheet_;
};
