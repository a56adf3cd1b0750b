#pragma once

// `tarvex info`: the facts of an SPE file's header and XML footer, as lines to read or as JSON, without
// reading its frames.

#include "image/StackMetadata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace core {

/// @brief What `tarvex info` is asked to do.
struct InfoOptions {
    QString file;
    bool json = false; ///< --json
};

/// @brief The outcome of reading the arguments after "info".
struct InfoCommandLine {
    enum class Action {
        Run,    ///< print the facts of `options.file`
        Help,   ///< print `text` to standard output, exit 0
        Refuse, ///< print `text` (one line) to standard error, exit 2
    };
    Action action = Action::Run;
    InfoOptions options;
    QString text;
};

/// @brief Reads the arguments that follow "info": [--json] FILE, or -h/--help.
InfoCommandLine parseInfoArguments(const QStringList &arguments);

/// @brief The facts of @p m, the file @p file, in readable lines ("frames: 1000"), each ending in "\n".
QString infoText(const QString &file, const StackMetadata &m);

/// @brief The same facts as one JSON object (UTF-8, ending in "\n").
QByteArray infoJson(const QString &file, const StackMetadata &m);

/// @brief Prints the facts of `options.file` to @p out, or the reason it cannot be read as one line to
/// @p err. Returns the exit status: 0, or 1 when the file is no SPE file or cannot be read.
int runInfo(const InfoOptions &options, std::FILE *out, std::FILE *err);

} // namespace core
