// The import panel on the real window: opening and closing it, choosing a file, merging a
// foreign item catalogue, and every kind of bad foreign file ending in the failure text with
// the catalogue's rows unchanged.
#include "editor/ImportPanel.h"
#include "platform/table/Table.h"
#include "platform/ui/Boxes.h"
#include "support/Fixture.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Controls of the page that must be hidden while the import panel is open and come back when it
// closes; panelOpensAndCloses checks both directions by object name.
const char* const coveredControls[] = {"DBGrid1",     "Button1",     "Button2",      "Button5",      "Button12",
                                       "StaticText1", "StaticText7", "StaticText14", "StaticText24", "Panel27"};

// The rows of a catalogue file as "Name|TrS|TrL|DastFA|Tip" lines, blanks as NULL, in rowid order.
QStringList rowsOf(const QString& path) {
    // Reads through a connection of its own, so a test sees what has really been committed to the
    // file and not what the program's table holds in memory.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QStringList out;
    // When the query can't be prepared, st stays null, the loop and finalize do nothing, and the
    // error text becomes the only row. The comparison in the test then fails and shows the reason.
    if (sqlite3_prepare_v2(db, "SELECT Name, TrS, TrL, DastFA, Tip FROM Shmot ORDER BY rowid", -1, &st, nullptr) !=
        SQLITE_OK)
        out << QStringLiteral("ERROR %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        // NULL is told apart from 0 because the two mean different things here: rows written by
        // plain SQL keep their blanks, while imported rows have 0.0. A REAL column turned into
        // text keeps its fraction, so 5 reads "5.0".
        for (int i = 0; i < 5; ++i)
            row << (sqlite3_column_type(st, i) == SQLITE_NULL
                        ? QStringLiteral("NULL")
                        : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
        out << row.join(QLatin1Char('|'));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// The item columns in the catalogue's own schema but without the ones named.
QString schemaWithout(const QStringList& dropped) {
    QString sql = itemSchemaSql();
    // The leading comma is removed with the column, so the schema stays valid SQL only for columns
    // after the first. A name that isn't spelled exactly as in the schema leaves the text
    // unchanged without a word.
    for (const QString& c : dropped) sql.remove(QStringLiteral(", %1 REAL").arg(c));
    return sql;
}

// The row init() puts into the catalogue, as rowsOf() shows it: TrS 5 and Tip 3 were given, TrL
// and DastFA were not and stay NULL. It comes first in the expected rows, so a comparison also
// proves that the import left it alone.
const QString kBefore = QStringLiteral("Меч|5.0|NULL|NULL|3.0");

// The entries a view shows under its root, sorted.
QStringList shownUnder(const QAbstractItemView* view) {
    QStringList names;
    const QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(view->rootIndex()); ++r)
        names << m->index(r, 0, view->rootIndex()).data().toString();
    // The sort makes the result independent of the order in which the model loaded its entries. It
    // goes by character code, so Latin names come before Cyrillic ones and capitals before small
    // letters; expected lists must be written in that order.
    names.sort();
    return names;
}

QString shownFolder(const QAbstractItemView* view) {
    return view->rootIndex().data(QFileSystemModel::FilePathRole).toString();
}

// While it lives, opens the given pipes for writing whenever something holds them open for
// reading: so it notices a reader, and a reader that blocked on opening one goes on (it reads
// the end at once) instead of hanging the test.
class PipeWatch {
public:
    // The thread starts inside the initializer list and uses the other members at once, so thread_
    // must stay the last member declared: members are initialized in the order of declaration.
    explicit PipeWatch(QStringList pipes) : pipes_(std::move(pipes)), thread_([this] { run(); }) {}
    ~PipeWatch() {
        // The flag must be set before the join, or run() would not end. The join itself is
        // required, since destroying a running std::thread ends the process.
        stop_ = true;
        thread_.join();
    }
    bool readerSeen() const { return seen_; }

private:
    void run() {
        while (!stop_) {
            for (const QString& pipe : pipes_) {
                // Without O_NONBLOCK this would wait for a reader. With it, opening a pipe that
                // has no reader fails, so a valid descriptor proves that somebody is reading.
                // Closing it again gives that reader its end of file.
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    seen_ = true;
                    ::close(fd);
                }
            }
            // Polling is enough for a reader that blocks: it stays in its open call until a writer
            // turns up, so the next pass finds it.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    QStringList pipes_;
    // Both flags are atomic because the test thread and the polling thread use them at the same
    // time without a lock.
    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    std::thread thread_;
};

// The names of the files (not folders) in `folder` opened since the watch began.
class OpenWatch {
public:
    // A non-blocking descriptor lets opened() drain the queue and stop when it is empty, instead
    // of waiting for a next event.
    explicit OpenWatch(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // The watch covers the folder's direct entries, not what lies inside its subfolders, and
        // counts from this moment. Files a test writes beforehand don't show up.
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~OpenWatch() { ::close(fd_); }
    QStringList opened() {
        QStringList names;
        // The events are read in place through a cast pointer, so the buffer needs the alignment
        // of inotify_event. One read may return several events.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                // Each event is a fixed header followed by len bytes of padded name, so the step
                // depends on the event: a 16-byte header with a name padded to 16 bytes moves p by
                // 32. An event about the watched folder itself has len 0 and no name.
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len && !(e->mask & IN_ISDIR)) names << QFile::decodeName(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        // A file opened several times is reported once. Reading has emptied the queue, so a second
        // call would give only what was opened after this one.
        names.removeDuplicates();
        return names;
    }

private:
    int fd_;
};

}

// Drives the import panel through the window's widgets, found by object name, and then checks two
// sides: what the panel shows and what the catalogue file holds. Each test starts from a new
// fixture with the single row "Меч". The usual path is foreign() to build a source file,
// importFrom() to run it, expectSuccess() or expectFailure() for the panel, and rowsOf() for the
// stored rows. The tests also rely on the fixture's folder being the working folder.
class ImportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    template <typename T>
    T* find(const char* name) {
        return f->find<T>(QString::fromLatin1(name));
    }
    QLabel* label() { return find<QLabel>("Label34"); }
    QProgressBar* bar() { return find<QProgressBar>("ProgressBar1"); }
    QString catalogue() { return f->path(QStringLiteral("Shmot.db")); }

    QString foreign(const QString& name, const QString& sql) {
        const QString path = f->path(name);
        // A file left under this name would still have its table, and the schema in sql would then
        // fail to create it again.
        QFile::remove(path);
        runSql(path, sql);
        return path;
    }
    void openPanel() {
        auto* pages = find<QTabWidget>("PageControl1");
        // The panel lives on TabSheet2, so that page is brought forward before its button is
        // clicked.
        pages->setCurrentWidget(find<QWidget>("TabSheet2"));
        clickWidget(find<QPushButton>("Button12"));
    }
    // Opens the panel if needed, types the path and presses "Подтвердить".
    void importFrom(const QString& path) {
        // The button that opens the panel is itself hidden while the panel is open, so it is
        // clicked only when needed. This lets a test run several imports in a row in the same open
        // panel.
        if (find<QWidget>("Panel59")->isHidden()) openPanel();
        find<QLineEdit>("Edit4")->setText(path);
        clickWidget(find<QPushButton>("Button14"));
    }
    // After a failure the bar stays on show, so a test can go on to check how many rows were
    // handled. The label has the general text, and its tooltip must have something to say about
    // the cause.
    void expectFailure() {
        QCOMPARE(label()->text(), QStringLiteral("Неправильная база данных!"));
        QVERIFY(!label()->isHidden());
        QVERIFY(!bar()->isHidden());
        QVERIFY(!label()->toolTip().isEmpty());
    }
    void expectSuccess() {
        // The tooltip is printed when this check fails, because it tells why the import was
        // refused.
        QVERIFY2(label()->isHidden(), qPrintable(label()->toolTip()));
        QVERIFY(label()->text().isEmpty());
        QVERIFY(bar()->isHidden());
    }

private Q_SLOTS:
    void init() {
        // The result is dropped on purpose: errors recorded before this test must not be counted
        // against it in cleanup().
        Boxes::takeRecordedErrors();
        f = std::make_unique<Fixture>(QStringList{itemRow(QStringLiteral("Меч"), {{"TrS", 5}, {"Tip", 3}})});
    }
    void cleanup() {
        // The import reports in its label, never in an error box.
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
    }

    void panelOpensAndCloses();
    void mergesNewItemsOnly();
    void choosesFileInFileList();
    void fileListShowsCatalogueFilesOnly();
    void folderTreeStaysWherePut();
    void choosersOpenNoFile();
    void badInputFailsAndKeepsRows_data();
    void badInputFailsAndKeepsRows();
    void harmlessOddities_data();
    void harmlessOddities();
    void refusedRowIsDropped();
    void longNameStoredByAnotherToolIsPresent();
    void progressRepaintsDuringImport();
};

void ImportTest::panelOpensAndCloses() {
    QVERIFY(QDir().mkdir(f->path(QStringLiteral("Папка"))));
    f->window();
    auto* panel = find<QWidget>("Panel59");
    QVERIFY(panel->isHidden());
    QCOMPARE(panel->geometry(), QRect(3, 37, 659, 241));
    QCOMPARE(panel->parentWidget()->objectName(), QStringLiteral("TabSheet2"));
    openPanel();
    QVERIFY(!panel->isHidden());
    for (const char* name : coveredControls) QVERIFY2(find<QWidget>(name)->isHidden(), name);
    // The path field starts with a mask and not a file name, so confirming at once is a failure;
    // choosesFileInFileList tries that.
    QCOMPARE(find<QLineEdit>("Edit4")->text(), QStringLiteral("*.db"));
    QVERIFY(label()->isHidden());
    QVERIFY(bar()->isHidden());
    QCOMPARE(find<QPushButton>("Button14")->text(), QStringLiteral("Подтвердить"));
    QCOMPARE(find<QPushButton>("Button14")->toolTip(), QStringLiteral("Добавить новую запись"));
    QCOMPARE(find<QPushButton>("Button13")->text(), QStringLiteral("Выход"));

    // The choosers start at the working folder; choosing another folder lists its files.
    auto* tree = find<QTreeView>("DirectoryListBox1");
    auto* folders = qobject_cast<QFileSystemModel*>(tree->model());
    QVERIFY(folders);
    QCOMPARE(folders->filePath(tree->currentIndex()), QDir::currentPath());
    QVERIFY(QDir::currentPath().startsWith(find<QComboBox>("DriveComboBox1")->currentText()));
    auto* list = find<QListView>("FileListBox1");
    QCOMPARE(shownFolder(list), QDir::currentPath());
    // Setting the tree's current index is enough to move the file list, and it happens within the
    // call: the next check doesn't wait.
    tree->setCurrentIndex(folders->index(f->path(QStringLiteral("Папка"))));
    QCOMPARE(shownFolder(list), f->path(QStringLiteral("Папка")));

    clickWidget(find<QPushButton>("Button13"));
    QVERIFY(panel->isHidden());
    for (const char* name : coveredControls) QVERIFY2(!find<QWidget>(name)->isHidden(), name);
}

void ImportTest::mergesNewItemsOnly() {
    Table& items = f->window().itemTable();
    items.setFilter(QStringLiteral("Tip=1"));  // "Меч" is hidden, yet still counts as present
    // Four foreign rows, two of them new. "МЕЧ" equals the existing "Меч" when case is ignored,
    // and "щИт" equals "Щит", which this same import has just added. So names are compared with
    // the catalogue and with earlier rows of the file.
    const QString path = foreign(QStringLiteral("other.db"),
                                 itemSchemaSql() + itemRow(QStringLiteral("МЕЧ"), {{"TrS", 99}}) +
                                     itemRow(QStringLiteral("Щит"), {{"TrS", 2.5}, {"TrL", 3.5}, {"Tip", 4}}) +
                                     itemRow(QStringLiteral("Шлем"), {{"DastFA", -7}, {"Tip", 1}}) +
                                     itemRow(QStringLiteral("щИт"), {{"TrS", 50}}));
    importFrom(path);
    expectSuccess();
    // The bar counts the rows of the foreign file, skipped ones included, not just the two that
    // are added.
    QCOMPARE(bar()->maximum(), 4);
    // Blanks are stored as 0, not as blanks.
    QCOMPARE(rowsOf(catalogue()),
             (QStringList{kBefore, QStringLiteral("Щит|2.0|4.0|0.0|4.0"), QStringLiteral("Шлем|0.0|0.0|-7.0|1.0")}));
    // The catalogue knows the new rows at once: the same file again adds nothing.
    importFrom(path);
    expectSuccess();
    QCOMPARE(rowsOf(catalogue()).size(), 3);

    clickWidget(find<QPushButton>("Button13"));
    auto* grid = find<QTableView>("DBGrid1");
    QCOMPARE(grid->model()->rowCount(), 1);  // only what passes the item list filter
    QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("Шлем"));
    // With the filter off the table shows its rows by name, "Шлем" before "Щит", although the file
    // stores them the other way round, in the order they were imported.
    items.setFiltered(false);
    QCOMPARE(items.RecordCount(), 3);
    QStringList names;
    for (int r = 0; r < items.RecordCount(); ++r) names << items.displayText(r, 0);
    QCOMPARE(names, (QStringList{QStringLiteral("Меч"), QStringLiteral("Шлем"), QStringLiteral("Щит")}));
}

void ImportTest::choosesFileInFileList() {
    // The mask is still in the path field: a failure; then the file picked in the list imports.
    foreign(QStringLiteral("Другой.DB"), itemSchemaSql() + itemRow(QStringLiteral("Пояс"), {{"Tip", 7}}));
    // An empty file with another extension, which must not appear among the three names expected
    // below.
    QFile(f->path(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
    f->window();
    openPanel();
    clickWidget(find<QPushButton>("Button14"));
    expectFailure();

    auto* list = find<QListView>("FileListBox1");
    const QAbstractItemModel* model = list->model();
    QCOMPARE(QDir::cleanPath(shownFolder(list)), QDir::cleanPath(QDir::currentPath()));
    // Only catalogue files are listed (the folder's own Shmot.db and Obkast.db among them).
    QTRY_COMPARE(model->rowCount(list->rootIndex()), 3);
    QModelIndex other;
    for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
        const QModelIndex i = model->index(r, 0, list->rootIndex());
        if (i.data().toString() == QStringLiteral("Другой.DB")) other = i;
    }
    QVERIFY(other.isValid());
    // Reaching the list by Tab leaves a typed path alone; a move by keys chooses a file.
    auto* path = find<QLineEdit>("Edit4");
    path->setText(QStringLiteral("набранный путь.db"));
    // An item view that gets the focus without a current item may pick one by itself. That must
    // not count as the user's choice, or it would overwrite a path typed by hand.
    list->setFocus(Qt::TabFocusReason);
    QCOMPARE(path->text(), QStringLiteral("набранный путь.db"));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(QDir::fromNativeSeparators(path->text()), list->currentIndex().data(QFileSystemModel::FilePathRole));
    // The click is sent to a point in the viewport, so the item has to be scrolled into it first.
    list->scrollTo(other);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(other).center());
    QCOMPARE(QDir::fromNativeSeparators(find<QLineEdit>("Edit4")->text()), f->path(QStringLiteral("Другой.DB")));

    clickWidget(find<QPushButton>("Button14"));
    expectSuccess();
    QCOMPARE(rowsOf(catalogue()).last(), QStringLiteral("Пояс|0.0|0.0|0.0|7.0"));
}

void ImportTest::fileListShowsCatalogueFilesOnly() {
    // Folders are never listed, not one named like a catalogue, nor one the list has shown.
    const QString folder = f->path(QStringLiteral("Папка"));
    // "архив.db" is a folder with a catalogue's extension, and "глубже" is a folder inside the one
    // whose files are listed later. Neither may turn up as a file.
    for (const QString& dir : {folder + QStringLiteral("/глубже"), f->path(QStringLiteral("архив.db"))})
        QVERIFY(QDir().mkpath(dir));
    for (const QString& file : {f->path(QStringLiteral("Другой.DB")), f->path(QStringLiteral("заметки.txt")),
                                folder + QStringLiteral("/внутри.db")})
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    f->window();
    openPanel();
    auto* tree = find<QTreeView>("DirectoryListBox1");
    auto* folders = qobject_cast<QFileSystemModel*>(tree->model());
    auto* list = find<QListView>("FileListBox1");
    const QStringList here{QStringLiteral("Obkast.db"), QStringLiteral("Shmot.db"), QStringLiteral("Другой.DB")};
    QTRY_COMPARE(shownUnder(list), here);
    // The walk goes down two levels, back up and home. On the second visit to "Папка" the model
    // already knows "глубже" from having shown it, which is when a folder could slip into the file
    // list.
    const std::pair<QString, QStringList> walk[] = {
        {folder, {QStringLiteral("внутри.db")}},
        {folder + QStringLiteral("/глубже"), {}},
        {folder, {QStringLiteral("внутри.db")}},
        {QDir::currentPath(), here},
    };
    for (const auto& [to, files] : walk) {
        tree->setCurrentIndex(folders->index(to));
        QCOMPARE(shownFolder(list), to);
        // The retry ends at the first match, and an expected empty list may match before anything
        // has loaded. The second comparison after the pause catches entries that arrive late.
        QTRY_COMPARE(shownUnder(list), files);
        QTest::qWait(50);  // anything still loading comes in
        QCOMPARE(shownUnder(list), files);
    }
}

void ImportTest::folderTreeStaysWherePut() {
    // Forty folders make the tree long enough to scroll. The numbers are padded to two digits,
    // "Папка 00" to "Папка 39", so sorting by name is also sorting by number.
    for (int i = 0; i < 40; ++i)
        QVERIFY(QDir().mkdir(f->path(QStringLiteral("Папка %1").arg(i, 2, 10, QLatin1Char('0')))));
    f->window();
    auto* tree = find<QTreeView>("DirectoryListBox1");
    auto* folders = qobject_cast<QFileSystemModel*>(tree->model());
    auto* list = find<QListView>("FileListBox1");
    openPanel();
    // The player opens the working folder in the tree.
    QCOMPARE(folders->filePath(tree->currentIndex()), QDir::currentPath());
    QTest::keyClick(tree, Qt::Key_Right);
    QTRY_COMPARE(folders->rowCount(tree->currentIndex()), 40);
    QTest::qWait(100);  // the sorting after a load is queued
    // Created only after the first load is over, so that it counts later loads of the tree's
    // folders.
    QSignalSpy loaded(folders, &QFileSystemModel::directoryLoaded);
    // True only when the item's whole rectangle lies in the viewport; a row cut off at the edge
    // doesn't count.
    auto inSight = [&](const QModelIndex& i) { return tree->viewport()->rect().contains(tree->visualRect(i)); };

    // The player scrolls down to the last folder and clicks it.
    const QPersistentModelIndex last = folders->index(f->path(QStringLiteral("Папка 39")));
    tree->scrollTo(last, QAbstractItemView::PositionAtCenter);
    QVERIFY(inSight(last));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(last).center());
    QCOMPARE(tree->currentIndex(), last);
    QCOMPARE(shownFolder(list), f->path(QStringLiteral("Папка 39")));
    // The position in pixels is kept, not just the choice. Losing one folder above moves the later
    // rows up by one, so the rectangle stays the same only if the scroll position is adjusted too.
    const QRect put = tree->visualRect(last);

    // The working folder loads again when a folder above the rows in sight goes: the tree
    // stays where it was put and the choice stays.
    QVERIFY(QDir().rmdir(f->path(QStringLiteral("Папка 00"))));
    // Both conditions are needed: the folder must be gone from the model, and the reload that
    // could move the view must have been reported. The pause after it lets the queued sorting run.
    QTRY_VERIFY(!folders->index(f->path(QStringLiteral("Папка 00"))).isValid() && !loaded.isEmpty());
    QTest::qWait(100);
    QCOMPARE(tree->visualRect(last), put);
    QCOMPARE(tree->currentIndex(), last);
    QCOMPARE(shownFolder(list), f->path(QStringLiteral("Папка 39")));

    // Up chooses the folder above, which stays in sight when a folder comes.
    QTest::keyClick(tree, Qt::Key_Up);
    const QPersistentModelIndex above = folders->index(f->path(QStringLiteral("Папка 38")));
    QCOMPARE(tree->currentIndex(), above);
    QCOMPARE(shownFolder(list), f->path(QStringLiteral("Папка 38")));
    const QRect moved = tree->visualRect(above);
    // Forgets the reload caused by the removal, so the wait below is satisfied only by one that
    // follows the new folder.
    loaded.clear();
    // A digit sorts before the Cyrillic letters, so this folder lands above the chosen one and
    // pushes it down a row.
    QVERIFY(QDir().mkdir(f->path(QStringLiteral("0 новая"))));
    QTRY_VERIFY(folders->index(f->path(QStringLiteral("0 новая"))).isValid() && !loaded.isEmpty());
    QTest::qWait(100);
    QVERIFY(inSight(above));
    QCOMPARE(tree->visualRect(above), moved);
    QCOMPARE(shownFolder(list), f->path(QStringLiteral("Папка 38")));
}

