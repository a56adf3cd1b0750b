#pragma once

#include "commands/CommandGuard.h"

#include <QString>

class QLabel;
class MeasurementModel;

/// The two reporting labels of the main window: the status indicator ("Working..." in red, "Idle..." in
/// green) and the error line that holds at most one sentence. Every panel reports through it, and so does
/// the guard of the main window's commands.
class StatusLine : public commands::Reporter {
public:
    StatusLine(QLabel *status, QLabel *errors) : status(status), errors(errors) {}

    /// A command failed: its sentence in the error line, and "Idle...".
    void failed(const QString &sentence) noexcept override;

    void working();
    void idle();
    /// The same two, with the label repainted at once, before the caller goes on.
    void workingNow();
    void idleNow();

    void clearError();
    void setError(const QString &sentence);
    QString error() const;

    /// Writes the no-data sentence and answers false when the model holds no image.
    bool requireData(const MeasurementModel &model);

private:
    QLabel *status;
    QLabel *errors;
};
