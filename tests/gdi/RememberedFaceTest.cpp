// The dialog face remembered between runs: it is read back while the
// configuration's files and the face's file stay as they were, and not
// after any of them changed, moved or went away.

#include "platform/gdi/detail/RememberedFace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using gdi::detail::ReadRememberedFace;
using gdi::detail::RememberedFace;
using gdi::detail::RememberFace;

namespace {

class RememberedFaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps concurrent runs apart.
        folder_ = fs::temp_directory_path() / ("glintara-remembered-face-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        face_ = folder_ / "Face.ttf";
        // The content is not a real font; the cases below only append to this file or remove it.
        std::ofstream(face_) << "not really a face";
        // The user's configuration is looked for in a folder of our own.
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        // Unsetting the variable restores the environment for later tests.
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(folder_);
    }

    fs::path folder_, face_;
};

} // namespace

TEST_F(RememberedFaceTest, ReadBackWhileNothingChanged)
{
    const fs::path at = folder_ / "cache" / "dialog-face";
    // The cache folder does not exist beforehand, yet the face is read back from there.
    RememberFace(at, {face_.string(), 2});
    EXPECT_EQ(ReadRememberedFace(at), (RememberedFace{face_.string(), 2}));
    // A path with no file reads as an empty result.
    EXPECT_FALSE(ReadRememberedFace(folder_ / "nothing-here"));
}

TEST_F(RememberedFaceTest, ForgottenWhenTheConfigurationOrTheFaceChanges)
{
    const fs::path at = folder_ / "dialog-face";
    const struct {
        const char* change;
        void (*apply)(const fs::path& folder, const fs::path& face);
    } cases[] = {
        {"a user configuration appears",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directories(folder / "fontconfig");
             std::ofstream(folder / "fontconfig" / "fonts.conf") << "<fontconfig/>";
         }},
        {"the face's file changes",
         [](const fs::path&, const fs::path& face) {
             std::ofstream(face, std::ios::app) << " grown";
         }},
        {"the face's file goes", [](const fs::path&, const fs::path& face) { fs::remove(face); }},
        {"the configuration file is named elsewhere",
         [](const fs::path&, const fs::path&) { setenv("FONTCONFIG_FILE", "/nonexistent/fonts.conf", 1); }},
    };
    // Each case starts from the same state: original face content, no user fontconfig folder and
    // no FONTCONFIG_FILE. The face is then remembered and confirmed readable before the change is
    // applied.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        std::ofstream(face_) << "not really a face";
        fs::remove_all(folder_ / "fontconfig");
        unsetenv("FONTCONFIG_FILE");
        RememberFace(at, {face_.string(), 0});
        ASSERT_TRUE(ReadRememberedFace(at));
        c.apply(folder_, face_);
        EXPECT_FALSE(ReadRememberedFace(at));
    }
    // This clears the variable set by the last case.
    unsetenv("FONTCONFIG_FILE");
}

TEST_F(RememberedFaceTest, DamagedFilesAreNotBelieved)
{
    const fs::path at = folder_ / "dialog-face";
    RememberFace(at, {face_.string(), 0});
    // The first four lines of the remembered file are kept so each damaged case changes one line
    // and copies the rest. The third line holds the index and the fourth the face path.
    std::string lines[4];
    {
        std::ifstream in(at);
        for (std::string& line : lines)
            std::getline(in, line);
    }
    const struct {
        const char* damage;
        std::string text;
    } cases[] = {
        {"another first line", "other\n" + lines[1] + "\n0\n" + lines[3] + "\n"},
        {"no index", lines[0] + "\n" + lines[1] + "\nx\n" + lines[3] + "\n"},
        {"a negative index", lines[0] + "\n" + lines[1] + "\n-1\n" + lines[3] + "\n"},
        {"a relative face path", lines[0] + "\n" + lines[1] + "\n0\nFace.ttf\n"},
        {"cut short", lines[0] + "\n" + lines[1] + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        // Truncating replaces the whole file with the damaged text.
        std::ofstream(at, std::ios::trunc) << c.text;
        EXPECT_FALSE(ReadRememberedFace(at));
    }
}
