#pragma once
// Hand-made little-endian TIFF files with any tags and any values, also those that libtiff refuses to
// write (strip counts that do not match the image, sizes far beyond the data), for the reader tests and
// the fuzz targets. No dependency beyond the standard library.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tiffmake {

/// Builds one file: the 8-byte header, one directory, the values that do not fit 4 bytes, then the pixel
/// data, so that cutting the file cuts the data first. Tags are written in ascending order, as the format
/// asks.
class Builder {
public:
    /// One SHORT (type 3) value or several.
    Builder &shorts(std::uint16_t tag, const std::vector<std::uint16_t> &values)
    {
        std::string raw;
        for (std::uint16_t v : values)
            put(raw, v, 2);
        return entry(tag, kShort, static_cast<std::uint32_t>(values.size()), std::move(raw));
    }
    Builder &shortValue(std::uint16_t tag, std::uint16_t value) { return shorts(tag, {value}); }

    /// One LONG (type 4) value or several.
    Builder &longs(std::uint16_t tag, const std::vector<std::uint32_t> &values)
    {
        std::string raw;
        for (std::uint32_t v : values)
            put(raw, v, 4);
        return entry(tag, kLong, static_cast<std::uint32_t>(values.size()), std::move(raw));
    }
    Builder &longValue(std::uint16_t tag, std::uint32_t value) { return longs(tag, {value}); }

    /// Offsets of strips or tiles, counted from the start of the pixel data.
    Builder &dataOffsets(std::uint16_t tag, const std::vector<std::uint32_t> &relative)
    {
        longs(tag, relative);
        entries[tag].relative = true;
        return *this;
    }

    Builder &data(std::string bytes)
    {
        pixels = std::move(bytes);
        return *this;
    }

    Builder &remove(std::uint16_t tag)
    {
        entries.erase(tag);
        return *this;
    }

    std::string bytes() const
    {
        constexpr std::uint32_t ifd = 8;
        const std::uint32_t valuesStart = ifd + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
        std::uint32_t valuesSize = 0;
        for (const auto &[tag, e] : entries)
            if (e.raw.size() > 4)
                valuesSize += static_cast<std::uint32_t>((e.raw.size() + 1) / 2 * 2);
        const std::uint32_t dataStart = valuesStart + valuesSize;

        std::string out("II*\0", 4);
        put(out, ifd, 4);
        std::string values;
        put(out, entries.size(), 2);
        for (const auto &[tag, e] : entries) {
            std::string raw = e.raw;
            if (e.relative)
                for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
                    std::string moved;
                    put(moved, get32(raw, i) + std::uint64_t(dataStart), 4);
                    raw.replace(i, 4, moved);
                }
            put(out, tag, 2);
            put(out, e.type, 2);
            put(out, e.count, 4);
            if (raw.size() <= 4) {
                raw.resize(4, '\0');
                out += raw;
            } else {
                put(out, valuesStart + values.size(), 4);
                values += raw;
                if (values.size() % 2)
                    values.push_back('\0');
            }
        }
        put(out, 0, 4); // no further directory
        return out + values + pixels;
    }

private:
    static constexpr std::uint16_t kShort = 3;
    static constexpr std::uint16_t kLong = 4;

    struct Entry {
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::string raw;
        bool relative = false; // LONG offsets into the pixel data
    };

    static void put(std::string &out, std::uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    static std::uint32_t get32(const std::string &raw, std::size_t at)
    {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(raw[at + static_cast<std::size_t>(i)]);
        return v;
    }

    Builder &entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::string raw)
    {
        entries[tag] = Entry{type, count, std::move(raw), false};
        return *this;
    }

    std::map<std::uint16_t, Entry> entries;
    std::string pixels;
};

} // namespace tiffmake
