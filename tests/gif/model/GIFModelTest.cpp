// The document model: colour tables, frames, sizes, copies and ownership.

#include "tests/gif/GifTestSupport.h"

#include "gif/model/GIFAppExtension.h"
#include "gif/model/GIFControlExtension.h"
#include "gif/model/GIFTextExtension.h"
#include "gif/GIFUnit.h"
#include "platform/graphics/Picture.h"

#include <gtest/gtest.h>

using namespace gifbuild;

namespace {

// A picture with one empty frame, collecting warnings.
struct Frame4 {
    // After AddFrame the picture owns the frame; frame is only a non-owning pointer into it.
    TGIFImage image;
    std::vector<std::string> warnings;
    TGIFSubImage* frame;
    Frame4()
    {
        // The handler captures this, so warnings end up in this object's own vector.
        image.WarningHandler = [this](TObject*, int, const std::string& m) { warnings.push_back(m); };
        auto owned = std::make_unique<TGIFSubImage>(&image);
        // The pointer is taken before the move, since owned is empty afterwards.
        frame = owned.get();
        image.AddFrame(std::move(owned));
    }
};

// Builds a 4 x 2 animation with a 4-colour global table and three frames. The first is a
// transparent frame holding a looping block with loop count 2, a control extension and a comment.
// The second is a 2 x 1 frame with its own control extension. The third is an empty frame that
// holds the trailing comment.
Bytes Animated()
{
    return Concat({Header(4, 2, 2), Application("NETSCAPE2.0", {3, 1, 2, 0, 0}), ControlExtension(0x09, 7, 3),
                   Comment({"first"}), Frame(4, 2, Bytes{0, 1, 2, 3, 3, 2, 1, 0}),
                   ControlExtension(0, 9, 0), Frame(2, 1, Bytes{2, 2}), Comment({"tail"}), Trailer});
}

} // namespace

TEST(GifColorMap, ReserveRoundsUpAndNeverShrinks)
{
    Frame4 f;
    TGIFColorMap& map = f.frame->LocalColors();
    // Each pair is a request and the capacity expected after it. 1 gives 16, 17 gives 32 and 200
    // gives 224. 300 is capped at 256, and a later Reserve(5) keeps 256 because the table never
    // shrinks.
    const std::vector<std::pair<int, int>> steps = {{1, 16}, {17, 32}, {200, 224}, {256, 256}, {300, 256}, {5, 256}};
    for (auto [request, capacity] : steps) {
        map.Reserve(request);
        EXPECT_EQ(map.TableCapacity(), capacity) << "Reserve(" << request << ")";
    }
}

TEST(GifColorMap, ColorAtIndexBitsAndWarnings)
{
    // With 8 bits the global table has 256 entries, filled so that entry 7 is grey 7.
    LoadResult loaded = LoadGif(Concat({Header(1, 1, 8), Frame(1, 1, Bytes{1}, 8), Trailer}));
    TGIFColorMap& global = loaded.image->ScreenHeader().GlobalColors();
    EXPECT_EQ(global.ColorAt(7), gdi::RGB(7, 7, 7));
    // An index beyond the table returns black and raises a warning instead of throwing.
    EXPECT_EQ(global.ColorAt(300), gdi::RGB(0, 0, 0));
    EXPECT_EQ(loaded.warnings, std::vector<std::string>{"Invalid color index"});

    TGIFColorMap& local = loaded.image->Frame(0)->LocalColors();
    // The frame has no local table, so ColorAt throws. The inner catch checks the message and then
    // rethrows, so EXPECT_THROW still sees a GIFException.
    EXPECT_THROW(
        {
            try {
                local.ColorAt(0);
            } catch (const GIFException& e) {
                EXPECT_STREQ(e.what(), "Color table is empty");
                throw;
            }
        },
        GIFException);
    // The failed lookup also reports through the warning handler, which brings the count to 2.
    EXPECT_EQ(loaded.warnings.size(), 2u);

    // IndexBits is the number of bits needed to index count colours. An empty table gives 0, 1 or
    // 2 colours give 1, 3 or 4 give 2, 5 gives 3, and anything from 129 to 256 gives 8.
    const std::vector<std::pair<int, int>> bits = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {129, 8}, {256, 8}};
    for (auto [count, expected] : bits) {
        // Each colour takes three bytes; only the count matters here, not the values.
        Bytes table(static_cast<std::size_t>(count) * 3, 9);
        TMemoryViewStream stream(table.data(), table.size());
        // A zero-colour table is not read; the table is emptied with RemoveAll instead.
        if (count > 0)
            local.ReadTable(stream, count);
        else
            local.RemoveAll();
        EXPECT_EQ(local.IndexBits(), expected) << count << " colours";
    }
}

