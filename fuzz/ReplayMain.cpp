// Replay driver for fuzz targets built without libFuzzer. Runs every file
// named on the command line (or every file in a named folder) through the
// target, then truncations and deterministic byte flips of each, so that a
// sanitizer build of the test suite exercises the decoder's error paths.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run(const std::vector<std::uint8_t>& bytes)
{
    // A copy of exactly the right size, so reads past the end are caught.
    std::vector<std::uint8_t> copy(bytes);
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

// Mutations per input: the corpus as a whole gets about the same number of
// runs however many files a campaign has merged into it, so that the smoke
// run stays short.
constexpr int MutationBudget = 4000;
constexpr int MinMutations = 8;
constexpr int MaxMutations = 64;

void replay(const std::vector<std::uint8_t>& bytes, int mutations)
{
    run(bytes);
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, bytes.size() / 4, bytes.size() / 2,
                            bytes.size() * 3 / 4, bytes.size() > 1 ? bytes.size() - 1 : 0}) {
        if (cut < bytes.size())
            run(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(bytes.size());
    for (int round = 0; round < mutations && !bytes.empty(); ++round) {
        std::vector<std::uint8_t> mutated(bytes);
        for (int flips = 0; flips < 1 + round % 4; ++flips) {
            state = state * 1664525u + 1013904223u;
            std::size_t at = state % mutated.size();
            state = state * 1664525u + 1013904223u;
            mutated[at] = (round % 3 == 0) ? static_cast<std::uint8_t>(state >> 24)
                                           : static_cast<std::uint8_t>(mutated[at] ^ (1u << (state >> 29)));
        }
        run(mutated);
    }
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files named on the command line, or the files in a named folder.
// A seed corpus that is missing or empty is a broken checkout: replaying
// nothing must never pass as a clean run.
std::vector<std::filesystem::path> inputs(const std::filesystem::path& arg)
{
    std::vector<std::filesystem::path> found;
    if (std::filesystem::is_directory(arg)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
            if (entry.is_regular_file() && entry.file_size() > 0)
                found.push_back(entry.path());
    } else if (std::filesystem::is_regular_file(arg) && std::filesystem::file_size(arg) > 0) {
        found.push_back(arg);
    }
    if (found.empty()) {
        std::fprintf(stderr, "no seed input in %s\n", arg.c_str());
        std::exit(1);
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder or file>...\n", argv[0]);
        return 1;
    }
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i)
        for (auto& path : inputs(argv[i]))
            files.push_back(std::move(path));
    const int mutations = std::clamp(MutationBudget / static_cast<int>(files.size()), MinMutations, MaxMutations);
    for (const auto& path : files)
        replay(readFile(path), mutations);
    std::printf("replayed %zu inputs with truncations and %d mutations each\n", files.size(), mutations);
    return 0;
}
