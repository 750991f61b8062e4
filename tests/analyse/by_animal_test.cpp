// --by-animal: each animal of a points file is a data set of exactly its fixes, runs of one name joined.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;
using Row = std::map<std::string, std::string>;

std::string fixture(const std::string& name) {
    return read_text_file((fs::path(HOMERANGE_TEST_DIR) / "fixtures" / name).string());
}

// The lines of a points file, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// What the test knows of one animal of FOUR.DAT, read from the fixture's columns on its own.
struct Animal {
    std::string name;
    std::vector<std::string> lines;  // in file order, CR LF to be added
    long double mean_x = 0.0L;
    long double mean_y = 0.0L;
};

std::vector<Animal> animals_of_four() {
    std::vector<Animal> animals;
    for (const std::string& line : lines_of(fixture("FOUR.DAT"))) {
        std::string name = line.substr(0, 3);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        auto found = animals.begin();
        while (found != animals.end() && found->name != name) ++found;
        if (found == animals.end()) {
            animals.push_back({name, {}, 0.0L, 0.0L});
            found = animals.end() - 1;
        }
        found->lines.push_back(line);
    }
    for (Animal& animal : animals) {
        for (const std::string& line : animal.lines) {
            animal.mean_x += std::stold(line.substr(47, 6));
            animal.mean_y += std::stold(line.substr(54, 7));
        }
        animal.mean_x /= static_cast<long double>(animal.lines.size());
        animal.mean_y /= static_cast<long double>(animal.lines.size());
    }
    return animals;
}

// The date of a FOUR.DAT line as the table writes it: month, day and year.
std::string date_of(const std::string& line) {
    return line.substr(14, 2) + "/" + line.substr(10, 2) + "/" + line.substr(19, 2);
}

// Every column of a row except those naming where it came from.
std::map<std::string, std::string> estimates_of(Row row) {
    row.erase("file");
    row.erase("animal");
    return row;
}

TEST(AnalyseByAnimal, FourAnimalsGiveFourDataSetsOfTheirOwnFixes) {
    const std::vector<Animal> animals = animals_of_four();
    // The fixture: four animals, the first in two runs, one name padded with a blank.
    ASSERT_EQ(animals.size(), 4u);
    EXPECT_EQ(animals[0].name, "FOX");
    EXPECT_EQ(animals[2].name, "EL");

    ZavelRun run;
    run.write_file("FOUR.DAT", fixture("FOUR.DAT"));
    for (const Animal& animal : animals) {
        std::string text;
        for (const std::string& line : animal.lines) text += line + "\r\n";
        run.write_file(animal.name + ".DAT", text);
    }
    const AnalyseOutput output = run_analyse(run, {"--by-animal", "FOUR.DAT"});
    ASSERT_EQ(output.status, 0) << output.err;
    const std::vector<Row> rows = parse_csv(output.out);
    ASSERT_EQ(rows.size(), 4u * 9u);

    for (std::size_t a = 0; a < animals.size(); ++a) {
        const Animal& animal = animals[a];
        SCOPED_TRACE(animal.name);
        // The animal's rows come together, in the order the animals first appear.
        const std::vector<Row> mine(rows.begin() + static_cast<std::ptrdiff_t>(9 * a),
                                    rows.begin() + static_cast<std::ptrdiff_t>(9 * (a + 1)));
        for (const Row& row : mine) {
            EXPECT_EQ(row.at("file"), "FOUR.DAT");
            EXPECT_EQ(row.at("animal"), animal.name);
            EXPECT_EQ(row.at("fixes"), std::to_string(animal.lines.size()));
            EXPECT_EQ(row.at("first_date"), date_of(animal.lines.front()));
            EXPECT_EQ(row.at("last_date"), date_of(animal.lines.back()));
            // The mean of exactly the animal's fixes; the table holds it as the nearest double.
            EXPECT_NEAR(static_cast<double>(std::strtold(row.at("centre_x").c_str(), nullptr)),
                        static_cast<double>(animal.mean_x), 1e-9);
            EXPECT_NEAR(static_cast<double>(std::strtold(row.at("centre_y").c_str(), nullptr)),
                        static_cast<double>(animal.mean_y), 1e-9);
        }
        // The same numbers as the animal's fixes alone in a file of their own.
        const AnalyseOutput alone = run_analyse(run, {animal.name + ".DAT"});
        ASSERT_EQ(alone.status, 0) << alone.err;
        const std::vector<Row> alone_rows = parse_csv(alone.out);
        ASSERT_EQ(alone_rows.size(), mine.size());
        for (std::size_t k = 0; k < mine.size(); ++k) EXPECT_EQ(estimates_of(mine[k]), estimates_of(alone_rows[k]));
    }

    // Without --by-animal the file is one data set.
    const AnalyseOutput whole = run_analyse(run, {"FOUR.DAT"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<Row> whole_rows = parse_csv(whole.out);
    ASSERT_EQ(whole_rows.size(), 9u);
    EXPECT_EQ(whole_rows[0].at("fixes"), "45");
    EXPECT_EQ(whole_rows[0].at("animal"), "");
}

TEST(AnalyseByAnimal, AFileWithoutNamesStaysWholeAndTooManyRunsAreRefused) {
    ZavelRun run;
    // The heron fixture's layout has no name column.
    const unsigned char no_names[17] = {2, 0, 3, 0, 16, 11, 12, 20, 21, 1, 6, 8, 14, 0x00, 0x00, 0x80, 0x3F};
    run.write_file("Sch10_28.SET", std::string(reinterpret_cast<const char*>(no_names), sizeof no_names));
    run.write_file("HERON.DAT",
                   read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / "tests/report/fixtures/HERON.DAT").string()));
    const AnalyseOutput heron = run_analyse(run, {"--by-animal", "HERON.DAT"});
    ASSERT_EQ(heron.status, 0) << heron.err;
    const std::vector<Row> rows = parse_csv(heron.out);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].at("animal"), "");
    EXPECT_EQ(rows[0].at("fixes"), "60");

    // Two names taking turns 101 times: the run index cannot tell the animals apart.
    fs::remove(fs::path(run.work()) / "Sch10_28.SET");
    std::string turns;
    for (int k = 0; k < 202; ++k) {
        char line[80];
        std::snprintf(line, sizeof line, "%-3s FIX   01  04   89   001                     %5d  %6d\r\n",
                      k % 2 == 0 ? "AAA" : "BBB", 34000 + (k * 37) % 300, 451000 + (k * 53) % 250);
        turns += line;
    }
    run.write_file("TURNS.DAT", turns);
    const AnalyseOutput split = run_analyse(run, {"--by-animal", "TURNS.DAT"});
    EXPECT_EQ(split.status, 1);
    EXPECT_EQ(split.err,
              "zavel analyse: TURNS.DAT: its animal names change more than 100 times; sort it by animal, "
              "or analyse it without --by-animal\n");
    EXPECT_EQ(parse_csv(split.out).size(), 0u);
    const AnalyseOutput together = run_analyse(run, {"TURNS.DAT"});
    EXPECT_EQ(together.status, 0) << together.err;
    EXPECT_EQ(parse_csv(together.out).at(0).at("fixes"), "202");
}

}  // namespace
}  // namespace zavel::testing
