#pragma once

#include "model/InfoCommand.h"
#include "model/Measure.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace core {

/// What the command line asks for: `tarvex [--all-frames] [FILE]`, `--help`, `--version`,
/// `tarvex measure ...` or `tarvex info ...`.
struct CommandLine {
    enum class Action {
        Start,   ///< open the main window, and load `file` when one was given
        Help,    ///< print `text` to standard output and end with `exitCode` 0
        Version, ///< likewise
        Refuse,  ///< print `text` (one line) to standard error and end with `exitCode` 2
        Measure, ///< measure without a window, as `measure` says
        Info,    ///< print the facts of an SPE file, as `info` says
    };
    Action action = Action::Start;
    std::optional<QString> file;
    /// --all-frames: every load of the run reads every frame of an SPE file and every page of a TIFF file.
    bool allFrames = false;
    MeasureOptions measure;
    InfoOptions info;
    QString text;
    int exitCode = 0;
};

/// @brief Reads the program's arguments (the program's own name first, as in argv). Takes at most one
/// FILE and the options --all-frames, -h/--help and -v/--version; anything after "--" counts as a FILE.
/// Any other option, or more than one FILE, is refused. Help wins over version when both are given.
/// "measure" as the first argument starts `tarvex measure`, whose own arguments follow
/// (parseMeasureArguments); a file of that name is opened as "./measure" or after "--". "info" likewise
/// starts `tarvex info` (parseInfoArguments).
CommandLine parseCommandLine(const QStringList &arguments);

/// @brief The process's arguments as texts, decoded as the operating system passes file names, every byte
/// kept (keepFileNameBytes, which this calls first).
QStringList argumentsOf(int argc, char **argv);

/// @brief Prints the text of a command line that ends the program (help, version, refusal) to standard
/// output or standard error and returns the exit status.
int finishCommandLine(const CommandLine &command);

} // namespace core
