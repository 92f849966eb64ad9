/*
 * Walks a source tree and checks each include line of every .h, .cpp and .c file against the
 * module the file belongs to, which is the module with the longest folder prefix of the file's
 * path. Angle-bracket includes are checked only for Qt and for the libraries kept inside one
 * module's folders; a module may include Qt only when its entry says so. Quoted includes are
 * resolved to a file of the tree and must land in the same module or in one the module names.
 * Sources in a folder that no module names give one violation per folder. The result is sorted, so
 * a caller can compare it with an expected list.
 */
#include "IncludeRules.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace layering {
namespace {

// A module is named by its folder relative to the root, without a trailing slash. mayInclude holds
// other modules' folders; includes within the module itself pass without being listed.
// mayIncludeQt concerns angle-bracket Qt headers only.
struct Module {
    std::string folder;
    std::set<std::string> mayInclude;
    bool mayIncludeQt = false;
};

// Every module above these three may include all of them.
const std::set<std::string> PlatformBelowUi = {"platform/core", "platform/gdi", "platform/graphics"};
// No engine's list names another engine, so an include from one engine into another is reported,
// as png including gif is in the layering test.
const std::set<std::string> Engines = {"gif", "png", "avi"};

std::set<std::string> Join(std::initializer_list<std::set<std::string>> sets)
{
    std::set<std::string> all;
    for (const auto& set : sets)
        all.insert(set.begin(), set.end());
    return all;
}

// Lowest layer first. The engines never include one another.
const std::vector<Module>& Modules()
{
    // Built once, on the first call. ModuleOf hands out pointers into this vector, and they stay
    // valid because the vector never changes. product is what app may include: every module here
    // except app, tools, tests, bench and fuzz.
    static const std::vector<Module> modules = [] {
        const std::set<std::string> product =
            Join({PlatformBelowUi, Engines, {"platform/avifile", "platform/ui", "dialogs"}});
        return std::vector<Module>{
            {"platform/core", {}},
            {"platform/gdi", {"platform/core"}},
            {"platform/graphics", {"platform/core", "platform/gdi"}},
            {"platform/avifile", PlatformBelowUi},
            {"gif", PlatformBelowUi},
            {"png", PlatformBelowUi},
            {"avi", Join({PlatformBelowUi, {"platform/avifile"}})},
            {"platform/ui", Join({PlatformBelowUi, {"platform/avifile"}}), true},
            {"dialogs", Join({PlatformBelowUi, Engines, {"platform/avifile", "platform/ui"}}), true},
            {"app", product, true},
            {"tools", Join({product, {"app"}}), true},
            {"tests", Join({product, {"app", "tools", "tests"}}), true},
            {"bench", Join({product, {"app", "tests"}}), true},
            {"fuzz", Join({product, {"tests"}}), true},
        };
    }();
    return modules;
}

// Hidden folders and build trees hold no sources of the product.
bool IsSkipped(const fs::path& folder)
{
    const std::string name = folder.filename().string();
    // A folder holding CMakeCache.txt counts as a build tree whatever its name. Only the exact
    // name "build" is skipped by name, so "build-debug" is skipped only when it has that file.
    return name.starts_with(".") || name == "build" || fs::exists(folder / "CMakeCache.txt");
}

bool IsSource(const fs::path& path)
{
    const std::string extension = path.extension().string();
    // Files with other extensions, such as .hpp, are neither checked nor counted toward unknown
    // folders.
    return extension == ".h" || extension == ".cpp" || extension == ".c";
}

std::string Relative(const fs::path& path, const fs::path& root)
{
    // Purely lexical: "a/../b/x.h" under root becomes "b/x.h" with forward slashes. Symlinks are
    // not followed, so paths must start with the same spelling of the root, which CheckIncludes
    // gets by making the root canonical.
    return path.lexically_normal().lexically_relative(root).generic_string();
}

// The module a path inside root belongs to: the longest folder that it
// starts with.
const Module* ModuleOf(const std::string& relative)
{
    const Module* best = nullptr;
    // The added slash keeps "platform/corelib/x.h" from counting as platform/core. A path that
    // matches no folder, such as "x.cpp" at the root, gives nullptr.
    for (const Module& module : Modules())
        if (relative.starts_with(module.folder + "/") &&
            (best == nullptr || module.folder.size() > best->folder.size()))
            best = &module;
    return best;
}

// Libraries that live in a module loaded on first use: only the module's
// own folder includes them (and the tests, benchmarks and fuzz targets,
// which may compare against them).
struct ModuleLibrary {
    std::regex header;
    std::string name;
    std::vector<std::string> folders;
};

const std::vector<ModuleLibrary>& ModuleLibraries()
{
    // The FFmpeg pattern matches include paths that start with libav or libsw letters and a slash,
    // such as libavcodec/avcodec.h. The Qt Multimedia pattern matches its folder or names such as
    // QAudioSink and QMediaDevices. Folder prefixes end in a slash and are compared with the
    // including file's relative path.
    static const std::vector<ModuleLibrary> libraries = {
        {std::regex(R"(^(libav[a-z]*|libsw[a-z]*)/)"), "FFmpeg",
         {"platform/avifile/engine/", "tests/", "bench/", "fuzz/"}},
        {std::regex(R"(^(QtMultimedia/|QAudio|QMedia|QVideo|QSound|QCamera))"), "Qt Multimedia",
         {"platform/ui/sound/", "tests/", "bench/"}},
    };
    return libraries;
}

std::optional<Violation> ModuleLibraryOutsideItsModule(const std::string& file, const std::string& header)
{
    // A header that matches no pattern gives nullopt. A match whose file lies inside one of the
    // library's folders moves on to the next library. Example: platform/avifile/AviModule.cpp is
    // not under platform/avifile/engine/, so its include of libavcodec/avcodec.h is reported.
    for (const ModuleLibrary& library : ModuleLibraries()) {
        if (!std::regex_search(header, library.header))
            continue;
        const bool inside = std::any_of(library.folders.begin(), library.folders.end(),
                                        [&](const std::string& folder) { return file.starts_with(folder); });
        if (!inside)
            return library.name + " outside its module (" + header + ")";
    }
    return std::nullopt;
}

bool IsQtHeader(const std::string& header)
{
    // Matches names that begin with "Qt" or with Q and a capital, such as QWidget and
    // QtCore/QElapsedTimer. It also matches whole lower-case names starting with q and ending in
    // .h, such as qglobal.h; "queue" does not match, having no ".h". Qt Multimedia headers match
    // too.
    static const std::regex qt(R"(^(Qt|Q[A-Z]|q[a-z]+\.h$))");
    return std::regex_search(header, qt);
}

// A quoted include is looked up beside the including file first, then from
// the top of the tree, as the compiler does here.
std::optional<std::string> ResolveQuoted(const fs::path& file, const std::string& header, const fs::path& root)
{
    // In the layering test, the "Stream.h" included by Clock.cpp resolves beside it, to
    // platform/core/Stream.h.
    const fs::path beside = file.parent_path() / header;
    if (fs::exists(beside))
        return Relative(beside, root);
    if (fs::exists(root / header))
        return Relative(root / header, root);
    return std::nullopt;
}

void CheckFile(const fs::path& file, const Module& module, const fs::path& root, std::vector<Violation>& found)
{
    // Spaces are allowed around the '#', as in "  #  include <QtCore/QElapsedTimer>". Group 1 is
    // the opening delimiter and group 2 the header name.
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::ifstream in(file);
    std::string line;
    const std::string name = Relative(file, root);
    for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, include))
            continue;
        const std::string header = match[2];
        const std::string where = name + ":" + std::to_string(number) + ": ";
        // Because of the else, a Qt Multimedia header in a module without Qt is reported once, as
        // Qt, and the library check is skipped for it. Angle-bracket includes are never resolved
        // to files of the tree.
        if (match[1] == "<") {
            if (IsQtHeader(header) && !module.mayIncludeQt)
                found.push_back(where + module.folder + " includes Qt (" + header + ")");
            else if (const std::optional<Violation> outside = ModuleLibraryOutsideItsModule(name, header))
                found.push_back(where + *outside);
            continue;
        }
        const std::optional<std::string> target = ResolveQuoted(file, header, root);
        if (!target)
            continue; // generated at build time
        const Module* targetModule = ModuleOf(*target);
        // A target in no module, or in the including file's own module, passes.
        if (targetModule == nullptr || targetModule == &module)
            continue;
        // Example: png/PNGObject.cpp includes "gif/GIFImage.h"; gif is absent from png's list, so
        // this reports "png/PNGObject.cpp:1: png includes gif (gif/GIFImage.h)".
        if (!module.mayInclude.contains(targetModule->folder))
            found.push_back(where + module.folder + " includes " + targetModule->folder + " (" + header + ")");
    }
}

} // namespace

