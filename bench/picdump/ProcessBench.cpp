// Whole-process loads: `picdump info FILE` against a small Qt program that
// reads the same file with QImageReader, each started under /usr/bin/time -v
// several times in turns; the medians of its figures are compared. The
// files are a 1 x 1 GIF (the cost of starting) and 12-megapixel GIF, PNG
// and JPEG photographs, made here before anything is timed.

#include "bench/Summary.h"
#include "tests/graphics/JpegEncode.h"

#include <gif_lib.h>
#include <png.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The spawned /usr/bin/time gets this process's environment.
extern char** environ;

namespace {

// An odd count, so Median picks the true middle run: index 4 of 9.
constexpr int RunCount = 9;
constexpr int PictureWidth = 4000, PictureHeight = 3000;

using Bytes = std::vector<std::uint8_t>;

// Smooth light with sensor noise, as a photograph has.
Bytes PhotoRgb()
{
    Bytes rgb(static_cast<std::size_t>(PictureWidth) * PictureHeight * 3);
    std::uint32_t noise = 7;
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // Shade spans 120 ± 60 ± 30, so 30..210 before scaling.
            const double shade = 120 + 60 * std::sin(x * 0.0021) * std::cos(y * 0.0017) + 30 * std::sin((x + y) * 0.011);
            for (int c = 0; c < 3; ++c) {
                // noise >> 29 gives 0..7; channel scales 0.7, 0.85 and 1.0 plus 20 per channel;
                // shade 210 on channel 2 gives 210 + 7 + 40 = 257, clamped to 255.
                const int v = static_cast<int>(shade * (0.7 + 0.15 * c)) + static_cast<int>(noise >> 29) + 20 * c;
                rgb[(static_cast<std::size_t>(y) * PictureWidth + x) * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
        }
    return rgb;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // The temporary ofstream is flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// One frame over a 256-grey table; each pixel the mean of its channels.
void WriteGif(const std::string& path, int width, int height, const Bytes& rgb)
{
    int error = 0;
    // With existence testing off, an existing file is overwritten.
    GifFileType* file = EGifOpenFileName(path.c_str(), false, &error);
    if (!file)
        throw std::runtime_error("cannot write " + path);
    std::vector<GifColorType> greys(256);
    for (int i = 0; i < 256; ++i)
        greys[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i),
                                              static_cast<GifByteType>(i)};
    // The map is built from greys, so grey i has the colour (i, i, i); it is freed after the file
    // is closed.
    ColorMapObject* palette = GifMakeMapObject(256, greys.data());
    EGifPutScreenDesc(file, width, height, 8, 0, palette);
    // One frame over the whole screen, not interlaced, with no local map, so the global greys
    // apply.
    EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // The sum is an int, at most 765, so it cannot overflow; (200, 100, 30) becomes 110.
            row[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((p[0] + p[1] + p[2]) / 3);
        }
        EGifPutLine(file, row.data(), width);
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(palette);
}

void WritePng(const std::string& path, const Bytes& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = PictureWidth;
    image.height = PictureHeight;
    image.format = PNG_FORMAT_RGB;
    // Row stride 0 lets libpng work out the row length from the width and the RGB format.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path);
}

// The figures /usr/bin/time -v reports of one run; CPU time comes from the
// same wait4 accounting, in microseconds rather than its hundredths.
struct Figures {
    double cpuMs = 0;
    double wallMs = 0;
    double residentMiB = 0;
    double minorFaults = 0;
};

// Parses the number just after label; atof stops at the line end, and a missing label yields 0.
double Field(const std::string& report, const std::string& label)
{
    const std::size_t at = report.find(label);
    if (at == std::string::npos)
        return 0;
    return std::atof(report.c_str() + at + label.size());
}

// Reads h:mm:ss or m:ss as a sum in base 60: "0:01.23" gives 1.23 s, so 1230 ms, and "1:02:03.5"
// gives 3723.5 s.
double WallMs(const std::string& report)
{
    const std::string label = "Elapsed (wall clock) time (h:mm:ss or m:ss): ";
    const std::size_t at = report.find(label);
    if (at == std::string::npos)
        return 0;
    std::istringstream text(report.substr(at + label.size()));
    double seconds = 0, part = 0;
    char colon = 0;
    text >> part;
    seconds = part;
    // Stops at the first character that is not a colon followed by a number, such as the newline.
    while (text.get(colon) && colon == ':' && text >> part)
        seconds = seconds * 60 + part;
    return seconds * 1000;
}

Figures Run(const std::vector<std::string>& command)
{
    // One fixed report path, overwritten by each run; runs never overlap because each is waited
    // for.
    const std::string reportPath = std::filesystem::temp_directory_path() / "glintara-process-bench.time";
    // -o sends the report to a file so it cannot mix with the measured program's own output.
    std::vector<std::string> args = {"/usr/bin/time", "-v", "-o", reportPath};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    // The pointers point into args, which outlives the spawn and the wait.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The measured program's stdout goes to /dev/null, so printing reaches no terminal.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the absolute path in argv[0] is needed.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start /usr/bin/time");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // The usage wait4 returns for time also counts the program it waited for.
    wait4(pid, &status, 0, &usage);
    // time exits with the program's own status, so a failed load throws here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command.front() + " " + command.back());
    std::ifstream in(reportPath);
    const std::string report((std::istreambuf_iterator<char>(in)), {});
    // For example, 1 s and 250000 µs give 1250 ms.
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    Figures f;
    f.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    f.wallMs = WallMs(report);
    f.residentMiB = Field(report, "Maximum resident set size (kbytes): ") / 1024;
    f.minorFaults = Field(report, "Minor (reclaiming a frame) page faults: ");
    return f;
}

// Takes the values by copy so that sorting leaves the caller's list alone.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Medians {
    double cpuMs, wallMs, residentMiB, minorFaults;
};

// Each figure's median is taken separately, so the four may come from different runs.
Medians MedianOf(const std::vector<Figures>& runs)
{
    std::vector<double> cpu, wall, resident, faults;
    for (const Figures& f : runs) {
        cpu.push_back(f.cpuMs);
        wall.push_back(f.wallMs);
        resident.push_back(f.residentMiB);
        faults.push_back(f.minorFaults);
    }
    return {Median(cpu), Median(wall), Median(resident), Median(faults)};
}

void Compare(const std::string& measure, const std::string& file, double goal)
{
    // These warm-up runs are discarded.
    Run({PICDUMP, "info", file});  // warm the file cache for both
    Run({QT_READER, file});
    std::vector<Figures> ours, theirs;
    // The two programs alternate, so a slow spell on the machine falls on both alike.
    for (int i = 0; i < RunCount; ++i) {
        ours.push_back(Run({PICDUMP, "info", file}));
        theirs.push_back(Run({QT_READER, file}));
    }
    const Medians a = MedianOf(ours), b = MedianOf(theirs);
    std::printf("%s (%s), medians of %d runs:\n", measure.c_str(), std::filesystem::path(file).filename().c_str(), RunCount);
    std::printf("  %-12s %9s %9s %12s %12s\n", "", "CPU ms", "wall ms", "max RSS MiB", "minor faults");
    std::printf("  %-12s %9.1f %9.0f %12.1f %12.0f\n", "picdump", a.cpuMs, a.wallMs, a.residentMiB, a.minorFaults);
    std::printf("  %-12s %9.1f %9.0f %12.1f %12.0f\n", "QImageReader", b.cpuMs, b.wallMs, b.residentMiB, b.minorFaults);
    std::printf("  ratio CPU %.2f, wall %.2f, resident %.2f (goal on CPU time <= %g)\n", a.cpuMs / b.cpuMs,
                a.wallMs / b.wallMs, a.residentMiB / b.residentMiB, goal);
    // The goal is judged on the CPU-time ratio only, where below 1 means picdump used less.
    ReportGoal(measure, goal, a.cpuMs / b.cpuMs);
}

} // namespace

