/*
 * Keeps one font file path and face index in a four-line text file: a fixed first line, a stamp,
 * the index and the path. The stamp joins the fontconfig environment variables with the
 * modification time and size of each configuration file or folder and of the face file. A read
 * rebuilds the stamp, and any difference or a missing face file makes it answer nothing. Writing
 * goes to a side file named with the process id, which is then renamed over the target.
 */
#include "platform/gdi/detail/RememberedFace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace gdi::detail {

namespace {

constexpr const char* FirstLine = "glintara dialog face 1";

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Where fontconfig looks for a user's own configuration.
std::filesystem::path UserConfigFolder()
{
    const std::string config = Environment("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/')
        return std::filesystem::path(config) / "fontconfig";
    const std::string home = Environment("HOME");
    return home.empty() ? std::filesystem::path() : std::filesystem::path(home) / ".config" / "fontconfig";
}

// Appends "path sec.nsec size;" when stat succeeds and "path none;" otherwise, an empty path
// included. A folder is stamped by its own times, which move when entries are added, removed or
// renamed.
void AddFile(std::string& stamp, const std::filesystem::path& path)
{
    struct stat status {};
    stamp += path.string();
    if (!path.empty() && stat(path.c_str(), &status) == 0)
        stamp += ' ' + std::to_string(status.st_mtim.tv_sec) + '.' + std::to_string(status.st_mtim.tv_nsec) + ' ' +
                 std::to_string(status.st_size);
    else
        stamp += " none";
    stamp += ';';
}

// The settings and files that decide what fontconfig matches, as they are
// now, and the face's own file: a change to any of them ends the face's
// remembrance. (A font added elsewhere that would now be preferred is
// caught by the configuration read beside: it remembers the new face.)
std::string Stamp(const std::string& faceFile)
{
    std::string stamp;
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"})
        stamp += std::string(name) + '=' + Environment(name) + ';';
    AddFile(stamp, "/etc/fonts/fonts.conf");
    AddFile(stamp, "/etc/fonts/local.conf");
    AddFile(stamp, "/etc/fonts/conf.d");
    const std::filesystem::path user = UserConfigFolder();
    AddFile(stamp, user.empty() ? user : user / "fonts.conf");
    AddFile(stamp, user.empty() ? user : user / "conf.d");
    const std::string home = Environment("HOME");
    AddFile(stamp, home.empty() ? std::filesystem::path() : std::filesystem::path(home) / ".fonts.conf");
    AddFile(stamp, faceFile);
    return stamp;
}

} // namespace

std::filesystem::path RememberedFacePath()
{
    const std::string cache = Environment("XDG_CACHE_HOME");
    if (!cache.empty() && cache.front() == '/')
        return std::filesystem::path(cache) / "glintara" / "dialog-face";
    const std::string home = Environment("HOME");
    if (home.empty())
        return {};
    return std::filesystem::path(home) / ".cache" / "glintara" / "dialog-face";
}

std::optional<RememberedFace> ReadRememberedFace(const std::filesystem::path& path)
{
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path);
    std::string first, stamp, index;
    RememberedFace face;
    if (!std::getline(in, first) || first != FirstLine || !std::getline(in, stamp) || !std::getline(in, index) ||
        !std::getline(in, face.file) || face.file.empty() || face.file.front() != '/')
        return std::nullopt;
    try {
        std::size_t used = 0;
        // stoi throws on text that is no number or does not fit in an int. used must cover the
        // whole line, so "3x" is refused, as is a negative index.
        face.index = std::stoi(index, &used);
        if (used != index.size() || face.index < 0)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A stamp written while the face file was missing would still match a fresh one, since both
    // say "none"; the second test refuses it.
    if (stamp != Stamp(face.file) || stamp.find(face.file + " none;") != std::string::npos)
        return std::nullopt;
    return face;
}

void RememberFace(const std::filesystem::path& path, const RememberedFace& face)
{
    // A newline in the path would split it across lines and break the four-line layout.
    if (path.empty() || face.file.empty() || face.file.find('\n') != std::string::npos)
        return;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // The process id keeps two processes writing at once from sharing one side file.
    const std::filesystem::path aside = path.string() + "." + std::to_string(getpid());
    {
        std::ofstream out(aside, std::ios::trunc);
        out << FirstLine << '\n' << Stamp(face.file) << '\n' << face.index << '\n' << face.file << '\n';
        // flush also fails when the side file could not be opened; the target is then left as it
        // was.
        if (!out.flush()) {
            std::filesystem::remove(aside, error);
            return;
        }
    }
    // A failed rename leaves the old target in place and removes the side file.
    std::filesystem::rename(aside, path, error);
    if (error)
        std::filesystem::remove(aside, error);
}

} // namespace gdi::detail
