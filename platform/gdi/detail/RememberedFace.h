#pragma once
// Internal: the face fontconfig matched for the dialog face, remembered
// between runs. Reading the font configuration takes fontconfig some 30
// million instructions (15 ms and more), and a window's first text would
// wait for it. The face is kept in the user's cache folder with a stamp of
// the configuration's files and of the face's file; while the stamp holds,
// text takes that face at once, and the configuration is read beside it.

#include <filesystem>
#include <optional>
#include <string>

namespace gdi::detail {

struct RememberedFace {
    std::string file;
    int index = 0;
    friend bool operator==(const RememberedFace&, const RememberedFace&) = default;
};

// $XDG_CACHE_HOME/glintara/dialog-face, else ~/.cache/glintara/dialog-face;
// empty when neither can be had.
std::filesystem::path RememberedFacePath();

// The face kept at path, when its stamp still describes the configuration
// and the face's file as they are now.
std::optional<RememberedFace> ReadRememberedFace(const std::filesystem::path& path);

// Keeps face at path with today's stamp (written aside and renamed into
// place, so that a reader never sees half a file). Failures are ignored:
// the next run reads the configuration again.
void RememberFace(const std::filesystem::path& path, const RememberedFace& face);

} // namespace gdi::detail
