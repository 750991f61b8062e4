// The README against the programs: every option of their helps is in it, every command it shows for `zavel analyse`
// runs, and every table line, header, count, file name and number it quotes is what the programs give today.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "zavel/format/number_format.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;
using format::format_fixed;
using Row = std::map<std::string, std::string>;

const std::string& readme() {
    static const std::string text = read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / "README.md").string());
    return text;
}

// The README with its line breaks as blanks and runs of blanks as one, as a reader sees wrapped text.
const std::string& squeezed_readme() {
    static const std::string text = [] {
        std::string squeezed;
        for (char c : readme()) {
            if (c == '\n') c = ' ';
            if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
        }
        return squeezed;
    }();
    return text;
}

// Whether the README holds the text word for word, as written or with its lines wrapped.
::testing::AssertionResult quoted(const std::string& text) {
    if (readme().find(text) != std::string::npos || squeezed_readme().find(text) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the README does not say: " << text;
}

// A line of a table as the README's indented block shows it.
std::string block_line(const std::string& line) { return "      " + line + "\n"; }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string fixed(const std::string& number, int decimals) {
    return format_fixed(std::strtold(number.c_str(), nullptr), 0, decimals);
}

// "A, B, C and D".
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return text;
}

std::string number_word(std::size_t n) {
    static const char* const words[] = {"no",  "one",   "two",    "three", "four", "five", "six",
                                        "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    return n < std::size(words) ? words[n] : std::to_string(n);
}

std::string shared_data(const std::string& name) {
    return (fs::path(HOMERANGE_SOURCE_DIR) / ".." / "shared" / "data" / name).string();
}

// The Kruger buffalo as the README makes them: `cut -d, -f4-7` of the shared file (x,y,t,id).
std::string kruger_xyti() {
    std::string out;
    for (const std::string& line : lines_of(read_text_file(shared_data("kruger_buffalo.csv")))) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
        if (fields.size() < 7) continue;
        out += fields[3] + "," + fields[4] + "," + fields[5] + "," + fields[6] + "\n";
    }
    return out;
}

// What one command left: its streams and the folder it ran in.
struct Outcome {
    AnalyseOutput output;
    std::string work;
    std::string file(const std::string& name) const { return read_text_file(work + name); }
};

// The rows of a table whose animal and estimator are the given ones.
std::vector<Row> rows_of(const std::string& csv, const std::string& animal, const std::string& estimator) {
    std::vector<Row> rows;
    for (const Row& row : parse_csv(csv))
        if (row.at("animal") == animal && row.at("estimator") == estimator) rows.push_back(row);
    return rows;
}

// The parameter of a parameter table's data set.
Row parameter_of(const std::string& csv, const std::string& animal, const std::string& parameter) {
    for (const Row& row : parse_csv(csv))
        if (row.at("animal") == animal && row.at("parameter") == parameter) return row;
    ADD_FAILURE() << "no parameter " << parameter << " of " << animal;
    return {};
}

// The figures a run wrote into a folder, as "`maps/NAME`", in name order.
std::vector<std::string> figures_in(const std::string& work, const std::string& folder) {
    std::vector<std::string> names;
    if (fs::is_directory(work + folder))
        for (const auto& entry : fs::directory_iterator(work + folder))
            names.push_back("`" + folder + "/" + entry.path().filename().string() + "`");
    std::sort(names.begin(), names.end());
    return names;
}

