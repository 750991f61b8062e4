// The movement models' rows and parameters (--movement-model, --akde): Cilla's published figures in the rows,
// the parameter rows' names and notes, the rows of tracks that cannot be fitted, and the options' usage errors.
#include "zavel/analyse/movement_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "tests/estimators/kruger_fixes.h"

namespace zavel::analyse {
namespace {

// Checks the movement-model and AKDE rows at two depths: first by calling the row builder and the
// candidate list directly, then by running the whole command on a points file. The direct tests
// fill a plan, pass it with fixes and times, and read back estimate rows and parameter rows; the
// command tests read the exit status, the error text and the parsed CSV. Parameter rows are looked
// up by name through a linear search that gives the first match, or null when there is none, so
// callers assert on the pointer before using it. That pointer refers into the vector searched,
// which must outlive it.
const ParameterRow* find_parameter(const std::vector<ParameterRow>& rows, const std::string& name) {
    for (const ParameterRow& row : rows)
        if (row.parameter == name) return &row;
    return nullptr;
}

// ctmm 1.3.1 (Cilla, OUF anisotropic, pHREML) and its 1.2.0 reference pages for the AKDE: 95 % areas in
// hectares, 1e-5 and 1e-4 relative.
TEST(MovementRows, CillaRowsCarryCtmmsAreasAndTheSelectedModel) {
    const testing::KrugerAnimal cilla = testing::kruger_animal("Cilla");
    MovementPlan plan;
    plan.akde = true;
    plan.levels = {0.5, 0.95};
    const MovementRows out = movement_rows(cilla.fixes, cilla.t, plan, Frame{}, true);
    // Two estimators at two levels make four rows, grouped by estimator and then in the plan's
    // level order: 0 and 1 are the movement model at 0.5 and 0.95, 2 and 3 the AKDE.
    ASSERT_EQ(out.rows.size(), 4u);
    const EstimateRow& gaussian95 = out.rows[1];
    EXPECT_EQ(gaussian95.estimator, "movement_model");
    EXPECT_EQ(gaussian95.level, 0.95);
    EXPECT_EQ(gaussian95.note, "OUF anisotropic, pHREML");
    EXPECT_EQ(gaussian95.fixes_used, 3527u);
    // The areas are optional, so this must stop the test before the dereferences below.
    ASSERT_TRUE(gaussian95.area_ha && gaussian95.area_low_ha && gaussian95.area_high_ha);
    // The tolerance is relative: 40345.8773 * 1e-5 allows about 0.4 ha either way.
    EXPECT_NEAR(static_cast<double>(*gaussian95.area_ha), 40345.8773, 40345.8773 * 1e-5);
    EXPECT_NEAR(static_cast<double>(*gaussian95.area_low_ha), 23964.7387, 23964.7387 * 1e-5);
    EXPECT_NEAR(static_cast<double>(*gaussian95.area_high_ha), 60924.1116, 60924.1116 * 1e-5);
    ASSERT_EQ(gaussian95.outline.size(), 1u);
    // The 50 % area must be smaller than the 95 % area of the same fitted model.
    EXPECT_LT(*out.rows[0].area_ha, *gaussian95.area_ha);
    const EstimateRow& akde95 = out.rows[3];
    EXPECT_EQ(akde95.estimator, "akde");
    ASSERT_TRUE(akde95.area_ha && akde95.area_low_ha && akde95.area_high_ha);
    // The looser 1e-4 allows about 3.8 ha here.
    EXPECT_NEAR(static_cast<double>(*akde95.area_ha), 37622.53, 37622.53 * 1e-4);
    EXPECT_NEAR(static_cast<double>(*akde95.area_low_ha), 22347.11, 22347.11 * 1e-4);
    EXPECT_NEAR(static_cast<double>(*akde95.area_high_ha), 56811.75, 56811.75 * 1e-4);
    EXPECT_FALSE(akde95.outline.empty());

    const ParameterRow* tau = find_parameter(out.parameters, "tau_position");
    ASSERT_NE(tau, nullptr);
    EXPECT_EQ(tau->note, "selected: OUF anisotropic, pHREML");
    EXPECT_EQ(tau->unit, "s");
    // The row is in seconds and the reference in days: 7.505366 days is about 648464 s.
    EXPECT_NEAR(*tau->estimate / 86400.0, 7.505366, 7.505366 * 1e-5);
    const ParameterRow* speed = find_parameter(out.parameters, "speed");
    ASSERT_NE(speed, nullptr);
    // The factor 86.4 turns metres per second into kilometres per day, so 14.055146 corresponds to
    // about 0.1627 m/s.
    EXPECT_NEAR(*speed->estimate * 86.4, 14.055146, 14.055146 * 1e-5);
    for (const char* name : {"tau_velocity", "diffusion", "sigma_major", "sigma_minor", "angle"}) {
        SCOPED_TRACE(name);
        const ParameterRow* p = find_parameter(out.parameters, name);
        ASSERT_NE(p, nullptr);
        // All three values must be present, since the strict comparisons below dereference them;
        // the estimate has to lie inside its interval, not on a bound.
        ASSERT_TRUE(p->low && p->estimate && p->high);
        EXPECT_LT(*p->low, *p->estimate);
        EXPECT_GT(*p->high, *p->estimate);
    }
    // One delta_aicc per model tried, named in its note; the selected one at 0.
    std::map<std::string, double> delta;
    // Keyed by note, so two rows naming the same model would collapse into one entry and the size
    // check below would fail.
    for (const ParameterRow& p : out.parameters)
        if (p.parameter == "delta_aicc") delta[p.note] = *p.estimate;
    ASSERT_EQ(delta.size(), 6u);
    // Compared exactly, with no tolerance; at() throws if the selected model has no row of its
    // own.
    EXPECT_EQ(delta.at("OUF anisotropic"), 0.0);
    for (const auto& [name, value] : delta) EXPECT_GE(value, 0.0) << name;
    const ParameterRow* bandwidth = find_parameter(out.parameters, "dof_bandwidth");
    ASSERT_NE(bandwidth, nullptr);
    EXPECT_EQ(bandwidth->estimator, "akde");
    EXPECT_NEAR(*bandwidth->estimate, 29.25018, 29.25018 * 1e-4);
}

// A named model is fitted alone; --isotropic with auto tries only the isotropic ones.
TEST(MovementRows, CandidatesFollowTheOptions) {
    struct CandidateCase {
        MovementModelChoice choice;
        bool isotropic;
        std::vector<std::string> names;
    };
    // The second case shows that the isotropic flag also applies to a named model, and the third
    // fixes the order in which the candidates are listed.
    const CandidateCase cases[] = {
        {MovementModelChoice::Ou, false, {"OU anisotropic"}},
        {MovementModelChoice::Ouf, true, {"OUF isotropic"}},
        {MovementModelChoice::Auto, true, {"OUF isotropic", "OU isotropic", "IID isotropic"}},
    };
    for (const CandidateCase& c : cases) {
        MovementPlan plan;
        plan.choice = c.choice;
        plan.isotropic = c.isotropic;
        std::vector<std::string> names;
        for (const auto& spec : movement_candidates(plan)) names.push_back(estimators::movement_model_name(spec));
        EXPECT_EQ(names, c.names);
    }
    // The default plan gives six forms, twice the three that remain under the isotropic flag.
    EXPECT_EQ(movement_candidates(MovementPlan{}).size(), 6u);
}

// Rows that cannot be estimated keep their place and say why: no times, or too few fixes for any model.
TEST(MovementRows, UnfittableTracksSayWhy) {
    MovementPlan plan;
    plan.akde = true;
    plan.levels = {0.95};
    estimators::FixesMetres fixes{{0.0, 10.0, 5.0, 20.0}, {0.0, 3.0, 12.0, -4.0}};
    // Four fixes with an empty time vector: the note must give the missing times as the reason.
    // One level and two estimators still make two rows.
    const MovementRows untimed = movement_rows(fixes, {}, plan, Frame{}, false);
    ASSERT_EQ(untimed.rows.size(), 2u);
    for (const EstimateRow& row : untimed.rows) {
        EXPECT_FALSE(row.area_ha.has_value());
        EXPECT_EQ(row.note, "the fixes have no times");
    }
    const std::vector<double> two_times{0.0, 3600.0};
    estimators::FixesMetres two{{0.0, 10.0}, {0.0, 3.0}};
    // Here the times are present but there are only two fixes. The plan leaves the choice at its
    // default, and the note names the IID isotropic model, the last of the isotropic candidates
    // above.
    const MovementRows short_track = movement_rows(two, two_times, plan, Frame{}, false);
    ASSERT_EQ(short_track.rows.size(), 2u);
    EXPECT_EQ(short_track.rows[0].estimator, "movement_model");
    EXPECT_EQ(short_track.rows[1].estimator, "akde");
    for (const EstimateRow& row : short_track.rows) {
        EXPECT_FALSE(row.area_ha.has_value());
        EXPECT_EQ(row.note, "too few timed fixes (2) for the IID isotropic model");
    }
    // With nothing fitted there are no parameter rows either, though the estimate rows stay.
    EXPECT_TRUE(short_track.parameters.empty());
}

}  // namespace
}  // namespace zavel::analyse

