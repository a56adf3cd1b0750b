#pragma once

#include <cstddef>
#include <string_view>

namespace core {

/// @brief The lines of a text, each without its line end (LF, CR LF or CR). A line end after the last line
/// starts no further line.
class TextLines {
public:
    explicit TextLines(std::string_view text) : text(text) {}

    /// The next line; false when there is none.
    bool next(std::string_view &line)
    {
        if (pos >= text.size())
            return false;
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        line = text.substr(pos, end - pos);
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
        return true;
    }

private:
    std::string_view text;
    std::size_t pos = 0;
};

} // namespace core