void ImportTest::choosersOpenNoFile() {
    // Catalogue files, a file whose name says nothing of its kind, and pipes that would block
    // whoever opened them to read: the choosers list them by name and open none.
    const QString folder = f->path(QStringLiteral("Папка"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/внутри")));
    foreign(QStringLiteral("Папка/каталог.db"), itemSchemaSql());
    // The contents start like a SQLite file, and "заметки" has no extension. Anything that worked
    // out a file's type from its contents would have to open it, and the watch would notice.
    for (const char* name : {"Данные.DB", "заметки"}) {
        QFile file(folder + QLatin1Char('/') + QString::fromUtf8(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("SQLite format 3");
    }
    QStringList pipes;
    for (const char* name : {"канал", "канал.db"}) {
        pipes << folder + QLatin1Char('/') + QString::fromUtf8(name);
        QCOMPARE(mkfifo(QFile::encodeName(pipes.last()).constData(), 0600), 0);
    }
    // Both watches start after the files and pipes are in place and before the panel opens, so the
    // setup's own writing isn't counted. The guard's attempts on a pipe without a reader fail and
    // so don't count as openings either.
    OpenWatch watch(folder);
    PipeWatch guard(pipes);
    f->window();
    openPanel();
    auto* tree = find<QTreeView>("DirectoryListBox1");
    auto* folders = qobject_cast<QFileSystemModel*>(tree->model());
    auto* list = find<QListView>("FileListBox1");
    const QModelIndex at = folders->index(folder);
    tree->setCurrentIndex(at);
    tree->expand(at);
    // The pipe "канал.db" is missing from the expected names although its extension fits: only
    // regular files are offered.
    QTRY_COMPARE(shownUnder(list), (QStringList{QStringLiteral("Данные.DB"), QStringLiteral("каталог.db")}));
    QTRY_COMPARE(folders->rowCount(at), 1);
    // The views ask for the icons as they paint.
    tree->grab();
    list->grab();
    QTest::qWait(100);
    QCOMPARE(watch.opened(), QStringList());
    QVERIFY(!guard.readerSeen());
}

void ImportTest::badInputFailsAndKeepsRows_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("added");  // rows stored before the failure
    QTest::addColumn<int>("position");       // the bar's position: rows handled
    // An import that fails before handling a row leaves the position at 0 and adds nothing. The
    // last two cases fail on their second row, so the first stays stored and the position is 1.
    const QStringList none;
    const QStringList first{QStringLiteral("Первый|1.0|0.0|0.0|1.0")};
    QTest::newRow("mask still in the path") << "mask" << none << 0;
    QTest::newRow("path naming nothing") << "missing" << none << 0;
    QTest::newRow("a folder") << "folder" << none << 0;
    // The text begins like the SQLite file header but departs from it at the sixteenth byte, so
    // checking only the readable part would be fooled.
    QTest::newRow("not SQLite") << "text" << none << 0;
    QTest::newRow("truncated SQLite") << "truncated" << none << 0;
    QTest::newRow("damaged SQLite") << "damaged" << none << 0;
    QTest::newRow("Shmot is a view") << "view" << none << 0;
    QTest::newRow("a link to a good file") << "link" << none << 0;
    QTest::newRow("no DastPran") << "no DastPran" << none << 0;
    // SQLite stores 'пять' as text even in a REAL column, because it can't be converted to a
    // number. The file is therefore valid, and the problem appears only when the cell is read.
    QTest::newRow("text in a number cell") << "text cell" << first << 1;
    // 3e9 is a good REAL value but exceeds the largest signed 32-bit integer, 2147483647.
    QTest::newRow("number beyond 32 bits") << "big number" << first << 1;
}

void ImportTest::badInputFailsAndKeepsRows() {
    QFETCH(QString, kind);
    QFETCH(QStringList, added);
    QFETCH(int, position);
    const QString good = itemRow(QStringLiteral("Первый"), {{"TrS", 1}, {"Tip", 1}});
    QStringList many;
    // Only the truncated and damaged cases use these rows; they fill enough pages for the cuts
    // below to hit real data.
    for (int i = 0; i < 300; ++i) many << itemRow(QStringLiteral("Предмет %1").arg(i), {{"TrS", i}});
    QString path = f->path(QStringLiteral("bad.db"));
    auto bytesOf = [&](const QString& p) {
        QFile file(p);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    auto write = [&](const QByteArray& data) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    if (kind == QLatin1String("mask"))
        path = QStringLiteral("*.db");
    else if (kind == QLatin1String("missing"))
        path = QStringLiteral("нет такого.db");
    else if (kind == QLatin1String("folder"))
        path = QDir::currentPath();
    else if (kind == QLatin1String("text"))
        write(QByteArrayLiteral("SQLite format 3? нет, просто текст\n"));
    else if (kind == QLatin1String("truncated") || kind == QLatin1String("damaged")) {
        QByteArray bytes = bytesOf(foreign(QStringLiteral("whole.db"), itemSchemaSql() + many.join(QString())));
        // The two offsets below count on several pages of 4096 bytes. Truncating 24576 bytes would
        // leave 12388, which ends inside a page. The damage starts at 4096, the second page, so
        // the header and schema on the first page stay readable.
        QVERIFY(bytes.size() >= 6 * 4096);
        if (kind == QLatin1String("truncated"))
            bytes.truncate(bytes.size() / 2 + 100);
        else
            bytes.replace(4096, 64, QByteArray(64, '\x7f'));  // the table's root page header
        write(bytes);
    } else if (kind == QLatin1String("view"))
        foreign(QStringLiteral("bad.db"),
                QString(itemSchemaSql()).replace(QStringLiteral("TABLE Shmot"), QStringLiteral("TABLE Items")) +
                    QStringLiteral("INSERT INTO Items(Name) VALUES ('Первый');"
                                   "CREATE VIEW Shmot AS SELECT * FROM Items;"));
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(foreign(QStringLiteral("target.db"), itemSchemaSql() + good), path));
    else if (kind == QLatin1String("no DastPran"))
        foreign(QStringLiteral("bad.db"), schemaWithout({QStringLiteral("DastPran")}) + good);
    else if (kind == QLatin1String("text cell"))
        foreign(QStringLiteral("bad.db"),
                itemSchemaSql() + good + QStringLiteral("INSERT INTO Shmot(Name, TrL) VALUES ('Второй', 'пять');"));
    else if (kind == QLatin1String("big number"))
        foreign(QStringLiteral("bad.db"),
                itemSchemaSql() + good + itemRow(QStringLiteral("Второй"), {{"DastFA", 3e9}}));

    importFrom(path);
    expectFailure();
    QCOMPARE(bar()->value(), position);
    // A failed import is not undone as a whole: rows stored before the bad one remain, after the
    // untouched old row.
    QCOMPARE(rowsOf(catalogue()), QStringList{kBefore} + added);
    Table& items = f->window().itemTable();
    // Back in browse state, so no half-filled new row is waiting to be posted by a later action.
    QCOMPARE(items.State(), TableState::Browse);
    items.setFiltered(false);
    QCOMPARE(items.RecordCount(), 1 + added.size());

    // The next import starts afresh.
    importFrom(foreign(QStringLiteral("fine.db"), itemSchemaSql() + itemRow(QStringLiteral("Третий"), {})));
    expectSuccess();
    QCOMPARE(rowsOf(catalogue()).last(), QStringLiteral("Третий|0.0|0.0|0.0|0.0"));
}

void ImportTest::harmlessOddities_data() {
    QTest::addColumn<QString>("sql");  // the foreign file; empty: the catalogue's own file
    QTest::addColumn<QStringList>("added");
    const QString a50 = QString(50, QLatin1Char('a'));
    // Importing the catalogue into itself: every name is already present, so nothing is added.
    QTest::newRow("own file") << QString() << QStringList();
    QTest::newRow("no rows") << itemSchemaSql() << QStringList();
    // Three rows, one added. "ёжик" repeats "ЁЖИК" from the same file and "мЕч" repeats the
    // catalogue's own row, so ignoring case has to work for Cyrillic, Ё included.
    QTest::newRow("names differing in case only")
        << itemSchemaSql() + itemRow(QStringLiteral("ЁЖИК"), {{"TrS", 1}}) +
               itemRow(QStringLiteral("ёжик"), {{"TrS", 2}}) + itemRow(QStringLiteral("мЕч"), {{"TrS", 3}})
        << QStringList{QStringLiteral("ЁЖИК|1.0|0.0|0.0|0.0")};
    // Names are cut to 50 characters before they are compared. The first becomes 50 small letters,
    // the second the same 50 in capitals, so the second counts as a repeat.
    QTest::newRow("names over 50 characters, cut and then equal")
        << itemSchemaSql() + itemRow(a50 + QStringLiteral("bbbbbbbbbb"), {{"TrS", 1}}) +
               itemRow(a50.toUpper() + QStringLiteral("c"), {{"TrS", 2}})
        << QStringList{a50 + QStringLiteral("|1.0|0.0|0.0|0.0")};
    // A single table is accepted whatever its name, and its columns are matched by name without
    // regard to case or order. The extra column is ignored.
    QTest::newRow("only table under another name, columns shuffled, extra column")
        << QStringLiteral(
               "CREATE TABLE Export (Extra BLOB, tip REAL, dastfa REAL, trl REAL, trs REAL, NAME TEXT, TrTitul, "
               "TrStepen, TrMt, "
               "TrVn, TrZ, TrVz, TrVd, TrO, DastS, DastL, DastMt, DastVn, DastZ, DastVz, DastVd, DastO, DastFD, "
               "DastMA, "
               "DastMD, DastHeals, DastPran);"
               "INSERT INTO Export (Extra, NAME, trs, trl, dastfa, tip) VALUES (x'00', 'Сапоги', 1, 2, 3, 9);")
        << QStringList{QStringLiteral("Сапоги|1.0|2.0|3.0|9.0")};
    // NULL and the empty string count as the same blank name: the first row is stored with a NULL
    // name, and the second is then a repeat of it.
    QTest::newRow("blank names: one blank-named row")
        << itemSchemaSql() + QStringLiteral("INSERT INTO Shmot(Name, TrS) VALUES (NULL, 1), ('', 2);")
        << QStringList{QStringLiteral("NULL|1.0|0.0|0.0|0.0")};
}

void ImportTest::harmlessOddities() {
    QFETCH(QString, sql);
    QFETCH(QStringList, added);
    f->window();
    // The plain file name resolves against the working folder, which is how the catalogue's own
    // file is reached here.
    importFrom(sql.isEmpty() ? QStringLiteral("Shmot.db") : foreign(QStringLiteral("odd.db"), sql));
    expectSuccess();
    QCOMPARE(rowsOf(catalogue()), QStringList{kBefore} + added);
}

void ImportTest::refusedRowIsDropped() {
    // A catalogue whose own schema refuses some rows.
    QFile::remove(catalogue());
    runSql(catalogue(),
           QString(itemSchemaSql()).replace(QStringLiteral("TrS REAL"), QStringLiteral("TrS REAL CHECK (TrS < 100)")) +
               itemRow(QStringLiteral("Меч"), {{"TrS", 5}, {"Tip", 3}}));
    // "А" passes the catalogue's check, "Б" with TrS 500 breaks it, and "В" would pass but isn't
    // reached, since the import stops at the first refused row.
    importFrom(foreign(QStringLiteral("other.db"), itemSchemaSql() + itemRow(QStringLiteral("А"), {{"TrS", 1}}) +
                                                       itemRow(QStringLiteral("Б"), {{"TrS", 500}}) +
                                                       itemRow(QStringLiteral("В"), {{"TrS", 2}})));
    expectFailure();
    QCOMPARE(bar()->value(), 1);
    QCOMPARE(rowsOf(catalogue()), (QStringList{kBefore, QStringLiteral("А|1.0|0.0|0.0|0.0")}));
    Table& items = f->window().itemTable();
    QCOMPARE(items.State(), TableState::Browse);  // nothing left pending to be stored later
    items.setFiltered(false);
    QCOMPARE(items.RecordCount(), 2);
}

void ImportTest::longNameStoredByAnotherToolIsPresent() {
    const QString longName = QString(60, QChar(0x0436));  // "жжж…", written uncut by some other tool
    runSql(catalogue(), itemRow(longName, {{"TrS", 1}}));
    // The catalogue has the name with 60 characters, while an import cuts it to 50. Both sides
    // must be compared by their first 50 characters, ignoring case, or the item would be added a
    // second time.
    importFrom(foreign(QStringLiteral("other.db"), itemSchemaSql() + itemRow(longName.toUpper(), {{"TrS", 2}})));
    expectSuccess();
    // The remaining NULLs and TrS 1 show that the existing row was neither replaced nor filled in.
    QCOMPARE(rowsOf(catalogue()), (QStringList{kBefore, longName + QStringLiteral("|1.0|NULL|NULL|NULL")}));
}

void ImportTest::progressRepaintsDuringImport() {
    QStringList rows;
    const int n = 30000;
    // One transaction around the inserts keeps the setup quick; otherwise SQLite would commit each
    // of the 30000 rows separately.
    rows << itemSchemaSql() << QStringLiteral("BEGIN;");
    for (int i = 0; i < n; ++i)
        rows << itemRow(QStringLiteral("Вещь %1").arg(i), {{"TrS", i % 40}, {"Tip", 1 + i % 10}});
    rows << QStringLiteral("COMMIT;");
    const QString path = foreign(QStringLiteral("big.db"), rows.join(QString()));
    f->window();
    openPanel();

    // Records what the bar shows each time it is painted while the import runs.
    struct Painted : QObject {
        QList<int> values;
        bool eventFilter(QObject* o, QEvent* e) override {
            // The filter sees the event before the bar does and reads the value about to be drawn.
            // Returning false lets the painting go on. The cast holds because the filter is
            // installed on the bar alone.
            if (e->type() == QEvent::Paint) values << static_cast<QProgressBar*>(o)->value();
            return false;
        }
    } painted;
    // Installed once the panel is open, so the paints of opening it aren't recorded. The import
    // runs inside the click in importFrom(), and the filter is removed as soon as that returns.
    bar()->installEventFilter(&painted);
    importFrom(path);
    bar()->removeEventFilter(&painted);
    expectSuccess();
    QCOMPARE(rowsOf(catalogue()).size(), 1 + n);
    bool midway = false;
    // Only values strictly between 0 and 30000 count, since a paint at the start or the end would
    // also happen with an import that blocked the window.
    for (int v : painted.values) midway = midway || (v > 0 && v < n);
    QVERIFY2(midway, "the bar was not painted while the import ran");
}

QTEST_MAIN(ImportTest)
#include "ImportTest.moc"
