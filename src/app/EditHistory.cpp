#include "app/EditHistory.h"

#include "app/StatusLine.h"
#include "commands/CommandGuard.h"
#include "model/MeasurementModel.h"

#include <QKeySequence>
#include <QShortcut>
#include <QUndoCommand>
#include <QWidget>

#include <memory>

namespace {

/// The step of one edit on the history: what applying it next does, undo and redo in turn.
class EditStep : public QUndoCommand {
public:
    /// `typing`: the step of one burst of typing in the background box, numbered `burst`.
    EditStep(MeasurementModel &model, bool typing, int burst) : model(model), typing(typing), burst(burst) {}

    /// The edit is applied already: the history's first redo() only records it.
    void setApplied(core::Edit inverse) noexcept { next = std::move(inverse); }

    void undo() override { next = model.apply(std::move(next)); }
    void redo() override
    {
        if (first) {
            first = false;
            return;
        }
        next = model.apply(std::move(next));
    }
    int id() const override { return typing ? 1 : -1; }
    /// More typing of the same burst: the step keeps the text from before the burst.
    bool mergeWith(const QUndoCommand *other) override
    {
        return typing && other->id() == id() && static_cast<const EditStep *>(other)->burst == burst;
    }

private:
    MeasurementModel &model;
    core::Edit next;
    const bool typing;
    const int burst;
    bool first = true;
};

} // namespace

EditHistory::EditHistory(MeasurementModel &model, QWidget *window, StatusLine &status, QObject *parent)
    : QObject(parent), model(model), status(status)
{
    connect(&model, &MeasurementModel::stackChanged, this, &EditHistory::clear);
    const struct {
        const char *name;
        QKeySequence keys;
        void (EditHistory::*command)();
    } keys[] = {{"keyUndo", QKeySequence(Qt::CTRL | Qt::Key_Z), &EditHistory::undo},
                {"keyRedo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &EditHistory::redo},
                {"keyRedoY", QKeySequence(Qt::CTRL | Qt::Key_Y), &EditHistory::redo}};
    for (const auto &k : keys) {
        auto *shortcut = new QShortcut(k.keys, window);
        shortcut->setObjectName(QLatin1String(k.name));
        commands::wire(shortcut, &QShortcut::activated, this, k.command, status);
    }
}

EditHistory::~EditHistory() = default;

void EditHistory::apply(core::Edit edit)
{
    const bool typing = edit.isTyping();
    auto step = std::make_unique<EditStep>(model, typing, burst);
    core::Edit inverse = model.apply(std::move(edit));
    if (inverse.empty())
        return;
    step->setApplied(std::move(inverse));
    stack.push(step.release());
    // Any other edit ends a burst of typing.
    if (!typing)
        ++burst;
}

void EditHistory::undo()
{
    status.clearError();
    ++burst; // typing after an undo is a step of its own
    stack.undo();
}

void EditHistory::redo()
{
    status.clearError();
    ++burst;
    stack.redo();
}
