/*
 * Lays out the panel with a linear constraint solver. The solver holds the panel's box and the
 * five controls' boxes as edit variables, plus required equalities that place the help box above
 * one row of four controls. LayoutState creates its Impl lazily. Each layout suggests the panel
 * size and every control's current box, updates the solver and reads back rounded boxes. kControls
 * links each slot of boxes_ to its PanelRects field by member pointer, so both must list the
 * controls in one order.
 */
#include "gui/layout.h"

#include "errors/errors.h"
#include "gui/solver.h"

#include <array>
#include <cmath>
#include <string>

namespace ledgerine::gui {

namespace {

// Four solver variables per box, named after the box with .x, .y, .w and .h so that constraint
// texts in solver errors name it; right() and bottom() are the edge expressions the constraints
// equate.
struct BoxVariables {
    Variable x;
    Variable y;
    Variable w;
    Variable h;

    explicit BoxVariables(const std::string& name)
        : x(name + ".x"), y(name + ".y"), w(name + ".w"), h(name + ".h") {}

    Expression right() const { return x + w; }
    Expression bottom() const { return y + h; }
};

// Registration order: the order of the edit variables, of the constraints and of the moves.
constexpr std::array<Rect PanelRects::*, 5> kControls = {
    &PanelRects::helpBox, &PanelRects::homeLink, &PanelRects::folderButton, &PanelRects::fileButton,
    &PanelRects::contactLink};

} // namespace

class LayoutState::Impl {
public:
    Impl()
        : panel_("panel"), boxes_{BoxVariables("helpBox"), BoxVariables("homeLink"),
                                  BoxVariables("folderButton"), BoxVariables("fileButton"),
                                  BoxVariables("contactLink")} {
        addEdits(panel_, kPanelStrength, kPanelStrength);
        const BoxVariables& p = panel_;
        const BoxVariables& help = boxes_[0];
        const BoxVariables& home = boxes_[1];
        const BoxVariables& folder = boxes_[2];
        const BoxVariables& file = boxes_[3];
        const BoxVariables& contact = boxes_[4];

        addEdits(help, kPositionStrength, kSizeStrength);
        add(help.x == p.x);
        add(help.right() == p.right());
        add(help.y == p.y);

        addEdits(home, kPositionStrength, kSizeStrength);
        add(home.x == p.x + 15);
        // Each row control starts at the help box's bottom and ends at the panel's, so all four
        // share the height panel.h − help.h: a 300-high panel with a 250-high help box gives them
        // 50.
        add(home.y == help.bottom());
        add(home.bottom() == p.bottom());

        addEdits(folder, kPositionStrength, kSizeStrength);
        add(folder.x == home.right() + 10);
        add(folder.y == help.bottom());
        add(folder.bottom() == p.bottom());

        addEdits(file, kPositionStrength, kSizeStrength);
        add(file.x == folder.right() + 10);
        add(file.y == help.bottom());
        add(file.bottom() == p.bottom());

        addEdits(contact, kPositionStrength, kSizeStrength);
        add(contact.x == file.right() + 10);
        // Together the row's x equalities make the four widths add up to the panel width minus 60
        // (15 + 10 + 10 + 10 + 15): a 400-wide panel with home, folder and file 50, 80 and 80 wide
        // leaves 130 for the contact link.
        add(contact.right() == p.right() - 15);
        add(contact.y == help.bottom());
        add(contact.bottom() == p.bottom());
    }

    PanelRects layout(int width, int height, const PanelRects& current) {
        suggest(panel_, Rect{0, 0, width, height});
        // boxes_[i] and kControls[i] name the same control because the constructor lists the boxes
        // in kControls order; each suggestion runs the solver's dual pass at once, so the tableau
        // is solved after the last one.
        for (std::size_t i = 0; i < kControls.size(); ++i)
            suggest(boxes_[i], current.*kControls[i]);
        // Copies the solved values into the Variables that value() reads below; without it those
        // reads would return the values from the previous layout.
        solver_.updateVariables();

        PanelRects result;
        for (std::size_t i = 0; i < kControls.size(); ++i) {
            const BoxVariables& box = boxes_[i];
            result.*kControls[i] = Rect{roundToPixel(box.x.value()), roundToPixel(box.y.value()),
                                        roundToPixel(box.w.value()), roundToPixel(box.h.value())};
        }
        return result;
    }

    int constraintCount() const { return static_cast<int>(solver_.constraintCount()); }
    int editVariableCount() const { return static_cast<int>(solver_.editVariableCount()); }

private:
    void addEdits(const BoxVariables& box, double position, double size) {
        solver_.addEditVariable(box.x, position);
        solver_.addEditVariable(box.y, position);
        solver_.addEditVariable(box.w, size);
        solver_.addEditVariable(box.h, size);
    }

    void add(const Constraint& constraint) { solver_.addConstraint(constraint); }

    void suggest(const BoxVariables& box, const Rect& rect) {
        solver_.suggestValue(box.x, rect.x);
        solver_.suggestValue(box.y, rect.y);
        solver_.suggestValue(box.w, rect.w);
        solver_.suggestValue(box.h, rect.h);
    }

    Solver solver_;
    BoxVariables panel_;
    std::array<BoxVariables, 5> boxes_;
};

LayoutState::LayoutState() = default;
LayoutState::~LayoutState() = default;
LayoutState::LayoutState(LayoutState&&) noexcept = default;
LayoutState& LayoutState::operator=(LayoutState&&) noexcept = default;

PanelRects LayoutState::layoutPanel(int width, int height, const PanelRects& current) {
    // A moved-from LayoutState holds no Impl, so its next layout builds a fresh solver, and its
    // counts read 0 until then.
    if (!impl_) impl_ = std::make_unique<Impl>();
    return impl_->layout(width, height, current);
}

bool LayoutState::built() const noexcept {
    return impl_ != nullptr;
}

int LayoutState::constraintCount() const noexcept {
    return impl_ ? impl_->constraintCount() : 0;
}

int LayoutState::editVariableCount() const noexcept {
    return impl_ ? impl_->editVariableCount() : 0;
}

Rect fitToText(const Rect& box, int textWidth, int textHeight) {
    return Rect{box.x, box.y, textWidth, textHeight};
}

int roundToPixel(double value) {
    // std::round rounds halves away from zero.
    double rounded = std::round(value);
    // The negated test also rejects NaN, since every comparison with NaN is false; 2147483647.4
    // rounds to 2147483647 and passes, while 2147483647.5 rounds to 2147483648 and throws.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) throw errors::overflowError();
    return static_cast<int>(rounded);
}

} // namespace ledgerine::gui
