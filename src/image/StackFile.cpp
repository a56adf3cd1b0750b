#include "image/StackFile.h"

#include "base/Parallel.h"
#include "image/ReaderMemory.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace core {

namespace {

[[noreturn]] void syntaxError(const char *what, const char *begin, const char *at)
{
    throw ReadError(std::string("stack file: ") + what + " at byte " + std::to_string(at - begin));
}

/// Large common blocks for the layers of one stack, shared by the parsers of its pieces, which may run at
/// once. A layer takes room for as many values as the layer before it held, at the type that held every
/// layer's values so far, and widens as a value needs (moving out of the blocks): in the end only the
/// layers read before a wider one need widening (holdAtOneWidth).
class SharedArena {
public:
    /// Empty values with room for the values of the last layer read, at the type of the layers so far.
    LayerValues take()
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_arena.take(m_count, m_type);
    }
    /// Notes a layer read: its count and type.
    void read(const LayerValues &values)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_type = commonType(m_type, values.type());
        m_count = values.size();
    }

private:
    std::mutex m_lock;
    LayerArena m_arena;
    ValueType m_type = ValueType::UInt8;
    std::size_t m_count = 0;
};

/// Hand-written scanner over one buffer. Every read stays inside it: each access is checked against the
/// end, except in the number fast path, which runs only when more than 20 bytes remain.
class StackParser {
public:
    StackParser(const char *data, std::size_t size) : begin(data), p(data), end(data + size), arena(ownArena)
    {
    }
    /// A parser that goes on at `at`, inside the same buffer, with the layers' blocks shared with others.
    StackParser(const char *data, std::size_t size, const char *at, SharedArena &shared)
        : begin(data), p(at), end(data + size), arena(shared)
    {
    }

    /// Reads up to the first layer and answers where it starts.
    const char *firstLayer()
    {
        readBinding();
        expect('[', "'[' expected after 'stack ='");
        skipBlank();
        return p;
    }

    /// The layers from here, which must be a layer's '[', up to the layer after which the parser stands at
    /// or beyond `stop`. `closed` tells whether the list of layers ended there; then the rest of the text
    /// must be blank.
    std::vector<Layer> layersUpTo(const char *stop, bool &closed)
    {
        std::vector<Layer> out;
        for (;;) {
            out.push_back(parseLayer());
            closed = afterElement("',' or ']' expected after a layer");
            if (closed) {
                skipBlank();
                if (p != end)
                    syntaxError("unexpected text after the stack list", begin, p);
                return out;
            }
            if (p >= stop)
                return out;
        }
    }

    const char *position() const { return p; }

    std::vector<Layer> run()
    {
        readBinding();
        parseLayers();
        skipBlank();
        if (p != end)
            syntaxError("unexpected text after the stack list", begin, p);
        holdAtOneWidth(layers);
        return std::move(layers);
    }

private:
    // "stack =" with the blanks and comments around it, up to the list of layers.
    void readBinding()
    {
        skipBom();
        skipBlank();
        expectName();
        skipBlank();
        expect('=', "'=' expected after 'stack'");
        skipBlank();
    }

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
        for (;;) {
            if (p == end)
                syntaxError("unbalanced brackets: the file ends inside the stack list", begin, p);
            Layer layer = parseLayer();
            if (!layers.empty() && (layer.rows != layers.front().rows || layer.cols != layers.front().cols))
                syntaxError("layers of different sizes", begin, p);
            layers.push_back(std::move(layer));
            if (afterElement("',' or ']' expected after a layer"))
                return;
        }
    }

    // One layer, from its '[' to its ']'.
    Layer parseLayer()
    {
        expect('[', "'[' expected at the start of a layer");
        skipBlank();
        if (p != end && *p == ']')
            syntaxError("empty layer", begin, p);
        LayerValues values = arena.take();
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
        arena.read(values);
        Layer layer;
        layer.rows = static_cast<int>(rows);
        layer.cols = static_cast<int>(cols);
        layer.values = std::move(values);
        return layer;
    }

    const char *const begin;
    const char *p;
    const char *const end;
    std::vector<Layer> layers;
    SharedArena ownArena;
    SharedArena &arena;
};

/// Below this size a file is parsed in one piece: splitting it would save less than it costs.
constexpr std::size_t kSplitBytes = std::size_t(8) << 20;

