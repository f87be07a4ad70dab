#include "app/MainWindow.h"
#include "app/ProgramIcon.h"
#include <QApplication>
#include <QMessageBox>
#include <exception>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The catalogues open while the rest of the start goes on.
    std::future<MainWindow::Catalogues> catalogues = MainWindow::openCatalogues();
    app.setWindowIcon(programIcon());  // the name dialog and the boxes too
    try {
        MainWindow window(std::move(catalogues));
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Зорвик"), QString::fromUtf8(e.what()));
        return 1;
    }
}
