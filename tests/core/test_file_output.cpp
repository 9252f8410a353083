// Where an output file may be replaced and where it must be written through.

#include "core/file_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-output-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(path); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path path;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(OutputFile, ANewNameOrARegularFileIsReplacedWholeWithNothingLeftBeside) {
    Scratch scratch;
    const fs::path file = scratch.path / "out.json";
    ASSERT_EQ(write_output_file(file.string(), "first, and longer"), std::nullopt);
    ASSERT_EQ(write_output_file(file.string(), "second"), std::nullopt);
    EXPECT_EQ(read_file(file), "second");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"out.json"});
}

TEST(OutputFile, ANameAsLongAsANameCanBeIsWrittenToo) {
    Scratch scratch;
    // The longest name the file system takes, of two-byte characters.
    std::string name = "x";
    while (name.size() + 4 < NAME_MAX) name += "\u00e9";
    name += ".txt";
    ASSERT_EQ(name.size(), static_cast<std::size_t>(NAME_MAX));
    const fs::path file = scratch.path / name;
    for (const char* bytes : {"first", "second"}) {
        ASSERT_EQ(write_output_file(file.string(), bytes), std::nullopt) << bytes;
        EXPECT_EQ(read_file(file), bytes);
    }
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{name});
}

TEST(OutputFile, AReplacedFileKeepsItsPermissions) {
    Scratch scratch;
    const fs::path file = scratch.path / "private.json";
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(write_output_file(file.string(), "new"), std::nullopt);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

struct LinkCase {
    const char* name;
    bool target_exists;
    bool relative;
};

class OutputThroughALink : public testing::TestWithParam<LinkCase> {};

TEST_P(OutputThroughALink, ReplacesTheTargetAndKeepsTheLink) {
    Scratch scratch;
    fs::create_directory(scratch.path / "real");
    const fs::path target = scratch.path / "real" / "report.json";
    if (GetParam().target_exists) std::ofstream(target) << "old target";
    const fs::path link = scratch.path / "report.json";
    fs::create_symlink(GetParam().relative ? fs::path("real/report.json") : target, link);

    ASSERT_EQ(write_output_file(link.string(), "through the link"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(read_file(target), "through the link");
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"real", "report.json"}));
}

INSTANTIATE_TEST_SUITE_P(Core, OutputThroughALink,
                         testing::Values(LinkCase{"to_a_file", true, false}, LinkCase{"dangling", false, false},
                                         LinkCase{"relative", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputFile, AFifoIsWrittenThroughAndStaysAFifo) {
    Scratch scratch;
    const fs::path fifo = scratch.path / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] { return read_file(fifo); });
    EXPECT_EQ(write_output_file(fifo.string(), "into the pipe"), std::nullopt);
    EXPECT_EQ(reader.get(), "into the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"pipe"});
}

TEST(OutputFile, ADeviceIsWrittenThroughAndNeverReplaced) {
    EXPECT_EQ(write_output_file("/dev/null", "discarded"), std::nullopt);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // A device that takes nothing: the failure is told, not hidden by a rename.
    const auto full = write_output_file("/dev/full", "no room");
    ASSERT_NE(full, std::nullopt);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(OutputFile, WhatCannotBeWrittenSaysWhy) {
    Scratch scratch;
    const auto missing = write_output_file((scratch.path / "no" / "such.json").string(), "x");
    ASSERT_NE(missing, std::nullopt);
    EXPECT_NE(missing->find("does not exist"), std::string::npos) << *missing;
    EXPECT_NE(write_output_file(scratch.path.string(), "x"), std::nullopt) << "a folder is no file";
    EXPECT_NE(write_output_file("", "x"), std::nullopt);
    EXPECT_TRUE(scratch.entries().empty());
}

}  // namespace
}  // namespace quorvane
