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

// Every user event reaches the program through a guarded body, so the outermost one (a guarded
// body that runs while no other does) is one action of the player together with everything the
// program does because of it. An observer is told when such an action starts and when it has
// ended, its error box included.
class GuardObserver {
public:
    virtual void actionStarted() noexcept = 0;
    virtual void actionEnded() noexcept = 0;

protected:
    ~GuardObserver() = default;
};

void addGuardObserver(GuardObserver* observer);
void removeGuardObserver(GuardObserver* observer);
