#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace core {

/// @brief The file that a drop on the main window loads: the drop must carry exactly one URL, and that URL
/// must name a local file. Anything else (no URL, several, a web address, an empty local path) gives none.
std::optional<QString> droppedFile(const QList<QUrl> &urls);

} // namespace core
