#pragma once

// What the command knows about its terminal: whether to colour, how wide a
// line is, and the progress line on stderr.

#include <chrono>
#include <string>
#include <string_view>

namespace quorvane::cli {

// Writes all of `bytes` to `fd`, retrying short writes; false on error.
// A line given at once goes out in one write() whenever the pipe has room.
bool write_all(int fd, std::string_view bytes);

// Opens /dev/null on each of descriptors 0-2 that is closed, so no file the
// program opens later becomes its stdout or stderr by accident.
void open_missing_standard_streams();

// Colour only for a terminal, and never when NO_COLOR is set (to anything but
// the empty text) or the terminal says it is "dumb".
bool colour_wanted(int fd);

// Columns of the terminal on `fd`, or `fallback`.
int terminal_width(int fd, int fallback = 80);

// Text from the network made safe for a terminal: control characters (an
// escape sequence could restyle or rewrite the screen) become '?'.
std::string printable(std::string_view text);

// SGR escape for a palette colour "#RRGGBB" as the text colour, and the reset.
std::string sgr_colour(std::string_view hex);
inline constexpr std::string_view SGR_BOLD = "\x1b[1m";
inline constexpr std::string_view SGR_RESET = "\x1b[0m";

// One line on stderr, redrawn in place while a test runs: a bar, the
// percentage and the engine's message. Does nothing unless stderr is a
// terminal. Redraws at most every 50 ms (the engine reports every 8 KiB).
class ProgressLine {
public:
    explicit ProgressLine(int fd = 2);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool active() const { return active_; }
    void show(int percentage, const std::string& message, std::string_view prefix = {});
    // Removes the line, so what follows starts on a clean one.
    void clear();

private:
    int fd_;
    bool active_;
    bool colour_;
    bool drawn_ = false;
    int last_percentage_ = -1;
    std::chrono::steady_clock::time_point last_draw_{};
    std::string line_;
};

}  // namespace quorvane::cli
