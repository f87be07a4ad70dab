#pragma once
#include "app/MainWindow.h"
#include <QApplication>
#include <QListView>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <initializer_list>
#include <memory>
#include <utility>

using Cells = std::initializer_list<std::pair<const char*, double>>;

// INSERT statements for fixture rows; cells not named stay blank.
QString itemRow(const QString& name, Cells cells);
QString buffRow(const QString& name, Cells cells);

// Schema statements of the two catalogues, exactly as the file format says.
QString itemSchemaSql();
QString buffSchemaSql();
void runSql(const QString& path, const QString& sql);

// A scratch working folder with both catalogues made from the given rows; the process's
// working folder is moved there for the fixture's life, as the program opens the catalogues
// by relative name.
class Fixture {
public:
    explicit Fixture(const QStringList& itemRows = {}, const QStringList& buffRows = {});
    ~Fixture();

    QString path(const QString& name) const { return dir_.filePath(name); }
    MainWindow& window();

    template <typename T>
    T* find(const QString& name) {
        T* found = window().findChild<T*>(name);
        if (!found) qFatal("no control %s", qPrintable(name));
        return found;
    }

private:
    QTemporaryDir dir_;
    QString previousDir_;
    std::unique_ptr<MainWindow> window_;
};

// Scrolls to the entry of a list view that shows `text` and clicks it; false if none does.
bool clickListEntry(QListView* list, const QString& text);

// Clicks a widget in its middle (or in the upper / lower half of a spinner).
void clickWidget(QWidget* w, Qt::MouseButton button = Qt::LeftButton);
void clickSpinner(QWidget* spinner, int direction, Qt::MouseButton button = Qt::LeftButton);
