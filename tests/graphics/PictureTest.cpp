// The picture container and its format registry.

#include "TestImages.h"

#include "platform/core/Exception.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/graphics/Picture.h"
#include "tests/support/ScopedFifo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>

namespace {

// These graphic classes have no drawing or loading of their own and serve only as registry
// entries; the child lets the tests check that unregistering a class also drops its descendants.
class TStandIn : public TGraphic {
public:
    GLINTARA_GRAPHIC_CLASS(TStandIn)
};
class TStandInChild : public TStandIn {
public:
    GLINTARA_GRAPHIC_CLASS(TStandInChild)
};
GLINTARA_DEFINE_GRAPHIC_CLASS(TStandIn, TGraphic)
GLINTARA_DEFINE_GRAPHIC_CLASS(TStandInChild, TStandIn)

// A picture class whose allocation fails while it loads.
class TOutOfMemoryStandIn : public TStandIn {
public:
    // LoadFromFile is expected to report this std::bad_alloc as an Exception whose message is "Out
    // of memory".
    GLINTARA_GRAPHIC_CLASS(TOutOfMemoryStandIn)
    void LoadFromStream(TStream&) override { throw std::bad_alloc(); }
};
GLINTARA_DEFINE_GRAPHIC_CLASS(TOutOfMemoryStandIn, TStandIn)

// Removes the stand-ins again whatever a test did.
struct StandInRegistry {
    // One call removes every entry a test registered, because unregistering a class also drops its
    // descendants; being a destructor, it also runs when an ASSERT leaves the test early.
    ~StandInRegistry() { UnregisterPictureClass(TStandIn::ClassInfo()); }
};

// Both helpers write into the temporary directory under a shared prefix and overwrite earlier
// runs' files; the copy keeps the source's content under a name whose extension may differ in
// case.
std::string CopyToTemp(const std::string& source, const std::string& name)
{
    const auto target = std::filesystem::temp_directory_path() / ("glintara-picture-" + name);
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    return target.string();
}

std::string WriteTemp(const std::string& name, const std::string& content)
{
    const auto target = std::filesystem::temp_directory_path() / ("glintara-picture-" + name);
    // The stream is a temporary, so it closes and flushes at the end of the statement, before the
    // path is returned.
    std::ofstream(target, std::ios::binary) << content;
    return target.string();
}

} // namespace

