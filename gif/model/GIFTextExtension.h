#pragma once
// Comment and plain text extensions: blocks of text lines, one line per
// data sub-block.

#include "gif/model/GIFExtension.h"

#include <cstdint>
#include <string>
#include <vector>

// Reads sub-blocks as lines until the terminator (or the end of the stream).
void ReadTextLines(TStream& stream, std::vector<std::string>& lines);
// Writes lines as sub-blocks of at most 255 bytes, then one terminator.
void WriteTextLines(TStream& stream, const std::vector<std::string>& lines);

class TGIFCommentExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    GLINTARA_EXTENSION_CLASS(TGIFCommentExtension)
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    std::vector<std::string> CommentLines;
};

// The 13 bytes after the label, as read.
struct TGIFTextBlock {
    std::uint8_t TextBlockSize = 12;
    std::uint16_t GridLeft = 0, GridTop = 0, GridWidth = 0, GridHeight = 0;
    std::uint8_t CharCellWidth = 0, CharCellHeight = 0;
    std::uint8_t TextForeground = 0, TextBackground = 0;
};

class TGIFTextExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    GLINTARA_EXTENSION_CLASS(TGIFTextExtension)
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    TGIFTextBlock TextBlock;
    std::vector<std::string> TextLines;
};
