#pragma once
// Scoped helpers of the GUI tests: running with the rights of an ordinary user, and watching for file
// dialogs that must not open.

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QtGlobal>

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
