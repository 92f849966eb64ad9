// The renderer process: whatever goes wrong in it (a crash, no answer, a
// wrong answer, a limit) becomes the invalid-metafile error and the viewer
// goes on; damaged files that skip our own checks still cannot hurt it.

#include "MetafileFixtures.h"

#include "platform/core/Exception.h"
#include "platform/graphics/MetafileRenderer.h"
#include "platform/graphics/MetafileStructure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace metafile_test;

// Asks for the whole picture at its own size, with the region equal to the picture. Kind, size and
// frame come from ReadMetafileStructure run on the same bytes, so the request matches the data
// that is sent.
metafile_render::RequestHeader OwnSizeRequest(const std::vector<std::uint8_t>& bytes)
{
    const MetafileStructure structure = ReadMetafileStructure(bytes.data(), bytes.size());
    metafile_render::RequestHeader request;
    request.kind = structure.kind;
    request.width = request.regionWidth = structure.width;
    request.height = request.regionHeight = structure.height;
    request.frame = structure.frame;
    request.dataBytes = bytes.size();
    return request;
}

// The render fails with Error and this message.
template <typename Error>
void ExpectFailure(const MetafileRenderer& renderer, const std::vector<std::uint8_t>& bytes, const std::string& message)
{
    // An exception of any other type escapes to the test framework, which fails the test; a render
    // that returns fails it too.
    try {
        renderer.Render(OwnSizeRequest(bytes), bytes);
        ADD_FAILURE() << "rendered";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), message);
    }
}

void ExpectInvalid(const MetafileRenderer& renderer, const std::vector<std::uint8_t>& bytes)
{
    ExpectFailure<EInvalidGraphic>(renderer, bytes, "Metafile is not valid");
}

TEST(MetafileRenderer, CrashHangAndWrongAnswersBecomeTheLoadError)
{
    const std::vector<std::uint8_t> bytes = Fixture("rect.emf");
    MetafileRenderLimits limits = DefaultMetafileRenderLimits();
    // With a 300 ms wall limit, each of the three programs must end as the invalid-metafile error.
    // The 5 s bound shows that the hanging one is cut off rather than waited for.
    limits.wallMilliseconds = 300;
    for (const char* standIn : {STANDIN_CRASH_PATH, STANDIN_HANG_PATH, STANDIN_GARBAGE_PATH}) {
        SCOPED_TRACE(standIn);
        const auto start = std::chrono::steady_clock::now();
        ExpectInvalid(MetafileRenderer(standIn, limits), bytes);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(MetafileRenderer, AddressSpaceLimitBecomesTheLoadError)
{
    MetafileRenderLimits limits = DefaultMetafileRenderLimits();
    // 4 << 20 is 4 MiB of base address space, too little for the real renderer to draw
    // clipart.emf.
    limits.baseAddressBytes = 4 << 20;
    ExpectInvalid(MetafileRenderer(FindMetafileRenderer(), limits), Fixture("clipart.emf"));
}

TEST(MetafileRenderer, MissingRendererIsSaidSo)
{
    // Unlike failures inside a renderer that has started, a program that cannot start raises
    // EInvalidGraphicOperation, which names its path.
    const MetafileRenderer missing("/nonexistent/glintara-metafile-renderer", DefaultMetafileRenderLimits());
    ExpectFailure<EInvalidGraphicOperation>(missing, Fixture("rect.emf"),
                                            "Cannot start the metafile renderer /nonexistent/glintara-metafile-renderer");
}

TEST(MetafileRenderer, LoadFailsWhenTheRendererCrashes)
{
    const MetafileRenderer crashing(STANDIN_CRASH_PATH, DefaultMetafileRenderLimits());
    TMetafile metafile;
    metafile.UseRenderer(&crashing);
    const std::vector<std::uint8_t> bytes = Fixture("rect_placeable.wmf");
    TMemoryViewStream stream(bytes.data(), bytes.size());
    EXPECT_THROW(metafile.LoadFromStream(stream), EInvalidGraphic);
    // The failed load leaves the metafile empty rather than half loaded.
    EXPECT_TRUE(metafile.IsEmpty());
}

// The interpreters get damaged records straight, past our checks: each
// answer is a picture of the size asked or the error, nothing else.
TEST(MetafileRenderer, SurvivesDamagedRecords)
{
    const MetafileRenderer& renderer = MetafileRenderer::Default();
    // A fixed seed, so every run damages the same bytes.
    std::uint32_t state = 0x2545F491;
    for (const char* file : {"shapes.wmf", "bitmap.wmf", "clipart.wmf", "shapes.emf", "bitmap.emf", "dual.emf"}) {
        const std::vector<std::uint8_t> original = Fixture(file);
        const metafile_render::RequestHeader request = OwnSizeRequest(original);
        const bool enhanced = request.kind == metafile_render::Kind::Emf;
        // Damage starts after the headers, so the size the request asks for stays that of the
        // intact file. For EMF the offset is the header record's size, read at offset 4; for WMF
        // it is 18, or 40 with the placeable header.
        const std::size_t records = enhanced ? U32(original, 4) : FirstWmfRecord(original);
        int rendered = 0, refused = 0;
        for (int variant = 0; variant < 10; ++variant) {
            std::vector<std::uint8_t> bytes = original;
            // variant % 4 + 1 bytes are overwritten, one to four. Each step of the linear
            // congruential state picks an offset past the headers and takes the byte value from
            // the state's top bits.
            for (int flip = 0; flip <= variant % 4; ++flip) {
                state = state * 1664525u + 1013904223u;
                bytes[records + state % (bytes.size() - records)] = static_cast<std::uint8_t>(state >> 24);
            }
            if (variant % 5 == 4)
                bytes.resize(records + (bytes.size() - records) / 2);
            metafile_render::RequestHeader damaged = request;
            // dataBytes has to match the shortened vector.
            damaged.dataBytes = bytes.size();
            try {
                const MetafilePixels pixels = renderer.Render(damaged, bytes);
                EXPECT_EQ(pixels.width, request.width);
                // Four bytes per pixel, at the size that was asked for.
                EXPECT_EQ(pixels.bytes.size(), std::size_t{4} * request.width * request.height);
                ++rendered;
            } catch (const EInvalidGraphic&) {
                ++refused;
            }
        }
        // Each of the ten variants ends one way or the other; any other exception ends the test.
        EXPECT_EQ(rendered + refused, 10) << file;
    }
}

} // namespace