TEST(GifColorMap, ActiveColorsPreferTheLocalTable)
{
    Frame4 f;
    // The choice goes like this. With both tables empty, the local one is returned. With only the
    // global table filled, that one is returned. Once the local table has entries, it wins again.
    EXPECT_EQ(&f.frame->ActiveColors(), &f.frame->LocalColors());
    Bytes table(6, 1);
    TMemoryViewStream global(table.data(), table.size());
    f.image.ScreenHeader().GlobalColors().ReadTable(global, 2);
    EXPECT_EQ(&f.frame->ActiveColors(), &f.image.ScreenHeader().GlobalColors());
    TMemoryViewStream local(table.data(), table.size());
    f.frame->LocalColors().ReadTable(local, 2);
    EXPECT_EQ(&f.frame->ActiveColors(), &f.frame->LocalColors());
}

TEST(GifFrame, EmptinessAndPixelAccessErrors)
{
    struct Case {
        int width, height, x, y;
        std::string error;
    };
    // Valid coordinates satisfy 0 <= x < width and 0 <= y < height. (3, 0) and (0, 2) are one past
    // the edge of a 3 x 2 frame, and (2, 1) is its last pixel. A 0-wide frame reports "Image is
    // empty", but a 0-high one reports bad coordinates because row 0 does not exist.
    const std::vector<Case> cases = {
        {0, 5, 0, 0, "Image is empty"},
        {3, 0, 0, 0, "Invalid pixel coordinates"},
        {3, 2, 3, 0, "Invalid pixel coordinates"},
        {3, 2, 0, 2, "Invalid pixel coordinates"},
        {3, 2, -1, 0, "Invalid pixel coordinates"},
        {3, 2, 2, 1, ""},
        {3, 2, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The frame has no owning picture, so resizing it affects nothing else.
        TGIFSubImage frame(nullptr);
        frame.ResizeFrame(0, 0, c.width, c.height);
        EXPECT_EQ(frame.IsEmpty(), c.width == 0 || c.height == 0);
        std::string error;
        try {
            // Without a column only the row is looked up.
            if (c.x == 0)
                frame.RowAt(c.y);
            else
                frame.PixelAt(c.x, c.y);
        } catch (const GIFException& e) {
            // An empty error string means the access must succeed.
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
    }
}

TEST(GifPicture, FramesOutgrowingTheScreen)
{
    Frame4 f;
    f.frame->ResizeFrame(0, 0, 16, 4);  // a picture of size 0 grows silently
    EXPECT_EQ(f.image.PixelWidth(), 16);
    EXPECT_EQ(f.image.PixelHeight(), 4);
    EXPECT_TRUE(f.warnings.empty());

    // Moving the 16-wide frame to left 2 needs width 2 + 16 = 18. Because the picture already has
    // a size, it still grows, but with two warnings.
    f.frame->ResizeFrame(2, 0, 16, 4);
    EXPECT_EQ(f.image.PixelWidth(), 18);
    EXPECT_EQ(f.warnings, (std::vector<std::string>{"Image width too small for contained frames",
                                                    "Image exceeds Logical Screen size"}));

    // Sizes smaller than the frames' extent throw and leave the picture unchanged. Only the
    // successful SetPixelWidth(20) fires OnChange, so the count is 1.
    int changes = 0;
    f.image.OnChange = [&changes](TObject*) { ++changes; };
    EXPECT_THROW(f.image.SetPixelWidth(10), GIFException);
    EXPECT_THROW(f.image.SetPixelHeight(3), GIFException);
    EXPECT_EQ(f.image.PixelWidth(), 18);
    f.image.SetPixelWidth(20);
    EXPECT_EQ(f.image.PixelWidth(), 20);
    EXPECT_EQ(changes, 1);
}

TEST(GifPicture, DefaultsAndAddFrame)
{
    TGIFImage image;
    EXPECT_EQ(image.DrawOptions, DefaultGifDrawOptions);
    EXPECT_EQ(DefaultGifDrawOptions, 1551);
    EXPECT_EQ(image.AnimationSpeed, 100);
    EXPECT_EQ(image.PainterPriority, 3);
    EXPECT_EQ(image.ReductionMethod, 6);
    EXPECT_EQ(image.ReductionBits, 8);
    EXPECT_EQ(image.BackgroundColor, 0x1FFFFFFFu);
    EXPECT_TRUE(image.IsEmpty());
    // AddFrame rejects an object that is not a frame, with the message checked below.
    try {
        image.AddFrame(TPersistent{});
        ADD_FAILURE() << "no error";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Object type not supported for operation");
    }
}

TEST(GifCopy, PictureCopyCarriesFramesTablesAndExtensions)
{
    LoadResult loaded = LoadGif(Animated());
    ASSERT_EQ(loaded.error, "");
    TGIFImage& source = *loaded.image;
    // These are set after loading to see which settings travel with a copy. AnimationSpeed does
    // not, since the copy keeps its default of 100. DrawOptions and BackgroundColor do.
    source.AnimationSpeed = 250;
    source.DrawOptions = 0x0123;
    source.BackgroundColor = 0x00FF00;
    std::vector<std::string> progress;
    source.OnProgress = [&progress](TObject*, TProgressStage stage, int percent, bool, const TRect&,
                                    const std::string& message) {
        progress.push_back(std::to_string(static_cast<int>(stage)) + ":" + std::to_string(percent) + ":" + message);
    };

    TGIFImage copy;
    copy.CopyFrom(&source);
    // The copy reports through the source's handler. Starting comes at 0, then one Running step
    // per frame at 100 * i / 3 rounded (33, 67, 100), then Ending at 100.
    EXPECT_EQ(progress, (std::vector<std::string>{"0:0:Copying...", "1:33:Copying...", "1:67:Copying...",
                                                  "1:100:Copying...", "2:100:Copying..."}));
    // Event handlers are not carried over to the copy.
    EXPECT_FALSE(copy.OnProgress);
    EXPECT_FALSE(copy.WarningHandler);
    EXPECT_EQ(copy.AnimationSpeed, 100);
    EXPECT_EQ(copy.DrawOptions, 0x0123);
    EXPECT_EQ(copy.BackgroundColor, 0x00FF00u);
    EXPECT_EQ(copy.PixelWidth(), 4);
    EXPECT_EQ(copy.ScreenHeader().GlobalColors().ColorCount(), 4);
    ASSERT_EQ(copy.Frames().EntryCount(), 3);
    // Only the first two frames have pixels and control extensions; the third is checked
    // separately below.
    for (int i = 0; i < 2; ++i) {
        TGIFSubImage* a = source.Frame(i);
        TGIFSubImage* b = copy.Frame(i);
        EXPECT_EQ(FramePixels(*b), FramePixels(*a));
        EXPECT_EQ(b->BoundsRect(), a->BoundsRect());
        EXPECT_EQ(b->IsTransparent, a->IsTransparent);
        ASSERT_EQ(b->ExtensionBlocks().EntryCount(), a->ExtensionBlocks().EntryCount());
        for (int e = 0; e < a->ExtensionBlocks().EntryCount(); ++e)
            EXPECT_STREQ(b->ExtensionBlocks().Extension(e)->ClassName(), a->ExtensionBlocks().Extension(e)->ClassName());
        ASSERT_NE(b->ControlExtension, nullptr);
        EXPECT_EQ(b->ControlExtension->DelayHundredths(), a->ControlExtension->DelayHundredths());
    }
    // The looping block is the first extension of frame 0, and it keeps its loop count of 2.
    EXPECT_EQ(dynamic_cast<TGIFAppExtNSLoop*>(copy.Frame(0)->ExtensionBlocks().Extension(0))->LoopCount, 2);
    // The last frame is empty: it is copied without its comment.
    EXPECT_TRUE(copy.Frame(2)->IsEmpty());
    EXPECT_EQ(copy.Frame(2)->ExtensionBlocks().EntryCount(), 0);
}

TEST(GifCopy, FrameCopyCases)
{
    LoadResult loaded = LoadGif(Animated());
    TGIFSubImage* source = loaded.image->Frame(0);
    TGIFSubImage copy(loaded.image.get());
    copy.CopyFrom(source);
    EXPECT_EQ(FramePixels(copy), FramePixels(*source));
    // Copying a frame onto itself leaves it unchanged.
    copy.CopyFrom(&copy);
    EXPECT_EQ(FramePixels(copy), FramePixels(*source));
    // Copying from nullptr clears the pixels and all extension blocks.
    copy.CopyFrom(nullptr);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.ExtensionBlocks().EntryCount(), 0);
    // A header is not a frame, so copying from it throws EConvertError.
    EXPECT_THROW(copy.CopyFrom(&loaded.image->ScreenHeader()), EConvertError);

    TGIFHeader header(nullptr);
    header.CopyFrom(&loaded.image->ScreenHeader());
    EXPECT_EQ(header.ScreenDescriptor.LogicalWidth, 4);
    EXPECT_EQ(header.GlobalColors().ColorCount(), 4);
    // Given a colour map instead of a header, a header resets to a zero-width screen and an empty
    // global table rather than throwing.
    header.CopyFrom(&source->LocalColors());
    EXPECT_EQ(header.ScreenDescriptor.LogicalWidth, 0);
    EXPECT_EQ(header.GlobalColors().ColorCount(), 0);
}

TEST(GifCopy, FailedCopyKeepsCopiedFramesAndDropsHandlers)
{
    LoadResult loaded = LoadGif(Concat({Header(2, 1), Frame(2, 1, Bytes{1, 0}),
                                        Application("XMP DataXMP", {1, 1, 0}), Frame(2, 1, Bytes{0, 1}), Trailer}));
    TGIFImage& source = *loaded.image;
    // Renamed, the block's written form reads back as a looping extension
    // whose loop sub-block is too short.
    auto* data = dynamic_cast<TGIFUnknownAppExtension*>(source.Frame(1)->ExtensionBlocks().Extension(0));
    ASSERT_NE(data, nullptr);
    // Overwrites the 11 identifier bytes in place; no terminator is written.
    std::copy_n("NETSCAPE2.0", 11, data->AppIdentifier.begin());
    std::vector<int> percents;
    source.OnProgress = [&percents](TObject*, TProgressStage, int percent, bool, const TRect&, const std::string&) {
        percents.push_back(percent);
    };

    TGIFImage target;
    try {
        // Copying goes through the blocks' written form, so the renamed block fails to read back
        // while the second frame is being copied.
        target.CopyFrom(&source);
        ADD_FAILURE() << "no error";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Invalid GIF data");
    }
    // The first frame, copied before the failure, stays in the target.
    EXPECT_EQ(target.Frames().EntryCount(), 1);
    // Progress goes to 0 at the start and 50 after the first of two frames, and then one more
    // notification at 0 follows the failure.
    EXPECT_EQ(percents, (std::vector<int>{0, 50, 0}));
    // Handlers are cleared on the target even when the copy throws.
    EXPECT_FALSE(target.OnProgress);
    EXPECT_FALSE(target.WarningHandler);
}

TEST(GifOwnership, ItemsDestroyedDirectlyUnlinkThemselves)
{
    LoadResult loaded = LoadGif(Animated());
    TGIFImage& image = *loaded.image;
    TGIFSubImage* first = image.Frame(0);
    TGIFGraphicControlExtension* control = first->ControlExtension;
    ASSERT_TRUE(first->IsTransparent);

    // Deleting directly is what this checks: the list must let go itself.
    delete control;
    // Destroying the control extension removes it from the frame's list, clears the frame's
    // pointer to it and turns off IsTransparent, which came from it. The looping block and the
    // comment remain.
    EXPECT_EQ(first->ControlExtension, nullptr);
    EXPECT_FALSE(first->IsTransparent);
    EXPECT_EQ(first->ExtensionBlocks().EntryCount(), 2);

    // Deleting the frame removes it from the picture, so the former second frame, 2 wide, is now
    // at index 0.
    delete first;
    ASSERT_EQ(image.Frames().EntryCount(), 2);
    EXPECT_EQ(image.Frame(0)->FrameWidth(), 2);

    image.Frames().DestroyAt(0);
    EXPECT_EQ(image.Frames().EntryCount(), 1);
    // After DestroyAt, index 1 is past the end and EntryAt throws EListError.
    EXPECT_THROW(image.Frames().EntryAt(1), EListError);
}

TEST(GifUnit, RegistersTheGifFormat)
{
    RegisterGifUnit();
    // The extension lookup ignores case.
    EXPECT_EQ(FindPictureClass("gif"), &TGIFImage::ClassInfo());
    EXPECT_EQ(FindPictureClass("GIF"), &TGIFImage::ClassInfo());
    bool listed = false;
    for (const TPictureFormat& format : PictureFormats())
        listed = listed || (format.extension == "gif" && format.description == "GIF Image");
    EXPECT_TRUE(listed);
    // Registering also creates a nonzero clipboard format. Unregistering resets it to 0 and
    // removes the class lookup.
    EXPECT_NE(GifClipboardFormat(), 0u);
    EXPECT_EQ(GifClipboardFormatName(), "GIF Image");
    UnregisterGifUnit();
    EXPECT_EQ(FindPictureClass("gif"), nullptr);
    EXPECT_EQ(GifClipboardFormat(), 0u);
}
