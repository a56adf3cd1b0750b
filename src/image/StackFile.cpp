#include "image/StackFile.h"

#include "image/ReaderMemory.h"

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace core {

namespace {

[[noreturn]] void syntaxError(const char *what, const char *begin, const char *at)
{
    throw ReadError(std::string("stack file: ") + what + " at byte " + std::to_string(at - begin));
}

/// Hand-written scanner over one buffer. Every read stays inside it: each access is checked against the
/// end, except in the number fast path, which runs only when more than 20 bytes remain.
class StackParser {
public:
    StackParser(const char *data, std::size_t size) : begin(data), p(data), end(data + size) {}

    std::vector<Layer> run()
    {
        skipBom();
        skipBlank();
        expectName();
        skipBlank();
        expect('=', "'=' expected after 'stack'");
        skipBlank();
        parseLayers();
        skipBlank();
        if (p != end)
            syntaxError("unexpected text after the stack list", begin, p);
        return std::move(layers);
    }

private:
    static bool isNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80;
    }

    void skipBom()
    {
        if (end - p >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF')
            p += 3;
    }

    // White space, line breaks and comments.
    void skipBlank()
    {
        while (p != end) {
            const char c = *p;
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v') {
                ++p;
            } else if (c == '#') {
                while (p != end && *p != '\n' && *p != '\r')
                    ++p;
            } else {
                return;
            }
        }
    }

    // Fast path for the common case of nothing or a single blank before the next token.
    void skipBlankFast()
    {
        if (p != end && *p == ' ')
            ++p;
        if (p != end && static_cast<unsigned char>(*p) > ' ' && *p != '#')
            return;
        skipBlank();
    }

    void expect(char c, const char *what)
    {
        if (p == end || *p != c)
            syntaxError(what, begin, p);
        ++p;
    }

    void expectName()
    {
        static const char name[] = "stack";
        const std::size_t n = sizeof(name) - 1;
        if (static_cast<std::size_t>(end - p) < n || std::string(p, n) != name)
            syntaxError("'stack = [...]' expected", begin, p);
        p += n;
        if (p != end && isNameChar(*p))
            syntaxError("'stack = [...]' expected", begin, p);
    }

    static bool isDigit(char c) { return static_cast<unsigned>(c - '0') <= 9; }

    std::int64_t parseNumber()
    {
        const char *start = p;
        bool negative = false;
        if (*p == '-' || *p == '+') {
            negative = *p == '-';
            ++p;
        }
        if (p == end || !isDigit(*p)) {
            if (p != end && *p == '[')
                syntaxError("lists nested deeper than layers, rows and values", begin, p);
            syntaxError("integer expected", begin, start);
        }
        std::uint64_t magnitude = 0;
        // Fast path: far enough from the end that up to 20 characters can be read without checks, and
        // no leading zero that would need the general path.
        if (end - p > 20 && (*p != '0' || !isDigit(p[1]))) {
            const char *digits = p;
            unsigned d = static_cast<unsigned>(*p - '0');
            do {
                magnitude = magnitude * 10 + d;
                ++p;
                d = static_cast<unsigned>(*p - '0');
            } while (d <= 9 && p - digits < 19);
            if (d <= 9)
                syntaxError("integer beyond 64-bit range", begin, start);
        } else {
            while (p != end && *p == '0' && p + 1 != end && isDigit(p[1]))
                ++p; // leading zeros carry no value
            const char *digits = p;
            while (p != end && isDigit(*p)) {
                if (p - digits == 19)
                    syntaxError("integer beyond 64-bit range", begin, start);
                magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
                ++p;
            }
        }
        // 19 digits always fit in 64 unsigned bits, so the magnitude is exact here.
        constexpr std::uint64_t maxMagnitude = std::numeric_limits<std::int64_t>::max();
        if (magnitude > maxMagnitude + (negative ? 1u : 0u))
            syntaxError("integer beyond 64-bit range", begin, start);
        if (negative)
            return magnitude == maxMagnitude + 1 ? std::numeric_limits<std::int64_t>::min()
                                                 : -static_cast<std::int64_t>(magnitude);
        return static_cast<std::int64_t>(magnitude);
    }

    // Separator after a list element: ',' (the list may go on or close) or ']' (the list closes).
    // Returns true when the list is closed.
    bool afterElement(const char *what)
    {
        skipBlankFast();
        if (p == end)
            syntaxError("unbalanced brackets: the file ends inside the stack list", begin, p);
        if (*p == ',') {
            ++p;
            skipBlankFast();
            if (p != end && *p == ']') {
                ++p;
                return true;
            }
            return false;
        }
        if (*p == ']') {
            ++p;
            return true;
        }
        syntaxError(what, begin, p);
    }

    // Appends one row's values to the layer; returns the number of values.
    std::size_t parseRow(LayerValues &values)
    {
        expect('[', "'[' expected at the start of a row");
        skipBlankFast();
        if (p != end && *p == ']')
            syntaxError("empty row", begin, p);
        std::size_t count = 0;
        for (;;) {
            if (p == end)
                syntaxError("unbalanced brackets: the file ends inside a row", begin, p);
            values.push_back(parseNumber());
            ++count;
            // Common separators first: "," or ", " before the next number.
            if (p != end && *p == ',') {
                ++p;
                if (p != end && *p == ' ')
                    ++p;
                if (p != end && (isDigit(*p) || *p == '-' || *p == '+'))
                    continue;
                skipBlank();
                if (p != end && *p == ']') {
                    ++p;
                    return count;
                }
                continue;
            }
            if (afterElement("',' or ']' expected after a value"))
                return count;
        }
    }

    void parseLayers()
    {
        expect('[', "'[' expected after 'stack ='");
        skipBlank();
        if (p != end && *p == ']')
            syntaxError("empty stack", begin, p);
        std::size_t layerSize = 0; // values per layer, from the first layer
        int layerRows = 0;
        int layerCols = 0;
        for (;;) {
            if (p == end)
                syntaxError("unbalanced brackets: the file ends inside the stack list", begin, p);
            expect('[', "'[' expected at the start of a layer");
            skipBlank();
            if (p != end && *p == ']')
                syntaxError("empty layer", begin, p);
            LayerValues values;
            values.reserve(layerSize);
            std::size_t rows = 0;
            std::size_t cols = 0;
            for (;;) {
                if (p == end)
                    syntaxError("unbalanced brackets: the file ends inside a layer", begin, p);
                const char *rowStart = p;
                const std::size_t n = parseRow(values);
                if (rows == 0)
                    cols = n;
                else if (n != cols)
                    syntaxError("rows of different lengths", begin, rowStart);
                ++rows;
                if (afterElement("',' or ']' expected after a row"))
                    break;
            }
            constexpr std::size_t maxSide = static_cast<std::size_t>(std::numeric_limits<int>::max());
            if (rows > maxSide || cols > maxSide)
                syntaxError("layer too large", begin, p);
            if (layers.empty()) {
                layerRows = static_cast<int>(rows);
                layerCols = static_cast<int>(cols);
                layerSize = values.size();
            } else if (static_cast<int>(rows) != layerRows || static_cast<int>(cols) != layerCols) {
                syntaxError("layers of different sizes", begin, p);
            }
            Layer layer;
            layer.rows = static_cast<int>(rows);
            layer.cols = static_cast<int>(cols);
            layer.values = std::move(values);
            layers.push_back(std::move(layer));
            if (afterElement("',' or ']' expected after a layer"))
                return;
        }
    }

    const char *const begin;
    const char *p;
    const char *const end;
    std::vector<Layer> layers;
};

} // namespace

std::vector<Layer> parseStackText(const char *data, std::size_t size)
{
    try {
        return StackParser(data, size).run();
    } catch (const std::bad_alloc &) {
        throw ReadError("stack file: not enough memory");
    } catch (const std::length_error &) {
        throw ReadError("stack file: too large");
    }
}

ImageStack readStackFile(const QString &path)
{
    const FileBytes bytes = readFileBytes(path);
    ImageStack stack;
    stack.kind = SampleKind::Int64;
    stack.layers = parseStackText(bytes.data.get(), bytes.size);
    return stack;
}

QString stackNameOf(const QString &path)
{
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = last.indexOf(QLatin1Char('.'));
    return dot < 0 ? last : last.left(dot);
}

} // namespace core
