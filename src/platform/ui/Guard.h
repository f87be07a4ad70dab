#pragma once
#include <type_traits>
#include <utility>

class QWidget;

// Runs the body of an entry point (a slot connected to a user event or a change signal). A
// failure ends that body only: it is shown in the error box and the event loop goes on, so no
// exception ever crosses Qt's event loop. Returns false when the body failed.
bool runGuarded(QWidget* parent, void (*body)(void*), void* context);

template <typename F>
bool guarded(QWidget* parent, F&& f) {
    return runGuarded(
        parent, [](void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(); }, &f);
}
