// Extension blocks: class resolution, fields, errors and written forms.

#include "tests/gif/GifTestSupport.h"

#include "gif/model/GIFAppExtension.h"
#include "gif/model/GIFControlExtension.h"
#include "gif/model/GIFTextExtension.h"

#include <gtest/gtest.h>

using namespace gifbuild;

namespace {

// An image descriptor for a 1 by 1 frame whose single pixel is index 1. Extensions placed before
// it belong to frame 0.
const Bytes TinyFrame = Frame(1, 1, Bytes{1});

LoadResult LoadWithExtensions(const Bytes& extensions)
{
    // The blocks go between the header and that frame, so the loaded frame's extension list holds
    // exactly those blocks.
    return LoadGif(Concat({Header(1, 1), extensions, TinyFrame, Trailer}));
}

Bytes Written(TGIFExtension& extension)
{
    // Writes one extension on its own into a memory stream and returns the bytes, with no header
    // or frame around them.
    TMemoryStream stream;
    extension.SaveToStream(stream);
    return stream.Bytes();
}

} // namespace

TEST(GifExtensions, ClassesAreResolvedFromLabelAndIdentifier)
{
    struct Case {
        const char* name;
        Bytes block;
        const char* className;
    };
    // A sub-block of three bytes (id 1, then loop count 0 as two bytes), followed by the
    // terminator.
    const Bytes loop{3, 1, 0, 0, 0};
    // The label picks the class, and for application extensions the identifier does too. The
    // identifier is compared exactly, so a different case or a block size other than 11 gives the
    // unknown class.
    const std::vector<Case> cases = {
        {"graphic control", ControlExtension(0, 0, 0), "TGIFGraphicControlExtension"},
        {"comment", Comment({"x"}), "TGIFCommentExtension"},
        {"plain text", Concat({{0x21, 0x01, 12}, Bytes(12, 0), {1, 'a', 0}}), "TGIFTextExtension"},
        {"looping", Application("NETSCAPE2.0", loop), "TGIFAppExtNSLoop"},
        {"animation extension", Application("ANIMEXTS1.0", loop), "TGIFAppExtNSLoop"},
        {"identifier case matters", Application("netscape2.0", loop), "TGIFUnknownAppExtension"},
        {"unregistered identifier", Application("XMP DataXMP", {2, 'h', 'i', 0}), "TGIFUnknownAppExtension"},
        {"block size 10", Application("ABCDEFGHIJ", {2, 'h', 'i', 0}), "TGIFUnknownAppExtension"},
        {"block size above 11", Application("NETSCAPE2.0++", loop), "TGIFUnknownAppExtension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadResult loaded = LoadWithExtensions(c.block);
        ASSERT_EQ(loaded.error, "");
        TGIFExtensionList& list = loaded.image->Frame(0)->ExtensionBlocks();
        ASSERT_EQ(list.EntryCount(), 1);
        EXPECT_STREQ(list.Extension(0)->ClassName(), c.className);
        // The frame's pixel still reads 1, which shows that each block consumed exactly its own
        // bytes and left the frame intact.
        EXPECT_EQ(FramePixels(*loaded.image->Frame(0)), Bytes{1});
    }
}

TEST(GifExtensions, ReadingErrors)
{
    struct Case {
        const char* name;
        Bytes block;
        std::string error;
    };
    // A stream that ends at the label or the block size, or inside a 10-byte identifier, reports
    // an unknown type and not a premature end.
    const std::vector<Case> cases = {
        {"unknown label", {0x21, 0x02, 1, 0, 0}, "Unknown extension type"},
        {"stream ends at the label", {0x21}, "Unknown extension type"},
        {"stream ends at the block size", {0x21, 0xFF}, "Unknown extension type"},
        {"block size 10 cut short", {0x21, 0xFF, 10, 'A', 'B'}, "Unknown extension type"},
        {"block size below 10", Application("NETSCAP", {0}), "Unsupported Application Extension block size"},
        {"identifier cut short", {0x21, 0xFF, 11, 'N', 'E', 'T'}, "Premature end of data"},
        {"loop sub-block too short", Application("NETSCAPE2.0", {2, 1, 5, 0}), "Invalid GIF data"},
        {"buffer sub-block too short", Application("NETSCAPE2.0", {4, 2, 1, 2, 3, 0}), "Invalid GIF data"},
        {"loop count cut short", Application("NETSCAPE2.0", {3, 1, 5}), "Premature end of data"},
        {"comment line cut short", {0x21, 0xFE, 5, 'a', 'b'}, "Premature end of data"},
        {"plain text block cut short", {0x21, 0x01, 12, 0, 0}, "Premature end of data"},
        {"unknown application block cut short", Application("XMP DataXMP", {9, 1, 2}), "Premature end of data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadResult loaded = LoadGif(Concat({Header(1, 1), c.block}));
        EXPECT_EQ(loaded.error, c.error);
        // Every failed load reports a position of 0, however far the reader got.
        EXPECT_EQ(loaded.positionAfter, 0);
    }
}

TEST(GifExtensions, GraphicControlFields)
{
    // Flags 0x09: bit 0 marks transparency, and bits 2 to 4 give the disposal (0x09 >> 2 & 7 = 2).
    // The delay is 0x000A = 10 and the transparent index is 5.
    LoadResult loaded = LoadWithExtensions({0x21, 0xF9, 0x04, 0x09, 0x0A, 0x00, 0x05, 0x00});
    TGIFSubImage* frame = loaded.image->Frame(0);
    auto* control = frame->ControlExtension;
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->ControlBlock.ControlFlags, 0x09);
    EXPECT_TRUE(control->Transparent());
    EXPECT_EQ(control->Disposal(), 2);
    EXPECT_EQ(control->DelayHundredths(), 10);
    EXPECT_EQ(control->TransparentIndex(), 5);
    EXPECT_TRUE(frame->IsTransparent);
}

TEST(GifExtensions, GraphicControlBlockIsAlwaysSixBytes)
{
    // Block size 5 claims one byte more; the seventh byte after the label
    // starts the next block.
    LoadResult loaded = LoadWithExtensions({0x21, 0xF9, 0x05, 0x00, 0x07, 0x00, 0x00, 0x00});
    ASSERT_EQ(loaded.error, "");
    // The size byte is kept as 5, yet the delay is read from its usual place and comes out as 7.
    EXPECT_EQ(loaded.image->Frame(0)->ControlExtension->ControlBlock.ControlBlockSize, 5);
    EXPECT_EQ(loaded.image->Frame(0)->ControlExtension->DelayHundredths(), 7);

    // Block size 4, flags 1 and the delay's low byte 2, then the stream ends.
    LoadResult cut = LoadGif(Concat({Header(1, 1), {0x21, 0xF9, 0x04, 0x01, 0x02}}));
    EXPECT_EQ(cut.error, "");
    // The cut block is a warning and not an error. The delay already read stays at 2, and the
    // frame is not marked transparent.
    EXPECT_EQ(cut.warnings, std::vector<std::string>{"Premature end of data"});
    EXPECT_EQ(cut.image->Frame(0)->ControlExtension->DelayHundredths(), 2);
    EXPECT_FALSE(cut.image->Frame(0)->IsTransparent);
}

// Both stay in the list; the last one governs the frame (its delay,
// disposal and transparency), and the other one takes over when it goes.
TEST(GifExtensions, OfTwoGraphicControlsTheLastGoverns)
{
    const struct {
        std::uint8_t firstFlags, lastFlags;
        bool transparent, transparentWithoutTheLast;
    } cases[] = {{0x00, 0x01, true, false}, {0x01, 0x00, false, true}, {0x05, 0x09, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.lastFlags});
        LoadResult loaded =
            LoadWithExtensions(Concat({ControlExtension(c.firstFlags, 1, 0), ControlExtension(c.lastFlags, 2, 0)}));
        TGIFSubImage* frame = loaded.image->Frame(0);
        ASSERT_EQ(frame->ExtensionBlocks().EntryCount(), 2);
        EXPECT_EQ(frame->ControlExtension, frame->ExtensionBlocks().Extension(1));
        EXPECT_EQ(frame->ControlExtension->DelayHundredths(), 2);
        EXPECT_EQ(frame->IsTransparent, c.transparent);

        // Deleting directly is what this checks: the frame must let go itself.
        delete frame->ExtensionBlocks().Extension(1);
        // After the deletion the first block governs again, so the frame's transparency is worked
        // out afresh from it.
        EXPECT_EQ(frame->ControlExtension, frame->ExtensionBlocks().Extension(0));
        EXPECT_EQ(frame->IsTransparent, c.transparentWithoutTheLast);
    }
}

