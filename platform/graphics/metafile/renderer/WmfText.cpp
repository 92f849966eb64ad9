/*
 * Draws the text records of a Windows metafile with fontconfig, FreeType and cairo, in place of
 * libwmf's own text output. RecordIndex walks the raw records once and keys each text, font and
 * current-position record by its end offset; libwmf's read position during a callback picks the
 * matching record. TextPlayer ties each libwmf font to its logical font, FontCache turns logical
 * fonts into matched fonts with Windows-style metrics, and Draw decodes the bytes for the font's
 * character set, lays out the glyphs in target pixels and draws them with alignment, escapement,
 * background, underline and strikeout. TA_UPDATECP text carries a current position from one call
 * to the next.
 */
#include "platform/graphics/metafile/renderer/WmfText.h"

extern "C" {
#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/ipa.h>
}

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

namespace wmf_text {

namespace {

constexpr std::uint16_t MetaTextOut = 0x0521, MetaExtTextOut = 0x0A32, MetaCreateFont = 0x02FB;
constexpr std::uint16_t MetaMoveTo = 0x0214, MetaLineTo = 0x0213;
constexpr unsigned OpaqueRect = 0x0002, ClippedRect = 0x0004;
constexpr std::uint8_t SymbolCharSet = 2;
// The length of a face name in a logical font, its terminator included.
constexpr std::size_t FaceNameBytes = 32;

// Little-endian signed 16-bit value; callers that need the unsigned value cast the result back to
// std::uint16_t.
std::int16_t Int16At(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }
std::uint32_t Uint32At(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// TEXTOUT parameters: a count, the string padded to an even length, then y and x. For example, a
// count of 5 pads to 6 bytes and needs 2 + 6 + 4 = 12 bytes, with y at byte 8 and x at byte 10.
std::optional<TextRecord> ReadTextOut(const std::uint8_t* p, std::size_t size)
{
    if (size < 2)
        return std::nullopt;
    const int count = Int16At(p);
    // Rounds up to an even length; negative counts are clamped here and then rejected below.
    const std::size_t padded = (static_cast<std::size_t>(std::max(count, 0)) + 1) & ~std::size_t{1};
    if (count <= 0 || 2 + padded + 4 > size)
        return std::nullopt;
    TextRecord record;
    record.bytes.assign(reinterpret_cast<const char*>(p + 2), static_cast<std::size_t>(count));
    record.y = Int16At(p + 2 + padded);
    record.x = Int16At(p + 4 + padded);
    return record;
}

// EXTTEXTOUT parameters: y, x, count, options, an optional rectangle, the string padded to even
// length, then an optional advance per byte. For example, count 3 with a rectangle reads the
// string at bytes 16 to 18, and the advances start at 20 when size is at least 26.
std::optional<TextRecord> ReadExtTextOut(const std::uint8_t* p, std::size_t size)
{
    if (size < 8)
        return std::nullopt;
    TextRecord record;
    record.y = Int16At(p);
    record.x = Int16At(p + 2);
    const int count = Int16At(p + 4);
    record.options = static_cast<std::uint16_t>(Int16At(p + 6));
    std::size_t at = 8;
    // The rectangle is present when either option bit is set, and it is read as four logical
    // coordinates: left, top, right, bottom.
    if (record.options & (OpaqueRect | ClippedRect)) {
        if (at + 8 > size)
            return std::nullopt;
        record.hasRect = true;
        for (int i = 0; i < 4; ++i)
            record.rect[i] = Int16At(p + at + 2 * i);
        at += 8;
    }
    if (count < 0)
        return std::nullopt;
    const auto length = static_cast<std::size_t>(count);
    if (at + length > size)
        return std::nullopt;
    record.bytes.assign(reinterpret_cast<const char*>(p + at), length);
    at += (length + 1) & ~std::size_t{1};
    // Advances are taken only when all of them fit; otherwise the list stays empty and layout uses
    // the font's own advances.
    if (at + 2 * length <= size)
        for (std::size_t i = 0; i < length; ++i)
            record.advances.push_back(Int16At(p + at + 2 * i));
    return record;
}

// Logical font fields by byte offset: height, width, escapement, orientation (skipped), weight,
// then one byte each for the flags, character set and pitch-and-family, and the face name from
// byte 18.
std::optional<LogicalFont> ReadFont(const std::uint8_t* p, std::size_t size)
{
    if (size < 18)
        return std::nullopt;
    LogicalFont font;
    font.height = Int16At(p);
    font.width = Int16At(p + 2);
    font.escapement = Int16At(p + 4);
    font.weight = Int16At(p + 8);
    font.italic = p[10] != 0;
    font.underline = p[11] != 0;
    font.strikeOut = p[12] != 0;
    font.charSet = p[13];
    font.pitchAndFamily = p[17];
    // Reads at most 32 name bytes and stops at the first zero, so an unterminated or truncated
    // name is cut at the record's end.
    const std::size_t nameBytes = std::min(size - 18, FaceNameBytes);
    const auto* name = reinterpret_cast<const char*>(p + 18);
    font.face.assign(name, strnlen(name, nameBytes));
    return font;
}

} // namespace

// Walks the records as wmf_records::ForEachRecord does: it skips a placeable header, skips the
// metafile header by its word count, and stops at a zero function or a size that does not fit.
RecordIndex::RecordIndex(const std::vector<std::uint8_t>& data)
{
    constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
    std::size_t at = data.size() >= 4 && Uint32At(data.data()) == PlaceableKey ? 22 : 0;
    if (at + 18 > data.size())
        return;
    at += 2 * std::size_t{static_cast<std::uint16_t>(Int16At(data.data() + at + 2))};
    while (at + 6 <= data.size()) {
        const std::size_t size = 2 * std::size_t{Uint32At(data.data() + at)};
        const auto function = static_cast<std::uint16_t>(Int16At(data.data() + at + 4));
        if (size < 6 || size > data.size() - at || function == 0)
            break;
        // The key is the record's end offset (at + size), which is where libwmf's reader stands
        // once it has read that record.
        Read(static_cast<long>(at + size), function, data.data() + at + 6, size - 6);
        at += size;
    }
}

void RecordIndex::Read(long end, std::uint16_t function, const std::uint8_t* params, std::size_t size)
{
    switch (function) {
    case MetaTextOut:
        if (auto record = ReadTextOut(params, size))
            texts_.emplace(end, std::move(*record));
        break;
    case MetaExtTextOut:
        if (auto record = ReadExtTextOut(params, size))
            texts_.emplace(end, std::move(*record));
        break;
    case MetaCreateFont:
        if (auto font = ReadFont(params, size))
            fonts_.emplace(end, std::move(*font));
        break;
    case MetaMoveTo:
    case MetaLineTo:
        if (size >= 4)
            positions_.push_back({end, Int16At(params + 2), Int16At(params)});
        break;
    default: break;
    }
}

const TextRecord* RecordIndex::TextEndingAt(long end) const
{
    const auto found = texts_.find(end);
    return found == texts_.end() ? nullptr : &found->second;
}

const LogicalFont* RecordIndex::FontEndingAt(long end) const
{
    const auto found = fonts_.find(end);
    return found == fonts_.end() ? nullptr : &found->second;
}

const RecordIndex::Position* RecordIndex::LastPositionBefore(long end) const
{
    // Positions are added in file order, so they are sorted by end; lower_bound finds the first
    // one ending at or after end, and the one before it is the last to end strictly before it.
    const auto after =
        std::lower_bound(positions_.begin(), positions_.end(), end, [](const Position& p, long e) { return p.end < e; });
    return after == positions_.begin() ? nullptr : &*(after - 1);
}

namespace {

// Symbol fonts put Greek letters and mathematical signs on the codes of
// Latin ones; these are their characters from 0x20 on (0: none).
constexpr char16_t SymbolCharacters[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
    0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5,
    0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,
    // 0x80 to 0x9F: unused
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191,
    0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283,
    0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211,
    0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0,      0x232A, 0x222B, 0x2320,
    0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0};

// Characters 0x80 to 0x9F of the Windows Latin-1 code page.
constexpr char16_t WindowsLatin1High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The code page of a character set other than Windows Latin-1 and symbol.
const char* CodePage(std::uint8_t charSet)
{
    // Maps a logical font's character set to an iconv encoding name; for any other value, Decode
    // treats the bytes as Windows Latin-1.
    switch (charSet) {
    case 77: return "MACINTOSH";
    case 128: return "CP932";
    case 129: return "CP949";
    case 134: return "CP936";
    case 136: return "CP950";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 163: return "CP1258";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    case 255: return "CP437";
    default: return nullptr;
    }
}

// A character of the text and the bytes of the record it came from.
struct Character {
    // first and count locate the source bytes, so per-byte advances from the record can be summed
    // for each character.
    char32_t code;
    std::size_t first, count;
};

class Converter {
public:
    // Converts to UTF-32LE so that exactly one character fills exactly four output bytes; an
    // encoding iconv lacks gives an invalid converter, and Decode then falls back to Latin-1.
    explicit Converter(const char* codePage) : cd_(iconv_open("UTF-32LE", codePage)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The character the bytes make, if they make exactly one.
    std::optional<char32_t> One(const char* bytes, std::size_t count)
    {
        // Resets any shift state left from the previous call, so each call decodes its bytes on
        // their own.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes);
        std::size_t inLeft = count;
        char out[4];
        char* outAt = out;
        std::size_t outLeft = sizeof out;
        // An incomplete sequence, such as a lead byte alone, fails here; so does input that yields
        // zero or more than one character.
        if (iconv(cd_, &in, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
            outLeft != 0)
            return std::nullopt;
        return static_cast<char32_t>(Uint32At(reinterpret_cast<const std::uint8_t*>(out)));
    }

private:
    iconv_t cd_;
};

// Each character is decoded from one byte if it can be, otherwise from two (for double-byte code
// pages), otherwise as Windows Latin-1. Symbol fonts bypass the code pages altogether.
std::vector<Character> Decode(const std::string& bytes, std::uint8_t charSet, bool symbolCodes)
{
    std::vector<Character> characters;
    const char* codePage = CodePage(charSet);
    std::optional<Converter> converter;
    if (codePage != nullptr && charSet != SymbolCharSet)
        converter.emplace(codePage);
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (charSet == SymbolCharSet) {
            // With a font that maps symbol codes itself, the byte goes into the 0xF000 range that
            // symbol character maps use, so 0x41 becomes 0xF041; otherwise the table gives a
            // Unicode character, and bytes below 0x20 get 0, which is skipped when drawing but
            // still advances.
            const char32_t code = symbolCodes ? 0xF000 | byte : byte >= 0x20 ? SymbolCharacters[byte - 0x20] : 0;
            characters.push_back({code, at, 1});
            ++at;
            continue;
        }
        if (converter && converter->valid()) {
            if (auto code = converter->One(bytes.data() + at, 1)) {
                characters.push_back({*code, at, 1});
                ++at;
                continue;
            }
            if (at + 1 < bytes.size())
                if (auto code = converter->One(bytes.data() + at, 2)) {
                    characters.push_back({*code, at, 2});
                    at += 2;
                    continue;
                }
        }
        // Bytes 0x80 to 0x9F come from the table; every other byte keeps its value, which equals
        // its Unicode code point in Latin-1.
        const char32_t code = byte >= 0x80 && byte < 0xA0 ? WindowsLatin1High[byte - 0x80] : byte;
        characters.push_back({code, at, 1});
        ++at;
    }
    return characters;
}

struct ScaledFontDeleter {
    void operator()(cairo_scaled_font_t* font) const { cairo_scaled_font_destroy(font); }
};
struct FontFaceDeleter {
    void operator()(cairo_font_face_t* face) const { cairo_font_face_destroy(face); }
};
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using UniquePattern = std::unique_ptr<FcPattern, PatternDeleter>;

// A font found for a logical font, with the metrics text layout needs, in
// units of its em.
struct Font {
    // probe is an unscaled scaled font kept only for locking its FreeType face; the metrics below
    // start as fallbacks for a face whose tables lack them.
    std::unique_ptr<cairo_font_face_t, FontFaceDeleter> face;
    std::unique_ptr<cairo_scaled_font_t, ScaledFontDeleter> probe;  // to reach the FreeType face
    double unitsPerEm = 1;
    double ascent = 0.9, descent = 0.2;  // of the cell, as Windows measures it
    double averageWidth = 0.5;
    double underlinePosition = -0.1, underlineThickness = 0.05;
    double strikeOutTop = 0.3, strikeOutSize = 0.05;
    bool symbolCodes = false;  // a symbol font that maps the record's codes itself

