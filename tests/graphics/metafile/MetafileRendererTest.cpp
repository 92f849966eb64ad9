// The renderer process: whatever goes wrong in it (a crash, no answer, a
// wrong answer, a limit) becomes the invalid-metafile error and the viewer
// goes on; damaged files that skip our own checks still cannot hurt it.

#include "MetafileFixtures.h"

#include "platform/core/Exception.h"
#include "platform/graphics/metafile/MetafileRenderer.h"
#include "platform/graphics/metafile/MetafileStructure.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <csignal>
#include <string>

namespace {

using namespace metafile_test;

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

struct FailureCase {
    const char* standIn;
    const char* reason;
    bool transient;
};

// Each way of failing is the load error; the reason says which, and only
// a time limit may pass when tried again.
TEST(MetafileRenderer, CrashHangAndWrongAnswersBecomeTheLoadError)
{
    const std::vector<std::uint8_t> bytes = Fixture("rect.emf");
    MetafileRenderLimits limits = DefaultMetafileRenderLimits();
    limits.wallMilliseconds = 300;
    limits.cpuSeconds = 1;
    const FailureCase cases[] = {
        {STANDIN_CRASH_PATH, "the renderer crashed (SIGSEGV)", false},
        {STANDIN_HANG_PATH, "the renderer did not answer within 300 ms", true},
        {STANDIN_GARBAGE_PATH, "the renderer answered with a picture of another size", false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.standIn);
        const auto start = std::chrono::steady_clock::now();
        try {
            MetafileRenderer(c.standIn, limits).Render(OwnSizeRequest(bytes), bytes);
            ADD_FAILURE() << "rendered";
        } catch (const EMetafileRenderFailed& e) {
            EXPECT_STREQ(e.what(), "Metafile is not valid");
            EXPECT_STREQ(e.ClassName(), "EInvalidGraphic");
            EXPECT_EQ(e.Reason(), c.reason);
            EXPECT_EQ(e.Transient(), c.transient);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(MetafileRenderer, CpuLimitIsSaidSo)
{
    const std::vector<std::uint8_t> bytes = Fixture("rect.emf");
    MetafileRenderLimits limits = DefaultMetafileRenderLimits();
    limits.cpuSeconds = 1;
    limits.wallMilliseconds = 60'000;
    try {
        MetafileRenderer(STANDIN_SPIN_PATH, limits).Render(OwnSizeRequest(bytes), bytes);
        ADD_FAILURE() << "rendered";
    } catch (const EMetafileRenderFailed& e) {
        EXPECT_EQ(e.Reason(), "the renderer used up its CPU time");
        EXPECT_TRUE(e.Transient());
    }
}

// A parent that ignores SIGCHLD (inherited across exec) has its children
// reaped by the kernel: renders still come back, failures still fail.
TEST(MetafileRenderer, WorksWhenTheParentIgnoresChildren)
{
    struct IgnoreChildren {
        struct sigaction previous {};
        IgnoreChildren()
        {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGCHLD, &ignore, &previous);
        }
        ~IgnoreChildren() { sigaction(SIGCHLD, &previous, nullptr); }
    } ignoring;
    const std::vector<std::uint8_t> bytes = Fixture("rect.emf");
    const MetafilePixels pixels = MetafileRenderer::Default().Render(OwnSizeRequest(bytes), bytes);
    EXPECT_EQ(pixels.width, 96);
    const std::size_t inside = (std::size_t{20} * 96 + 20) * 4;
    EXPECT_EQ(pixels.bytes[inside + 2], 255);  // red, opaque
    EXPECT_EQ(pixels.bytes[inside + 3], 255);
    ExpectInvalid(MetafileRenderer(STANDIN_CRASH_PATH, DefaultMetafileRenderLimits()), bytes);
}

TEST(MetafileRenderer, AddressSpaceLimitBecomesTheLoadError)
{
    MetafileRenderLimits limits = DefaultMetafileRenderLimits();
    limits.baseAddressBytes = 4 << 20;
    ExpectInvalid(MetafileRenderer(FindMetafileRenderer(), limits), Fixture("clipart.emf"));
}

TEST(MetafileRenderer, MissingRendererIsSaidSo)
{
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
    EXPECT_TRUE(metafile.IsEmpty());
}

// The interpreters get damaged records straight, past our checks: each
// answer is a picture of the size asked or the error, nothing else.
TEST(MetafileRenderer, SurvivesDamagedRecords)
{
    const MetafileRenderer& renderer = MetafileRenderer::Default();
    std::uint32_t state = 0x2545F491;
    for (const char* file : {"shapes.wmf", "bitmap.wmf", "clipart.wmf", "shapes.emf", "bitmap.emf", "dual.emf"}) {
        const std::vector<std::uint8_t> original = Fixture(file);
        const metafile_render::RequestHeader request = OwnSizeRequest(original);
        const bool enhanced = request.kind == metafile_render::Kind::Emf;
        const std::size_t records = enhanced ? U32(original, 4) : FirstWmfRecord(original);
        int rendered = 0, refused = 0;
        for (int variant = 0; variant < 10; ++variant) {
            std::vector<std::uint8_t> bytes = original;
            for (int flip = 0; flip <= variant % 4; ++flip) {
                state = state * 1664525u + 1013904223u;
                bytes[records + state % (bytes.size() - records)] = static_cast<std::uint8_t>(state >> 24);
            }
            if (variant % 5 == 4)
                bytes.resize(records + (bytes.size() - records) / 2);
            metafile_render::RequestHeader damaged = request;
            damaged.dataBytes = bytes.size();
            try {
                const MetafilePixels pixels = renderer.Render(damaged, bytes);
                EXPECT_EQ(pixels.width, request.width);
                EXPECT_EQ(pixels.bytes.size(), std::size_t{4} * request.width * request.height);
                ++rendered;
            } catch (const EInvalidGraphic&) {
                ++refused;
            }
        }
        EXPECT_EQ(rendered + refused, 10) << file;
    }
}

// The renderer with probes (RendererProbes.h): data that names what a
// taken-over interpreter would attempt.
std::string ProbeReply(const std::string& attempt, std::vector<std::uint8_t>* text = nullptr)
{
    const std::string data = "probe:" + attempt;
    metafile_render::RequestHeader request;
    request.kind = metafile_render::Kind::Wmf;
    request.width = request.height = request.regionWidth = request.regionHeight = 64;
    request.frame = {0, 0, 1, 1};
    request.dataBytes = data.size();
    const MetafileRenderer probe(PROBE_RENDERER_PATH, DefaultMetafileRenderLimits());
    try {
        const MetafilePixels pixels = probe.Render(request, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
        if (text != nullptr)
            *text = pixels.bytes;
        return "answered";
    } catch (const EMetafileRenderFailed& e) {
        EXPECT_STREQ(e.what(), "Metafile is not valid");
        return e.Reason();
    }
}

// Each attempt ends the renderer; the render is the invalid-metafile
// error, and the next one works.
TEST(MetafileRendererSandbox, StopsFilesSocketsAndPrograms)
{
    const std::filesystem::path created = std::filesystem::path(testing::TempDir()) / "made-by-the-renderer";
    std::filesystem::remove(created);
    for (const std::string& attempt : {"create-file " + created.string(), std::string("socket"), std::string("run-program")}) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(ProbeReply(attempt), "the renderer attempted a forbidden system call");
    }
    EXPECT_FALSE(std::filesystem::exists(created));
    const std::vector<std::uint8_t> bytes = Fixture("rect.emf");
    EXPECT_NO_THROW(MetafileRenderer::Default().Render(OwnSizeRequest(bytes), bytes));
}

// Nothing of the viewer's session reaches the renderer: no privileges to
// gain, the filter in place, no display or session bus, no descriptor of
// the viewer's, a process group of its own.
TEST(MetafileRendererSandbox, RunsWithoutTheViewersSession)
{
    setenv("DISPLAY", ":99", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    const std::filesystem::path kept = std::filesystem::path(testing::TempDir()) / "kept-open-by-the-viewer";
    const int inherited = open(kept.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);  // no close-on-exec
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ProbeReply("report", &bytes), "answered");
    close(inherited);
    std::filesystem::remove(kept);
    const std::string report(reinterpret_cast<const char*>(bytes.data()));
    EXPECT_NE(report.find("NoNewPrivs:\t1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Seccomp:\t2\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("DISPLAY"), std::string::npos) << report;
    EXPECT_EQ(report.find("DBUS_SESSION_BUS_ADDRESS"), std::string::npos) << report;
    EXPECT_EQ(report.find(kept.filename().string()), std::string::npos) << report;
    EXPECT_NE(report.find("process-group: own"), std::string::npos) << report;
}

} // namespace
