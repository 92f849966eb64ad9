// Every file in tests/data/hostile/ is loaded by its extension and drawn, as
// the viewer would, by picdump in a child process of its own: it must end
// within a time cap, under a memory cap, with a drawing or with the clear
// error its row names, and without a sanitizer report. Each file needs a row
// here and a line in the folder's README.

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// What drawing a file must come to: an empty error means a drawing.
struct HostileCase {
    const char* file;
    const char* error;
};

const HostileCase HostileCases[] = {
    {"avi-chunk-size-from-fourcc.avi", "error: Exception: Failed to open AVI file"},
    {"avi-frame-2147483647x0.avi", "error: Exception: Failed to start AVI decompression"},
    {"avi-mpeg4-frames-beyond-the-header.avi", "error: Exception: Failed to start AVI decompression"},
    {"emf_frame_beyond_32_bits.emf", "error: EInvalidGraphic: Metafile is not valid"},
    {"gif-empty-first-frame-loop-forever.gif", "error: EInvalidGraphic: The picture has no size to render"},
    {"gif-compose-beside-playing-painter.gif", ""},
    {"gif-restore-without-snapshot.gif", ""},
    // Drawn at its own size, it asks for a bitmap beyond the size limit.
    {"huge_placeable_32767.wmf", "error: EOutOfResources: The parameter is incorrect."},
};

// Generous for a sanitizer build on a loaded machine; a hang runs for ever.
constexpr auto TimeCap = std::chrono::seconds(60);
// Peak resident memory of the loading process. The sanitizer's own shadow
// and quarantine count here too; a file that makes the loader reserve what
// its size does not need goes far beyond.
constexpr long MemoryCapKiB = 512 * 1024;

fs::path HostileFolder() { return testfiles::DataPath("hostile"); }

struct Outcome {
    bool finished = false;
    int exitCode = -1;
    int signal = 0;
    long peakKiB = 0;
    bool drew = false;
    std::string output;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs picdump on the file in its own process group, its output in a file;
// kills the group when it takes longer than the cap. An animation is played
// through its first pass, frame by frame, as the viewer shows it; any other
// picture is drawn once.
Outcome DrawInChild(const fs::path& file, const fs::path& work)
{
    const bool animation = file.extension() == ".gif";
    const fs::path ppm = animation ? work / "000.ppm" : work / "out.ppm";
    const fs::path log = work / "output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string program = PICDUMP_PATH, command = animation ? "frames" : "render", in = file.string(),
                out = animation ? work.string() : ppm.string();
    char* argv[] = {program.data(), command.data(), in.data(), out.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    Outcome outcome;
    if (spawned != 0) {
        outcome.output = "cannot start " + program;
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + TimeCap;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            outcome.output = ReadAll(log);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    outcome.finished = true;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.peakKiB = usage.ru_maxrss;
    outcome.output = ReadAll(log);
    outcome.drew = fs::exists(ppm);
    return outcome;
}

bool HasSanitizerReport(const std::string& output)
{
    return output.find("Sanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos;
}

class HostileFiles : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFiles, EndsWithADrawingOrItsError)
{
    const HostileCase& c = GetParam();
    const fs::path file = HostileFolder() / c.file;
    ASSERT_TRUE(fs::is_regular_file(file)) << "missing fixture " << file;
    const fs::path work = fs::path(testing::TempDir()) / ("hostile-" + std::string(c.file));
    fs::create_directories(work);

    const Outcome outcome = DrawInChild(file, work);
    ASSERT_TRUE(outcome.finished) << c.file << " still ran after " << TimeCap.count() << " s\n" << outcome.output;
    EXPECT_EQ(outcome.signal, 0) << outcome.output;
    EXPECT_FALSE(HasSanitizerReport(outcome.output)) << outcome.output;
    EXPECT_LE(outcome.peakKiB, MemoryCapKiB) << c.file << " took " << outcome.peakKiB / 1024 << " MiB";
    const std::string firstLine = outcome.output.substr(0, outcome.output.find('\n'));
    if (*c.error == '\0') {
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_TRUE(outcome.drew) << "no drawing written";
    } else {
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        EXPECT_EQ(firstLine, c.error);
    }
    fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFiles, ::testing::ValuesIn(HostileCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.file; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The files named in the first column of the README's table (rows of
// files made at test time name their test in parentheses instead).
std::set<std::string> ReadmeFiles()
{
    std::set<std::string> files;
    std::istringstream readme(testfiles::ReadText(HostileFolder() / "README.md"));
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| ", 0) != 0)
            continue;
        const std::string first = line.substr(2, line.find(" |", 2) - 2);
        if (first != "file" && first.find('(') == std::string::npos && first.find("---") == std::string::npos)
            files.insert(first);
    }
    return files;
}

// A file added without its row or README line, or a row whose file has
// gone, fails here.
TEST(HostileFolder, EveryFileHasARowAndAReadmeLine)
{
    std::set<std::string> onDisk;
    for (const auto& entry : fs::directory_iterator(HostileFolder()))
        if (entry.path().filename() != "README.md")
            onDisk.insert(entry.path().filename().string());
    std::set<std::string> inTable;
    for (const HostileCase& c : HostileCases)
        inTable.insert(c.file);
    EXPECT_EQ(inTable, onDisk) << "the table above and tests/data/hostile/ differ";
    EXPECT_EQ(ReadmeFiles(), onDisk) << "the README's table and tests/data/hostile/ differ";
}

} // namespace
