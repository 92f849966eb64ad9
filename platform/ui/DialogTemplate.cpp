/*
 * Parses a standard dialog template from little-endian bytes, keeping only the styles, rectangles
 * and ids, and converts dialog units to pixels with fixed base units. The reader checks the bounds
 * of every read and throws EInvalidDialogTemplate on any read past the end, so a truncated
 * template never reads outside the span.
 */
#include "platform/ui/DialogTemplate.h"

#include "platform/core/MulDiv.h"

#include <cstddef>

namespace {

constexpr std::uint32_t SetFontStyle = 0x40;  // a point size and a face name follow the title
constexpr int BaseUnitX = 6;
constexpr int BaseUnitY = 13;

// Little-endian fields of the template, every read checked against its end.
class TemplateReader {
public:
    explicit TemplateReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint16_t Word()
    {
        Need(2);
        // Low byte first: the bytes 0x34, 0x12 give 0x1234.
        std::uint16_t value = static_cast<std::uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return value;
    }
    std::uint32_t DWord()
    {
        std::uint32_t low = Word();
        // Two words with the low one first; reading low in its own statement fixes the order of
        // the two reads.
        return low | static_cast<std::uint32_t>(Word()) << 16;
    }
    // Sign-extends, so 0xFFFF reads as -1 and coordinates may be negative.
    int Short() { return static_cast<std::int16_t>(Word()); }
    gdi::RECT Rect()
    {
        int x = Short(), y = Short(), cx = Short(), cy = Short();
        // The template holds x, y, width and height; the RECT stores right and bottom instead.
        return {x, y, x + cx, y + cy};
    }
    // A name or ordinal: 0 for none, 0xFFFF and an ordinal, or a string.
    void SkipNameOrOrdinal()
    {
        std::uint16_t first = Word();
        if (first == 0xFFFF)
            Word();
        else if (first != 0)
            SkipString();
    }
    void SkipString()
    {
        // Reads 16-bit units up to a zero one; a missing terminator ends in the reader's
        // exception.
        while (Word() != 0) {
        }
    }
    void Skip(std::size_t count)
    {
        Need(count);
        at_ += count;
    }
    // Rounds up to a multiple of 4, so 13 becomes 16. Need copes with a position that lands past
    // the end.
    void AlignToDWord() { at_ = (at_ + 3) & ~std::size_t{3}; }

private:
    void Need(std::size_t count) const
    {
        // Testing at_ first keeps the subtraction from wrapping.
        if (at_ > bytes_.size() || bytes_.size() - at_ < count)
            throw EInvalidDialogTemplate("Dialog template is not valid");
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

} // namespace

TDialogTemplate ParseDialogTemplate(std::span<const std::uint8_t> bytes)
{
    TemplateReader reader(bytes);
    TDialogTemplate result;
    result.style = reader.DWord();
    if ((result.style & 0xFFFF) == 0x0001 && (result.style >> 16) == 0xFFFF)
        throw EInvalidDialogTemplate("Dialog template is not valid");  // the extended layout
    reader.DWord();  // extended style
    const int count = reader.Word();
    result.bounds = reader.Rect();
    reader.SkipNameOrOrdinal();  // menu
    reader.SkipNameOrOrdinal();  // window class
    reader.SkipString();         // title
    if (result.style & SetFontStyle) {
        reader.Word();  // point size
        reader.SkipString();
    }
    for (int i = 0; i < count; ++i) {
        // Each item starts on a 4-byte boundary.
        reader.AlignToDWord();
        TDialogTemplateItem item;
        item.style = reader.DWord();
        reader.DWord();  // extended style
        item.bounds = reader.Rect();
        item.id = reader.Word();
        reader.SkipNameOrOrdinal();  // class
        reader.SkipNameOrOrdinal();  // text
        // A length word, then that many bytes.
        reader.Skip(reader.Word());  // creation data
        result.items.push_back(item);
    }
    return result;
}

gdi::RECT DialogUnitsToPixels(const gdi::RECT& units)
{
    // Scales x by 6/4 and y by 13/8: 100 x 80 dialog units become 150 x 130 pixels.
    auto x = [](int value) { return MulDiv(value, BaseUnitX, 4); };
    auto y = [](int value) { return MulDiv(value, BaseUnitY, 8); };
    return {x(units.left), y(units.top), x(units.right), y(units.bottom)};
}
