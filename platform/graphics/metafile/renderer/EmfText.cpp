/*
 * Reads the metafile's font creation, font selection and text output records to gather, in play
 * order, each string with its per-character advances and the height of the font selected at that
 * point. It then walks libemf2svg's text elements in document order and pairs each with the next
 * unmatched record whose string equals the element's content. Each paired element is replaced by
 * one element per character, each at the x the advances give once they are scaled from logical
 * units to the element's font size. A record is matched at most once and only going forwards, and
 * elements that pair with nothing, or whose record cannot be split, stay as they were.
 */
#include "platform/graphics/metafile/renderer/EmfText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

namespace {

// Record types: font creation, object selection, and the ANSI and wide text outputs.
constexpr std::uint32_t EmrCreateFont = 82, EmrSelectObject = 37, EmrExtTextOutA = 83, EmrExtTextOutW = 84;
// Text option bits: strings of glyph indices are skipped, since they are not characters; with
// advance pairs each entry holds two 32-bit values, of which only the first is read.
constexpr std::uint32_t GlyphIndices = 0x0010, AdvancePairs = 0x2000;
// Where the text record's parts start: reference point, character count,
// string offset, options, clipping rectangle, advances offset.
constexpr std::size_t TextReference = 36, TextCount = 44, TextString = 48, TextOptions = 52,
                      TextAdvances = 72;

// Reads in the host's byte order; the caller keeps the four bytes inside data.
std::uint32_t U32At(const std::vector<std::uint8_t>& data, std::size_t at)
{
    std::uint32_t value;
    std::memcpy(&value, data.data() + at, 4);
    return value;
}

std::int32_t I32At(const std::vector<std::uint8_t>& data, std::size_t at)
{
    return static_cast<std::int32_t>(U32At(data, at));
}

// Encodes a code point as UTF-8 by its range: U+00E9 gives C3 A9, and U+1F600 gives four bytes
// starting F0.
void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A character of a text record and the advance that follows it, in
// logical units.
struct Placed {
    std::string utf8;
    double advance;
};

struct Text {
    std::string utf8;  // the whole string, as libemf2svg writes it
    std::vector<Placed> characters;
    // 0 until a created font is selected, and a 0 makes Split refuse the record.
    int fontHeight;  // of the font selected, logical units
};

// The characters of a text record with their advances; empty when the
// record has none or is not whole.
std::vector<Placed> ReadCharacters(const std::vector<std::uint8_t>& data, std::size_t at, std::size_t size, bool wide,
                                   std::string& utf8)
{
    const std::uint32_t count = U32At(data, at + TextCount);
    const std::uint32_t stringAt = U32At(data, at + TextString), advancesAt = U32At(data, at + TextAdvances);
    const std::uint32_t options = U32At(data, at + TextOptions);
    const std::size_t unit = wide ? 2 : 1, perAdvance = options & AdvancePairs ? 8 : 4;
    // Each bound is checked by dividing the room left, so count times the unit or advance size
    // cannot overflow or run past the record.
    if (count == 0 || (options & GlyphIndices) || advancesAt == 0 || stringAt > size ||
        count > (size - stringAt) / unit || advancesAt > size || count > (size - advancesAt) / perAdvance)
        return {};
    std::vector<Placed> characters;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t byte = at + stringAt + i * unit;
        // Wide strings are UTF-16 little-endian; ANSI bytes are taken as code points as they are.
        char32_t code = wide ? data[byte] | data[byte + 1] << 8 : data[byte];
        double advance = I32At(data, at + advancesAt + i * perAdvance);
        // A high surrogate joins the next unit into one character whose advance is the sum of
        // both: D83D DE00 gives U+1F600. A high surrogate in the last place stays on its own.
        if (wide && code >= 0xD800 && code < 0xDC00 && i + 1 < count) {
            const char32_t low = data[byte + 2] | data[byte + 3] << 8;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            advance += I32At(data, at + advancesAt + (i + 1) * perAdvance);
            ++i;
        }
        // A NUL ends the string early, and every character after it is dropped.
        if (code == 0)
            break;
        Placed placed{{}, advance};
        AppendUtf8(placed.utf8, code);
        // The whole string is built alongside, to compare with libemf2svg's element content.
        utf8 += placed.utf8;
        characters.push_back(std::move(placed));
    }
    return characters;
}

