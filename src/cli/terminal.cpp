/*
 * Helpers for terminal output: setting up the standard descriptors, detecting colour and width,
 * replacing control characters and building 24-bit SGR colours. ProgressLine redraws one line in
 * place with a carriage return and erase-line, throttles repeats and fits its message to the
 * width. It erases the line again on clear or on destruction.
 */
#include "cli/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/cli_options.h"
#include "core/config.h"
#include "core/file_output.h"
#include "core/utf8.h"

namespace quorvane::cli {

bool write_all(int fd, std::string_view bytes) { return write_fully(fd, bytes); }

void open_missing_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        // Skips any descriptor that is open, or whose check failed for a reason other than EBADF.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one, since those below it are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // The loop runs from 0 upward, so open() on a missing descriptor must return that very
        // number. Any other result means the standard streams cannot be set up, and the process
        // exits.
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            ::_exit(EXIT_TEST_FAILED);
        }
    }
}

bool colour_wanted(int fd) {
    if (::isatty(fd) != 1) return false;
    const char* no_colour = std::getenv("NO_COLOR");
    // An empty NO_COLOR leaves colour on, and so does an unset TERM.
    if (no_colour != nullptr && no_colour[0] != '\0') return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

int terminal_width(int fd, int fallback) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return fallback;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [code_point, length] = decode_utf8(text, at);
        // C0, DEL and C1 (U+0080-U+009F: some terminals take U+009B as an
        // escape), and bytes that are not UTF-8 at all.
        const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
        // Each such character or bad byte becomes one '?' and skips the bytes it took, so the
        // output is valid UTF-8 with no control characters.
        if (length == 0 || control) {
            out += '?';
            at += length == 0 ? 1 : length;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string sgr_colour(std::string_view hex) {
    const auto channel = [&](std::size_t at) {
        return std::to_string(std::strtol(std::string(hex.substr(at, 2)).c_str(), nullptr, 16));
    };
    // Expects "#rrggbb", so "#ff8000" gives ESC[38;2;255;128;0m. Anything shorter, or not starting
    // with '#', gives no escape and leaves the text uncoloured.
    if (hex.size() < 7 || hex[0] != '#') return {};
    return "\x1b[38;2;" + channel(1) + ";" + channel(3) + ";" + channel(5) + "m";
}

ProgressLine::ProgressLine(int fd) : fd_(fd), active_(::isatty(fd) == 1), colour_(colour_wanted(fd)) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::show(int percentage, const std::string& message, std::string_view prefix) {
    if (!active_) return;
    const auto now = std::chrono::steady_clock::now();
    // A changed percentage is drawn at once; the same percentage is redrawn at most every 50 ms.
    if (percentage == last_percentage_ && now - last_draw_ < std::chrono::milliseconds(50)) return;
    last_percentage_ = percentage;
    last_draw_ = now;

    constexpr int BAR_WIDTH = 20;
    const int filled = std::clamp(percentage, 0, 100) * BAR_WIDTH / 100;
    line_.assign("\r\x1b[K");
    if (colour_) line_ += sgr_colour(Config::color("accent_primary"));
    for (int i = 0; i < BAR_WIDTH; ++i) line_ += i < filled ? "\u2588" : "\u2591";
    if (colour_) line_ += SGR_RESET;
    const std::string percent = std::to_string(percentage);
    // Right-aligns up to three digits in four columns: 5 gets three spaces before it, 100 gets
    // one.
    line_ += std::string(4 - std::min<std::size_t>(3, percent.size()), ' ') + percent + "%  ";

    // The bar takes BAR_WIDTH columns and the rest is plain ASCII or the
    // engine's message; keep clear of the last column so nothing wraps.
    std::string text(prefix);
    text += printable(message);
    // Room is counted in bytes, so multi-byte text is cut earlier than its columns would need. On
    // a terminal too narrow for any text, the message is dropped and only the bar and percentage
    // are drawn.
    const int room = terminal_width(fd_) - BAR_WIDTH - 7;
    if (room <= 0) {
        text.clear();
    } else if (static_cast<int>(text.size()) > room) {
        text.resize(static_cast<std::size_t>(room));
        // Never leave half a UTF-8 sequence at the cut.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    }
    line_ += text;
    // A failed write leaves drawn_ false, so clear then writes nothing.
    drawn_ = write_all(fd_, line_);
}

void ProgressLine::clear() {
    if (!drawn_) return;
    write_all(fd_, "\r\x1b[K");
    drawn_ = false;
    // Forgets the last percentage so the next show draws at once instead of being throttled.
    last_percentage_ = -1;
}

}  // namespace quorvane::cli
