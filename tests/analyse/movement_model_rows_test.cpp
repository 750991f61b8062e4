// The movement models' rows and parameters (--movement-model, --akde): Cilla's published figures in the rows,
// the parameter rows' names and notes, the rows of tracks that cannot be fitted, and the options' usage errors.
#include "zavel/analyse/movement_model_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "tests/estimators/kruger_fixes.h"
#include "zavel/analyse/drawing.h"
#include "zavel/analyse/variogram_figure.h"

namespace zavel::analyse {
namespace {

const ParameterRow* find_parameter(const std::vector<ParameterRow>& rows, const std::string& name) {
    for (const ParameterRow& row : rows)
        if (row.parameter == name) return &row;
    return nullptr;
}

// ctmm 1.3.1 (Cilla, OUF anisotropic, pHREML) and its 1.2.0 reference pages for the AKDE: 95 % areas in
// hectares, 1e-5 and 1e-4 relative.
TEST(MovementModelRows, CillaRowsCarryCtmmsAreasAndTheSelectedModel) {
    const testing::KrugerAnimal cilla = testing::kruger_animal("Cilla");
    MovementModelPlan plan;
    plan.akde = true;
    plan.levels = {0.5, 0.95};
    const MovementModelRows out = movement_model_rows(cilla.fixes, cilla.t, plan, Frame{}, true);
    ASSERT_EQ(out.rows.size(), 4u);
    const EstimateRow& gaussian95 = out.rows[1];
    EXPECT_EQ(gaussian95.estimator, "movement_model");
    EXPECT_EQ(gaussian95.level, 0.95);
    EXPECT_EQ(gaussian95.note, "OUF anisotropic, pHREML");
    EXPECT_EQ(gaussian95.fixes_used, 3527u);
    ASSERT_TRUE(gaussian95.area_ha && gaussian95.area_low_ha && gaussian95.area_high_ha);
    EXPECT_NEAR(static_cast<double>(*gaussian95.area_ha), 40345.8773, 40345.8773 * 1e-5);
    EXPECT_NEAR(static_cast<double>(*gaussian95.area_low_ha), 23964.7387, 23964.7387 * 1e-5);
    EXPECT_NEAR(static_cast<double>(*gaussian95.area_high_ha), 60924.1116, 60924.1116 * 1e-5);
    ASSERT_EQ(gaussian95.outline.size(), 1u);
    EXPECT_LT(*out.rows[0].area_ha, *gaussian95.area_ha);
    const EstimateRow& akde95 = out.rows[3];
    EXPECT_EQ(akde95.estimator, "akde");
    ASSERT_TRUE(akde95.area_ha && akde95.area_low_ha && akde95.area_high_ha);
    EXPECT_NEAR(static_cast<double>(*akde95.area_ha), 37622.53, 37622.53 * 1e-4);
    EXPECT_NEAR(static_cast<double>(*akde95.area_low_ha), 22347.11, 22347.11 * 1e-4);
    EXPECT_NEAR(static_cast<double>(*akde95.area_high_ha), 56811.75, 56811.75 * 1e-4);
    EXPECT_FALSE(akde95.outline.empty());

    const ParameterRow* tau = find_parameter(out.parameters, "tau_position");
    ASSERT_NE(tau, nullptr);
    EXPECT_EQ(tau->note, "selected: OUF anisotropic, pHREML");
    EXPECT_EQ(tau->unit, "s");
    EXPECT_NEAR(*tau->estimate / 86400.0, 7.505366, 7.505366 * 1e-5);
    const ParameterRow* speed = find_parameter(out.parameters, "speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_NEAR(*speed->estimate * 86.4, 14.055146, 14.055146 * 1e-5);
    for (const char* name : {"tau_velocity", "diffusion", "sigma_major", "sigma_minor", "angle"}) {
        SCOPED_TRACE(name);
        const ParameterRow* p = find_parameter(out.parameters, name);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->low && p->estimate && p->high);
        EXPECT_LT(*p->low, *p->estimate);
        EXPECT_GT(*p->high, *p->estimate);
    }
    // One delta_aicc per model tried, named in its note; the selected one at 0.
    std::map<std::string, double> delta;
    for (const ParameterRow& p : out.parameters)
        if (p.parameter == "delta_aicc") delta[p.note] = *p.estimate;
    ASSERT_EQ(delta.size(), 6u);
    EXPECT_EQ(delta.at("OUF anisotropic"), 0.0);
    for (const auto& [name, value] : delta) EXPECT_GE(value, 0.0) << name;
    const ParameterRow* bandwidth = find_parameter(out.parameters, "dof_bandwidth");
    ASSERT_NE(bandwidth, nullptr);
    EXPECT_EQ(bandwidth->estimator, "akde");
    EXPECT_NEAR(*bandwidth->estimate, 29.25018, 29.25018 * 1e-4);
}

// The fitted model's semi-variance rises from 0 to the mean variance; drawn over the variogram it changes the
// figure.
TEST(MovementModelRows, ModelSemivarianceOverTheVariogram) {
    estimators::MovementFit fit;
    fit.form = {estimators::MovementModelKind::Ou, false};
    fit.parameters.sigma_major = 3.0e6;
    fit.parameters.sigma_minor = 1.0e6;
    fit.parameters.tau_position = 86400.0;
    EXPECT_EQ(model_semivariance(fit, 0.0), 0.0);
    EXPECT_NEAR(model_semivariance(fit, 86400.0), 2.0e6 * (1.0 - std::exp(-1.0)), 1e-6);
    EXPECT_NEAR(model_semivariance(fit, 1e9), 2.0e6, 1e-6);
    std::vector<VariogramRow> lags, curve;
    for (int k = 0; k <= 40; ++k) lags.push_back({3600.0 * k, 2.0e6 * (1.0 - std::exp(-k / 24.0)), 100.0});
    for (int k = 0; k <= 50; ++k) {
        curve.push_back({3600.0 * 0.4 * k, model_semivariance(fit, 3600.0 * 0.4 * k), 0.0});
    }
    // Drawn as a run draws: prepared first, and cairo's and fontconfig's caches freed after, so that the leak
    // checker of the sanitizer build sees only real leaks.
    prepare_drawing();
    const auto plain = draw_variogram("t", lags, 2.0e6, FigureFormat::Png);
    const auto with_model =
        draw_variogram("t", lags, 2.0e6, FigureFormat::Png, VariogramCurve{"OU anisotropic", curve});
    finish_drawing();
    ASSERT_TRUE(plain && with_model);
    EXPECT_NE(*plain, *with_model);
}

// A named model is fitted alone; --isotropic with auto tries only the isotropic ones.
TEST(MovementModelRows, CandidatesFollowTheOptions) {
    struct CandidateCase {
        MovementModelChoice choice;
        bool isotropic;
        std::vector<std::string> names;
    };
    const CandidateCase cases[] = {
        {MovementModelChoice::Ou, false, {"OU anisotropic"}},
        {MovementModelChoice::Ouf, true, {"OUF isotropic"}},
        {MovementModelChoice::Auto, true, {"OUF isotropic", "OU isotropic", "IID isotropic"}},
    };
    for (const CandidateCase& c : cases) {
        MovementModelPlan plan;
        plan.choice = c.choice;
        plan.isotropic = c.isotropic;
        std::vector<std::string> names;
        for (const auto& form : movement_candidates(plan)) names.push_back(estimators::movement_model_name(form));
        EXPECT_EQ(names, c.names);
    }
    EXPECT_EQ(movement_candidates(MovementModelPlan{}).size(), 6u);
}

// Rows that cannot be estimated keep their place and say why: no times, or too few fixes for any model.
TEST(MovementModelRows, UnfittableTracksSayWhy) {
    MovementModelPlan plan;
    plan.akde = true;
    plan.levels = {0.95};
    estimators::FixesMetres fixes{{0.0, 10.0, 5.0, 20.0}, {0.0, 3.0, 12.0, -4.0}};
    const MovementModelRows untimed = movement_model_rows(fixes, {}, plan, Frame{}, false);
    ASSERT_EQ(untimed.rows.size(), 2u);
    for (const EstimateRow& row : untimed.rows) {
        EXPECT_FALSE(row.area_ha.has_value());
        EXPECT_EQ(row.note, "the fixes have no times");
    }
    const std::vector<double> two_times{0.0, 3600.0};
    estimators::FixesMetres two{{0.0, 10.0}, {0.0, 3.0}};
    const MovementModelRows short_track = movement_model_rows(two, two_times, plan, Frame{}, false);
    ASSERT_EQ(short_track.rows.size(), 2u);
    EXPECT_EQ(short_track.rows[0].estimator, "movement_model");
    EXPECT_EQ(short_track.rows[1].estimator, "akde");
    for (const EstimateRow& row : short_track.rows) {
        EXPECT_FALSE(row.area_ha.has_value());
        EXPECT_EQ(row.note, "too few timed fixes (2) for the IID isotropic model");
    }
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
    const UsageCase cases[] = {
        {{"--movement-model", "bm"}, "--movement-model"},
        {{"--fit-method", "hreml", "--akde"}, "--fit-method"},
        {{"--isotropic"}, "--isotropic needs --movement-model or --akde"},
        {{"--fit-method", "ml"}, "--fit-method needs --movement-model or --akde"},
        {{"--weights", "fast"}, "--weights needs --akde"},
        {{"--akde", "--weights", "slow"}, "--weights: \"slow\" is not fast or exact"},
    };
    for (const UsageCase& c : cases) {
        std::vector<std::string> args = c.args;
        SCOPED_TRACE(c.err);
        args.push_back("BIRDS.DAT");
        const AnalyseOutput out = run_analyse(run, args);
        EXPECT_EQ(out.status, 2);
        EXPECT_NE(out.err.find(c.err), std::string::npos) << out.err;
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
        if (row.at("estimator") != "movement_model") continue;
        ++seen;
        EXPECT_EQ(row.at("area_ha"), "");
        EXPECT_EQ(row.at("note"), "the fixes have no times");
    }
    EXPECT_GT(seen, 0);
}

// The whole run on field data: Cilla (x, y, t, id of the Kruger buffalo) beside an animal of 6 fixes, too few
// for the OUF anisotropic model: Cilla's rows carry ctmm's areas, the short track's rows say why, the run succeeds,
// and each animal has its variogram figure.
TEST(AnalyseMovementModel, FieldDataRunFitsEachAnimalOnItsOwn) {
    ZavelRun run;
    std::ifstream in(std::string(HOMERANGE_SOURCE_DIR) + "/../shared/data/kruger_buffalo.csv");
    std::string line;
    std::getline(in, line);
    std::ostringstream csv;
    csv << "x,y,t,id\n";
    while (std::getline(in, line)) {
        if (line.substr(line.size() - 6) != ",Cilla") continue;
        std::size_t comma = 0;
        for (int k = 0; k < 3; ++k) comma = line.find(',', comma) + 1;
        csv << line.substr(comma) << "\n";
    }
    for (int i = 0; i < 6; ++i)
        csv << 30000 + 150 * i << "," << 2000 - 90 * i * i << "," << 1121319300 + 3600 * i << ",Short\n";
    run.write_file("buffalo.csv", csv.str());
    const AnalyseOutput out = run_analyse(run, {"--by-animal", "--movement-model", "ouf", "--akde", "--ud-levels", "95",
                                                "--parameters", "p.csv", "--variogram", "vg", "buffalo.csv"});
    ASSERT_EQ(out.status, 0) << out.err;
    std::map<std::string, std::map<std::string, std::string>> rows;  // animal -> estimator -> area_ha or note
    for (const auto& row : parse_csv(out.out))
        if (row.at("estimator") == "movement_model" || row.at("estimator") == "akde")
            rows[row.at("animal")][row.at("estimator")] =
                row.at("area_ha").empty() ? row.at("note") : row.at("area_ha");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(std::stod(rows["Cilla"]["movement_model"]), 40345.8773, 40345.8773 * 1e-5);
    EXPECT_NEAR(std::stod(rows["Cilla"]["akde"]), 37622.53, 37622.53 * 1e-4);
    EXPECT_EQ(rows["Short"]["movement_model"], "too few timed fixes (6) for the OUF anisotropic model");
    EXPECT_EQ(rows["Short"]["akde"], "too few timed fixes (6) for the OUF anisotropic model");
    const auto parameters = parse_csv(read_text_file(run.work() + "p.csv"));
    bool named = false;
    for (const auto& p : parameters)
        if (p.at("animal") == "Cilla" && p.at("parameter") == "tau_position")
            named = p.at("note") == "selected: OUF anisotropic, pHREML";
    EXPECT_TRUE(named);
    std::size_t figures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(run.work() + "vg")) figures += entry.is_regular_file();
    EXPECT_EQ(figures, 2u);
}

// --weights on field data: Cilla with a burst of fixes added (one a minute for half an hour after one of her fixes),
// the fast and the exact solver: the rows say which weights they carry, their areas lie within 1 % of each other
// and differ from uniform weights' area.
TEST(AnalyseMovementModel, WeightsOptionNamesItsSolverInTheRows) {
    ZavelRun run;
    const testing::KrugerAnimal cilla = testing::kruger_animal("Cilla");
    std::ostringstream csv;
    csv.precision(17);
    csv << "x,y,t,id\n";
    for (std::size_t i = 0; i < 400; ++i) {
        csv << cilla.fixes.x[i] << "," << cilla.fixes.y[i] << "," << cilla.t[i] << ",Cilla\n";
        if (i == 200)
            for (int b = 1; b <= 30; ++b)
                csv << cilla.fixes.x[i] + 3.0 * b << "," << cilla.fixes.y[i] << "," << cilla.t[i] + 60.0 * b << ",Cilla\n";
    }
    run.write_file("cilla.csv", csv.str());
    std::map<std::string, double> area;
    for (const char* weights : {"", "fast", "exact"}) {
        SCOPED_TRACE(weights);
        std::vector<std::string> args{"--akde", "--movement-model", "ouf", "--ud-levels", "95", "cilla.csv"};
        if (*weights != '\0') args.insert(args.end(), {"--weights", weights});
        const AnalyseOutput out = run_analyse(run, args);
        ASSERT_EQ(out.status, 0) << out.err;
        for (const auto& row : parse_csv(out.out)) {
            if (row.at("estimator") != "akde") continue;
            const std::string expected =
                *weights == '\0' ? "OUF anisotropic, pHREML"
                                  : std::string("OUF anisotropic, pHREML; optimal weights (") + weights + ")";
            EXPECT_EQ(row.at("note"), expected);
            area[weights] = std::stod(row.at("area_ha"));
        }
    }
    ASSERT_EQ(area.size(), 3u);
    EXPECT_NEAR(area["fast"], area["exact"], 1e-2 * area["exact"]);
    EXPECT_NE(area["fast"], area[""]);
}

// The six Kruger buffalo with a short track among them: one job on one thread, and the data sets of the file side
// by side on several jobs and thread counts, give the same table, parameter table and messages byte for byte, the
// animals in the file's order.
TEST(AnalyseMovementModel, AnimalsSideBySideGiveTheSameBytes) {
    ZavelRun run;
    std::ifstream in(std::string(HOMERANGE_SOURCE_DIR) + "/../shared/data/kruger_buffalo.csv");
    std::string line;
    std::getline(in, line);
    std::ostringstream csv;
    csv << "x,y,t,id\n";
    std::vector<std::string> order;
    while (std::getline(in, line)) {
        std::size_t comma = 0;
        for (int k = 0; k < 3; ++k) comma = line.find(',', comma) + 1;
        const std::string animal = line.substr(line.rfind(',') + 1);
        if (order.empty() || order.back() != animal) {
            if (order.size() == 2)
                for (int i = 0; i < 6; ++i)
                    csv << 30000 + 150 * i << "," << 2000 - 90 * i * i << "," << 1121319300 + 3600 * i << ",Short\n";
            order.push_back(animal);
        }
        csv << line.substr(comma) << "\n";
    }
    ASSERT_EQ(order.size(), 6u);
    run.write_file("buffalo.csv", csv.str());
    const auto analyse = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--by-animal", "--movement-model", "auto", "--akde", "--kde", "--parameters",
                                      "p.csv", "buffalo.csv"};
        args.insert(args.begin(), extra.begin(), extra.end());
        const AnalyseOutput out = run_analyse(run, args);
        return std::vector<std::string>{std::to_string(out.status), out.out, out.err,
                                        read_text_file(run.work() + "p.csv")};
    };
    const std::vector<std::string> serial = analyse({"--jobs", "1", "--threads", "1"});
    EXPECT_EQ(serial[0], "0");
    std::vector<std::string> animals;
    for (const auto& row : parse_csv(serial[1]))
        if (animals.empty() || animals.back() != row.at("animal")) animals.push_back(row.at("animal"));
    std::vector<std::string> expected = order;
    expected.insert(expected.begin() + 2, "Short");
    EXPECT_EQ(animals, expected);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--jobs", "7"}, {"--jobs", "3", "--threads", "2"}, {"--jobs", "15", "--threads", "1"}}) {
        SCOPED_TRACE(options[1]);
        const std::vector<std::string> parallel = analyse(options);
        EXPECT_EQ(parallel[0], serial[0]);
        EXPECT_TRUE(parallel[1] == serial[1]) << "the tables differ";
        EXPECT_EQ(parallel[2], serial[2]);
        EXPECT_TRUE(parallel[3] == serial[3]) << "the parameter tables differ";
    }
}

}  // namespace
}  // namespace zavel::testing
