/*
 * Tests streams: an exact read that fails when fewer bytes remain than asked, a memory stream that
 * grows when written past its end, and the error for a missing file naming its absolute path.
 */
#include "platform/core/Exception.h"
#include "platform/core/Stream.h"

#include <gtest/gtest.h>

TEST(Stream, ExactReadFailsOnShortRead)
{
    const std::uint8_t bytes[] = {1, 2, 3};
    TMemoryViewStream stream(bytes, sizeof bytes);
    std::uint8_t out[4] = {};
    stream.ReadBuffer(out, 2);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(stream.Position(), 2);
    try {
        // At position 2 only one of three bytes is left, so a read of two raises EReadError.
        stream.ReadBuffer(out, 2);
        FAIL() << "short read accepted";
    } catch (const EReadError& error) {
        EXPECT_STREQ(error.what(), "Stream read error");
        EXPECT_STREQ(error.ClassName(), "EReadError");
    }
}

TEST(Stream, MemoryStreamGrowsAndSeeks)
{
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    EXPECT_EQ(stream.Size(), 6);
    // Two bytes back from the end of six is position 4, which holds 'e'.
    stream.Seek(-2, SeekOrigin::End);
    EXPECT_EQ(stream.ReadByte(), 'e');
    // Writing one byte at position 8 of a six-byte stream makes the size 9, and the gap at bytes 6
    // and 7 reads as zero.
    stream.SetPosition(8);
    stream.WriteBuffer("z", 1);
    EXPECT_EQ(stream.Size(), 9);
    EXPECT_EQ(stream.Bytes()[6], 0);
}

TEST(Stream, MissingFileNamesFullPath)
{
    try {
        TFileStream file("no-such-file.gif", FileMode::OpenRead);
        FAIL();
    } catch (const EFOpenError& error) {
        std::string message = error.what();
        // rfind with a start of 0 is a starts-with test: the relative name must appear as an
        // absolute path.
        EXPECT_EQ(message.rfind("Cannot open file /", 0), 0u) << message;
        EXPECT_NE(message.find("/no-such-file.gif"), std::string::npos);
    }
}
