// The rewrite the metafile renderer makes before libwmf plays a Windows
// metafile, for objects that saved states still select after their
// deletion: the rewritten file is one a second pass leaves as it is.

#include "platform/graphics/metafile/renderer/WmfObjectLifetimes.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Wmf(const std::string& name)
{
    return testfiles::ReadFile(testfiles::SourcePath("tests/graphics/metafile/data/wmf/" + name));
}

} // namespace

// saved_objects.wmf keeps a deleted brush; short_header_over_records.wmf
// (found by the wmfpasses fuzz target) declares a header of 5 words, so
// that its first record starts where the header's object count lies:
// writing the count changed that record's size and with it every record
// after, and a second pass rewrote the file again. It is left alone now.
TEST(WmfPasses, ASecondPassChangesNothing)
{
    const struct {
        const char* name;
        bool rewritten;
    } cases[] = {
        {"saved_objects.wmf", true},
        {"short_header_over_records.wmf", false},
        {"shapes.wmf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> file = Wmf(c.name);
        std::vector<std::uint8_t> once = file;
        KeepSelectedWmfObjects(once);
        EXPECT_EQ(once != file, c.rewritten);
        std::vector<std::uint8_t> twice = once;
        KeepSelectedWmfObjects(twice);
        EXPECT_EQ(twice, once);
    }
}
