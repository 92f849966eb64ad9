// The renderer process: whatever goes wrong in it (a crash, no answer, a
// wrong answer, a limit) becomes the invalid-metafile error and the viewer
// goes on; damaged files that skip our own checks still cannot hurt it.

#include "MetafileFixtures.h"

#include "platform/core/Exception.h"
#include "platform/graphics/metafile/MetafileLimits.h"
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
        {STANDIN_STALE_PATH, "the renderer's answer was for another request", false},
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
// taken-over interpreter would attempt. The answer's text, "answered" when
// there is none, or why the render failed.
std::string ProbeReply(const MetafileRenderer& probe, const std::string& attempt, std::string* text = nullptr)
{
    const std::string data = "probe:" + attempt;
    metafile_render::RequestHeader request;
    request.kind = metafile_render::Kind::Wmf;
    request.width = request.height = request.regionWidth = request.regionHeight = 64;
    request.frame = {0, 0, 1, 1};
    request.dataBytes = data.size();
    try {
        const MetafilePixels pixels = probe.Render(request, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
        if (text != nullptr)
            text->assign(reinterpret_cast<const char*>(pixels.bytes.data()));
        return "answered";
    } catch (const EMetafileRenderFailed& e) {
        EXPECT_STREQ(e.what(), "Metafile is not valid");
        return e.Reason();
    }
}

MetafileRenderLimits ProbeLimits(int wallMilliseconds = metafile_limits::RendererWallMilliseconds, int cpuSeconds = 5)
{
    MetafileRenderLimits limits = DefaultMetafileRenderLimits();
    limits.wallMilliseconds = wallMilliseconds;
    limits.cpuSeconds = cpuSeconds;
    return limits;
}

// The process id of the renderer that answers, from its own status.
pid_t RendererPid(const MetafileRenderer& probe)
{
    std::string report;
    EXPECT_EQ(ProbeReply(probe, "report", &report), "answered");
    const std::size_t at = report.find("\nPid:\t");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(report.substr(at + 6)));
}

// One renderer serves render after render; starting ahead gives the first
// render a renderer that is already up.
TEST(MetafileRendererProcess, ServesManyRendersInOneProcess)
{
    const MetafileRenderer probe(PROBE_RENDERER_PATH, ProbeLimits());
    probe.StartAhead();
    const pid_t first = RendererPid(probe);
    ASSERT_NE(first, 0);
    EXPECT_EQ(RendererPid(probe), first);
    EXPECT_EQ(RendererPid(probe), first);
}

// Whatever ended or stalled the last renderer, the next render starts a
// new one and succeeds.
TEST(MetafileRendererProcess, ReplacesARendererThatWasKilledCrashedOrHung)
{
    const MetafileRenderer probe(PROBE_RENDERER_PATH, ProbeLimits(3'000));
    pid_t last = RendererPid(probe);
    ASSERT_NE(last, 0);
    ASSERT_EQ(kill(last, SIGKILL), 0);  // from outside, while it waits
    struct Ending {
        const char* attempt;
        const char* reason;
    };
    const Ending endings[] = {
        {nullptr, nullptr},
        {"socket", "the renderer attempted a forbidden system call"},
        {"hang", "the renderer did not answer within 3000 ms"},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.attempt != nullptr ? ending.attempt : "killed");
        if (ending.attempt != nullptr) {
            EXPECT_EQ(ProbeReply(probe, ending.attempt), ending.reason);
        }
        const pid_t next = RendererPid(probe);
        EXPECT_NE(next, 0);
        EXPECT_NE(next, last);
        last = next;
    }
}

// Each render has its own share of CPU time, however many the renderer
// served before; the next render starts afresh.
TEST(MetafileRendererProcess, LimitsTheCpuTimeOfEachRender)
{
    const MetafileRenderer probe(PROBE_RENDERER_PATH, ProbeLimits(60'000, 1));
    const pid_t first = RendererPid(probe);
    for (int render = 0; render < 2; ++render)
        EXPECT_EQ(ProbeReply(probe, "burn 700"), "answered");  // 1.4 s together
    EXPECT_EQ(RendererPid(probe), first);
    EXPECT_EQ(ProbeReply(probe, "spin"), "the renderer used up its CPU time");
    const pid_t next = RendererPid(probe);
    EXPECT_NE(next, 0);
    EXPECT_NE(next, first);
}

// A hostile file that ends the renderer leaves the next good file to a new
// one, which draws it.
TEST(MetafileRendererProcess, GoodFileAfterAHostileOneRenders)
{
    const MetafileRenderer probe(PROBE_RENDERER_PATH, ProbeLimits());
    const std::vector<std::uint8_t> bytes = Fixture("rect.emf");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ProbeReply(probe, "socket"), "the renderer attempted a forbidden system call");
        const MetafilePixels pixels = probe.Render(OwnSizeRequest(bytes), bytes);
        const std::size_t inside = (std::size_t{20} * 96 + 20) * 4;
        EXPECT_EQ(pixels.bytes.at(inside + 2), 255);  // red, opaque
        EXPECT_EQ(pixels.bytes.at(inside + 3), 255);
    }
}

// Each attempt ends the renderer; the render is the invalid-metafile
// error, and the next one works.
TEST(MetafileRendererSandbox, StopsFilesSocketsAndPrograms)
{
    const MetafileRenderer probe(PROBE_RENDERER_PATH, ProbeLimits());
    const std::filesystem::path created = std::filesystem::path(testing::TempDir()) / "made-by-the-renderer";
    std::filesystem::remove(created);
    for (const std::string& attempt : {"create-file " + created.string(), std::string("socket"), std::string("run-program")}) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(ProbeReply(probe, attempt), "the renderer attempted a forbidden system call");
        EXPECT_NE(RendererPid(probe), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(created));
}

// Where the kernel gives it namespaces of its own, the renderer sees no
// file system beyond what it draws with: a taken-over interpreter finds
// nothing to read.
TEST(MetafileRendererSandbox, SeesNoFilesWhereNamespacesAllow)
{
    const MetafileRenderer probe(PROBE_RENDERER_PATH, ProbeLimits());
    std::string report;
    ASSERT_EQ(ProbeReply(probe, "report", &report), "answered");
    if (report.find("namespaces: none") != std::string::npos)
        GTEST_SKIP() << "the kernel allows no user namespace here; the system call filter alone confines the renderer";
    ASSERT_TRUE(std::filesystem::exists("/etc/passwd"));
    std::string text;
    ASSERT_EQ(ProbeReply(probe, "read-file /etc/passwd", &text), "answered");
    EXPECT_EQ(text, "not opened");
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
    std::string report;
    ASSERT_EQ(ProbeReply(MetafileRenderer(PROBE_RENDERER_PATH, ProbeLimits()), "report", &report), "answered");
    close(inherited);
    std::filesystem::remove(kept);
    EXPECT_NE(report.find("NoNewPrivs:\t1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Seccomp:\t2\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("DISPLAY"), std::string::npos) << report;
    EXPECT_EQ(report.find("DBUS_SESSION_BUS_ADDRESS"), std::string::npos) << report;
    EXPECT_EQ(report.find(kept.filename().string()), std::string::npos) << report;
    EXPECT_NE(report.find("process-group: own"), std::string::npos) << report;
}

} // namespace