    // Glyph index and advance in ems; index 0 when the font lacks it.
    std::pair<unsigned, double> Glyph(char32_t code) const
    {
        // The face is locked for each lookup and unlocked before returning, except on the null
        // path, where nothing was locked.
        FT_Face ft = cairo_ft_scaled_font_lock_face(probe.get());
        if (ft == nullptr)
            return {0, 0};
        // Symbol-code fonts switch to their symbol character map so that the 0xF0xx codes from
        // Decode resolve.
        if (symbolCodes)
            FT_Select_Charmap(ft, FT_ENCODING_MS_SYMBOL);
        const unsigned index = FT_Get_Char_Index(ft, code);
        FT_Fixed advance = 0;
        FT_Get_Advance(ft, index, FT_LOAD_NO_SCALE, &advance);
        cairo_ft_scaled_font_unlock_face(probe.get());
        // The advance is in font units (FT_LOAD_NO_SCALE), so dividing by unitsPerEm gives ems;
        // for example, 1229 units on a 2048 em is about 0.6.
        return {index, advance / unitsPerEm};
    }
};

// The family sits in the high nibble and the pitch in the low two bits; fixed pitch with an
// unlisted family still asks for monospace.
const char* GenericFamily(std::uint8_t pitchAndFamily)
{
    constexpr std::uint8_t FixedPitch = 1;
    switch (pitchAndFamily & 0xF0) {
    case 0x10: return "serif";
    case 0x30: return "monospace";
    default: return (pitchAndFamily & 3) == FixedPitch ? "monospace" : "sans-serif";
    }
}

bool SameName(const char* a, const std::string& b) { return a != nullptr && strcasecmp(a, b.c_str()) == 0; }

// The average character width that a logical font's width asks for, in
// font units: the width of Latin text weighted by how often each letter
// occurs, as the older fonts' tables give it. Substitutes give a plain mean
// over all their glyphs instead, which would make text asked for by width
// come out too narrow. 0 when the font lacks a letter.
double WeightedAverageWidth(FT_Face ft)
{
    // Entries 0 to 25 weight the letters a to z and entry 26 weights the space; the result is the
    // sum of advance times weight, divided by 1000.
    static constexpr int Weights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                                         56, 17, 4,  49, 56,  71, 31, 10, 18, 3,  18, 2, 166};
    double sum = 0;
    for (int i = 0; i < 27; ++i) {
        const unsigned index = FT_Get_Char_Index(ft, i < 26 ? 'a' + i : ' ');
        FT_Fixed advance = 0;
        if (index == 0 || FT_Get_Advance(ft, index, FT_LOAD_NO_SCALE, &advance) != 0)
            return 0;
        sum += static_cast<double>(advance) * Weights[i];
    }
    return sum / 1000;
}

// Reads em-relative metrics while the face is locked. The OS/2 Windows ascent and descent replace
// FreeType's values, and the weighted width replaces xAvgCharWidth when every letter is present.
void ReadMetrics(Font& font, bool wantSymbolCodes, bool exactFamily)
{
    FT_Face ft = cairo_ft_scaled_font_lock_face(font.probe.get());
    if (ft == nullptr)
        return;
    // A face reporting no em size is treated as 1000 units, so the divisions below stay finite.
    font.unitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
    const double em = font.unitsPerEm;
    font.ascent = ft->ascender / em;
    font.descent = -ft->descender / em;
    if (ft->underline_thickness > 0) {
        font.underlinePosition = ft->underline_position / em;
        font.underlineThickness = ft->underline_thickness / em;
    }
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            font.ascent = os2->usWinAscent / em;
            font.descent = os2->usWinDescent / em;
        }
        if (os2->xAvgCharWidth > 0)
            font.averageWidth = os2->xAvgCharWidth / em;
        if (os2->yStrikeoutSize > 0) {
            font.strikeOutTop = os2->yStrikeoutPosition / em;
            font.strikeOutSize = os2->yStrikeoutSize / em;
        }
    }
    if (const double average = WeightedAverageWidth(ft); average > 0)
        font.averageWidth = average / em;
    // Symbol codes are used only when the matched family is the one asked for and it has a symbol
    // character map; a substitute font keeps the Unicode table mapping.
    if (wantSymbolCodes && exactFamily)
        for (int i = 0; i < ft->num_charmaps; ++i)
            if (ft->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL)
                font.symbolCodes = true;
    cairo_ft_scaled_font_unlock_face(font.probe.get());
}

// Runs fontconfig's substitution steps and then matches; it returns null if nothing matches or
// cairo cannot create a scaled font from the match.
std::unique_ptr<Font> OpenFont(FcPattern* pattern, const std::string& face, bool wantSymbolCodes)
{
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    const UniquePattern match(FcFontMatch(nullptr, pattern, &result));
    if (!match)
        return nullptr;
    auto font = std::make_unique<Font>();
    font->face.reset(cairo_ft_font_face_create_for_pattern(match.get()));
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    font->probe.reset(cairo_scaled_font_create(font->face.get(), &identity, &identity, options));
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(font->probe.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    FcChar8* family = nullptr;
    FcPatternGetString(match.get(), FC_FAMILY, 0, &family);
    // A null family name counts as different from the requested face (see SameName).
    ReadMetrics(*font, wantSymbolCodes, SameName(reinterpret_cast<const char*>(family), face));
    return font;
}

// The named face comes before the generic family, so matching prefers it and falls back to the
// family. A weight of 0 or less means 400, and other weights are clamped to 1 to 1000 before
// conversion to fontconfig's scale.
UniquePattern PatternFor(const LogicalFont& logical)
{
    UniquePattern pattern(FcPatternCreate());
    if (!logical.face.empty())
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(logical.face.c_str()));
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(GenericFamily(logical.pitchAndFamily)));
    const int weight = logical.weight > 0 ? std::clamp(logical.weight, 1, 1000) : 400;
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, logical.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    return pattern;
}

} // namespace

