#include "base/BoundedRead.h"

#include <QFile>

#include <algorithm>

namespace core {

BoundedRead readBounded(const QString &path, qint64 maxBytes)
{
    BoundedRead out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    if (file.size() > maxBytes) {
        out.status = BoundedReadStatus::TooLarge;
        return out;
    }
    constexpr qint64 piece = 1024 * 1024;
    QByteArray bytes;
    for (;;) {
        const qint64 start = bytes.size();
        const qint64 want = std::min(piece, maxBytes + 1 - start);
        bytes.resize(static_cast<int>(start + want));
        const qint64 got = file.read(bytes.data() + start, want);
        if (got < 0)
            return out;
        bytes.resize(static_cast<int>(start + got));
        if (bytes.size() > maxBytes) {
            out.status = BoundedReadStatus::TooLarge;
            return out;
        }
        if (got == 0)
            break;
    }
    out.status = BoundedReadStatus::Ok;
    out.bytes = std::move(bytes);
    return out;
}

} // namespace core