namespace zavel::testing {
namespace {

TEST(AnalyseMovementModel, BadValuesAreUsageErrors) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    struct UsageCase {
        std::vector<std::string> args;
        const char* err;
    };
    // The first two cases give a bad value and look only for the option's name in the message; the
    // hreml case adds --akde so that the option itself has an estimator to go with. The last two
    // leave out both estimators and expect the message to name them.
    const UsageCase cases[] = {
        {{"--movement-model", "bm"}, "--movement-model"},
        {{"--fit-method", "hreml", "--akde"}, "--fit-method"},
        {{"--isotropic"}, "--isotropic needs --movement-model or --akde"},
        {{"--fit-method", "ml"}, "--fit-method needs --movement-model or --akde"},
    };
    for (const UsageCase& c : cases) {
        // The case is const, so the file name is appended to a copy.
        std::vector<std::string> args = c.args;
        SCOPED_TRACE(c.err);
        args.push_back("BIRDS.DAT");
        const AnalyseOutput out = run_analyse(run, args);
        EXPECT_EQ(out.status, 2);
        EXPECT_NE(out.err.find(c.err), std::string::npos) << out.err;
        // A usage error must leave standard output empty, without even a table header.
        EXPECT_EQ(out.out, "");
    }
}

// A points file has no times: its rows are in the table without areas, and the run still succeeds.
TEST(AnalyseMovementModel, PointsFileRowsSayTheyHaveNoTimes) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    const AnalyseOutput out = run_analyse(run, {"--movement-model", "ou", "--ud-levels", "95", "BIRDS.DAT"});
    ASSERT_EQ(out.status, 0) << out.err;
    const auto rows = parse_csv(out.out);
    int seen = 0;
    for (const auto& row : rows) {
        // Rows of other estimators are passed over, as the checks below hold only for the movement
        // model.
        if (row.at("estimator") != "movement_model") continue;
        ++seen;
        EXPECT_EQ(row.at("area_ha"), "");
        EXPECT_EQ(row.at("note"), "the fixes have no times");
    }
    // Guards against a table without movement-model rows, which the loop alone would accept.
    EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace zavel::testing