// The collar example: its table's header and first and last lines, the rows per animal, the layer and figures.
std::vector<std::string> collar_quotes(const Outcome& run) {
    const std::string areas = run.file("areas.csv");
    const std::vector<std::string> lines = lines_of(areas);
    if (lines.size() < 2) return {"(no table)"};
    std::vector<std::string> quotes = {block_line(lines[0]), block_line(lines[1]), block_line(lines.back())};

    std::vector<std::string> animals;
    std::map<std::string, std::size_t> rows_per_animal;
    std::map<std::string, std::string> fixes_of;
    const std::vector<Row> rows = parse_csv(areas);
    for (const Row& row : rows) {
        if (rows_per_animal[row.at("animal")]++ == 0) animals.push_back(row.at("animal"));
        fixes_of[row.at("animal")] = row.at("fixes");
    }
    for (const std::string& animal : animals) {
        EXPECT_EQ(rows_per_animal[animal], rows_per_animal[animals[0]]) << animal;
        EXPECT_EQ(fixes_of[animal], fixes_of[animals[0]]) << animal;
    }
    quotes.push_back(number_word(animals.size()) + " animals, " + fixes_of[animals[0]] + " fixes each");
    quotes.push_back(number_word(rows_per_animal[animals[0]]) + " rows for each of " + listed(animals));

    GDALAllRegister();
    GDALDatasetUniquePtr layer(GDALDataset::Open((run.work + "ranges.gpkg").c_str(), GDAL_OF_VECTOR));
    if (!layer) return {"(no layer ranges.gpkg)"};
    EXPECT_EQ(layer->GetLayerCount(), 1);
    OGRLayer* outlines = layer->GetLayer(0);
    const OGRSpatialReference* crs = outlines->GetSpatialRef();
    if (crs == nullptr) return {"(a layer without a coordinate system)"};
    const std::string crs_name = crs->GetName();
    EXPECT_EQ(static_cast<std::size_t>(outlines->GetFeatureCount()), rows.size());
    EXPECT_EQ(wkbFlatten(outlines->GetGeomType()), wkbMultiPolygon);
    quotes.push_back("one layer of " + std::to_string(outlines->GetFeatureCount()) + " MultiPolygons in " + crs_name +
                     ", one per row");
    quotes.push_back("projected to " + crs_name.substr(crs_name.find("UTM zone")));

    const std::vector<std::string> figures = figures_in(run.work, "maps");
    EXPECT_EQ(figures.size(), animals.size());
    if (!figures.empty()) quotes.push_back(figures[0] + " and one figure for each other animal");
    return quotes;
}

// The example points file: its birds and their fix counts, and the figures.
std::vector<std::string> birds_quotes(const Outcome& run) {
    std::vector<std::string> birds;
    std::string last;
    for (const Row& row : parse_csv(run.output.out))
        if (row.at("animal") != last) {
            last = row.at("animal");
            birds.push_back(last + " (" + row.at("fixes") + " fixes)");
        }
    std::string figures;
    for (const std::string& name : figures_in(run.work, "maps")) figures += (figures.empty() ? "" : ", ") + name;
    return {"gives the rows of the birds " + listed(birds), figures};
}

// Cilla's Gaussian range at 95 %, low / estimate / high.
std::vector<std::string> gaussian_quotes(const Outcome& run) {
    const std::vector<Row> rows = rows_of(run.output.out, "Cilla", "gaussian");
    if (rows.size() != 1) return {"(one gaussian row of Cilla)"};
    const Row& row = rows[0];
    return {"the 95 % Gaussian row " + fixed(row.at("area_low_km2"), 4) + " / " + fixed(row.at("area_km2"), 4) +
            " / " + fixed(row.at("area_high_km2"), 4) + " km^2"};
}

// Cilla's selected model, its home-range crossing time in days and the 95 % AKDE.
std::vector<std::string> akde_quotes(const Outcome& run) {
    const std::vector<Row> rows = rows_of(run.output.out, "Cilla", "akde");
    if (rows.size() != 1) return {"(one akde row of Cilla)"};
    const Row& akde = rows[0];
    const std::string note = akde.at("note");
    const Row tau = parameter_of(run.file("p.csv"), "Cilla", "tau_position");
    if (tau.empty()) return {"(tau_position of Cilla)"};
    const auto days = [&](const char* column) {
        return format_fixed(std::strtold(tau.at(column).c_str(), nullptr) / 86400.0L, 0, 2);
    };
    return {"Cilla's model is " + note.substr(0, note.find(',')) + ", tau_position " + days("low") + " / " +
            days("estimate") + " / " + days("high") + " days, 95 % AKDE " + fixed(akde.at("area_low_km2"), 2) +
            " / " + fixed(akde.at("area_km2"), 2) + " / " + fixed(akde.at("area_high_km2"), 2) + " km^2"};
}

// liker's sig1 of the boar's first burst under adehabitatHR's rules.
std::vector<std::string> liker_quotes(const Outcome& run) {
    const Row sig1 = parameter_of(run.file("bb.csv"), "CH93/CH930824", "sig1");
    if (sig1.empty()) return {"(sig1 of CH930824)"};
    return {"`liker` sig1 = " + fixed(sig1.at("estimate"), 4) + " on the boar CH930824"};
}