// PictureFormats lists entries oldest first, while the filters below list them newest first; the
// seeded order wmf, emf, ico, bmp comes out reversed in the filter.
TEST(PictureRegistry, SeededWithThePlatformFormatsInOrder)
{
    const auto formats = PictureFormats();
    ASSERT_GE(formats.size(), 4u);
    const std::pair<const char*, const char*> seeded[] = {
        {"wmf", "Metafiles"}, {"emf", "Enhanced Metafiles"}, {"ico", "Icons"}, {"bmp", "Bitmaps"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(formats[i].extension, seeded[i].first);
        EXPECT_EQ(formats[i].description, seeded[i].second);
    }
    EXPECT_EQ(FindPictureClass("bmp"), &TBitmap::ClassInfo());
    // Extension lookup ignores case, and an unregistered extension such as "gif" yields nullptr.
    EXPECT_EQ(FindPictureClass("ICO"), &TIcon::ClassInfo());
    EXPECT_EQ(FindPictureClass("emf"), &TMetafile::ClassInfo());
    EXPECT_EQ(FindPictureClass("gif"), nullptr);
}

TEST(PictureRegistry, NewestEntryWinsAndUnregisterTakesDescendants)
{
    StandInRegistry cleanup;
    // The extension is stored lower-cased, and this newest entry shadows the seeded TBitmap one
    // for "bmp".
    RegisterPictureFormat("Bmp", "Stand-in bitmaps", TStandInChild::ClassInfo());
    EXPECT_EQ(PictureFormats().back().extension, "bmp");
    EXPECT_EQ(FindPictureClass("BMP"), &TStandInChild::ClassInfo());
    // Unregistering the parent also removes the child's entry, so "bmp" falls back to TBitmap.
    UnregisterPictureClass(TStandIn::ClassInfo());
    EXPECT_EQ(FindPictureClass("bmp"), &TBitmap::ClassInfo());
}

TEST(PictureRegistry, FilterOfStandInClasses)
{
    StandInRegistry cleanup;
    RegisterPictureFormat("aaa", "Alpha", TStandIn::ClassInfo());
    // A format with an empty extension gets no entry in the filter at all.
    RegisterPictureFormat("", "Nameless", TStandIn::ClassInfo());
    RegisterPictureFormat("bbb", "Beta", TStandInChild::ClassInfo());
    EXPECT_EQ(BuildPictureFilter(TStandIn::ClassInfo()),
              "All (*.bbb;*.aaa)|*.bbb;*.aaa|Beta (*.bbb)|*.bbb|Alpha (*.aaa)|*.aaa");
    // Only formats whose class is the given class or one of its descendants appear, so "aaa",
    // registered for the parent, is left out.
    EXPECT_EQ(BuildPictureFilter(TStandInChild::ClassInfo()), "Beta (*.bbb)|*.bbb");
}

TEST(PictureRegistry, FilterOfThePlatformFormatsWithJpeg)
{
    // The filter is built while both JPEG extensions are registered; the lookup afterwards
    // confirms that unregistering removed them again.
    RegisterJpegUnit();
    const std::string filter = BuildPictureFilter(TGraphic::ClassInfo());
    UnregisterJpegUnit();
    EXPECT_EQ(filter,
              "All (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|"
              "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|"
              "Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
    EXPECT_EQ(FindPictureClass("jpg"), nullptr);
}

TEST(Picture, LoadsByExtensionIgnoringCase)
{
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.LoadFromFile(CopyToTemp(DataFile("bmp/rgb24.bmp"), "upper.BMP"));
    ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 127);
    EXPECT_EQ(picture.Height(), 64);
    // A successful load raises OnChange exactly once.
    EXPECT_EQ(changes, 1);
}

TEST(Picture, FailedLoadKeepsTheOldGraphic)
{
    TPicture picture;
    picture.LoadFromFile(DataFile("bmp/rgb24.bmp"));
    TGraphic* old = picture.Graphic();
    StandInRegistry registry;
    RegisterPictureFormat("oom", "Too large", TOutOfMemoryStandIn::ClassInfo());
    const std::filesystem::path pipe = std::filesystem::temp_directory_path() / "glintara-picture-pipe.wmf";
    // The fifo has a known extension, so the expected failure is that opening the file fails
    // rather than a metafile error.
    const testfiles::ScopedFifo fifo(pipe);
    const struct {
        std::string path;
        std::string message;
    } failures[] = {
        {WriteTemp("large.oom", "data"), "Out of memory"},
        {pipe.string(), "Cannot open file " + pipe.string()},
        {WriteTemp("unknown.XyZ", "data"), "Unknown picture file extension (.XyZ)"},
        {WriteTemp("noextension", "data"), "Unknown picture file extension (.)"},
        {WriteTemp("broken.bmp", "BM broken"), "Bitmap image is not valid"},
        {WriteTemp("drawing.wmf", "not a metafile"), "Metafile is not valid"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.path);
        try {
            picture.LoadFromFile(failure.path);
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), failure.message);
        }
        // After every failure the picture still holds the very same graphic object, not just an
        // equal one.
        EXPECT_EQ(picture.Graphic(), old);
        EXPECT_EQ(picture.Width(), 127);
    }
}

TEST(Picture, CopyFromMakesAnIndependentGraphicOfTheSameClass)
{
    TPicture source, copy;
    source.LoadFromFile(DataFile("bmp/pal8v5.bmp"));
    copy.CopyFrom(&source);
    auto* bitmap = dynamic_cast<TBitmap*>(copy.Graphic());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_NE(copy.Graphic(), source.Graphic());
    EXPECT_EQ(RgbPixels(*bitmap), RgbPixels(*dynamic_cast<TBitmap*>(source.Graphic())));
    // Copying from nullptr leaves no graphic, and the width reads 0.
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.Graphic(), nullptr);
    EXPECT_EQ(copy.Width(), 0);
}
