#include "app/StartUp.h"
#include "model/MeasureOutput.h"
#include "startup/CommandLine.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    // Help, version and refused arguments need no display: they end the program before the window exists.
    const core::CommandLine command = core::parseCommandLine(core::argumentsOf(argc, argv));
    if (command.action == core::CommandLine::Action::Info)
        return core::runInfo(command.info, stdout, stderr);
    // Repeated commands reuse the memory of the ones before instead of faulting it in again (measured in
    // bench_roifile: loading a large polygon file again takes a third of the time).
    if (command.action == core::CommandLine::Action::Measure) {
        // No application object, no display: the files are read and measured, nothing is drawn.
        shell::reuseFreedMemory();
        core::stopOnSignals(command.measure.out);
        return core::runMeasure(command.measure, stdout, stderr);
    }
    if (command.action != core::CommandLine::Action::Start)
        return core::finishCommandLine(command);
    shell::reuseFreedMemory();
    QApplication app(argc, argv);
    QMainWindow window;
    shell::startUp(window, command.file, command.allFrames);
    return app.exec();
}
