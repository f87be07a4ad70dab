#include "app/MainWindow.h"
#include "app/HelpTexts.h"
#include "app/ProgramIcon.h"
#include "app/TextWarmUp.h"
#include "buffs/BuffCasting.h"
#include "buffs/BuffListMenu.h"
#include "buffs/BuffView.h"
#include "builds/BuildMenu.h"
#include "builds/BuildSharing.h"
#include "builds/CharacterUndo.h"
#include "catalogue/CatalogueGrid.h"
#include "catalogue/ItemListMenu.h"
#include "editor/ImportPanel.h"
#include "editor/ItemEditor.h"
#include "equipment/ItemView.h"
#include "equipment/SlotPanel.h"
#include "gear/GearFinder.h"
#include "platform/table/ParadoxConversion.h"
#include "platform/table/Table.h"
#include "platform/ui/Anchors.h"
#include "platform/ui/Boxes.h"
#include "platform/ui/Guard.h"
#include "platform/ui/TableListView.h"
#include "presets/NameDialog.h"
#include "presets/PresetLocation.h"
#include "presets/PresetMenu.h"
#include "sheet/Sheet.h"
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <chrono>
#include <exception>
#include <tuple>

namespace {
constexpr int FixedWidth = 730;
constexpr int FixedHeight = 560;
enum PageIndex { MainPageIndex, EditorPageIndex, BuffPageIndex, HelpPageIndex };
enum HelpIndex { HelpMain, HelpEditor, HelpBuffs, HelpAbout };
const QString helpHint = QStringLiteral("Руководство пользователя. Рекомендуется для прочтения.");
const QString itemFile = QStringLiteral("Shmot.db");
const QString buffFile = QStringLiteral("Obkast.db");
}

std::future<MainWindow::Catalogues> MainWindow::openCatalogues() {
    QThread* home = QThread::currentThread();
    // Catalogues kept as Paradox tables become SQLite catalogues first, on this thread: the
    // conversion forks a reader process, and a fork from the short-lived opening thread tripped
    // glibc's malloc at that thread's end in the sanitizer build. The player is told once the
    // window is up; a failure is the window's, as the opening's is.
    std::vector<ParadoxConversion> converted;
    std::exception_ptr failure;
    try {
        converted = convertParadoxCatalogues({{itemFile, &TableSchema::items()}, {buffFile, &TableSchema::buffs()}});
    } catch (...) {
        failure = std::current_exception();
    }
    // On a thread when one can be had, else when the window takes them.
    return std::async(std::launch::async | std::launch::deferred,
                      [home, failure, converted = std::move(converted)]() mutable {
                          if (failure) std::rethrow_exception(failure);
                          Catalogues c;
                          c.converted = std::move(converted);
                          std::tie(c.items, c.buffs) =
                              Table::openPair(itemFile, TableSchema::items(), buffFile, TableSchema::buffs(), home);
                          return c;
                      });
}

MainWindow::MainWindow(QWidget* parent) : MainWindow(openCatalogues(), parent) {}

