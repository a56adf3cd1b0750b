#include "commands/CommandGuard.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThread>

#include <opencv2/core.hpp>

#include <new>

namespace commands {

const char *sentenceFor(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return noMemory;
    } catch (const cv::Exception &e) {
        return e.code == cv::Error::StsNoMem ? noMemory : imageProcessingFailed;
    } catch (...) {
        return commandFailed;
    }
}

void report(Reporter &reporter, const std::exception_ptr &failure) noexcept
{
    try {
        // The sentences pass through the translation lookup of the main window, as all its texts do.
        reporter.failed(QCoreApplication::translate("MainWindow", sentenceFor(failure)));
    } catch (...) {
        // Not even the sentence fits: the window stays as it is.
    }
}

void LabelReporter::failed(const QString &sentence) noexcept
{
    try {
        label->setText(sentence);
    } catch (...) {
        // As above.
    }
}

int &detail::runningLevel() noexcept
{
    static int level = -1;
    return level;
}

int detail::loopLevel() noexcept
{
    return QThread::currentThread()->loopLevel();
}

} // namespace commands
