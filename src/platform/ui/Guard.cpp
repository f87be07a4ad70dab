#include "platform/ui/Guard.h"
#include "platform/Failure.h"
#include "platform/ui/Boxes.h"
#include <QString>
#include <exception>
#include <new>

bool runGuarded(QWidget* parent, void (*body)(void*), void* context) {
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
