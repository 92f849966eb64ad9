#pragma once
// Text of Windows metafiles, drawn from the records themselves. libwmf
// keeps the device-context state and says when a text record plays, but
// it drops the sign of the font height (character or cell height), splits
// text with advances into single characters and places text by its own
// font metrics; this reads the text and font records and lays the text
// out as the format defines it, with fonts found through fontconfig.

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
typedef struct _wmfDC wmfDC;
typedef struct _wmfFont wmfFont;
}

namespace wmf_text {

// A logical font as its record gives it; sizes in logical units.
struct LogicalFont {
    int height = 0;  // negative: character height; positive: cell height
    int width = 0;   // average character width; 0: the font's own
    int escapement = 0;  // tenths of a degree, counterclockwise
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    std::uint8_t charSet = 0, pitchAndFamily = 0;
    std::string face;
};

// A TextOut or ExtTextOut record.
struct TextRecord {
    int x = 0, y = 0;
    unsigned options = 0;
    bool hasRect = false;
    int rect[4] = {};  // left, top, right, bottom
    std::string bytes;
    std::vector<int> advances;  // one per byte, or none
};

// The records text drawing needs, each by the offset in the file where it
// ends: libwmf has read exactly that far when it plays the record.
class RecordIndex {
public:
    explicit RecordIndex(const std::vector<std::uint8_t>& data);

    const TextRecord* TextEndingAt(long end) const;
    const LogicalFont* FontEndingAt(long end) const;

    // The point the last MoveTo or LineTo ending before `end` moved to.
    struct Position {
        long end;
        int x, y;
    };
    const Position* LastPositionBefore(long end) const;

private:
    void Read(long start, std::uint16_t function, const std::uint8_t* params, std::size_t size);

    std::map<long, TextRecord> texts_;
    std::map<long, LogicalFont> fonts_;
    std::vector<Position> positions_;
};

class FontCache;

// Draws the text records as libwmf plays them, and keeps the current
// position that text aligned to it moves along.
class TextPlayer {
public:
    explicit TextPlayer(const std::vector<std::uint8_t>& data);
    ~TextPlayer();
    TextPlayer(const TextPlayer&) = delete;
    TextPlayer& operator=(const TextPlayer&) = delete;

    // libwmf made a font from the record ending at `end`.
    void FontCreated(const wmfFont* font, long end);

    // libwmf plays the text record ending at `end` (maybe once for each of
    // its characters); cr maps device coordinates onto the target.
    void Draw(cairo_t* cr, const wmfDC* dc, long end);

private:
    RecordIndex index_;
    std::map<const wmfFont*, LogicalFont> fonts_;
    std::unique_ptr<FontCache> cache_;
    long lastDrawn_ = -1;
    // The current position in logical units, and the record that set it.
    double positionX_ = 0, positionY_ = 0;
    long positionSetAt_ = -1;
};

} // namespace wmf_text
