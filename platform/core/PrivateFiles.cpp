/*
 * Probes candidate paths in order, beside the program first, and returns the first that access()
 * accepts, normalised.
 */
#include "platform/core/PrivateFiles.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

std::string FindPrivateFile(const std::string& name, const std::string& buildPath, int accessMode)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    std::vector<fs::path> candidates{self.parent_path() / name};
#ifdef GLINTARA_PRIVATE_DIR
    candidates.push_back(self.parent_path() / GLINTARA_PRIVATE_DIR / name);
#endif
#ifdef GLINTARA_BUILD_DIR
    // The added slash keeps a folder whose name merely begins with the build directory's name from
    // counting as part of the build.
    if (!buildPath.empty() && self.string().starts_with(GLINTARA_BUILD_DIR "/"))
        candidates.emplace_back(buildPath);
#endif
    for (const fs::path& candidate : candidates)
        if (access(candidate.c_str(), accessMode) == 0)
            return candidate.lexically_normal();
    return {};
}
