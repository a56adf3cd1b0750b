#include "app/EditHistory.h"

#include "model/MeasurementModel.h"

#include <QUndoCommand>

#include <memory>

namespace {

/// The step of one edit on the history: what applying it next does, undo and redo in turn.
class EditStep : public QUndoCommand {
public:
    EditStep(MeasurementModel &model, bool typing) : model(model), typing(typing) {}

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
    /// Typing after typing: the step keeps the text from before the first.
    bool mergeWith(const QUndoCommand *other) override { return other->id() == id() && typing; }

private:
    MeasurementModel &model;
    core::Edit next;
    const bool typing;
    bool first = true;
};

} // namespace

EditHistory::EditHistory(MeasurementModel &model, QObject *parent) : QObject(parent), model(model)
{
    connect(&model, &MeasurementModel::stackChanged, this, &EditHistory::clear);
}

EditHistory::~EditHistory() = default;

void EditHistory::apply(core::Edit edit)
{
    auto step = std::make_unique<EditStep>(model, edit.isTyping());
    core::Edit inverse = model.apply(std::move(edit));
    if (inverse.empty())
        return;
    step->setApplied(std::move(inverse));
    stack.push(step.release());
}

void EditHistory::undo()
{
    stack.undo();
}

void EditHistory::redo()
{
    stack.redo();
}