// The text records in the order they play, with the height of their font.
std::vector<Text> ReadTexts(const std::vector<std::uint8_t>& data)
{
    std::vector<Text> texts;
    // Font heights keyed by the object index the creation record gives; a later font created at
    // the same index replaces the earlier one.
    std::map<std::uint32_t, int> fontHeights;
    int height = 0;
    for (std::size_t at = 0; at + 8 <= data.size();) {
        const std::uint32_t type = U32At(data, at), size = U32At(data, at + 4);
        if (size < 8 || size % 4 != 0 || size > data.size() - at)
            break;
        if (type == EmrCreateFont && size >= 16) {
            fontHeights[U32At(data, at + 8)] = I32At(data, at + 12);
        } else if (type == EmrSelectObject && size >= 12) {
            // Selecting an index with no recorded font, such as a pen or brush, leaves the current
            // height as it was.
            if (const auto found = fontHeights.find(U32At(data, at + 8)); found != fontHeights.end())
                height = found->second;
        } else if ((type == EmrExtTextOutA || type == EmrExtTextOutW) && size >= TextAdvances + 4) {
            // The size check keeps every fixed field up to the advances offset inside the record;
            // records with no usable characters are not kept, so they never take part in matching.
            Text text{{}, {}, height};
            text.characters = ReadCharacters(data, at, size, type == EmrExtTextOutW, text.utf8);
            if (!text.characters.empty())
                texts.push_back(std::move(text));
        }
        at += size;
    }
    return texts;
}

std::string_view Attribute(std::string_view tag, std::string_view name)
{
    // The leading space stops a name from matching the end of another, so x does not find dx; an
    // absent or unterminated value gives an empty view.
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string_view::npos)
        return {};
    const std::size_t begin = at + key.size(), end = tag.find('"', begin);
    return end == std::string_view::npos ? std::string_view{} : tag.substr(begin, end - begin);
}

std::string WithAttribute(std::string tag, std::string_view name, const std::string& value)
{
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = tag.find(key);
    // An absent attribute goes just before the tag's last character, its closing >.
    if (at == std::string::npos)
        return tag.insert(tag.size() - 1, key + value + "\"");
    const std::size_t begin = at + key.size(), end = tag.find('"', begin);
    return tag.replace(begin, end - begin, value);
}

std::string Number(double value)
{
    char buffer[32];
    // Fixed at four decimals: 12.5 is written 12.5000.
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    return buffer;
}

// One element per character of `text`, from the element libemf2svg wrote
// (start tag `tag`); empty when the element does not fit the record.
std::string Split(std::string_view tag, const Text& text)
{
    const double size = std::atof(std::string(Attribute(tag, "font-size")).c_str());
    const std::string_view x = Attribute(tag, "x");
    if (text.fontHeight == 0 || !(size > 0) || x.empty())
        return {};
    // libemf2svg sizes the font as the record's units say; the advances are
    // in the same units.
    const double scale = size / std::abs(text.fontHeight);
    double total = 0;
    for (const Placed& placed : text.characters)
        total += placed.advance * scale;
    const std::string_view anchor = Attribute(tag, "text-anchor");
    double pen = std::atof(std::string(x).c_str());
    // Starting the pen at x less half or all of the scaled total keeps a middle- or end-anchored
    // line where libemf2svg put it, and each piece is then anchored at its start.
    if (anchor == "middle")
        pen -= total / 2;
    else if (anchor == "end")
        pen -= total;
    const std::string start = WithAttribute(std::string(tag), "text-anchor", "start");
    std::string out;
    for (const Placed& placed : text.characters) {
        // Each piece repeats the original start tag, so y and style are kept and only x changes.
        out += WithAttribute(start, "x", Number(pen));
        out += "<![CDATA[" + placed.utf8 + "]]></text>";
        pen += placed.advance * scale;
    }
    return out;
}

} // namespace

std::string PlaceTextByAdvances(const std::vector<std::uint8_t>& emf, std::string svg)
{
    const std::vector<Text> texts = ReadTexts(emf);
    static constexpr std::string_view TextTag = "<text ", ContentStart = "<![CDATA[", ContentEnd = "]]></text>";
    std::size_t next = 0;  // the first text record not yet matched
    // Stops once every record has been matched.
    for (std::size_t at = 0; next < texts.size() && (at = svg.find(TextTag, at)) != std::string::npos;) {
        const std::size_t tagEnd = svg.find('>', at);
        // Elements whose tag is not followed directly by CDATA content are stepped over.
        if (tagEnd == std::string::npos || svg.compare(tagEnd + 1, ContentStart.size(), ContentStart) != 0) {
            at += TextTag.size();
            continue;
        }
        const std::size_t contentAt = tagEnd + 1 + ContentStart.size();
        const std::size_t closeAt = svg.find(ContentEnd, contentAt);
        if (closeAt == std::string::npos)
            break;
        const std::string_view content(svg.data() + contentAt, closeAt - contentAt);
        // Searches forward from the first unmatched record. Records passed over are never matched
        // later, and an element that matches none leaves next where it was.
        std::size_t match = next;
        while (match < texts.size() && texts[match].utf8 != content)
            ++match;
        std::string replacement;
        if (match < texts.size()) {
            replacement = Split(std::string_view(svg.data() + at, tagEnd + 1 - at), texts[match]);
            next = match + 1;
        }
        const std::size_t elementEnd = closeAt + ContentEnd.size();
        if (replacement.empty()) {
            at = elementEnd;
            continue;
        }
        // The pieces replace the element in place, and the scan resumes after them so they are not
        // read again.
        svg.replace(at, elementEnd - at, replacement);
        at += replacement.size();
    }
    return svg;
}
