#pragma once

#include "image/ImageStack.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace core {

/// @brief Parses the text of a stack source file: `stack = [[[...], ...], ...]`, the layers as lists of
/// rows of integers. The text is read as data and never executed. Accepted besides the binding: blank
/// lines, `#` comments to the end of the line, any white space, a trailing comma in each list and a sign
/// on each number. Throws core::ReadError for anything else, including empty or ragged lists, layers of
/// different sizes, values beyond 64-bit signed range and nesting deeper than three levels.
/// @return the layers in file order, all of one size, each value as written, every layer held at the
/// narrowest type that holds every value of the file.
std::vector<Layer> parseStackText(const char *data, std::size_t size);

/// @brief Reads the stack source file @p path and parses it (kind Int64): the same layers and the same
/// messages as parseStackText() of the whole file, each with @p path in front instead of "stack file". A
/// file of 64 MB or more is read 16 MB at a time into one buffer, so that the text never takes new memory
/// of its own size. Throws core::ReadError.
ImageStack readStackFile(const QString &path);
/// @brief readStackFile() with windows of @p windowBytes, used from files of four windows on.
ImageStack readStackFile(const QString &path, std::size_t windowBytes);

/// @brief The stack name of @p path: its last component (after the last '/') cut at the first dot.
QString stackNameOf(const QString &path);

} // namespace core
