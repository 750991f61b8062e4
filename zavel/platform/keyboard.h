// Keys as the PC BIOS gives them, delays, and the wait for a key.
#pragma once

#include <cstdint>

namespace zavel::platform {

// A key: its character, or 0 and its extended code (Up 72, Down 80, Left 75, Right 77, PgUp 73,
// PgDn 81, Home 71, End 79, F1..F10 59..68, Alt+letters by their scan codes, such as Alt+P 25).
struct Key {
    std::uint8_t ch = 0;
    std::uint8_t ext = 0;
};

namespace keys {
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t escape = 27;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t alt_p = 25;
inline constexpr std::uint8_t alt_w = 17;
inline constexpr std::uint8_t alt_s = 31;
inline constexpr std::uint8_t f1 = 59;  // F2..F10 follow: 60..68
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t shift_tab = 15;
}  // namespace keys

// The extended code of Alt with a letter (either case), by its PC scan code; 0 for other characters.
std::uint8_t alt_letter_code(char letter);

// Reads one byte of the key stream, as the BIOS does: a key's character, or 0 followed on the
// next call by its extended code. Shows the screen first.
std::uint8_t read_key_byte();
// Reads a whole key (both bytes of an extended key).
Key read_key();
// True when a key is waiting (a pending extended code counts). Shows the screen first, so that
// a loop that draws and polls is seen.
bool key_pressed();
// Shows the screen, then waits the given milliseconds.
void delay_ms(unsigned ms);

}  // namespace zavel::platform
