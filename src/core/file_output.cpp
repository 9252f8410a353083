#include "core/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace quorvane {

namespace fs = std::filesystem;

namespace {

constexpr int MAX_LINKS = 40;  // as the kernel's own limit on a path's links

std::string system_reason(int error) { return std::strerror(error); }

// Where a path's chain of symbolic links ends; the last target need not
// exist yet (a dangling link names the file to create).
std::optional<fs::path> final_target(fs::path path, std::string& reason) {
    for (int hops = 0; hops < MAX_LINKS; ++hops) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            reason = error.message();
            return std::nullopt;
        }
        if (!fs::is_symlink(status)) return path;
        const fs::path next = fs::read_symlink(path, error);
        if (error) {
            reason = error.message();
            return std::nullopt;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    reason = system_reason(ELOOP);
    return std::nullopt;
}

std::optional<std::string> write_in_place(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return system_reason(errno);
    const bool written = write_fully(fd, bytes);
    const int error = errno;
    if (::close(fd) != 0 && written) return system_reason(errno);
    if (!written) return system_reason(error);
    return std::nullopt;
}

std::optional<std::string> replace_atomically(const fs::path& target, std::string_view bytes,
                                              std::optional<mode_t> keep_mode) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code error;
    if (!fs::is_directory(folder, error)) return "the folder " + folder.string() + " does not exist";

    // The file's own name may already be as long as a name can be: the
    // temporary one keeps only as much of it as leaves room for its suffix.
    std::string name = target.filename().string();
    const std::string suffix = ".part-" + std::to_string(::getpid());
    constexpr std::size_t ROOM = NAME_MAX - 1 - 4;  // the leading '.', and "-" with up to 3 digits of attempt
    if (name.size() + suffix.size() > ROOM) {
        name.resize(ROOM - suffix.size());
        // Never half a UTF-8 sequence: it would show as garbage while the file is written.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    const std::string base = "." + name + suffix;
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = folder / (base + "-" + std::to_string(attempt));
        // 0666 and the umask, as any newly written file of the user.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return system_reason(errno);
    }
    if (fd < 0) return std::string("no free temporary name beside it");

    // A file replaced keeps who may read it.
    bool written = (!keep_mode || ::fchmod(fd, *keep_mode) == 0) && write_fully(fd, bytes) && ::fsync(fd) == 0;
    int failure = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        failure = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return system_reason(failure == 0 ? EIO : failure);
    }
    return std::nullopt;
}

}  // namespace

bool write_fully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<std::string> write_output_file(const std::string& path, std::string_view bytes) {
    if (path.empty()) return std::string("no file name was given");
    if (path == "-") {
        if (!write_fully(STDOUT_FILENO, bytes)) return system_reason(errno);
        return std::nullopt;
    }
    // stat() follows links as open() will, /proc's magic ones (/dev/stdout) included.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return system_reason(errno);
        // A new name, or a link to one: created where the chain of links ends.
        std::string reason;
        const std::optional<fs::path> target = final_target(fs::path(path), reason);
        if (!target) return reason;
        return replace_atomically(*target, bytes, std::nullopt);
    }
    if (S_ISDIR(info.st_mode)) return system_reason(EISDIR);
    if (S_ISREG(info.st_mode)) {
        std::error_code error;
        const fs::path target = fs::canonical(path, error);
        if (error) return error.message();
        return replace_atomically(target, bytes, info.st_mode & 07777);
    }
    // A FIFO, a terminal, /dev/null: whatever reads it expects the bytes, not a new file.
    return write_in_place(path, bytes);
}

}  // namespace quorvane
