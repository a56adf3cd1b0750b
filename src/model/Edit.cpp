/*
 * Builds edits as lists of steps and answers questions about them; nothing here touches a model.
 * The static makers wrap a single step, then() joins two lists in order, and effects() and
 * isTyping() read the steps back for the views and the undo history.
 */
#include "model/Edit.h"

namespace core {

namespace {

// Joins lambdas into one callable for std::visit, which picks by the step's type. A new kind of
// Step without a lambda in effects() does not compile.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

Edit::Edit(Step step)
{
    m_steps.push_back(std::move(step));
}

Edit::~Edit() = default;

Edit Edit::addRois(std::vector<std::unique_ptr<ROI>> rois)
{
    return Edit(InsertRois{-1, std::move(rois), std::nullopt});
}

Edit Edit::addRoi(std::unique_ptr<ROI> roi)
{
    std::vector<std::unique_ptr<ROI>> rois;
    rois.push_back(std::move(roi));
    return addRois(std::move(rois));
}

Edit Edit::deleteRoi(int k)
{
    return Edit(RemoveRois{k, 1});
}

Edit Edit::replaceRoi(int k, std::unique_ptr<ROI> roi)
{
    return Edit(ReplaceRoi{k, std::move(roi), std::nullopt});
}

Edit Edit::redrawRois()
{
    return Edit(RedrawRois{});
}

Edit Edit::addLine(std::unique_ptr<CrossSection> line)
{
    std::vector<std::unique_ptr<CrossSection>> lines;
    lines.push_back(std::move(line));
    return Edit(InsertLines{-1, std::move(lines), std::nullopt});
}

Edit Edit::deleteLine(int k)
{
    return Edit(RemoveLines{k, 1});
}

Edit Edit::setBackground(const QString &text)
{
    return Edit(SetBackground{text, false});
}

Edit Edit::typeBackground(const QString &text)
{
    return Edit(SetBackground{text, true});
}

Edit &Edit::then(Edit next) &
{
    m_steps.reserve(m_steps.size() + next.m_steps.size());
    for (Step &step : next.m_steps)
        m_steps.push_back(std::move(step));
    return *this;
}

Edit &&Edit::then(Edit next) &&
{
    // Inside this body the object is an lvalue, so the call picks the & overload and does not
    // recurse.
    return std::move(then(std::move(next)));
}

EditEffects Edit::effects() const
{
    EditEffects e;
    // Flags are raised and not lowered again, so the order of steps does not matter: a Set
    // followed by typing still reports the background.
    for (const Step &step : m_steps)
        std::visit(
            Overloaded{
                [&e](const InsertRois &) { e.rois = true; }, [&e](const RemoveRois &) { e.rois = true; },
                [&e](const ReplaceRoi &) { e.rois = true; }, [&e](const RedrawRois &) { e.rois = true; },
                [&e](const SetOutlines &) { e.rois = true; }, [&e](const InsertLines &) { e.lines = true; },
                [&e](const RemoveLines &) { e.lines = true; },
                [&e](const SetBackground &s) { e.background = e.background || !s.typed; }},
            step);
    return e;
}

bool Edit::isTyping() const
{
    // The size is tested first because front() of an empty list is undefined.
    return m_steps.size() == 1 && std::holds_alternative<SetBackground>(m_steps.front()) &&
           std::get<SetBackground>(m_steps.front()).typed;
}

} // namespace core
