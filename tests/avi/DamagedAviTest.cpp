// Damaged and hostile AVI files, made at test time from the fixtures and
// with the ffmpeg tool: each fails with the error of its step, quickly,
// and without a word from the libraries on the terminal.

#include "tests/avifile/AviFixtures.h"

#include "avi/QxAVIImage.h"
#include "platform/core/Exception.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using avitest::Fixture;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path TempPath(const std::string& name)
{
    return fs::temp_directory_path() / ("glintara-" + std::to_string(::getpid()) + "-" + name);
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Where a four-character code first stands in the file.
std::size_t Find(const Bytes& bytes, const char* code)
{
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t at = text.find(code);
    if (at == std::string::npos)
        throw std::runtime_error(std::string("no ") + code + " in the fixture");
    return at;
}

void Put32(Bytes& bytes, std::size_t at, std::int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// A video made by the ffmpeg tool from its test source, 32 x 24, 3 frames;
// fails the test loudly when the tool is missing.
fs::path MakeVideo(const std::string& name, const std::string& codecArguments)
{
    const fs::path path = TempPath(name);
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=32x24:rate=5 "
                                "-frames:v 3 " + codecArguments + " '" + path.string() + "'";
    if (std::system(command.c_str()) != 0 || !fs::exists(path))
        throw std::runtime_error("ffmpeg could not make " + path.string());
    return path;
}

std::string LoadError(const fs::path& path)
{
    TQxAVIImage image;
    try {
        image.LoadFromFilePath(path.string());
    } catch (const Exception& error) {
        return error.Message();
    }
    return "loaded " + std::to_string(image.PixelWidth()) + " x " + std::to_string(image.PixelHeight());
}

// Bytes this process has read from files so far.
std::int64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    throw std::runtime_error("no rchar in /proc/self/io");
}

// What the process writes to its standard error while run runs.
template <typename Run>
std::string StandardErrorOf(Run run)
{
    const fs::path path = TempPath("stderr.txt");
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    run();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return text;
}

} // namespace

// The picture's size is the frame header's; one that no bitmap can have
// stops the load before any frame is decoded.
TEST(DamagedAvi, FrameHeadersWithoutADrawableSizeFailToStartDecompression)
{
    const Bytes original = testfiles::ReadFile(Fixture("bgr24.avi"));
    const std::size_t header = Find(original, "strf") + 8;
    struct Case {
        std::int32_t width, height;
    };
    const Case cases[] = {
        {0, 20}, {30, 0}, {-30, 20}, {0x7FFFFFFF, 0}, {(1 << 29) + 1, 1}, {1, (1 << 29) + 1},
    };
    const fs::path path = TempPath("header.avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Bytes bytes = original;
        Put32(bytes, header + 4, c.width);
        Put32(bytes, header + 8, c.height);
        WriteFile(path, bytes);
        EXPECT_EQ(LoadError(path), "Failed to start AVI decompression");
    }
    fs::remove(path);
    const fs::path kept = testfiles::DataPath("hostile/avi-frame-2147483647x0.avi");
    testfiles::ReadFile(kept);
    EXPECT_EQ(LoadError(kept), "Failed to start AVI decompression");
}

TEST(DamagedAvi, UnknownCodecsAndCutFilesFailWithTheirStep)
{
    const fs::path unknown = MakeVideo("unknown.avi", "-c:v mpeg4 -vtag QQQQ -strict unofficial");
    EXPECT_EQ(LoadError(unknown), "Failed to start AVI decompression");

    // Cut in the middle of frame 0 (2304 bytes of pixels).
    const fs::path cut = MakeVideo("cut.avi", "-c:v rawvideo -pix_fmt bgr24");
    Bytes bytes = testfiles::ReadFile(cut);
    bytes.resize(Find(bytes, "movi") + 4 + 8 + 1000);
    WriteFile(cut, bytes);
    EXPECT_EQ(LoadError(cut), "Failed to decompress AVI frame");
    fs::remove(unknown);
    fs::remove(cut);
}

// A valid header followed by half a gigabyte of nothing (a sparse file):
// the demuxer gives up after a bounded read instead of searching it all.
TEST(DamagedAvi, AHugeFileWithoutFramesIsNotReadToTheEnd)
{
    Bytes bytes = testfiles::ReadFile(Fixture("bgr24.avi"));
    bytes.resize(Find(bytes, "movi") + 4);
    const fs::path path = TempPath("sparse.avi");
    WriteFile(path, bytes);
    fs::resize_file(path, std::uintmax_t{512} << 20);
    const std::int64_t before = BytesRead();
    const std::string error = LoadError(path);
    const std::int64_t read = BytesRead() - before;
    fs::remove(path);
    EXPECT_NE(error.rfind("Failed to", 0), std::string::npos) << error;
    EXPECT_LT(read, std::int64_t{64} << 20);
}

namespace {

// The most address space the process has held so far, in KiB.
std::int64_t PeakAddressSpaceKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmPeak:", 0) == 0)
            return std::stoll(line.substr(7));
    return -1;
}

} // namespace

// A header chunk whose size field holds four letters (1.67 GB) in a file of
// 917 bytes: the open fails without FFmpeg reserving that much.
TEST(DamagedAvi, AChunkSizeBeyondAnyHonestFileAllocatesNothingLikeIt)
{
    const fs::path path = testfiles::DataPath("hostile/avi-chunk-size-from-fourcc.avi");
    testfiles::ReadFile(path);
    const std::int64_t before = PeakAddressSpaceKiB();
    EXPECT_EQ(LoadError(path), "Failed to open AVI file");
    EXPECT_LT(PeakAddressSpaceKiB() - before, std::int64_t{1} << 20);
}

// FFmpeg reports some damage at its fatal level; the viewer shows only its
// own error.
TEST(DamagedAvi, TheLibrariesSayNothingOnTheTerminal)
{
    const fs::path path = MakeVideo("empty-jpeg.avi", "-c:v mjpeg");
    Bytes bytes = testfiles::ReadFile(path);
    // Every frame keeps its size but loses its JPEG data; the index stays.
    const std::size_t index = Find(bytes, "idx1");
    std::uint32_t size = 0;
    for (std::size_t at = Find(bytes, "movi") + 4; at + 8 <= index; at += 8 + size + (size & 1)) {
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "00dc", 4) == 0)
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8), std::min<std::size_t>(size, index - at - 8), 0);
    }
    WriteFile(path, bytes);
    std::string error;
    const std::string printed = StandardErrorOf([&] { error = LoadError(path); });
    fs::remove(path);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(error, "Failed to decompress AVI frame");
}