/// The first place at or after `from` that looks like the start of a layer: a '[' whose next token is
/// another '['. Rows hold only numbers, so outside comments only a layer opens with "[[". Null if none.
const char *nextLayerGuess(const char *from, const char *end)
{
    for (const char *q = from; q < end;) {
        const auto *open = static_cast<const char *>(std::memchr(q, '[', static_cast<std::size_t>(end - q)));
        if (!open)
            return nullptr;
        const char *r = open + 1;
        while (r < end && (*r == ' ' || *r == '\n' || *r == '\r' || *r == '\t'))
            ++r;
        if (r < end && *r == '[')
            return open;
        q = open + 1;
    }
    return nullptr;
}

/// The layers of the text from `starts.front()` on, parsed in pieces on the worker pool, piece k from
/// starts[k] up to starts[k + 1]: the pieces must join exactly, the end of one at the start of the next.
/// With `last`, the final piece runs to the end of the text, where the list of layers must close; else the
/// text ends at starts.back() and the list goes on there. The first start must be where a whole-file parser
/// would begin a layer; it vouches for every later one. None when anything does not fit.
std::optional<std::vector<Layer>> parsePieces(const char *data, std::size_t size,
                                              const std::vector<const char *> &starts, bool last,
                                              SharedArena &arena)
{
    struct Piece {
        std::size_t index;
        std::vector<Layer> layers;
        const char *stop = nullptr; // where its parser stood at the end
        bool closed = false;
        bool failed = false;
    };
    const char *const end = data + size;
    std::vector<Piece> parsed(last ? starts.size() : starts.size() - 1);
    for (std::size_t k = 0; k < parsed.size(); ++k)
        parsed[k].index = k;
    parallelMap(parsed, [&](Piece &piece) {
        const std::size_t k = piece.index;
        const char *stop = k + 1 < starts.size() ? starts[k + 1] : end;
        try {
            StackParser parser(data, size, starts[k], arena);
            piece.layers = parser.layersUpTo(stop, piece.closed);
            piece.stop = parser.position();
        } catch (const ReadError &) {
            piece.failed = true;
        }
    });

    std::size_t count = 0;
    for (std::size_t k = 0; k < parsed.size(); ++k) {
        const Piece &piece = parsed[k];
        const bool closes = last && k + 1 == parsed.size();
        if (piece.failed || piece.closed != closes || (!closes && piece.stop != starts[k + 1]))
            return std::nullopt;
        count += piece.layers.size();
    }
    std::vector<Layer> layers;
    layers.reserve(count);
    for (Piece &piece : parsed)
        for (Layer &layer : piece.layers) {
            if (!layers.empty() && (layer.rows != layers.front().rows || layer.cols != layers.front().cols))
                return std::nullopt;
            layers.push_back(std::move(layer));
        }
    return layers;
}

/// The first layer start and the guessed starts after it at `pieces` even steps through [first, end).
std::vector<const char *> guessStarts(const char *first, const char *end, std::size_t pieces)
{
    std::vector<const char *> starts{first};
    const std::size_t size = static_cast<std::size_t>(end - first);
    for (std::size_t k = 1; k < pieces; ++k) {
        const char *guess = nextLayerGuess(first + size / pieces * k, end);
        if (guess && guess > starts.back())
            starts.push_back(guess);
    }
    return starts;
}

std::size_t piecesPerCore(std::size_t factor)
{
    return static_cast<std::size_t>(std::max(1, QThread::idealThreadCount())) * factor;
}

/// The stack parsed in pieces on the worker pool: the text is cut at guessed layer starts, each piece is
/// parsed by the same parser, and the pieces must join exactly. None when the text is small or anything
/// does not fit; the caller then parses the whole text in one piece, which also gives the exact message of
/// any fault.
std::optional<std::vector<Layer>> parseInPieces(const char *data, std::size_t size)
{
    if (size < kSplitBytes)
        return std::nullopt;
    const char *first = nullptr;
    try {
        first = StackParser(data, size).firstLayer();
    } catch (const ReadError &) {
        return std::nullopt;
    }
    const std::vector<const char *> starts =
        guessStarts(first, data + size, std::min<std::size_t>(piecesPerCore(4), size / (kSplitBytes / 2)));
    if (starts.size() < 2)
        return std::nullopt;
    SharedArena arena;
    std::optional<std::vector<Layer>> layers = parsePieces(data, size, starts, true, arena);
    if (layers)
        holdAtOneWidth(*layers);
    return layers;
}