MainWindow::MainWindow(std::future<Catalogues> catalogues, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("\"Зорвик\" для \"Лармии\""));
    setWindowIcon(programIcon());
    QFont font = this->font();
    // A face of the width the layout was drawn for, where the system has it.
    font.setFamilies({QStringLiteral("Liberation Sans"), font.family()});
    font.setPixelSize(11);
    setFont(font);
    // Menus are windows of their own and take the application's face, not this one.
    QApplication::setFont(font, "QMenu");
    move(78, 105);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(pages_);
    mainPage_ = addPage(QStringLiteral("TabSheet1"), QStringLiteral("Главная"));
    editorPage_ = addPage(QStringLiteral("TabSheet2"), QStringLiteral("Редактор шмота"));
    buffPage_ = addPage(QStringLiteral("TabSheet3"), QStringLiteral("Порошки и мантры"));
    helpPage_ = addPage(QStringLiteral("TabSheet6"), QStringLiteral("ЧТО и КАК !"));
    buildHelpPage();

    // The window is made while the catalogues open, on tables that take their rows after.
    table1_ = Table::unread(itemFile, TableSchema::items());
    table2_ = Table::unread(buffFile, TableSchema::buffs());
    buildMainPage();
    presetMenu_ = new PresetMenu(
        mainPage_,
        PresetStore(presetFilePath(QCoreApplication::applicationDirPath()), *sheet_, [this] { ResetSheet(); }), this);
    nameDialog_ =
        std::make_unique<NameDialog>(this, [this](const QString& name) { presetMenu_->store().SavePreset(name); });
    presetMenu_->setNameDialog(nameDialog_.get());
    buildSharing_ = new BuildSharing({*sheet_, *table1_, *table2_, presetMenu_->store().path()}, this);
    buildSharing_->connectTo(*buildMenu_, mainPage_);
    buildTablePages();
    if (catalogues.wait_for(std::chrono::seconds(0)) != std::future_status::ready) warmUpText(font);
    Catalogues opened = catalogues.get();
    table1_->takeRowsOf(std::move(opened.items));
    table2_->takeRowsOf(std::move(opened.buffs));
    const std::vector<ParadoxConversion> converted = std::move(opened.converted);

    for (auto [page, help, exit] :
         {std::tuple{editorPage_, "Button8", "BtExit2"}, std::tuple{buffPage_, "Button11", "Button10"}}) {
        QPushButton* helpButton =
            addButton(page, QString::fromLatin1(help), QStringLiteral("Help !"), {586, 479, 47, 25}, helpHint);
        connect(helpButton, &QPushButton::clicked, this, [this] { showHelp(HelpEditor); });
        QPushButton* exitButton =
            addButton(page, QString::fromLatin1(exit), QStringLiteral("Выход"), {638, 479, 75, 25});
        connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
        // Kept at the bottom right when the window grows.
        anchor(helpButton, Qt::RightEdge | Qt::BottomEdge);
        anchor(exitButton, Qt::RightEdge | Qt::BottomEdge);
    }

    connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::pageChanged);
    pages_->setCurrentIndex(MainPageIndex);
    TabSheet6Show();

    // The start-up reset. Only a catalogue that cannot be opened ends the program; any other
    // failure here (a catalogue cell beyond 32 bits, an unreadable preset file) is shown and the
    // program starts, so the player can mend it in the editor.
    guarded(this, [&] { ResetSheet(); });
    guarded(this, [&] { presetMenu_->RebuildPresetMenu(); });
    // The start-up state is where undoing ends.
    new CharacterUndo(*sheet_, buildMenu_->undo(), buildMenu_->redo(), this);
    if (!converted.empty()) {
        QString details;
        const QString message = conversionMessage(converted, &details);
        QMetaObject::invokeMethod(
            this,
            [this, message, details] { Boxes::showInformation(this, QStringLiteral("Зорвик"), message, details); },
            Qt::QueuedConnection);
    }
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::addPage(const QString& name, const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(name);
    pages_->addTab(page, caption);
    return page;
}

QPushButton* MainWindow::addButton(QWidget* page, const QString& name, const QString& caption, QRect geometry,
                                   const QString& hint) {
    auto* button = new QPushButton(caption, page);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setToolTip(hint);
    return button;
}

void MainWindow::buildMainPage() {
    // The bevels that frame the groups of the page: levels, pools, stats, slots, items, buffs.
    for (QRect area : {QRect(0, 1, 267, 63), QRect(0, 67, 267, 29), QRect(0, 99, 267, 144), QRect(0, 246, 267, 258),
                       QRect(270, 1, 220, 473), QRect(493, 1, 220, 473)}) {
        auto* bevel = new QFrame(mainPage_);
        bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
        bevel->setGeometry(area);
    }
    sheet_ = new Sheet(mainPage_, this);
    slots_ = new SlotPanel(mainPage_, *sheet_, this);
    buffCasting_ = new BuffCasting(*sheet_, *slots_, this);
    itemView_ = new ItemView(mainPage_, *table1_, *sheet_, *slots_, this);
    itemMenu_ = new ItemListMenu(*table1_, *sheet_, this);
    itemMenu_->attachTo(itemView_->list());
    itemMenu_->setShowEditor([this] { pages_->setCurrentIndex(EditorPageIndex); });
    buffView_ = new BuffView(mainPage_, *table2_, *sheet_, this);
    buffMenu_ = new BuffListMenu(*table2_, *sheet_, *buffView_, this);
    buffMenu_->attachTo(buffView_->list());
    buffCasting_->castFrom(*table2_, buffView_->castButton());

    // What follows every recomputation of the sheet, in this order.
    RefreshSteps steps;
    steps.showSlots = [this] { slots_->showSlots(); };
    steps.dropUnmetItems = [this] { slots_->DropUnmetItems(); };
    steps.refilterItems = [this] { itemMenu_->refilterItems(); };
    steps.refilterBuffs = [this] { buffMenu_->refilterBuffs(); };
    steps.showItem = [this] { itemView_->DBLookupListBox1Click(); };
    steps.showBuff = [this] { buffView_->DBLookupListBox2Click(); };
    sheet_->setRefreshSteps(std::move(steps));
    sheet_->setRefreshCombatValues([this] { slots_->RefreshCombatValues(); });
    // The character block: levels, pools, stats, slots and combat values.
    buildMenu_ = new BuildMenu(mainPage_, QRect(0, 1, 267, 503), this);
    new GearFinderEntry(buildMenu_->findGear(), *sheet_, *slots_, *table1_, this);

    QPushButton* help =
        addButton(mainPage_, QStringLiteral("Button7"), QStringLiteral("Help !"), {400, 479, 75, 25}, helpHint);
    connect(help, &QPushButton::clicked, this, [this] { showHelp(HelpMain); });
    QPushButton* reset = addButton(mainPage_, QStringLiteral("BtReset"), QStringLiteral("Сброс"), {559, 479, 75, 25});
    connect(reset, &QPushButton::clicked, this, [this] { guarded(this, [&] { ResetSheet(); }); });
    QPushButton* exit = addButton(mainPage_, QStringLiteral("BtExit1"), QStringLiteral("Выход"), {639, 479, 75, 25});
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
}

