// Runs the real zavel on a key script in a directory of its own and reads back its snaps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zavel::testing {

// One snap: the 25 rows as characters (one per column) and the attribute grid.
struct Snap {
    std::vector<std::u32string> rows;     // 25 rows of 80 characters
    std::vector<std::string> attributes;  // 25 rows of 160 hexadecimal digits

    // length characters from (col, row), both 1-based.
    std::u32string text(int col, int row, std::size_t length) const;
    // The attribute of the cell (col, row).
    std::uint8_t attr(int col, int row) const;
    // True when the row holds the text anywhere.
    bool row_has(int row, std::u32string_view text) const;
};

// A temporary tree: work/ (the current directory of the program, which lists it) and run/ (the
// script and the snaps), removed afterwards.
class ZavelRun {
public:
    ZavelRun();
    ~ZavelRun();
    ZavelRun(const ZavelRun&) = delete;
    ZavelRun& operator=(const ZavelRun&) = delete;

    // The program's current directory as a full path ending in "/".
    const std::string& work() const { return work_; }
    // Writes a file under work/ (directories made as needed).
    void write_file(const std::string& relative, std::string_view contents) const;
    // Copies the example points file to relative under work/.
    void copy_points_file(const std::string& relative) const;

    // Runs zavel with the script and any further options; returns its exit status (-1 when it did
    // not exit normally).
    int run(std::string_view script, const std::vector<std::string>& options = {});
    // Snap number (from 1) of the last run.
    Snap snap(unsigned number) const;
    // The picture file of snap number (from 1) of the last run, written while the graphics page was open.
    std::filesystem::path snap_image(unsigned number) const;
    // How many snaps the last run wrote.
    unsigned snap_count() const;
    // The file of snap number (from 1) of the last run with the extension ("png", "txt", "attr").
    std::filesystem::path snap_file(unsigned number, std::string_view extension) const;

private:
    std::filesystem::path root_;
    std::string work_;
};

// UTF-8 text as characters.
std::u32string utf32(std::string_view text);
// Characters (below U+10000) as UTF-8 text.
std::string utf8(std::u32string_view text);

}  // namespace zavel::testing