std::vector<Violation> CheckIncludes(const fs::path& tree)
{
    // Made canonical so that the iterator's paths start with the same root that Relative strips.
    const fs::path root = fs::canonical(tree);
    std::vector<Violation> found;
    // A set, so a folder holding many unknown sources yields one violation.
    std::set<std::string> unknownFolders;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator();
         ++entry) {
        const std::string relative = Relative(entry->path(), root);
        if (entry->is_directory() && IsSkipped(entry->path())) {
            // The skipped folder's sources are then never seen, not even as an unknown folder.
            entry.disable_recursion_pending();
            continue;
        }
        if (!entry->is_regular_file() || !IsSource(entry->path()))
            continue;
        const Module* module = ModuleOf(relative);
        if (module == nullptr) {
            // Example: "extra/Thing.cpp" records "extra", and a source directly under the root
            // records ".".
            unknownFolders.insert(entry->path().parent_path().lexically_relative(root).generic_string());
            continue;
        }
        CheckFile(entry->path(), *module, root, found);
    }
    for (const std::string& folder : unknownFolders)
        found.push_back(folder + ": sources in a folder the layering rules do not name");
    // Directory order is unspecified, so sorting keeps the list stable. Each message begins with a
    // path, so "extra: …" falls among the file messages by name.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace layering
