#pragma once
// Every command of the main window runs through one guard: an exception that leaves it is reported in the
// error line, the status returns to idle and the program goes on. Nothing of the command's work is undone
// here; each command changes the state it keeps only after its fallible work has succeeded.

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <type_traits>
#include <utility>

class Tarvex;

namespace commands {

/// The sentences of a command that failed.
inline constexpr const char *noMemory = "Not enough memory for this command.";
inline constexpr const char *imageProcessingFailed = "The image processing of this command failed.";
inline constexpr const char *commandFailed = "This command could not be completed.";

/// The sentence for a failure: bad_alloc and OpenCV's own allocation failure are a lack of memory.
const char *sentenceFor(const std::exception_ptr &failure);

/// Writes the sentence of `failure` into the error line and sets the status to idle; never throws.
void report(Tarvex &controller, const std::exception_ptr &failure) noexcept;

namespace detail {
/// The event-loop level at which the guarded command in progress was started; -1 when none is.
int &runningLevel() noexcept;
/// The level of the event loop running now (0 outside every loop).
int loopLevel() noexcept;
} // namespace detail

/// Runs `command` under the guard; true when it ended without an exception. A command started from within
/// another (a scene signal during a redraw) leaves its failure to the outer one, which then stops as a whole
/// and reports it once; one started from an event loop that the outer command runs (a dialog) is guarded on
/// its own.
template <class Command> bool run(Tarvex &controller, Command &&command)
{
    const int level = detail::loopLevel();
    if (detail::runningLevel() == level) {
        std::forward<Command>(command)();
        return true;
    }
    const int outer = std::exchange(detail::runningLevel(), level);
    try {
        std::forward<Command>(command)();
        detail::runningLevel() = outer;
        return true;
    } catch (...) {
        detail::runningLevel() = outer;
        report(controller, std::current_exception());
        return false;
    }
}

/// The slot for a member command of the controller: runs it under the guard. A command that answers a
/// value answers the default value when it fails.
template <class Controller, class Result, class... Args>
auto guarded(Controller *controller, Result (Controller::*command)(Args...))
{
    return [controller, command](Args... args) -> Result {
        if constexpr (std::is_void_v<Result>) {
            run(*controller, [&] { (controller->*command)(std::forward<Args>(args)...); });
        } else {
            Result result{};
            run(*controller, [&] { result = (controller->*command)(std::forward<Args>(args)...); });
            return result;
        }
    };
}

/// Connects `signal` of `sender` to a command of the controller, through the guard.
template <class Sender, class Signal, class Controller, class Result, class... Args>
QMetaObject::Connection wire(const Sender *sender, Signal signal, Controller *controller,
                             Result (Controller::*command)(Args...))
{
    return QObject::connect(sender, signal, controller, guarded(controller, command));
}

} // namespace commands