TEST(GifExtensions, LoopingExtensionFields)
{
    struct Case {
        const char* name;
        Bytes data;
        int loopCount;
        std::uint32_t bufferSize;
    };
    // Numbers are little-endian: 0x34, 0x12 gives 0x1234, and 1, 2, 3, 4 gives 0x04030201. In the
    // unknown-id row, the 4-byte sub-block with id 3 is skipped whole, then id 1 gives count 7 and
    // its extra byte 9 is ignored.
    const std::vector<Case> cases = {
        {"loop count 0", {3, 1, 0, 0, 0}, 0, 0},
        {"id 9 still selects the loop count", {3, 9, 0x34, 0x12, 0}, 0x1234, 0},
        {"buffer size", {3, 1, 2, 0, 5, 2, 1, 2, 3, 4, 0}, 2, 0x04030201},
        {"unknown id and excess skipped", {4, 3, 9, 9, 9, 4, 1, 7, 0, 9, 0}, 7, 0},
        // A first sub-block longer than 11 bytes keeps the class and its loop count.
        {"first sub-block of 12 bytes", Concat({{12, 1, 5, 0}, Bytes(9, 9), {0}}), 5, 0},
        {"first sub-block of 255 bytes", Concat({{255, 1, 6, 0}, Bytes(252, 9), {0}}), 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadResult loaded = LoadWithExtensions(Application("NETSCAPE2.0", c.data));
        ASSERT_EQ(loaded.error, "");
        auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(loaded.image->Frame(0)->ExtensionBlocks().Extension(0));
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(loop->LoopCount, c.loopCount);
        EXPECT_EQ(loop->BufferSize, c.bufferSize);
    }
    // Without its terminator the data simply ends with the stream.
    LoadResult cut = LoadGif(Concat({Header(1, 1), Application("NETSCAPE2.0", {3, 1, 4, 0})}));
    ASSERT_EQ(cut.error, "");
    EXPECT_EQ(dynamic_cast<TGIFAppExtNSLoop*>(cut.image->Frame(0)->ExtensionBlocks().Extension(0))->LoopCount, 4);
}

TEST(GifExtensions, TextLinesFollowSubBlocks)
{
    // The second comment holds a 4-byte sub-block x, 0, y, z and a 2-byte one q, r. A zero byte
    // ends that sub-block's line, so the lines are x and qr.
    LoadResult loaded = LoadWithExtensions(Concat({Comment({"AB", "C"}),
                                                   {0x21, 0xFE, 4, 'x', 0, 'y', 'z', 2, 'q', 'r', 0}}));
    auto& list = loaded.image->Frame(0)->ExtensionBlocks();
    ASSERT_EQ(list.EntryCount(), 2);
    EXPECT_EQ(dynamic_cast<TGIFCommentExtension*>(list.Extension(0))->CommentLines,
              (std::vector<std::string>{"AB", "C"}));
    EXPECT_EQ(dynamic_cast<TGIFCommentExtension*>(list.Extension(1))->CommentLines,
              (std::vector<std::string>{"x", "qr"}));
}

TEST(GifExtensions, BlockSizeTenKeepsItsData)
{
    LoadResult loaded = LoadWithExtensions(Application("ABCDEFGHIJ", {2, 'h', 'i', 0}));
    auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(loaded.image->Frame(0)->ExtensionBlocks().Extension(0));
    ASSERT_NE(unknown, nullptr);
    // The identifier borrowed the first data byte, which is read again as data.
    EXPECT_EQ(std::string(unknown->AppIdentifier.begin(), unknown->AppIdentifier.end()), "ABCDEFGHIJ\x02");
    ASSERT_EQ(unknown->DataBlocks.size(), 1u);
    // The borrowed byte 2 then serves as the size of the one data sub-block, h and i.
    EXPECT_EQ(unknown->DataBlocks[0]->BlockData, (Bytes{'h', 'i'}));
}

TEST(GifExtensions, WrittenForms)
{
    struct Case {
        const char* name;
        Bytes block;
        Bytes written;
    };
    std::string longLine(300, 'L');
    // Expected bytes for a 300-character line: a 255-byte piece, a 45-byte piece, then the
    // terminator. The empty second line adds nothing.
    Bytes longComment{0x21, 0xFE, 255};
    longComment.insert(longComment.end(), 255, 'L');
    longComment.push_back(45);
    longComment.insert(longComment.end(), 45, 'L');
    longComment.push_back(0);
    // Some forms change when written. A one-byte zero sub-block reads as an empty line, which is
    // dropped. The looping block is written loop count first, whatever the input order. Block size
    // 10 comes back as 11 with the borrowed 2 inside the identifier, so that byte appears twice.
    const std::vector<Case> cases = {
        {"graphic control as stored", {0x21, 0xF9, 0x05, 0x09, 0x0A, 0x00, 0x05, 0x07}, {0x21, 0xF9, 0x05, 0x09, 0x0A, 0x00, 0x05, 0x07}},
        {"comment", Comment({"AB", "C"}), Comment({"AB", "C"})},
        {"empty line is lost", {0x21, 0xFE, 1, 0, 1, 'z', 0}, {0x21, 0xFE, 1, 'z', 0}},
        {"plain text", Concat({{0x21, 0x01, 12}, Bytes(12, 3), {1, 'a', 0}}), Concat({{0x21, 0x01, 12}, Bytes(12, 3), {1, 'a', 0}})},
        {"looping without buffer size", Application("NETSCAPE2.0", {3, 1, 5, 0, 0}), Application("NETSCAPE2.0", {3, 1, 5, 0, 0})},
        {"looping with buffer size", Application("ANIMEXTS1.0", {5, 2, 1, 0, 0, 0, 3, 1, 2, 0, 0}),
         Application("ANIMEXTS1.0", {3, 1, 2, 0, 5, 2, 1, 0, 0, 0, 0})},
        {"unknown application", Application("XMP DataXMP", {2, 1, 2, 1, 3, 0}), Application("XMP DataXMP", {2, 1, 2, 1, 3, 0})},
        {"block size 10 comes back as 11", Application("ABCDEFGHIJ", {2, 'h', 'i', 0}),
         Concat({{0x21, 0xFF, 11}, Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 2}, {2, 'h', 'i', 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadResult loaded = LoadWithExtensions(c.block);
        ASSERT_EQ(loaded.error, "");
        EXPECT_EQ(Written(*loaded.image->Frame(0)->ExtensionBlocks().Extension(0)), c.written);
    }
    // Long lines are cut into pieces of 255; empty lines write nothing.
    LoadResult loaded = LoadWithExtensions(Comment({"x"}));
    auto* comment = dynamic_cast<TGIFCommentExtension*>(loaded.image->Frame(0)->ExtensionBlocks().Extension(0));
    comment->CommentLines = {longLine, ""};
    // Lines set directly, 300 characters and then an empty one, are written as shown in
    // longComment.
    EXPECT_EQ(Written(*comment), longComment);
}

TEST(GifExtensions, SettingTransparencyAndIndex)
{
    // The global colour table has 2 entries, so the valid indices are 0 and 1.
    LoadResult loaded = LoadWithExtensions(ControlExtension(0, 0, 0));
    TGIFSubImage* frame = loaded.image->Frame(0);
    TGIFGraphicControlExtension* control = frame->ControlExtension;
    control->SetTransparent(true);
    EXPECT_TRUE(frame->IsTransparent);
    control->SetTransparentIndex(1);
    EXPECT_EQ(control->TransparentIndex(), 1);
    control->SetTransparentIndex(2);  // the global table has 2 entries
    EXPECT_EQ(control->TransparentIndex(), 0);
    // The setter's warning lands in the list collected for the load, even though it came after
    // loading.
    EXPECT_EQ(loaded.warnings, std::vector<std::string>{"Invalid color index"});
    // Disposal 11 ends up as 3, that is 11 masked to three bits, and the transparency bit stays
    // set.
    control->SetDisposal(11);
    EXPECT_EQ(control->Disposal(), 3);
    EXPECT_TRUE(control->Transparent());
    control->SetTransparent(false);
    EXPECT_FALSE(frame->IsTransparent);
}
