#include "platform/gdi/detail/FontCache.h"

#include "platform/gdi/Text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace gdi::detail {

namespace {

// The font configuration read ahead (fontconfig reads a few dozen files and
// caches on first use: about 20 ms), and the wait for it.
std::mutex configurationLock;
std::future<void> configurationRead;

void WaitForFontConfiguration()
{
    std::lock_guard guard(configurationLock);
    if (configurationRead.valid())
        configurationRead.wait();
}

struct FaceKey {
    std::string file;
    int index = 0;
    friend bool operator<(const FaceKey& a, const FaceKey& b)
    {
        return a.file != b.file ? a.file < b.file : a.index < b.index;
    }
};

class Library {
public:
    ~Library()
    {
        for (auto& [key, face] : faces_)
            FT_Done_Face(face);
        if (library_)
            FT_Done_FreeType(library_);
    }

    std::mutex lock;

    FT_Face FaceFor(const LOGFONT& font)
    {
        if (!library_ && FT_Init_FreeType(&library_) != 0)
            return nullptr;
        FaceKey key = Resolve(font);
        if (key.file.empty())
            return nullptr;
        auto found = faces_.find(key);
        if (found != faces_.end())
            return found->second;
        FT_Face face = nullptr;
        if (FT_New_Face(library_, key.file.c_str(), key.index, &face) != 0)
            return nullptr;
        faces_.emplace(key, face);
        return face;
    }

private:
    static std::string FamilyOf(const LOGFONT& font)
    {
        std::string name(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
        // The classic dialog face is a bitmap font that Linux systems lack;
        // its place is taken by the system's sans-serif face.
        if (name.empty() || name == "MS Sans Serif" || name == "MS Shell Dlg" || name == "MS Shell Dlg 2")
            return "sans-serif";
        return name;
    }

    FaceKey Resolve(const LOGFONT& font)
    {
        std::string family = FamilyOf(font);
        int weight = font.lfWeight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
        int slant = font.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
        std::string cacheKey = family + "/" + std::to_string(weight) + "/" + std::to_string(slant);
        auto known = resolved_.find(cacheKey);
        if (known != resolved_.end())
            return known->second;
        FaceKey key;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, weight);
        FcPatternAddInteger(pattern, FC_SLANT, slant);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        WaitForFontConfiguration();
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                key.file = reinterpret_cast<const char*>(file);
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                key.index = index;
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        resolved_.emplace(cacheKey, key);
        return key;
    }

    FT_Library library_ = nullptr;
    std::map<FaceKey, FT_Face> faces_;
    std::map<std::string, FaceKey> resolved_;
};

Library& TheLibrary()
{
    static Library library;
    return library;
}

bool SetSize(FT_Face face, LONG height)
{
    FT_UInt pixels = 13;
    if (height < 0) {
        pixels = static_cast<FT_UInt>(-static_cast<std::int64_t>(height));
    } else if (height > 0) {
        // A positive height is the whole cell: ascent plus descent.
        double cell = static_cast<double>(face->ascender - face->descender);
        double scale = cell > 0 ? face->units_per_EM / cell : 1.0;
        pixels = static_cast<FT_UInt>(std::lround(height * scale));
    }
    pixels = std::clamp<FT_UInt>(pixels, 1, 2048);
    return FT_Set_Pixel_Sizes(face, 0, pixels) == 0;
}

// Next code point of UTF-8 text; malformed bytes give U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& pos)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos++);
    if (lead < 0x80)
        return lead;
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead > 0xF4)
        return 0xFFFD;
    char32_t cp = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if (pos >= text.size() || (byte(pos) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (byte(pos++) & 0x3F);
    }
    return cp;
}

} // namespace

bool WalkText(const LOGFONT& font, std::string_view text, TextMetrics& metrics,
              const std::function<void(const GlyphBits&)>* visit)
{
    Library& library = TheLibrary();
    std::lock_guard guard(library.lock);
    FT_Face face = library.FaceFor(font);
    if (!face || !SetSize(face, font.lfHeight))
        return false;
    metrics.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    metrics.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    int pen = 0;
    std::size_t pos = 0;
    FT_Int32 flags = FT_LOAD_TARGET_MONO | (visit ? FT_LOAD_RENDER : 0);
    while (pos < text.size()) {
        char32_t cp = NextCodePoint(text, pos);
        FT_UInt index = FT_Get_Char_Index(face, cp);
        if (FT_Load_Glyph(face, index, flags) != 0)
            continue;
        FT_GlyphSlot slot = face->glyph;
        if (visit && slot->format == FT_GLYPH_FORMAT_BITMAP && slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            GlyphBits glyph;
            glyph.rows = slot->bitmap.buffer;
            glyph.pitch = slot->bitmap.pitch;
            glyph.width = static_cast<int>(slot->bitmap.width);
            glyph.height = static_cast<int>(slot->bitmap.rows);
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.penX = pen;
            if (glyph.rows && glyph.pitch > 0)
                (*visit)(glyph);
        }
        pen += static_cast<int>((slot->advance.x + 32) >> 6);
    }
    metrics.width = pen;
    return true;
}

} // namespace gdi::detail

namespace gdi {

void LoadFontConfigurationAhead()
{
    std::lock_guard guard(detail::configurationLock);
    if (detail::configurationRead.valid())
        return;
    try {
        detail::configurationRead = std::async(std::launch::async, [] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: the first text reads it instead.
    }
}

} // namespace gdi
