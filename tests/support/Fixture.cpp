/*
 * Builds the two SQLite catalogues in a scratch folder, opens the main window on them and clicks
 * its controls. The row helpers give INSERT text, which the Fixture constructor joins to the
 * schema and runs in one go for each file before it moves the process into the folder. The working
 * folder and the error recording of Boxes belong to the whole process, so the destructor sets both
 * again.
 */
#include "support/Fixture.h"
#include "platform/ui/Boxes.h"
#include <QDir>
#include <sqlite3.h>

namespace {
const char* const itemColumns[] = {"TrTitul", "TrStepen",  "TrS",      "TrL",   "TrMt",   "TrVn",   "TrZ",
                                   "TrVz",    "TrVd",      "TrO",      "DastS", "DastL",  "DastMt", "DastVn",
                                   "DastZ",   "DastVz",    "DastVd",   "DastO", "DastFA", "DastFD", "DastMA",
                                   "DastMD",  "DastHeals", "DastPran", "Tip"};
const char* const buffNumberColumns[] = {"TrS",      "TrL",   "TrMt",   "TrVn",   "TrZ",    "TrVz",   "TrVd",
                                         "TrO",      "DastS", "DastL",  "DastMt", "DastVn", "DastZ",  "DastVz",
                                         "DastVd",   "DastO", "DastFA", "DastFD", "DastMA", "DastMD", "DastHeals",
                                         "DastPran", "Rang",  "Tip",    "Rod"};

// Doubles each single quote, as SQL text needs: D'Or becomes 'D''Or'.
QString quoted(const QString& text) {
    QString t = text;
    return QStringLiteral("'") + t.replace(QStringLiteral("'"), QStringLiteral("''")) + QStringLiteral("'");
}

QString insert(const char* table, const QString& name, Cells cells) {
    QStringList columns{QStringLiteral("Name")};
    QStringList values{quoted(name)};
    for (const auto& [column, value] : cells) {
        columns << QString::fromLatin1(column);
        // 17 significant digits are enough for a double to come back unchanged from its text.
        values << QString::number(value, 'g', 17);
    }
    return QStringLiteral("INSERT INTO %1(%2) VALUES(%3);")
        .arg(QString::fromLatin1(table), columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
}
}

QString itemRow(const QString& name, Cells cells) { return insert("Shmot", name, cells); }
QString buffRow(const QString& name, Cells cells) { return insert("Obkast", name, cells); }

QString itemSchemaSql() {
    // The name is the key here, so two item rows with one name fail and end the run through
    // runSql; Obkast below has no key and takes duplicates.
    QString sql = QStringLiteral("CREATE TABLE Shmot (Name TEXT PRIMARY KEY");
    for (const char* c : itemColumns) sql += QStringLiteral(", %1 REAL").arg(QString::fromLatin1(c));
    return sql + QStringLiteral(");");
}

QString buffSchemaSql() {
    QString sql = QStringLiteral("CREATE TABLE Obkast (Name TEXT");
    for (const char* c : buffNumberColumns) sql += QStringLiteral(", %1 REAL").arg(QString::fromLatin1(c));
    return sql + QStringLiteral(
                     ", RealName TEXT, DalDey REAL, RadiusDey REAL, TimeDey REAL, TimeRel REAL, "
                     "TimeRef REAL, Pictur REAL, Poyasnenie TEXT);");
}

void runSql(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) qFatal("cannot open %s", qPrintable(path));
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("fixture SQL failed: %s", error);
    sqlite3_close(db);
}

Fixture::Fixture(const QStringList& itemRows, const QStringList& buffRows) {
    runSql(dir_.filePath(QStringLiteral("Shmot.db")), itemSchemaSql() + itemRows.join(QString()));
    runSql(dir_.filePath(QStringLiteral("Obkast.db")), buffSchemaSql() + buffRows.join(QString()));
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    Boxes::setRecordErrors(true);
}

Fixture::~Fixture() {
    // The window goes first, while its working folder is still current and errors are still
    // recorded. The folder is removed after this body, when dir_ is destroyed, and by then the
    // process has left it.
    window_.reset();
    QDir::setCurrent(previousDir_);
    Boxes::setRecordErrors(false);
}

MainWindow& Fixture::window() {
    // Made on first use, so a test can change the files in the folder before the window exists.
    if (!window_) {
        window_ = std::make_unique<MainWindow>();
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("window not exposed");
    }
    return *window_;
}

bool clickListEntry(QListView* list, const QString& text) {
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, list->modelColumn());
        if (model->data(index).toString() != text) continue;
        // visualRect depends on the present scroll position, so scrolling has to come first or the
        // click could land outside the viewport.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        return true;
    }
    return false;
}

void clickWidget(QWidget* w, Qt::MouseButton button) { QTest::mouseClick(w, button, {}, w->rect().center()); }

void clickSpinner(QWidget* spinner, int direction, Qt::MouseButton button) {
    // At height 20 the click lands at y = 5 for a positive direction and at y = 15 for zero or
    // below.
    const QPoint at(spinner->width() / 2, direction > 0 ? spinner->height() / 4 : spinner->height() * 3 / 4);
    QTest::mouseClick(spinner, button, {}, at);
}
