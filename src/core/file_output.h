#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Writes a whole output file (a report, a HAR, an export) where the user
// asked for it. A regular file or a new name is written beside and renamed
// into place, so a failed write leaves the old file as it was; a symbolic
// link is followed and its target replaced, the link kept; a FIFO or a
// device (/dev/stdout) and "-" (standard output) are written directly,
// never replaced by a file. Returns the reason when it could not be
// written ("the folder ... does not exist", the system's own words).
std::optional<std::string> write_output_file(const std::string& path, std::string_view bytes);

// write(2) until every byte is out; false on an error or a stalled write.
bool write_fully(int fd, std::string_view bytes);

}  // namespace quorvane
