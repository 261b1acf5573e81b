/*
 * Tests a constraint solver in which edit variables are pulled toward suggested values with a
 * strength, while required constraints hold exactly. The order used throughout is addEditVariable
 * and addConstraint, then suggestValue for each edit variable, then updateVariables before reading
 * value(). Strengths are single numbers built from three parts. Further cases check that
 * re-suggesting on a solved tableau gives the same values as a fresh solve, that lookups go by
 * object identity, and that misuse throws named errors, with a rejected constraint leaving the
 * solver as it was.
 */
#include "gui/solver.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ledgerine::gui {
namespace {

TEST(Strength, CombinesPartsInStepsOfAThousand) {
    EXPECT_EQ(strength::required, 1001001000.0);
    EXPECT_EQ(strength::strong, 1000000.0);
    EXPECT_EQ(strength::medium, 1000.0);
    EXPECT_EQ(strength::weak, 1.0);
    // Parts are weighted by a million, a thousand and one: 1 × 1000000 + 2 × 1000 + 3 = 1002003.
    EXPECT_EQ(strength::create(1.0, 2.0, 3.0), 1002003.0);
    // The result matches clipping each part to 0 .. 1000 and then doubling by the fourth argument:
    // 5000 becomes 1000 and -1 becomes 0, so 1000 × 1000000 + 0 + 1 = 1000000001, doubled to
    // 2000000002.
    EXPECT_EQ(strength::create(5000.0, -1.0, 1.0, 2.0), 2000000002.0); // parts are clipped
}

TEST(Solver, OneEditVariableTakesItsSuggestion) {
    Solver solver;
    Variable x("x");
    solver.addEditVariable(x, strength::weak);
    solver.updateVariables();
    // With no suggestion made yet, the edit variable sits at 0.
    EXPECT_NEAR(x.value(), 0.0, 1e-9);
    for (double value : {42.0, -7.5, 0.0, 1e6}) {
        solver.suggestValue(x, value);
        solver.updateVariables();
        EXPECT_NEAR(x.value(), value, 1e-9);
    }
}

// x == y is required; each side prefers its own suggestion with its own strength.
TEST(Solver, StrongerEditWinsAnEquality) {
    struct Case {
        double strengthX, strengthY, suggestX, suggestY, expected;
    };
    const std::vector<Case> cases = {
        {strength::strong, strength::weak, 10.0, 20.0, 10.0},
        {strength::weak, strength::strong, 10.0, 20.0, 20.0},
        {strength::medium, strength::weak, -3.0, 50.0, -3.0},
        {1001000999.0, 0.1, 399.0, 120.0, 399.0},
        {0.01, 0.1, 0.0, 75.0, 75.0},
    };
    for (const Case& c : cases) {
        Solver solver;
        Variable x("x"), y("y");
        solver.addEditVariable(x, c.strengthX);
        solver.addEditVariable(y, c.strengthY);
        solver.addConstraint(x == y);
        solver.suggestValue(x, c.suggestX);
        solver.suggestValue(y, c.suggestY);
        solver.updateVariables();
        EXPECT_NEAR(x.value(), c.expected, 1e-9) << c.strengthX << " vs " << c.strengthY;
        EXPECT_NEAR(y.value(), c.expected, 1e-9);
    }
}

TEST(Solver, RequiredEqualitiesHoldExactly) {
    Solver solver;
    Variable left("left"), width("width"), right("right");
    solver.addEditVariable(left, strength::strong);
    solver.addEditVariable(width, strength::weak);
    solver.addEditVariable(right, strength::medium);
    solver.addConstraint(right == left + width);
    // Left is strong and keeps 30; the two required equalities then force width to 2 × 30 − 10 =
    // 50 and right to 30 + 50 = 80, overriding their suggestions of 0.
    solver.addConstraint(width == 2.0 * left - 10);
    solver.suggestValue(left, 30.0);
    solver.suggestValue(width, 0.0);
    solver.suggestValue(right, 0.0);
    solver.updateVariables();
    EXPECT_NEAR(left.value(), 30.0, 1e-9);
    EXPECT_NEAR(width.value(), 50.0, 1e-9);
    EXPECT_NEAR(right.value(), 80.0, 1e-9);
}

TEST(Solver, VariablesOnlyInConstraintsFollowTheEdits) {
    Solver solver;
    Variable x("x"), y("y");
    solver.addEditVariable(x, strength::strong);
    // y is not an edit variable, so its value comes only from this constraint: 12 + 5 = 17.
    solver.addConstraint(y == x + 5);
    solver.suggestValue(x, 12.0);
    solver.updateVariables();
    EXPECT_NEAR(y.value(), 17.0, 1e-9);
}

// A chain like the panel's row: the cheapest change is the weakest width at the end.
TEST(Solver, ChangeGoesToTheCheapestVariable) {
    Solver solver;
    Variable total("total"), a("a"), b("b"), bx("bx");
    solver.addEditVariable(total, 1001000999.0);
    solver.addEditVariable(a, 0.1);
    solver.addEditVariable(bx, 0.01);
    solver.addEditVariable(b, 0.1);
    solver.addConstraint(bx == a + 10);
    solver.addConstraint(bx + b == total);
    solver.suggestValue(total, 200.0);
    solver.suggestValue(a, 60.0);
    solver.suggestValue(bx, 0.0);
    solver.suggestValue(b, 40.0);
    // Total, just below required, holds 200 and a keeps its 60, so bx is forced to 60 + 10 = 70
    // and b to 200 − 70 = 130. This gives up bx's suggestion of 0 and b's suggestion of 40.
    solver.updateVariables();
    EXPECT_NEAR(a.value(), 60.0, 1e-9);
    EXPECT_NEAR(bx.value(), 70.0, 1e-9);
    EXPECT_NEAR(b.value(), 130.0, 1e-9);
}

// Re-suggesting runs the dual simplex on the existing tableau; every step must give what a
// freshly built solver gives for the same suggestions.
TEST(Solver, ResuggestingMatchesAFreshSolve) {
    // Bundles the solver with its four variables, so the incremental model and each fresh model
    // are built with identical strengths and constraints.
    struct Model {
        Solver solver;
        Variable x{"x"}, y{"y"}, w{"w"}, z{"z"};
        Model() {
            solver.addEditVariable(x, strength::strong);
            solver.addEditVariable(y, strength::medium);
            solver.addEditVariable(w, strength::weak);
            solver.addEditVariable(z, 0.5);
            solver.addConstraint(x + w == y);
            solver.addConstraint(z == w + 10);
        }
        void suggest(double sx, double sy, double sw, double sz) {
            solver.suggestValue(x, sx);
            solver.suggestValue(y, sy);
            solver.suggestValue(w, sw);
            solver.suggestValue(z, sz);
            solver.updateVariables();
        }
    };
    Model incremental;
    double sx = 3.0, sy = -8.0, sw = 40.0, sz = 1.0;
    for (int step = 0; step < 40; ++step) {
        // std::fmod keeps each suggestion bounded while it jumps about and changes sign from step
        // to step.
        sx = std::fmod(sx * 7.0 + 13.0, 211.0) - 90.0;
        sy = std::fmod(sy * 5.0 + 17.0, 197.0) - 60.0;
        sw = std::fmod(sw * 3.0 + 11.0, 173.0) - 50.0;
        sz = std::fmod(sz * 11.0 + 19.0, 157.0) - 40.0;
        incremental.suggest(sx, sy, sw, sz);
        // A new model each step solves the suggestions from scratch; the incremental model carries
        // its tableau over from all earlier steps.
        Model fresh;
        fresh.suggest(sx, sy, sw, sz);
        EXPECT_NEAR(incremental.x.value(), fresh.x.value(), 1e-7) << "step " << step;
        EXPECT_NEAR(incremental.y.value(), fresh.y.value(), 1e-7) << "step " << step;
        EXPECT_NEAR(incremental.w.value(), fresh.w.value(), 1e-7) << "step " << step;
        EXPECT_NEAR(incremental.z.value(), fresh.z.value(), 1e-7) << "step " << step;
        // The strongest wins x, then y; w and z follow from the constraints.
        EXPECT_NEAR(incremental.x.value(), sx, 1e-7);
        EXPECT_NEAR(incremental.y.value(), sy, 1e-7);
        // x (strong) and y (medium) keep their suggestions, so x + w == y leaves w = y − x and z =
        // w + 10, and the suggestions for w and z lose.
        EXPECT_NEAR(incremental.w.value(), sy - sx, 1e-7);
        EXPECT_NEAR(incremental.z.value(), sy - sx + 10.0, 1e-7);
    }
}

TEST(Solver, CountsWhatWasAdded) {
    Solver solver;
    Variable x("x"), y("y");
    Constraint c = x == y;
    solver.addEditVariable(x, strength::weak);
    solver.addConstraint(c);
    EXPECT_TRUE(solver.hasConstraint(c));
    // Constraints are matched by identity, so an equal expression built again is not found.
    EXPECT_FALSE(solver.hasConstraint(x == y)); // another constraint object, same text
    EXPECT_TRUE(solver.hasEditVariable(x));
    EXPECT_FALSE(solver.hasEditVariable(y));
    EXPECT_EQ(solver.constraintCount(), 1u);
    EXPECT_EQ(solver.editVariableCount(), 1u);
}

TEST(Solver, MisuseRaisesNamedErrors) {
    Variable x("x"), y("y"), other("other");
    Constraint sum = x + y == 10;

    struct Case {
        const char* name;
        const char* message;
        void (*misuse)(Solver&, const Variable&, const Variable&, const Variable&,
                       const Constraint&);
    };
    // Each case runs on a solver that already has x as a strong edit variable and sum as a
    // constraint. Constraint messages show the expression moved to one side, equated to 0.
    const std::vector<Case> cases = {
        {"DuplicateConstraintError", "duplicate constraint: x + y - 10 == 0",
         [](Solver& s, const Variable&, const Variable&, const Variable&, const Constraint& c) {
             // The same sum object was already added during setup.
             s.addConstraint(c);
         }},
        {"DuplicateEditVariableError", "duplicate edit variable: x",
         [](Solver& s, const Variable& x, const Variable&, const Variable&, const Constraint&) {
             s.addEditVariable(x, strength::weak);
         }},
        {"BadRequiredStrengthError", "an edit variable cannot be required: y",
         [](Solver& s, const Variable&, const Variable& y, const Variable&, const Constraint&) {
             // Strengths above required are clipped to required, and an edit variable may not be
             // required.
             s.addEditVariable(y, strength::required * 2.0); // clipped to required
         }},
        {"UnknownEditVariableError", "unknown edit variable: other",
         [](Solver& s, const Variable&, const Variable&, const Variable& o, const Constraint&) {
             // other was never added as an edit variable.
             s.suggestValue(o, 1.0);
         }},
        {"UnsatisfiableConstraintError", "unsatisfiable required constraint: x + y - 11 == 0",
         [](Solver& s, const Variable& x, const Variable& y, const Variable&, const Constraint&) {
             // This contradicts the required x + y == 10 already in place.
             s.addConstraint(x + y == 11);
         }},
    };
    for (const Case& c : cases) {
        Solver solver;
        solver.addEditVariable(x, strength::strong);
        solver.addConstraint(sum);
        try {
            c.misuse(solver, x, y, other, sum);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const errors::Error& error) {
            EXPECT_EQ(error.name(), c.name);
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(Solver, ErrorsCarryTheOffendingObject) {
    Solver solver;
    Variable x("x");
    Constraint c = x == 1;
    solver.addConstraint(c);
    try {
        solver.addConstraint(c);
        FAIL();
    } catch (const DuplicateConstraintError& error) {
        // The error keeps the very constraint object that was passed in, not a copy that only
        // reads the same.
        EXPECT_TRUE(error.constraint().sameAs(c));
    }
    try {
        solver.suggestValue(x, 2.0);
        FAIL();
    } catch (const UnknownEditVariableError& error) {
        EXPECT_TRUE(error.variable().sameAs(x));
    }
}

// A rejected constraint leaves the solver as it was, on both ways of detecting it.
TEST(Solver, UnsatisfiableConstraintLeavesTheSolverUnchanged) {
    Solver solver;
    Variable x("x"), y("y"), z("z");
    solver.addEditVariable(x, strength::strong);
    solver.addEditVariable(y, strength::weak);
    solver.addConstraint(x == y + 1);
    solver.addConstraint(z == 5);
    EXPECT_THROW(solver.addConstraint(x == y), UnsatisfiableConstraintError); // artificial
    EXPECT_THROW(solver.addConstraint(z == 6), UnsatisfiableConstraintError); // dummies only
    // Neither rejected constraint is counted.
    EXPECT_EQ(solver.constraintCount(), 2u);

    solver.suggestValue(x, 30.0);
    solver.suggestValue(y, 0.0);
    solver.updateVariables();
    EXPECT_NEAR(x.value(), 30.0, 1e-9);
    // x is strong and keeps 30, so the required x == y + 1 makes y 29. z stays fixed at 5 by its
    // own constraint.
    EXPECT_NEAR(y.value(), 29.0, 1e-9);
    EXPECT_NEAR(z.value(), 5.0, 1e-9);
}

TEST(Solver, RedundantButConsistentConstraintIsAccepted) {
    Solver solver;
    Variable x("x"), y("y");
    solver.addEditVariable(x, strength::strong);
    solver.addConstraint(y == x + 2);
    // This is the first constraint doubled, so it adds no new requirement and is accepted; y = 1 +
    // 2 = 3.
    solver.addConstraint(2.0 * y == 2.0 * x + 4);
    solver.suggestValue(x, 1.0);
    solver.updateVariables();
    EXPECT_NEAR(y.value(), 3.0, 1e-9);
}

} // namespace
} // namespace ledgerine::gui
