// Replay driver for fuzz targets built without libFuzzer. Runs every file
// named on the command line (or every file in a named folder) through the
// target, then truncations and deterministic byte flips of each, so that a
// sanitizer build of the test suite exercises the decoder's error paths.
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

void replay(const std::vector<std::uint8_t>& bytes)
{
    run(bytes);
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, bytes.size() / 4, bytes.size() / 2,
                            bytes.size() * 3 / 4, bytes.size() > 1 ? bytes.size() - 1 : 0}) {
        if (cut < bytes.size())
            run(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(bytes.size());
    for (int round = 0; round < 64 && !bytes.empty(); ++round) {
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
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t files = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    replay(readFile(entry.path()));
                    ++files;
                }
            }
        } else {
            replay(readFile(arg));
            ++files;
        }
    }
    std::printf("replayed %zu inputs with truncations and mutations\n", files);
    return files > 0 ? 0 : 1;
}
