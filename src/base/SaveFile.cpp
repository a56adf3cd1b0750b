/*
 * Writes through a QSaveFile and turns a failed open, write or commit into a SaveStatus.
 */
#include "base/SaveFile.h"

#include <QSaveFile>

namespace core {

SaveStatus saveFile(const QString &path, const WriteContent &write, const DeviceWrapper &wrap,
                    QIODevice::OpenMode mode)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | mode))
        return SaveStatus::OpenFailed;
    bool written = false;
    if (wrap) {
        // The wrapping device lives only in this block, so it is destroyed before commit(); a null
        // one counts as a failed write.
        const std::unique_ptr<QIODevice> device = wrap(file);
        written = device && write(*device);
    } else {
        written = write(file);
    }
    if (!written) {
        file.cancelWriting();
        return SaveStatus::WriteFailed;
    }
    return file.commit() ? SaveStatus::Ok : SaveStatus::WriteFailed;
}

SaveStatus saveBytes(const QString &path, const QByteArray &bytes, const DeviceWrapper &wrap)
{
    // A short count, or the -1 of an error, differs from the size and fails the save.
    return saveFile(
        path, [&bytes](QIODevice &device) { return device.write(bytes) == bytes.size(); }, wrap);
}

} // namespace core
