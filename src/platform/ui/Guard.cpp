/*
 * Runs a body inside a counted scope and turns its exceptions into error boxes. The shared depth
 * tells the outermost body from nested ones, so observers hear one start and one end however deep
 * the calls go.
 */
#include "platform/ui/Guard.h"
#include "platform/Failure.h"
#include "platform/ui/Boxes.h"
#include <QString>
#include <algorithm>
#include <exception>
#include <new>
#include <vector>

namespace {

int depth = 0;  // guarded bodies running now, one inside the other

// Made on first use, so registering works even during static initialization.
std::vector<GuardObserver*>& observers() {
    static std::vector<GuardObserver*> list;
    return list;
}

// Marks the outermost guarded body as one action of the player for the observers.
struct Action {
    Action() {
        if (depth++ == 0)
            for (size_t i = 0; i < observers().size(); ++i) observers()[i]->actionStarted();
    }
    ~Action() {
        if (--depth == 0)
            for (size_t i = 0; i < observers().size(); ++i) observers()[i]->actionEnded();
    }
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;
};

}

void addGuardObserver(GuardObserver* observer) { observers().push_back(observer); }

void removeGuardObserver(GuardObserver* observer) { std::erase(observers(), observer); }

bool runGuarded(QWidget* parent, void (*body)(void*), void* context) {
    // Declared outside the try block, so it outlives the handlers: bodies started while an error
    // box is open still count as nested.
    const Action action;
    try {
        body(context);
        return true;
    } catch (const Failure& f) {
        Boxes::showError(parent, f.message());
    } catch (const std::bad_alloc&) {
        Boxes::showError(parent, QStringLiteral("Не хватает памяти для этого действия."));
    } catch (const std::exception& e) {
        Boxes::showError(parent, QString::fromUtf8(e.what()));
    }
    return false;
}
