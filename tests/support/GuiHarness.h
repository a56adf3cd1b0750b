#pragma once
// Shared pieces of the GUI tests: a real main window with its controller, answers to file dialogs,
// and clicks on the image scene.

#include "TestFiles.h"
#include "Widgets.h"
#include "app/StartUp.h"
#include "app/TarvexController.h"
#include "model/MeasurementModel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace harness {

/// The main window and its controller, built as the program builds them.
struct App {
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    Tarvex *t = shell::startUp(*window);
};

/// Answers the next file dialog that opens: selects `path` and accepts, or cancels when `path` is empty;
/// `beforeAccept` runs just before the dialog is accepted.
inline void answerNextFileDialog(const QString &path, std::function<void()> beforeAccept = {})
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, path, beforeAccept] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            timer->stop();
            timer->deleteLater();
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                // The dialog resolves a relative name against the folder it shows, which it may still be
                // reading; an absolute path in the name field is taken as it is.
                dialog->selectFile(path);
                if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    edit->setText(QFileInfo(path).absoluteFilePath());
                if (beforeAccept)
                    beforeAccept();
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            }
            return;
        }
    });
    timer->start();
}

/// Path of a committed sample file.
inline QString sample(const char *name)
{
    return QDir(QStringLiteral(TARVEX_SAMPLES)).filePath(QString::fromLatin1(name));
}

} // namespace harness
