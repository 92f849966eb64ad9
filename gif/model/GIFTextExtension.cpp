/*
 * Reads and writes the comment and plain text extensions. Both use shared line helpers: on
 * reading, each data sub-block becomes one line, cut at its first zero byte. On writing, each line
 * becomes one or more sub-blocks of at most 255 bytes, followed by one zero terminator. Each class
 * publishes a static descriptor with its label (0xFE or 0x01) and a factory that creates the
 * extension for a given frame. The text extension also carries a 13-byte block of little-endian
 * grid fields and single-byte cell sizes and colours.
 */
#include "gif/model/GIFTextExtension.h"

#include "gif/reading/GIFStreamIO.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstring>

void ReadTextLines(TStream& stream, std::vector<std::string>& lines)
{
    // Any earlier lines are replaced, never appended to.
    lines.clear();
    std::uint8_t count = 0;
    // A zero count or the end of the stream ends the lines.
    while (TryReadByte(stream, count) && count != 0) {
        char bytes[255];
        // A count byte is at most 255, so it always fits the buffer.
        ReadExact(stream, bytes, count);
        // A line ends at its first zero byte; the rest of the sub-block is dropped.
        lines.emplace_back(bytes, strnlen(bytes, count));
    }
}

void WriteTextLines(TStream& stream, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        // A 300-byte line is written as 255 and 45 bytes and reads back as two lines. An empty
        // line writes nothing, so it is lost on reloading.
        for (std::size_t at = 0; at < line.size(); at += 255) {
            auto piece = static_cast<std::uint8_t>(std::min<std::size_t>(line.size() - at, 255));
            stream.WriteBuffer(&piece, 1);
            stream.WriteBuffer(line.data() + at, piece);
        }
    }
    // The terminator is written even when there are no lines.
    const std::uint8_t terminator = 0;
    stream.WriteBuffer(&terminator, 1);
}

const TGIFExtensionClass& TGIFCommentExtension::ClassInfo()
{
    // Built once on first call and shared by every caller.
    static const TGIFExtensionClass info{
        "TGIFCommentExtension", 0xFE, RefineToSelf,
        [](TGIFSubImage& frame) -> std::unique_ptr<TGIFExtension> {
            return std::make_unique<TGIFCommentExtension>(frame);
        }};
    return info;
}

void TGIFCommentExtension::LoadFromStream(TStream& stream)
{
    ReadIntroducer(stream);
    ReadTextLines(stream, CommentLines);
}

void TGIFCommentExtension::SaveToStream(TStream& stream)
{
    WriteIntroducer(stream);
    WriteTextLines(stream, CommentLines);
}

const TGIFExtensionClass& TGIFTextExtension::ClassInfo()
{
    static const TGIFExtensionClass info{
        "TGIFTextExtension", 0x01, RefineToSelf,
        [](TGIFSubImage& frame) -> std::unique_ptr<TGIFExtension> {
            return std::make_unique<TGIFTextExtension>(frame);
        }};
    return info;
}

void TGIFTextExtension::LoadFromStream(TStream& stream)
{
    ReadIntroducer(stream);
    std::uint8_t b[13];
    ReadExact(stream, b, 13);
    // Little-endian words, as in the image descriptor.
    auto word = [&b](int at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); };
    TextBlock = {b[0], word(1), word(3), word(5), word(7), b[9], b[10], b[11], b[12]};
    ReadTextLines(stream, TextLines);
}

void TGIFTextExtension::SaveToStream(TStream& stream)
{
    WriteIntroducer(stream);
    const TGIFTextBlock& t = TextBlock;
    // Every word is written low byte first, matching the reader's order.
    const std::uint8_t b[13] = {t.TextBlockSize,
                                static_cast<std::uint8_t>(t.GridLeft), static_cast<std::uint8_t>(t.GridLeft >> 8),
                                static_cast<std::uint8_t>(t.GridTop), static_cast<std::uint8_t>(t.GridTop >> 8),
                                static_cast<std::uint8_t>(t.GridWidth), static_cast<std::uint8_t>(t.GridWidth >> 8),
                                static_cast<std::uint8_t>(t.GridHeight), static_cast<std::uint8_t>(t.GridHeight >> 8),
                                t.CharCellWidth, t.CharCellHeight, t.TextForeground, t.TextBackground};
    stream.WriteBuffer(b, 13);
    WriteTextLines(stream, TextLines);
}
