#pragma once
// Scoped helpers of the GUI tests: running with the rights of an ordinary user, a folder that takes no new
// files, and watching for file dialogs that must not open.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

namespace harness {

/// Runs its scope with the rights of an ordinary user (nobody) when the tests run as root, so that file
/// permissions apply; the saved user id lets it return to root afterwards.
class Unprivileged {
public:
    Unprivileged()
    {
        if (getuid() == 0 && setresuid(65534, 65534, 0) == 0)
            dropped = true;
    }
    ~Unprivileged()
    {
        if (dropped && setresuid(0, 0, 0) != 0)
            qFatal("could not return to the original user");
    }
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;

private:
    bool dropped = false;
};

/// While alive, a folder `name` under `parent` that takes no new files, holding one file `fileName` with
/// `content` that the Unprivileged user may write: the folder is read-only, and when the tests run as root
/// the file belongs to nobody. `parent` is opened to everyone, so that nobody reaches the folder.
class ClosedFolder {
public:
    ClosedFolder(const QString &parent, const QString &name, const QString &fileName,
                 const QByteArray &content)
        : dir(QDir(parent).filePath(name)), file(QDir(dir).filePath(fileName))
    {
        QDir().mkpath(dir);
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        f.close();
        chmod(QFile::encodeName(parent).constData(), 0755);
        if (getuid() == 0 && chown(QFile::encodeName(file).constData(), 65534, 65534) != 0)
            qWarning("could not give the file to nobody");
        chmod(QFile::encodeName(file).constData(), 0644);
        chmod(QFile::encodeName(dir).constData(), 0555);
    }
    ~ClosedFolder() { chmod(QFile::encodeName(dir).constData(), 0755); }
    ClosedFolder(const ClosedFolder &) = delete;
    ClosedFolder &operator=(const ClosedFolder &) = delete;

    /// Whether the folder is as promised for the user of the calling scope: no new file can be made in it,
    /// and its file can be written.
    bool refusesNewFilesOnly() const
    {
        const QString probe = QDir(dir).filePath(QStringLiteral("probe"));
        QFile f(probe);
        if (f.open(QIODevice::WriteOnly)) {
            f.remove();
            return false;
        }
        return access(QFile::encodeName(file).constData(), W_OK) == 0;
    }
    /// The names in the folder, hidden ones included.
    QStringList entries() const
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    const QString dir;
    const QString file;
};

/// While alive, cancels every file dialog that shows up and counts them.
class DialogWatch {
public:
    DialogWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                if (dialog && dialog->isVisible()) {
                    ++shown;
                    dialog->reject();
                }
            }
        });
        timer.start(10);
    }
    int shown = 0;

private:
    QTimer timer;
};

} // namespace harness
