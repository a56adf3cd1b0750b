#pragma once

#include "crosssection/CrossSection.h"
#include "roi/ROI.h"

#include <QMetaType>
#include <QPolygonF>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class MeasurementModel;

namespace core {

/// @brief What an applied edit concerned, as the views that show it need to know.
struct EditEffects {
    /// The ROIs: a step that adds, removes, replaces or draws ROIs anew, also one that changes nothing
    /// (a drawing attempt that gave no ROI, an ROI file that held none).
    bool rois = false;
    /// The cross sections.
    bool lines = false;
    /// The background level as the tables show it: its Set, also undone or done again; not the typing in
    /// its box (nor that typing undone or done again), which the tables take up at their next rebuild.
    bool background = false;
};

/// @brief One change of the ROIs, the cross sections or the background level, as a value.
///
/// An edit is a list of steps. MeasurementModel::apply carries them out in order, announces each through
/// the model's signals, and answers the inverse edit: the steps that put back what this one changed, in the
/// reverse order. Applying the inverse answers the edit again, so one value on an undo history serves undo
/// and redo alike. The inverse of a removal holds the removed ROIs and lines and puts them back under the
/// same IDs; ROIs come back without their samples, which the model reads again when they are asked for.
///
/// ROIs and lines are drawn for the zoom of the moment their edit is made (`drawing`, the model's count
/// of zooms). One that comes back after a zoom is drawn anew from its shape, as if it had been there
/// through the zoom.
class Edit {
public:
    /// Inserts ROIs with the IDs at, at + 1, ... (at -1: after the last one); the later ROIs move back.
    struct InsertRois {
        int at = -1;
        std::vector<std::unique_ptr<ROI>> rois;
        std::optional<int> drawing; ///< none: drawn for the model as it is
    };
    /// Removes `count` ROIs from ID `at` on; the later ROIs move forward.
    struct RemoveRois {
        int at = 0;
        int count = 0;
    };
    /// Puts `roi` in the place of ROI `at`.
    struct ReplaceRoi {
        int at = 0;
        std::unique_ptr<ROI> roi;
        std::optional<int> drawing;
    };
    /// Draws every ROI anew from its shape at the model's ratio.
    struct RedrawRois {};
    /// Gives ROIs back outlines they had in drawing `drawing` (ID, outline); nothing after a zoom.
    struct SetOutlines {
        std::vector<std::pair<int, QPolygonF>> outlines;
        int drawing = 0;
    };
    /// Inserts lines with the IDs at, at + 1, ... (at -1: after the last one), with their profiles.
    struct InsertLines {
        int at = -1;
        std::vector<std::unique_ptr<CrossSection>> lines;
        std::optional<int> drawing;
    };
    /// Removes `count` lines from ID `at` on.
    struct RemoveLines {
        int at = 0;
        int count = 0;
    };
    /// The background level's text.
    struct SetBackground {
        QString text;
        bool typed = false; ///< typed into its box; its inverse is typing too
    };
    using Step = std::variant<InsertRois, RemoveRois, ReplaceRoi, RedrawRois, SetOutlines, InsertLines,
                              RemoveLines, SetBackground>;

    Edit() = default;
    explicit Edit(Step step);
    Edit(Edit &&) noexcept = default;
    Edit &operator=(Edit &&) noexcept = default;
    Edit(const Edit &) = delete;
    Edit &operator=(const Edit &) = delete;
    ~Edit();

    /// Appends the ROIs after the last one; an empty list adds nothing, and the views show the ROIs anew.
    static Edit addRois(std::vector<std::unique_ptr<ROI>> rois);
    /// Changes nothing; the views show the ROIs anew, as after an edit of them.
    static Edit unchangedRois() { return addRois({}); }
    static Edit addRoi(std::unique_ptr<ROI> roi);
    /// Removes ROI k; the later ROIs move forward by one ID.
    static Edit deleteRoi(int k);
    /// Puts `roi` in the place of ROI k.
    static Edit replaceRoi(int k, std::unique_ptr<ROI> roi);
    /// Draws every ROI anew from its shape at the current zoom.
    static Edit redrawRois();
    /// Appends a line with its profiles.
    static Edit addLine(std::unique_ptr<CrossSection> line);
    /// Removes line k; the later lines move forward by one ID.
    static Edit deleteLine(int k);
    /// Sets the background level's text, as "Set" measures it.
    static Edit setBackground(const QString &text);
    /// The background level's text as typed into its box.
    static Edit typeBackground(const QString &text);

    /// Appends the steps of `next`, which are applied after these.
    Edit &then(Edit next) &;
    Edit &&then(Edit next) &&;

    const std::vector<Step> &steps() const { return m_steps; }
    /// Whether the edit has no step: applied, it would announce nothing.
    bool empty() const { return m_steps.empty(); }
    /// What applying the edit concerns.
    EditEffects effects() const;
    /// Whether the edit is typing in the background box: consecutive ones are one step of an undo history.
    bool isTyping() const;

private:
    friend class ::MeasurementModel;
    std::vector<Step> m_steps;
};

} // namespace core

Q_DECLARE_METATYPE(core::EditEffects)
