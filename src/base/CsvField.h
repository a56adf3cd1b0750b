#pragma once

#include <string>

namespace core {

/// @brief `bytes` as one field of a delimited line: as they are, or in double quotes with every quote
/// doubled when they hold the separator, a quote or a line break.
inline std::string csvField(const std::string &bytes, char separator)
{
    if (bytes.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos)
        return bytes;
    std::string quoted;
    quoted.reserve(bytes.size() + 8);
    quoted += '"';
    for (const char c : bytes) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace core
