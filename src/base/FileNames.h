#pragma once

// File names as the file system holds them: a sequence of bytes, which need not be UTF-8.
//
// Qt turns a name into a QString and back with the locale's codec, which is UTF-8 here and replaces every
// byte that is no part of a UTF-8 character with U+FFFD: such a file can then be neither opened nor named.
// keepFileNameBytes() puts a codec in its place that decodes UTF-8 the same way but keeps each such byte b
// as the lone surrogate U+DC00 + b, and encodes that back to b. Every name then comes back as its own
// bytes, wherever Qt encodes a QString for the file system (QFile, QFileInfo, QDir, the file dialogs).
//
// A lone surrogate cannot be written as UTF-8 text, so names shown in text (the `file` column, messages on
// standard error) take shownName()'s form, which can be turned back into the bytes.

#include <QByteArray>
#include <QString>

#include <string>

namespace core {

/// @brief Makes the locale's codec keep the bytes of file names, as the comment above says. Idempotent.
/// Does nothing on Windows, whose file names are UTF-16.
void keepFileNameBytes();

/// @brief A file name in text, reversibly: a backslash is written as two (\\); a byte that is no part of a
/// UTF-8 character, and a control character (bytes 0x00 to 0x1F and 0x7F), as \x and two lowercase hex
/// digits (\xe9); everything else as it is. Reading it back: \\ is one backslash, \xHH the byte HH, every
/// other character its UTF-8 bytes. On Windows the name is returned unchanged.
QString shownName(const QString &path);

/// @brief shownName as UTF-8 bytes, for text written directly.
std::string shownNameText(const QString &path);

} // namespace core
