/*
 * Checks TResourceStream against fixture files in the source tree. Type and name are matched
 * whatever their case, a missing resource raises EResNotFound naming only the resource, and the
 * stream refuses writes.
 */
#include "tests/support/TestFiles.h"
#include "platform/core/Exception.h"
#include "platform/core/Resources.h"

#include <gtest/gtest.h>


namespace {

std::string FixtureText(const char* name)
{
    return testfiles::ReadText(testfiles::SourcePath(std::string("tests/core/fixtures/") + name));
}

std::string ReadAll(TStream& stream)
{
    // The buffer is sized from Size() and filled by one exact ReadBuffer from the current
    // position. This relies on a freshly opened stream that has not been read yet.
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    return text;
}

}

TEST(Resources, FoundByTypeAndNameWhateverTheCase)
{
    // Each row spells the same type and name pair in a different mix of cases.
    const char* spellings[][2] = {{"GIF", "STAR"}, {"gif", "Star"}, {"Gif", "star"}};
    for (auto& spelling : spellings) {
        TResourceStream stream(spelling[0], spelling[1]);
        EXPECT_EQ(ReadAll(stream), FixtureText("star.bin")) << spelling[0] << " " << spelling[1];
    }
    // Embedded into a static library rather than into this program.
    TResourceStream greeting("text", "GREETING");
    EXPECT_EQ(ReadAll(greeting), FixtureText("greeting.txt"));

    // An empty resource opens normally with size 0; only a missing one raises.
    TResourceStream empty("RCDATA", "empty");
    EXPECT_EQ(empty.Size(), 0);
}

TEST(Resources, MissingOneFailsWithItsName)
{
    EXPECT_EQ(FindResource("GIF", "STARS"), nullptr);
    // Lookup needs both the type and the name to match.
    EXPECT_EQ(FindResource("PNG", "STAR"), nullptr);  // right name, wrong type
    try {
        TResourceStream stream("GIF", "Nothing");
        FAIL() << "missing resource opened";
    } catch (const EResNotFound& error) {
        // The message carries the name only, not the type.
        EXPECT_STREQ(error.what(), "Resource Nothing not found");
        EXPECT_STREQ(error.ClassName(), "EResNotFound");
    }
}

TEST(Resources, StreamIsReadOnly)
{
    TResourceStream stream("GIF", "STAR");
    // The write raises EWriteError rather than changing the resource.
    EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);
}
