#pragma once
// Small helpers the grid and editor tests share: driving a cell editor and reading the file.
#include "catalogue/CatalogueGrid.h"
#include "platform/table/Table.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// The row of the grid whose first column shows `name`, or -1.
inline int gridRow(const QTableView* grid, const QString& name) {
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        if (grid->model()->index(row, 0).data().toString() == name) return row;
    return -1;
}

inline QStringList gridNames(const QTableView* grid) {
    QStringList names;
    for (int row = 0; row < grid->model()->rowCount(); ++row) names << grid->model()->index(row, 0).data().toString();
    return names;
}

// Opens the cell editor as F2 would, with its text selected, and returns it.
inline QWidget* startEditing(CatalogueGrid* grid, int row, int column) {
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, column));
    grid->edit(grid->currentIndex());
    QWidget* editor = QApplication::focusWidget();
    if (auto* box = qobject_cast<QComboBox*>(editor ? editor->parentWidget() : nullptr)) editor = box;
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) edit->selectAll();
    if (auto* box = qobject_cast<QComboBox*>(editor)) box->lineEdit()->selectAll();
    return editor;
}

// Types text as keys, Cyrillic included (QTest::keyClicks takes only Latin-1); '\b' is Backspace.
inline void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        if (c == u'\b') {
            QTest::keyClick(w, Qt::Key_Backspace);
            continue;
        }
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline QString editorText(QWidget* editor) {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) return edit->text();
    if (auto* box = qobject_cast<QComboBox*>(editor)) return box->currentText();
    return QString();
}

// One cell of the row called `name` as stored in the file, read through a fresh table.
inline QVariant storedCell(const QString& path, const TableSchema& schema, const QString& name, const char* column) {
    auto table = Table::open(path, schema);
    table->setFiltered(false);
    const int c = table->columnIndex(QString::fromLatin1(column));
    for (int row = 0; row < table->RecordCount(); ++row)
        if (table->cell(row, 0).toString() == name) return table->cell(row, c);
    return QStringLiteral("<no row>");
}

inline QStringList storedNames(const QString& path, const TableSchema& schema) {
    auto table = Table::open(path, schema);
    table->setFiltered(false);
    QStringList names;
    for (int row = 0; row < table->RecordCount(); ++row) names << table->cell(row, 0).toString();
    return names;
}

// Answers the next modal box by its button caption, noting its title and text.
inline void answerNextBox(const QString& button, QString* title, QString* text) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        *title = box->windowTitle();
        *text = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) b->click();
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}