/// A large stack file read a window at a time into one buffer that is used again, the layers complete in
/// the window parsed in pieces and the rest carried over to the next window. Reading the whole file into
/// new memory instead cost most of a load: new memory is dearer than reading it from the file cache. None
/// when anything does not fit, the file included; the caller then reads and parses the whole file.
std::optional<std::vector<Layer>> readInWindows(QFile &file, std::size_t size, std::size_t windowBytes)
{
    if (windowBytes == 0 || size / 4 < windowBytes)
        return std::nullopt;
    FileBytes buffer = fileBlock(2 * windowBytes);
    std::size_t capacity = 2 * windowBytes;
    std::size_t held = 0; // bytes in the buffer
    std::size_t read = 0; // bytes read from the file
    std::size_t window = windowBytes;
    bool first = true;
    SharedArena arena;
    std::vector<Layer> layers;
    for (;;) {
        const std::size_t want = std::min(window, size - read);
        if (held + want > capacity) {
            // A layer longer than the buffer: room for it and the text after it.
            FileBytes larger = fileBlock(held + want);
            std::memcpy(larger.data.get(), buffer.data.get(), held);
            buffer = std::move(larger);
            capacity = held + want;
        }
        std::size_t got = 0;
        while (got < want) {
            const qint64 n = file.read(buffer.data.get() + held + got, static_cast<qint64>(want - got));
            if (n <= 0)
                return std::nullopt;
            got += static_cast<std::size_t>(n);
        }
        held += got;
        read += got;
        const bool last = read == size;
        if (last && !file.atEnd())
            return std::nullopt;
        const char *data = buffer.data.get();
        const char *start = data;
        if (first) {
            try {
                start = StackParser(data, held).firstLayer();
            } catch (const ReadError &) {
                return std::nullopt;
            }
        }
        const std::vector<const char *> starts = guessStarts(start, data + held, piecesPerCore(2));
        if (!last && starts.size() < 2) {
            window *= 2; // not one whole layer yet
            continue;
        }
        std::optional<std::vector<Layer>> parsed = parsePieces(data, held, starts, last, arena);
        if (!parsed)
            return std::nullopt;
        for (Layer &layer : *parsed) {
            if (!layers.empty() && (layer.rows != layers.front().rows || layer.cols != layers.front().cols))
                return std::nullopt;
            layers.push_back(std::move(layer));
        }
        if (last) {
            holdAtOneWidth(layers);
            return layers;
        }
        // The text from the last start on begins the next window.
        const std::size_t carried = static_cast<std::size_t>(data + held - starts.back());
        std::memmove(buffer.data.get(), starts.back(), carried);
        held = carried;
        first = false;
        window = std::max(windowBytes, held);
    }
}

} // namespace

std::vector<Layer> parseStackText(const char *data, std::size_t size)
{
    try {
        if (std::optional<std::vector<Layer>> layers = parseInPieces(data, size))
            return std::move(*layers);
        return StackParser(data, size).run();
    } catch (const std::bad_alloc &) {
        throw ReadError("stack file: not enough memory");
    } catch (const std::length_error &) {
        throw ReadError("stack file: too large");
    }
}

ImageStack readStackFile(const QString &path)
{
    return readStackFile(path, std::size_t(16) << 20);
}

ImageStack readStackFile(const QString &path, std::size_t windowBytes)
{
    ImageStack stack;
    stack.kind = SampleKind::Int64;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && file.size() > 0 &&
            static_cast<std::uint64_t>(file.size()) <= machineMemoryBytes()) {
            try {
                if (std::optional<std::vector<Layer>> layers =
                        readInWindows(file, static_cast<std::size_t>(file.size()), windowBytes)) {
                    stack.layers = std::move(*layers);
                    return stack;
                }
            } catch (const std::bad_alloc &) {
                // read whole below, which reports it
            } catch (const std::length_error &) {
                // likewise
            }
        }
    }
    const FileBytes bytes = readFileBytes(path);
    try {
        stack.layers = parseStackText(bytes.data.get(), bytes.size);
    } catch (const ReadError &e) {
        // The file's name in front of the parser's reason, as every reader's message has it.
        QString reason = QString::fromStdString(e.what());
        const QLatin1String kind("stack file: ");
        if (reason.startsWith(kind))
            reason.remove(0, kind.size());
        throw ReadError(QStringLiteral("%1: %2").arg(path, reason).toStdString());
    }
    return stack;
}

QString stackNameOf(const QString &path)
{
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = last.indexOf(QLatin1Char('.'));
    return dot < 0 ? last : last.left(dot);
}

} // namespace core
