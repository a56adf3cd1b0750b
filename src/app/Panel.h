#pragma once

#include "app/StatusLine.h"
#include "commands/CommandGuard.h"

#include <QObject>

class MeasurementModel;
class EditHistory;
class GraphicsSceneV;
class QTabWidget;

/// What every panel of the main window works with: the model it shows, the history through which its
/// edits reach the model, the scene that shows it, the reporting labels, and the tab widget whose shown
/// tab some commands require.
struct PanelContext {
    MeasurementModel &model;
    EditHistory &history;
    GraphicsSceneV &scene;
    StatusLine &status;
    const QTabWidget &viewTabs;
    /// The number of processor cores, the size of the worker pool.
    int cores = 1;

    /// Whether the "View" tab (and not the "Statistics" tab) is shown.
    bool viewTabShown() const;
};

/// A panel of the main window: one group of controls and the commands they start, under the names the
/// Parts give them. A panel wires its own controls, once, through the guard of the main window's commands;
/// its views follow the model by themselves.
///
/// A new command is a member function of the panel that owns its control and one wire() line in the panel's
/// wiring; a new edit is a value of core::Edit applied through ctx.history.
class Panel : public QObject {
    Q_OBJECT
public:
    /// Connects the panel's controls to its commands; a later call does nothing.
    void wireOnce()
    {
        if (wired)
            return;
        wired = true;
        wireControls();
    }

protected:
    explicit Panel(const PanelContext &context) : ctx(context) {}

    /// The panel's connections: one wire() per control and signal.
    virtual void wireControls() = 0;

    /// Connects `signal` of `sender` to `command` of this panel, through the guard.
    template <class Sender, class Signal, class Self, class Result, class... Args>
    void wire(const Sender *sender, Signal signal, Result (Self::*command)(Args...))
    {
        commands::wire(sender, signal, static_cast<Self *>(this), command, ctx.status);
    }

    PanelContext ctx;

private:
    bool wired = false;
};
