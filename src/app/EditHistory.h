#pragma once

#include "model/Edit.h"

#include <QObject>
#include <QUndoStack>

class MeasurementModel;
class StatusLine;
class QWidget;

/// The undo history of the main window. Every edit a command makes reaches the model through it; it keeps
/// the inverse of each edit as one step, which undo applies and which gives the edit back for redo. Only
/// the current image's edits count: a new stack starts a new history.
///
/// An edit that changes nothing (a drawing attempt that gave no ROI, a background measured as it was) makes
/// no step; the typing in the background box makes one step for as long as nothing else comes between.
///
/// Ctrl+Z undoes in `window`, Ctrl+Shift+Z and Ctrl+Y redo; while a text field has the keyboard focus,
/// the keys are that field's, as everywhere. Both are commands that report through `status`.
class EditHistory : public QObject {
    Q_OBJECT
public:
    /// The history of the edits of `model`, with its keys on `window`.
    EditHistory(MeasurementModel &model, QWidget *window, StatusLine &status, QObject *parent = nullptr);
    ~EditHistory() override;

    /// Applies `edit` to the model and keeps it as a step. When applying fails, nothing changes.
    void apply(core::Edit edit);
    /// Takes the last step back; nothing when there is none.
    void undo();
    /// Does the step undone last again; nothing when there is none.
    void redo();
    bool canUndo() const { return stack.canUndo(); }
    bool canRedo() const { return stack.canRedo(); }
    /// The steps that can be undone.
    int undoSteps() const { return stack.index(); }
    /// Forgets every step.
    void clear() { stack.clear(); }

private:
    MeasurementModel &model;
    StatusLine &status;
    QUndoStack stack;
    /// The number of the burst of typing that typing now belongs to.
    int burst = 0;
};