int main()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "glintara-process-bench";
    std::filesystem::create_directories(folder);
    const std::string tiny = folder / "tiny.gif", gif = folder / "photo.gif", png = folder / "photo.png",
                      jpeg = folder / "photo.jpg";
    // One black pixel, whose grey mean is 0.
    const Bytes one = {0, 0, 0};
    WriteGif(tiny, 1, 1, one);
    const Bytes rgb = PhotoRgb();
    WriteGif(gif, PictureWidth, PictureHeight, rgb);
    WritePng(png, rgb);
    WriteFile(jpeg, EncodeJpeg(rgb, PictureWidth, PictureHeight, {"photo", 3, JCS_YCbCr, false}, 90));

    // The goals are upper limits on picdump's CPU time over QImageReader's; the 1 x 1 file is
    // allowed 1.3.
    Compare("picdump info of a 1 x 1 GIF vs QImageReader", tiny, 1.3);
    Compare("whole-process load, 12 MP GIF vs QImageReader", gif, 0.30);
    Compare("whole-process load, 12 MP PNG vs QImageReader", png, 0.50);
    Compare("whole-process load, 12 MP JPEG vs QImageReader", jpeg, 0.50);
    // Removes the generated pictures and the folder.
    std::filesystem::remove_all(folder);
    return 0;
}
