#pragma once
// Every command of every window runs through one guard: an exception that leaves it is reported in one
// sentence where the window reports (the main window's error line, with its status back to idle; a plot
// window's status line), and the program goes on. Nothing of the command's work is undone here; each command
// changes the state it keeps only after its fallible work has succeeded.

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <exception>
#include <type_traits>
#include <utility>

class QLabel;

namespace commands {

/// The sentences of a command that failed.
inline constexpr const char *noMemory = "Not enough memory for this command.";
inline constexpr const char *imageProcessingFailed = "The image processing of this command failed.";
inline constexpr const char *commandFailed = "This command could not be completed.";

/// Where a window's commands report a failure.
class Reporter {
public:
    virtual ~Reporter() = default;
    /// Shows `sentence` as the failure of the command that ran; never throws.
    virtual void failed(const QString &sentence) noexcept = 0;
};

/// A window's status line as the place where its commands report: the sentence replaces its text.
class LabelReporter : public Reporter {
public:
    explicit LabelReporter(QLabel *label) : label(label) {}
    void failed(const QString &sentence) noexcept override;

private:
    QLabel *label;
};

/// The sentence for a failure: bad_alloc and OpenCV's own allocation failure are a lack of memory.
const char *sentenceFor(const std::exception_ptr &failure);

/// Reports the sentence of `failure`; never throws.
void report(Reporter &reporter, const std::exception_ptr &failure) noexcept;

namespace detail {
/// The event-loop level at which the guarded command in progress was started; -1 when none is.
int &runningLevel() noexcept;
/// The level of the event loop running now (0 outside every loop).
int loopLevel() noexcept;
} // namespace detail

/// Runs `command` under the guard; true when it ended without an exception. A command started from within
/// another (a model signal during an edit, a scene signal during a redraw) leaves its failure to the outer
/// one, which then stops as a whole and reports it once; one started from an event loop that the outer
/// command runs (a dialog) is guarded on its own.
template <class Command> bool run(Reporter &reporter, Command &&command)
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
        report(reporter, std::current_exception());
        return false;
    }
}

/// The slot for a member command of `receiver`: runs it under the guard, which reports to `reporter`. A
/// command that answers a value answers the default value when it fails.
template <class Receiver, class Result, class... Args>
auto guarded(Receiver *receiver, Result (Receiver::*command)(Args...), Reporter &reporter)
{
    return [receiver, command, &reporter](Args... args) -> Result {
        if constexpr (std::is_void_v<Result>) {
            run(reporter, [&] { (receiver->*command)(std::forward<Args>(args)...); });
        } else {
            Result result{};
            run(reporter, [&] { result = (receiver->*command)(std::forward<Args>(args)...); });
            return result;
        }
    };
}

/// Connects `signal` of `sender` to a member command of `receiver`, through the guard. The connection ends
/// with the receiver when it is a QObject, else with the sender.
template <class Sender, class Signal, class Receiver, class Result, class... Args>
QMetaObject::Connection wire(const Sender *sender, Signal signal, Receiver *receiver,
                             Result (Receiver::*command)(Args...), Reporter &reporter)
{
    if constexpr (std::is_base_of_v<QObject, Receiver>)
        return QObject::connect(sender, signal, receiver, guarded(receiver, command, reporter));
    else
        return QObject::connect(sender, signal, sender, guarded(receiver, command, reporter));
}

/// Connects `signal` of `sender` to `command`, a function without arguments, through the guard; the
/// connection ends with `context`.
template <class Sender, class Signal, class Command>
QMetaObject::Connection wire(const Sender *sender, Signal signal, const QObject *context, Reporter &reporter,
                             Command command)
{
    return QObject::connect(sender, signal, context, [command, &reporter] { run(reporter, command); });
}

} // namespace commands