// BRB.D of the buffalo, and the parameter table's header.
std::vector<std::string> brb_quotes(const Outcome& run) {
    const std::string table = run.file("brb.csv");
    const Row d = parameter_of(table, "buf", "D");
    if (d.empty()) return {"(D of the buffalo)"};
    return {"D = " + fixed(d.at("estimate"), 6) + " m^2/s from " + d.at("n") + " triples",
            "`" + lines_of(table).at(0) + "`"};
}

// A message on standard error, quoted in backticks.
std::vector<std::string> message_quotes(const Outcome& run) {
    const std::vector<std::string> lines = lines_of(run.output.err);
    if (lines.empty()) return {"(no message)"};
    return {"`" + lines[0] + "`"};
}

struct ReadmeCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // work-folder name, where its bytes come from
    std::vector<std::string> args;                           // after `zavel analyse`
    const char* redirect;                                    // the README's standard output, or nullptr
    bool command_shown;                                      // whether the README shows the command itself
    int status;
    std::vector<std::string> (*quotes)(const Outcome&);
};

// "examples/NAME" is a bundled example, "shared/NAME" a shared track, "kruger" the README's cut of the
// Kruger buffalo, anything else the file's bytes.
std::string contents(const std::string& source) {
    if (source.rfind("examples/", 0) == 0) return read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / source).string());
    if (source.rfind("shared/", 0) == 0) return read_text_file(shared_data(source.substr(7)));
    if (source == "kruger") return kruger_xyti();
    return source;
}

const ReadmeCase readme_cases[] = {
    {"the collar example",
     {{"collars.csv", "examples/collars.csv"}},
     {"--by-animal", "--gis", "ranges.gpkg", "--figures", "maps", "collars.csv"},
     "areas.csv",
     true,
     0,
     collar_quotes},
    {"the points file example",
     {{"BIRDS.DAT", "examples/BIRDS.DAT"}},
     {"--by-animal", "--figures", "maps", "BIRDS.DAT"},
     nullptr,
     true,
     0,
     birds_quotes},
    {"the Gaussian range of Cilla",
     {{"kruger.csv", "kruger"}},
     {"--by-animal", "--gaussian", "--area-unit", "km2", "--ud-levels", "95", "kruger.csv"},
     nullptr,
     true,
     0,
     gaussian_quotes},
    {"the movement model and AKDE of Cilla",
     {{"kruger.csv", "kruger"}},
     {"--by-animal", "--movement-model", "auto", "--akde", "--ud-levels", "95", "--area-unit", "km2", "--parameters",
      "p.csv", "kruger.csv"},
     nullptr,
     true,
     0,
     akde_quotes},
    {"liker of the boars",
     {{"puechcirc.csv", "shared/puechcirc.csv"}},
     {"--by-burst", "--brownian-bridge", "--sig2", "58", "--movement-rules", "adehabitathr", "--parameters", "bb.csv",
      "puechcirc.csv"},
     nullptr,
     true,
     0,
     liker_quotes},
    {"BRB.D of the buffalo",
     {{"buffalo_track.csv", "shared/buffalo_track.csv"}, {"buffalo_habitat.asc", "shared/buffalo_habitat.asc"}},
     {"--brb", "--tmax", "10800", "--lmin", "50", "--habitat", "buffalo_habitat.asc", "--activity", "act",
      "--movement-rules", "adehabitathr", "--parameters", "brb.csv", "buffalo_track.csv"},
     nullptr,
     true,
     0,
     brb_quotes},
    {"the outlier note of the Movebank example",
     {{"movebank.csv", "examples/movebank.csv"}},
     {"--by-animal", "movebank.csv"},
     nullptr,
     false,
     0,
     message_quotes},
    {"a file of three fixes",
     {{"SHORT.XY", "1 2\n3 4\n5 7\n"}},
     {"SHORT.XY"},
     nullptr,
     false,
     1,
     message_quotes},
    {"a table over its input",
     {{"in.csv", "examples/collars.csv"}},
     {"--table", "in.csv", "in.csv"},
     nullptr,
     false,
     2,
     message_quotes},
};

