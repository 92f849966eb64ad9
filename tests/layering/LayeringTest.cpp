// The layers of the source tree: nothing below the user interface includes
// Qt, and no module includes one above it.

#include "IncludeRules.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test writes a small tree of files of its own and checks it; TearDown then deletes the tree.
class SourceTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name carries the process id, so two test processes running at once use different
        // trees. The remove_all clears anything left by an earlier run with the same id.
        root = fs::temp_directory_path() / ("glintara-layering-" + std::to_string(getpid()));
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    void Write(const std::string& relative, const std::string& text)
    {
        fs::create_directories((root / relative).parent_path());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the check reads it.
        std::ofstream(root / relative) << text;
    }

    fs::path root;
};

} // namespace

TEST(Layering, TheRepositoryKeepsItsLayers)
{
    // SourcePath("") is the top of the repository. Any violation anywhere shows up as an entry in
    // the failing comparison.
    EXPECT_EQ(layering::CheckIncludes(testfiles::SourcePath("")), std::vector<layering::Violation>{});
}

TEST_F(SourceTree, UpwardEngineQtAndUnknownFolderIncludesAreReported)
{
    Write("platform/core/Stream.h", "#pragma once\n");
    Write("platform/gdi/Gdi.h", "#include \"platform/core/Stream.h\"\n");
    Write("platform/ui/Form.h", "#include <QWidget>\n#include \"platform/gdi/Gdi.h\"\n");
    Write("gif/GIFImage.h", "#include \"platform/ui/Form.h\"\n");
    Write("png/PNGObject.cpp", "#include \"gif/GIFImage.h\"\n");
    Write("platform/core/Clock.cpp", "  #  include <QtCore/QElapsedTimer>\n#include \"Stream.h\"\n");
    Write("app/Main.cpp", "#include <QApplication>\n#include \"gif/GIFImage.h\"\n#include \"tools/x.h\"\n");
    Write("tools/x.h", "\n");
    Write("extra/Thing.cpp", "\n");
    // Libraries of the modules loaded on first use stay inside those modules.
    Write("platform/avifile/engine/AviFile.cpp", "#include <libavformat/avformat.h>\n");
    Write("platform/avifile/AviModule.cpp", "#include <libavcodec/avcodec.h>\n");
    Write("platform/ui/sound/Sink.cpp", "#include <QAudioSink>\n");
    Write("platform/ui/MediaDevice.cpp", "#include <QWidget>\n#include <QMediaDevices>\n");

    EXPECT_EQ(layering::CheckIncludes(root), (std::vector<layering::Violation>{
                                                 "app/Main.cpp:3: app includes tools (tools/x.h)",
                                                 "extra: sources in a folder the layering rules do not name",
                                                 "gif/GIFImage.h:1: gif includes platform/ui (platform/ui/Form.h)",
                                                 "platform/avifile/AviModule.cpp:1: FFmpeg outside its module "
                                                 "(libavcodec/avcodec.h)",
                                                 "platform/core/Clock.cpp:1: platform/core includes Qt "
                                                 "(QtCore/QElapsedTimer)",
                                                 "platform/ui/MediaDevice.cpp:2: Qt Multimedia outside its module "
                                                 "(QMediaDevices)",
                                                 "png/PNGObject.cpp:1: png includes gif (gif/GIFImage.h)",
                                             }));
}
