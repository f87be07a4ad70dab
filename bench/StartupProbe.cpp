// The program's start as main() does it, in the current folder's catalogues, ending right after
// the window's first frame: prints the monotonic clock at that moment (ns) and the resident
// memory before the window was made and after its first frame (KiB), then quits.
#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "app/ProgramIcon.h"
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

class FirstFrame : public QObject {
public:
    explicit FirstFrame(long before) : before_(before) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Once this paint and the flush of the frame have returned to the event loop.
            QTimer::singleShot(0, [this] {
                std::printf("%lld %ld %ld %ld\n", static_cast<long long>(bench::monotonicNs()), before_,
                            bench::residentKb(), bench::peakResidentKb());
                std::fflush(stdout);
                _exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    long before_;
    bool seen_ = false;
};

}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const long before = bench::residentKb();
    std::future<MainWindow::Catalogues> catalogues = MainWindow::openCatalogues();
    app.setWindowIcon(programIcon());
    FirstFrame probe(before);
    MainWindow window(std::move(catalogues));
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