// Fonts by what was asked for, found once per metafile.
class FontCache {
public:
    const Font* For(const LogicalFont& logical)
    {
        // The key covers face, weight, italic and symbol set; the height is not included because
        // size is applied later through the font matrix. A failed lookup stores null and is
        // retried on the next call.
        const std::string key = logical.face + '\n' + std::to_string(logical.weight) + '\n' +
                                std::to_string(logical.italic) + std::to_string(logical.charSet == SymbolCharSet);
        auto& slot = fonts_[key];
        if (!slot) {
            UniquePattern pattern = PatternFor(logical);
            slot = OpenFont(pattern.get(), logical.face, logical.charSet == SymbolCharSet);
        }
        return slot.get();
    }

    // A font of the same kind that has the character, or none.
    const Font* Fallback(const LogicalFont& logical, char32_t code)
    {
        // Keyed by character and italic only, so the first request for a character decides the
        // face and weight its fallback is matched from.
        auto& slot = fallbacks_[{code, logical.italic}];
        if (!slot) {
            UniquePattern pattern = PatternFor(logical);
            FcCharSet* wanted = FcCharSetCreate();
            FcCharSetAddChar(wanted, code);
            FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted);
            FcCharSetDestroy(wanted);
            slot = OpenFont(pattern.get(), logical.face, false);
        }
        // The match can still lack the character; that case returns null, and the caller keeps
        // glyph 0 from the original font.
        return slot && slot->Glyph(code).first != 0 ? slot.get() : nullptr;
    }