TEST(ReadmeNumbers, EveryAnalyseCommandRunsAndGivesWhatTheReadmeQuotes) {
    for (const ReadmeCase& c : readme_cases) {
        SCOPED_TRACE(c.name);
        ZavelRun run;
        for (const auto& [name, source] : c.files) run.write_file(name, contents(source));
        std::string command = "../zavel/shell/zavel analyse";
        for (const std::string& arg : c.args) command += " " + arg;
        if (c.redirect != nullptr) command += std::string(" > ") + c.redirect;
        // Shown as a line of a block, or in the text between backticks.
        if (c.command_shown) {
            EXPECT_TRUE(quoted("    " + command + "\n") || quoted("`" + command + "`")) << command;
        }

        Outcome outcome{run_analyse(run, c.args), run.work()};
        ASSERT_EQ(outcome.output.status, c.status) << outcome.output.err;
        if (c.redirect != nullptr) run.write_file(c.redirect, outcome.output.out);
        for (const std::string& text : c.quotes(outcome)) EXPECT_TRUE(quoted(text));
    }
}

// The options a help text defines: the first word of each line that starts, after its blanks, with a dash.
std::vector<std::string> options_of(const std::string& help) {
    std::vector<std::string> options;
    for (const std::string& line : lines_of(help)) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] != '-') continue;
        std::string word = line.substr(start, line.find(' ', start) - start);
        if (word.rfind("-h,", 0) == 0) word = word.substr(3);
        while (!word.empty() && (word.back() == ':' || word.back() == ',' || word.back() == ')')) word.pop_back();
        if (word.rfind("--", 0) == 0) options.push_back(word);
    }
    return options;
}

// Whether the README names the option as a whole word (--levels is not --levels-x).
bool names_option(const std::string& option) {
    const auto is_name = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
    for (std::size_t at = readme().find(option); at != std::string::npos; at = readme().find(option, at + 1)) {
        const std::size_t end = at + option.size();
        if ((at == 0 || !is_name(readme()[at - 1])) && (end == readme().size() || !is_name(readme()[end])))
            return true;
    }
    return false;
}

struct HelpCase {
    const char* program;
    std::vector<std::string> args;
    std::size_t at_least;  // options the help defines, so that an empty or changed help is noticed
};

TEST(ReadmeNumbers, EveryOptionOfTheHelpsIsInTheReadme) {
    const HelpCase helps[] = {{ZAVEL_EXECUTABLE, {"analyse", "--help"}, 50},
                              {ZAVEL_EXECUTABLE, {"--help"}, 9},
                              {WENDAK16_EXECUTABLE, {"--help"}, 1}};
    for (const HelpCase& help : helps) {
        ZavelRun run;
        std::string command = "cd '" + run.work() + "' && '" + help.program + "'";
        for (const std::string& arg : help.args) command += " " + arg;
        SCOPED_TRACE(command);
        ASSERT_EQ(std::system((command + " > help.out 2>&1").c_str()), 0);
        const std::vector<std::string> options = options_of(read_text_file(run.work() + "help.out"));
        EXPECT_GE(options.size(), help.at_least);
        for (const std::string& option : options) EXPECT_TRUE(names_option(option)) << option;
    }
}

TEST(ReadmeNumbers, TheWendak16CommandWritesTheFilesTheReadmeNames) {
    const std::string answers = "printf 'BIRDS.XY\\n5\\n0.95 0.9 0.75 0.5 0.2\\n'";
    ASSERT_TRUE(quoted("cd build/try && " + answers + " | ../wendak16/wendak16\n"));
    ZavelRun run;
    run.write_file("BIRDS.XY", contents("examples/BIRDS.XY"));
    const std::string command =
        "cd '" + run.work() + "' && " + answers + " | '" + WENDAK16_EXECUTABLE + "' > console.out 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_text_file(run.work() + "console.out");
    // The README names the contour files by their level (STEM.095, STEM.050) and their list akfiles.lst.
    EXPECT_TRUE(quoted("(`STEM.095`, `STEM.050`, ...) and their names to `akfiles.lst`"));
    const std::string list = read_text_file(run.work() + "akfiles.lst");
    for (const char* level : {"095", "090", "075", "050", "020"}) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(fs::is_regular_file(run.work() + "BIRDS." + level));
        EXPECT_NE(list.find(std::string("BIRDS.") + level), std::string::npos) << list;
    }
}

}  // namespace
}  // namespace zavel::testing
