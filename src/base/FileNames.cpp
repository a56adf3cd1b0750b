#include "base/FileNames.h"

#include <QFile>
#include <QTextCodec>

#include <algorithm>
#include <cstddef>
#include <mutex>

namespace core {

namespace {

/// What the first byte of a UTF-8 character says: the character's length (0: no first byte) and the range
/// its second byte must lie in.
struct Lead {
    int length = 0;
    unsigned char low = 0x80, high = 0xbf;
};

Lead leadOf(unsigned char b)
{
    Lead lead;
    if (b < 0x80) {
        lead.length = 1;
    } else if (b >= 0xc2 && b <= 0xdf) {
        lead.length = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
        lead.length = 3;
        if (b == 0xe0)
            lead.low = 0xa0; // shorter forms are overlong
        else if (b == 0xed)
            lead.high = 0x9f; // beyond are the surrogates
    } else if (b >= 0xf0 && b <= 0xf4) {
        lead.length = 4;
        if (b == 0xf0)
            lead.low = 0x90;
        else if (b == 0xf4)
            lead.high = 0x8f; // beyond is above U+10FFFF
    }
    return lead;
}

/// How many of the `n` bytes at `s` (at most the character's length) follow the rules of a UTF-8
/// character that starts there.
std::size_t wellFormedBytes(const unsigned char *s, std::size_t n, const Lead &lead)
{
    const std::size_t length = std::min(n, static_cast<std::size_t>(lead.length));
    std::size_t i = 1;
    if (i < length && (s[1] < lead.low || s[1] > lead.high))
        return i;
    for (i = std::min<std::size_t>(2, length); i < length; ++i)
        if (s[i] < 0x80 || s[i] > 0xbf)
            return i;
    return length;
}

/// The length of the UTF-8 character that starts at `s` (at most `n` bytes are there): 1 to 4, or 0 when
/// the bytes are no well-formed character (an overlong form, a surrogate, beyond U+10FFFF, a stray
/// continuation byte) or when it is cut short by the end.
int utf8Length(const unsigned char *s, std::size_t n)
{
    const Lead lead = leadOf(s[0]);
    if (lead.length == 0 || n < static_cast<std::size_t>(lead.length))
        return 0;
    return wellFormedBytes(s, n, lead) == static_cast<std::size_t>(lead.length) ? lead.length : 0;
}

/// Whether the `n` bytes at `s` are the start of a well-formed character that needs more bytes.
bool utf8Prefix(const unsigned char *s, std::size_t n)
{
    const Lead lead = leadOf(s[0]);
    return n < static_cast<std::size_t>(lead.length) && wellFormedBytes(s, n, lead) == n;
}

char32_t utf8Value(const unsigned char *s, int length)
{
    switch (length) {
    case 1:
        return s[0];
    case 2:
        return char32_t(s[0] & 0x1f) << 6 | (s[1] & 0x3f);
    case 3:
        return char32_t(s[0] & 0x0f) << 12 | char32_t(s[1] & 0x3f) << 6 | (s[2] & 0x3f);
    default:
        return char32_t(s[0] & 0x07) << 18 | char32_t(s[1] & 0x3f) << 12 | char32_t(s[2] & 0x3f) << 6 |
               (s[3] & 0x3f);
    }
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

constexpr char16_t kEscapeBase = 0xdc00; ///< a kept byte b is U+DC00 + b (b from 0x80 to 0xff)

/// UTF-8 that keeps every byte of a name (see FileNames.h). A decoder that is handed a name in pieces keeps
/// an unfinished character in its state (up to three bytes in state_data, their count in remainingChars);
/// an encoder keeps a high surrogate that ends a piece.
class ByteKeepingCodec : public QTextCodec {
public:
    QByteArray name() const override { return QByteArrayLiteral("x-tarvex-utf-8-bytes"); }
    int mibEnum() const override { return 0x54764231; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override
    {
        QByteArray bytes;
        if (state && state->remainingChars > 0) {
            for (int i = 0; i < state->remainingChars; ++i)
                bytes += char(state->state_data[i]);
            state->remainingChars = 0;
        }
        bytes.append(in, length);
        const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
        const std::size_t n = static_cast<std::size_t>(bytes.size());
        QString out;
        out.reserve(static_cast<int>(n));
        std::size_t i = 0;
        while (i < n) {
            const int len = utf8Length(s + i, n - i);
            if (len > 0) {
                const char32_t c = utf8Value(s + i, len);
                if (c >= 0x10000) {
                    out += QChar(QChar::highSurrogate(c));
                    out += QChar(QChar::lowSurrogate(c));
                } else {
                    out += QChar(char16_t(c));
                }
                i += static_cast<std::size_t>(len);
                continue;
            }
            if (state && n - i < 4 && utf8Prefix(s + i, n - i)) {
                state->remainingChars = static_cast<int>(n - i);
                for (std::size_t k = 0; k < n - i; ++k)
                    state->state_data[k] = s[i + k];
                break;
            }
            out += QChar(char16_t(kEscapeBase + s[i]));
            ++i;
        }
        return out;
    }

    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override
    {
        QByteArray out;
        out.reserve(length);
        int i = 0;
        char16_t pendingHigh = 0;
        if (state && state->remainingChars > 0) {
            pendingHigh = char16_t(state->state_data[0]);
            state->remainingChars = 0;
        }
        auto unpaired = [&out, state](char16_t u) {
            if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xff) {
                out += char(u - kEscapeBase);
            } else {
                out += '?';
                if (state)
                    ++state->invalidChars;
            }
        };
        for (; i < length || pendingHigh; ++i) {
            if (pendingHigh) {
                if (i >= length) {
                    if (state) {
                        state->remainingChars = 1;
                        state->state_data[0] = pendingHigh;
                    } else {
                        unpaired(pendingHigh);
                    }
                    break;
                }
                const char16_t u = in[i].unicode();
                if (QChar::isLowSurrogate(u)) {
                    appendUtf8(out, QChar::surrogateToUcs4(pendingHigh, u));
                    pendingHigh = 0;
                    continue;
                }
                unpaired(pendingHigh);
                pendingHigh = 0;
            }
            const char16_t u = in[i].unicode();
            if (QChar::isHighSurrogate(u))
                pendingHigh = u;
            else if (QChar::isLowSurrogate(u))
                unpaired(u);
            else
                appendUtf8(out, u);
        }
        return out;
    }
};

} // namespace

void keepFileNameBytes()
{
#ifndef Q_OS_WIN
    static std::once_flag once;
    std::call_once(once, [] {
        // Qt keeps every codec made until the program ends.
        QTextCodec::setCodecForLocale(new ByteKeepingCodec);
    });
#endif
}

std::string shownNameText(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toStdString();
#else
    const QByteArray bytes = QFile::encodeName(path);
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
    const std::size_t n = static_cast<std::size_t>(bytes.size());
    std::string out;
    out.reserve(n);
    static const char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n;) {
        const int len = utf8Length(s + i, n - i);
        if (len == 1 && s[i] == '\\') {
            out += "\\\\";
        } else if (len > 1 || (len == 1 && s[i] >= 0x20 && s[i] != 0x7f)) {
            out.append(reinterpret_cast<const char *>(s + i), static_cast<std::size_t>(len));
        } else {
            out += "\\x";
            out += hex[s[i] >> 4];
            out += hex[s[i] & 0xf];
            i += 1;
            continue;
        }
        i += static_cast<std::size_t>(len);
    }
    return out;
#endif
}

QString shownName(const QString &path)
{
    return QString::fromStdString(shownNameText(path));
}

} // namespace core