private:
    std::map<std::string, std::unique_ptr<Font>> fonts_;
    std::map<std::pair<char32_t, bool>, std::unique_ptr<Font>> fallbacks_;
};

namespace {

struct Colour {
    double red, green, blue;
};

// Scales 0 to 255 channel values to cairo's 0 to 1 range.
Colour ColourOf(const wmfRGB& rgb) { return {rgb.r / 255.0, rgb.g / 255.0, rgb.b / 255.0}; }

void FillRect(cairo_t* cr, double x0, double y0, double x1, double y1, const Colour& colour)
{
    cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
    // The corners may come in either order (mirrored mappings swap them), so the rectangle is
    // normalised first.
    cairo_rectangle(cr, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
    cairo_fill(cr);
}

// A glyph placed on the baseline, x in target pixels from the start.
struct PlacedGlyph {
    const Font* font;
    unsigned index;
    double x;
};

// The layout of a line of text in target pixels, along its baseline.
struct Line {
    std::vector<PlacedGlyph> glyphs;
    double width = 0;
};

// Device coordinates of logical ones: libwmf's (logical - window origin)
// times the size of a logical unit.
struct Mapping {
    // The unit sizes are the device context's pixel width and height and may be negative.
    double originX, originY, unitX, unitY;

    double X(double x) const { return (x - originX) * unitX; }
    double Y(double y) const { return (y - originY) * unitY; }
};

} // namespace

// Builds the record index from the bytes as they will be played; the font cache is created empty.
TextPlayer::TextPlayer(const std::vector<std::uint8_t>& data) : index_(data), cache_(std::make_unique<FontCache>()) {}

TextPlayer::~TextPlayer() = default;

void TextPlayer::FontCreated(const wmfFont* font, long end)
{
    // A CREATEFONTINDIRECT record ending at the current offset gives the full logical font,
    // including width, escapement, underline and strikeout, which libwmf's font struct is not read
    // for.
    if (const LogicalFont* logical = index_.FontEndingAt(end)) {
        fonts_[font] = *logical;
        return;
    }
    // libwmf's own default font.
    LogicalFont logical;
    logical.height = static_cast<std::int16_t>(font->lfHeight);
    logical.weight = font->lfWeight;
    logical.italic = font->lfItalic != 0;
    logical.charSet = font->lfCharSet;
    if (font->lfFaceName != nullptr)
        logical.face = font->lfFaceName;
    fonts_[font] = logical;
}

void TextPlayer::Draw(cairo_t* cr, const wmfDC* dc, long end)
{
    const TextRecord* record = index_.TextEndingAt(end);
    // Skipped when no text record ends at this offset, when this offset was the last one drawn (so
    // a repeated call for the same record draws once), or when no font is selected.
    if (record == nullptr || end == lastDrawn_ || dc->font == nullptr)
        return;
    lastDrawn_ = end;
    const auto known = fonts_.find(dc->font);
    if (known == fonts_.end())
        FontCreated(dc->font, -1);
    const LogicalFont& logical = fonts_[dc->font];
    const Font* font = cache_->For(logical);
    if (font == nullptr)
        return;

    const Mapping map{static_cast<double>(dc->Window.Ox), static_cast<double>(dc->Window.Oy), dc->pixel_width,
                      dc->pixel_height};
    cairo_matrix_t toTarget;
    cairo_get_matrix(cr, &toTarget);
    // Text is laid out in target pixels, as a device lays it out in its
    // own: these are the pixels of a logical unit across and down.
    const double signedUnitX = map.unitX * toTarget.xx, signedUnitY = map.unitY * toTarget.yy;
    // Sizes are taken as magnitudes; the signed values are kept for moving the current position
    // back into logical units. Zero, infinite or NaN scales draw nothing.
    const double unitX = std::abs(signedUnitX), unitY = std::abs(signedUnitY);
    if (!(unitX > 0 && unitY > 0 && std::isfinite(unitX) && std::isfinite(unitY)))
        return;

    // The em of the font, tall and wide.
    double emY;
    // A negative height is the em itself, and a positive one is the whole cell. For example,
    // height 20 at 0.5 px per unit is a 10 px cell, and with ascent plus descent of 1.1 that gives
    // an em of about 9.09 px. For the em's width, a logical width of 8 at 0.5 px per unit asks for
    // a 4 px average character, so an average width of 0.5 em gives emX = 8; with no width, the em
    // is square in logical units.
    if (logical.height < 0)
        emY = -logical.height * unitY;
    else if (logical.height > 0)
        emY = logical.height * unitY / (font->ascent + font->descent);
    else
        emY = 16;  // the default: twelve points
    // Logical units need not be square; glyphs keep their shape in them.
    const double emX = logical.width != 0 ? std::abs(logical.width) * unitX / font->averageWidth : emY / unitY * unitX;

    // Lay out the glyphs: the record's advances where it has them, the
    // font's own (plus the character spacing) where not.
    Line line;
    const bool symbolCodes = font->symbolCodes;
    // Each glyph's x is the line width before its own advance, so glyphs sit at the running pen
    // position.
    for (const Character& character : Decode(record->bytes, logical.charSet, symbolCodes)) {
        const Font* used = font;
        auto [index, advance] = font->Glyph(character.code);
        // Space and control codes are not looked up in fallback fonts; a missing one keeps index
        // 0.
        if (index == 0 && character.code > 0x20)
            if (const Font* other = cache_->Fallback(logical, character.code)) {
                used = other;
                std::tie(index, advance) = other->Glyph(character.code);
            }
        // Code 0 (for example, an unmapped symbol byte) places no glyph but still advances the
        // pen.
        if (character.code != 0)
            line.glyphs.push_back({used, index, line.width});
        // The record's advances are summed over all bytes of a character (two for a double-byte
        // one) and are in logical units; they are used only if they reach this character.
        if (record->advances.size() >= character.first + character.count) {
            double step = 0;
            for (std::size_t i = 0; i < character.count; ++i)
                step += record->advances[character.first + i];
            line.width += step * unitX;
        } else {
            // Character spacing is read as a signed 16-bit logical amount and added after every
            // character.
            line.width += advance * emX + static_cast<std::int16_t>(dc->charextra) * unitX;
        }
    }

    // The reference point, and where the line starts from it.
    const unsigned align = dc->textalign;
    double refX = record->x, refY = record->y;
    // With TA_UPDATECP the record's own x and y are ignored. A MoveTo or LineTo that ends after
    // the position was last set by text replaces the position.
    if (align & TA_UPDATECP) {
        const RecordIndex::Position* moved = index_.LastPositionBefore(end);
        if (moved != nullptr && moved->end > positionSetAt_) {
            positionX_ = moved->x;
            positionY_ = moved->y;
        }
        refX = positionX_;
        refY = positionY_;
    }
    double startX = 0;
    // TA_CENTER's bits include TA_RIGHT's, so centring is tested first; left alignment keeps the
    // start at 0.
    if ((align & TA_CENTER) == TA_CENTER)
        startX = -line.width / 2;
    else if (align & TA_RIGHT)
        startX = -line.width;
    const double ascent = font->ascent * emY, descent = font->descent * emY;
    double baseline = ascent;
    // TA_BASELINE's bits include TA_BOTTOM's, so it is tested first. Top alignment, the default,
    // puts the baseline one ascent below the reference point.
    if ((align & TA_BASELINE) == TA_BASELINE)
        baseline = 0;
    else if (align & TA_BOTTOM)
        baseline = -descent;

    cairo_save(cr);
    const Colour back = ColourOf(dc->bgcolor);
    // The rectangle is in logical units and uses the current user space; its clip lasts until the
    // restore below.
    if (record->hasRect) {
        const double x0 = map.X(record->rect[0]), y0 = map.Y(record->rect[1]);
        const double x1 = map.X(record->rect[2]), y1 = map.Y(record->rect[3]);
        if (record->options & OpaqueRect)
            FillRect(cr, x0, y0, x1, y1, back);
        if (record->options & ClippedRect) {
            cairo_rectangle(cr, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
            cairo_clip(cr);
        }
    }

    // From here on: target pixels from the reference point, turned by the
    // escapement, counterclockwise as seen.
    double originX = map.X(refX), originY = map.Y(refY);
    // The reference point moves to device space and the matrix becomes identity, so layout is in
    // target pixels whatever scale or mirroring cr has.
    cairo_user_to_device(cr, &originX, &originY);
    cairo_identity_matrix(cr);
    cairo_translate(cr, originX, originY);
    const double angle = logical.escapement / 10.0 * std::numbers::pi / 180;
    // Escapement is in tenths of a degree, so 900 is 90 degrees; the angle is negated because
    // device y grows downward, which makes positive angles turn counterclockwise as seen.
    cairo_rotate(cr, -angle);
    // The shift by startX and the baseline happens after rotation, so alignment runs along the
    // rotated baseline.
    cairo_translate(cr, startX, baseline);

    // The opaque background covers the line's cell, from ascent above the baseline to descent
    // below it.
    if (dc->bgmode == OPAQUE)
        FillRect(cr, 0, -ascent, line.width, descent, back);

    const Colour ink = ColourOf(dc->textcolor);
    cairo_set_source_rgb(cr, ink.red, ink.green, ink.blue);
    cairo_font_options_t* options = cairo_font_options_create();
    // Metric hinting is off so that cairo does not round advances that were laid out in unrounded
    // pixels.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_matrix_t fontMatrix;
    // One em becomes emX by emY pixels; every run shares this matrix and changes only the face.
    cairo_matrix_init_scale(&fontMatrix, emX, emY);
    cairo_set_font_matrix(cr, &fontMatrix);
    std::vector<cairo_glyph_t> run;
    // Consecutive glyphs from the same font are drawn as one run, because the face is set once per
    // run.
    for (std::size_t i = 0; i < line.glyphs.size();) {
        const Font* runFont = line.glyphs[i].font;
        run.clear();
        for (; i < line.glyphs.size() && line.glyphs[i].font == runFont; ++i)
            run.push_back({line.glyphs[i].index, line.glyphs[i].x, 0});
        cairo_set_font_face(cr, runFont->face.get());
        cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
    }

    if (logical.underline) {
        const double thickness = std::max(font->underlineThickness * emY, 1.0);
        // FreeType gives the underline position as negative below the baseline, so negating it
        // puts the middle below in device y; both lines are at least 1 px thick.
        const double middle = -font->underlinePosition * emY;
        FillRect(cr, 0, middle - thickness / 2, line.width, middle + thickness / 2, ink);
    }
    if (logical.strikeOut) {
        const double thickness = std::max(font->strikeOutSize * emY, 1.0);
        // The strikeout position is the top of the stroke above the baseline, so the bar extends
        // downward from there by its size.
        const double top = -font->strikeOutTop * emY;
        FillRect(cr, 0, top, line.width, top + thickness, ink);
    }
    // Restoring here returns the matrix, clip and font settings to what they were for the next
    // primitive.
    cairo_restore(cr);

    if (align & TA_UPDATECP) {
        // The position moves to the far end of left- or right-aligned text.
        double along = 0;
        if ((align & TA_CENTER) != TA_CENTER)
            along = align & TA_RIGHT ? -line.width : line.width;
        // The pixel distance is turned back into logical units with the signed unit sizes, so a
        // mirrored mapping moves the right way. For example, a 40 px line at angle 0 with a unit
        // of 0.5 px moves x by 80 units.
        positionX_ = refX + along * std::cos(angle) / signedUnitX;
        positionY_ = refY - along * std::sin(angle) / signedUnitY;
        positionSetAt_ = end;
    }
}

} // namespace wmf_text