void MainWindow::buildTablePages() {
    itemEditor_ = new ItemEditor(editorPage_, *table1_, *itemMenu_, this);
    importPanel_ =
        new ImportPanel(editorPage_, itemEditor_->updateButton(), itemEditor_->coveredByImport(), *table1_, this);
    buffGrid_ = createBuffGrid(*table2_, buffPage_);
    buffMenu_->attachTo(buffGrid_);
    addBuffLegends(buffPage_);
}

void MainWindow::buildHelpPage() {
    QPushButton* exit = addButton(helpPage_, QStringLiteral("Button6"), QStringLiteral("Выход"), {638, 479, 75, 25});
    connect(exit, &QPushButton::clicked, this, &QWidget::close);

    helpPages_ = new QTabWidget(helpPage_);
    helpPages_->setObjectName(QStringLiteral("PageControl3"));
    helpPages_->setGeometry(3, 11, 673, 463);
    helpPages_->setDocumentMode(true);
    helpPages_->setUsesScrollButtons(false);
    struct HelpPage {
        const char* name;
        const char* caption;
        QString (*text)();
        bool scrollBar;
    };
    const HelpPage helps[] = {
        {"TabSheet7", "О Главной", &helpMainPage, true},
        {"TabSheet8", "О Редакторе шмота", &helpItemEditor, false},
        {"TabSheet4", "О Порохах и мантрах", &helpBuffTable, false},
        {"TabSheet9", "О программе", &helpAbout, true},
    };
    for (const HelpPage& h : helps) {
        auto* text = new QPlainTextEdit(h.text());
        text->setFrameStyle(QFrame::NoFrame);
        text->setBackgroundRole(QPalette::Button);
        text->viewport()->setBackgroundRole(QPalette::Button);
        text->setVerticalScrollBarPolicy(h.scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        text->setObjectName(QString::fromLatin1(h.name));
        helpPages_->addTab(text, QString::fromUtf8(h.caption));
    }
    helpPages_->setCurrentIndex(HelpAbout);
}

void MainWindow::showHelp(int subPage) {
    pages_->setCurrentIndex(HelpPageIndex);
    helpPages_->setCurrentIndex(subPage);
}

void MainWindow::pageChanged(int index) {
    // The size of a table page is remembered before the next page sets its own.
    if (shownPage_ == EditorPageIndex || shownPage_ == BuffPageIndex) TabSheet2Exit();
    shownPage_ = index;
    if (index == EditorPageIndex || index == BuffPageIndex)
        TabSheet2Show();
    else
        TabSheet6Show();
}

void MainWindow::TabSheet6Show() {
    setMinimumSize(FixedWidth, FixedHeight);
    resize(FixedWidth, FixedHeight);
    setMaximumSize(FixedWidth, FixedHeight);
}

void MainWindow::TabSheet2Show() {
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(FixedWidth, FixedHeight);
    resize(std::max(savedGridSize_.width(), FixedWidth), std::max(savedGridSize_.height(), FixedHeight));
}

void MainWindow::TabSheet2Exit() { savedGridSize_ = size(); }

void MainWindow::ResetSheet() {
    // Its dozen refreshes lay out the lists once, at the end.
    const Table::SignalHold hold;
    // Setting an edit's text runs its change handler only when the text really changes; a
    // failure there ends that handler alone and the reset goes on.
    sheet_->titleEdit()->setText(QStringLiteral("1"));
    sheet_->degreeEdit()->setText(QStringLiteral("1"));
    sheet_->character().OwnStats.fill(0);
    for (ItemSlot slot : {Helm, Amul, Shit, Body, Perchi, Poyas, Bras1, Bras2, Kol1, Kol2, Kol3, Kol4, Ponozi, Sapogi})
        slots_->ClearItemSlot(slot);
    for (int slot = 0; slot < BuffSlotCount; ++slot) buffCasting_->Mut1Click(slot);
    sheet_->Edit1Change();
}
