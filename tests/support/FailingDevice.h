#pragma once
// A device that passes the first bytes written to it on to another device and then fails, as a disk that
// fills up or a share that goes away part-way through a write.

#include <QIODevice>

#include <algorithm>
#include <memory>

namespace harness {

class FailingDevice : public QIODevice {
public:
    /// Passes at most `limit` bytes on to `target`; every write after that fails.
    FailingDevice(QIODevice &target, qint64 limit) : m_target(target), m_left(limit)
    {
        open(QIODevice::WriteOnly);
    }

    /// The bytes that reached the target.
    qint64 passed() const { return m_passed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_left <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = m_target.write(data, std::min(len, m_left));
        if (n < 0)
            return -1;
        m_left -= n;
        m_passed += n;
        return n;
    }

private:
    QIODevice &m_target;
    qint64 m_left;
    qint64 m_passed = 0;
};

/// A wrapper for core::saveFile that fails after `limit` bytes.
inline std::function<std::unique_ptr<QIODevice>(QIODevice &)> failAfter(qint64 limit)
{
    return [limit](QIODevice &file) { return std::make_unique<FailingDevice>(file, limit); };
}

} // namespace harness
