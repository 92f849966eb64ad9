#include "platform/gdi/detail/FontCache.h"

#include "platform/gdi/Text.h"
#include "platform/gdi/detail/RememberedFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace gdi::detail {

namespace {

// The font configuration read ahead (fontconfig reads a few dozen files and
// caches on first use: about 20 ms), and the wait for it.
std::mutex configurationLock;
std::future<void> configurationRead;

struct FaceKey {
    std::string file;
    int index = 0;
    friend bool operator<(const FaceKey& a, const FaceKey& b)
    {
        return a.file != b.file ? a.file < b.file : a.index < b.index;
    }
};

// A glyph as rendered once: its advance and bits, for every later walk of
// text in the same face and size.
struct GlyphKey {
    FT_Face face;
    FT_UInt pixels;
    char32_t codePoint;
    friend bool operator<(const GlyphKey& a, const GlyphKey& b)
    {
        if (a.face != b.face)
            return std::less<FT_Face>()(a.face, b.face);
        return a.pixels != b.pixels ? a.pixels < b.pixels : a.codePoint < b.codePoint;
    }
};

struct CachedGlyph {
    bool loaded = false;  // false: the face has no glyph it can load for it
    int advance = 0;      // whole pixels
    bool hasBits = false;
    std::vector<std::uint8_t> rows;
    int pitch = 0, width = 0, height = 0, left = 0, top = 0;
};

// Text asks for the same few glyphs again and again (a label redrawn on
// every key press), and hinting and rendering one costs some 50,000
// instructions. Past this many the cache starts again, so that a document
// with many sizes and characters cannot make it grow without end.
constexpr std::size_t MostCachedGlyphs = 4096;

std::string CacheKeyOf(const std::string& family, int weight, int slant)
{
    return family + "/" + std::to_string(weight) + "/" + std::to_string(slant);
}

// The file and face index fontconfig picks for a family, weight and slant
// among scalable faces; no file when it has none.
FaceKey MatchFace(const std::string& family, int weight, int slant)
{
    FaceKey key;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, slant);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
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
    return key;
}

// The face of the windows' own text (the dialog face, regular), matched
// by the thread that reads the configuration, before that read counts as
// done; and the face an earlier run matched for it (RememberedFace.h),
// set before that thread starts and never changed after.
const std::string DialogFace = "sans-serif";
std::optional<FaceKey> rememberedDialogFace;

struct AheadMatch {
    std::string cacheKey;
    FaceKey key;
};
AheadMatch matchedAhead;

// With a remembered face the read waits a while before it starts: the
// program's start has the processors to itself, and the read only checks
// that the face is still the one the configuration picks. Whoever needs the
// configuration sooner hurries it, and so does the program's end (which
// would otherwise wait for the read while leaving).
constexpr auto RememberedReadDelay = std::chrono::seconds(2);
std::mutex delayLock;
std::condition_variable delayEnded;
bool hurried = false;
bool abandoned = false;

void HurryConfigurationRead(bool abandon)
{
    {
        std::lock_guard guard(delayLock);
        hurried = true;
        abandoned = abandoned || abandon;
    }
    delayEnded.notify_all();
}

// Waits for the configuration read ahead, if one was started, and answers
// what it matched; null when none was started (nothing was matched then).
const AheadMatch* WaitForFontConfiguration()
{
    std::lock_guard guard(configurationLock);
    if (!configurationRead.valid())
        return nullptr;
    HurryConfigurationRead(false);
    configurationRead.wait();
    return &matchedAhead;
}

// remembered: what rememberedDialogFace held when the thread started.
void ReadConfigurationAndMatchDialogFace(std::filesystem::path rememberAt, std::optional<FaceKey> remembered)
{
    if (remembered) {
        std::unique_lock lock(delayLock);
        delayEnded.wait_for(lock, RememberedReadDelay, [] { return hurried; });
        if (abandoned)
            return;
    }
    FcInit();
    matchedAhead.key = MatchFace(DialogFace, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN);
    matchedAhead.cacheKey = CacheKeyOf(DialogFace, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN);
    const FaceKey& matched = matchedAhead.key;
    if (!matched.file.empty() &&
        (!remembered || remembered->file != matched.file || remembered->index != matched.index))
        RememberFace(rememberAt, {matched.file, matched.index});
}

// The remembered dialog face, for a lookup of key; none for other keys.
std::optional<FaceKey> RememberedFor(const std::string& key)
{
    if (key != CacheKeyOf(DialogFace, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN))
        return std::nullopt;
    std::lock_guard guard(configurationLock);
    return rememberedDialogFace;
}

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

    const CachedGlyph& GlyphOf(FT_Face face, FT_UInt pixels, char32_t codePoint)
    {
        const GlyphKey key{face, pixels, codePoint};
        auto found = glyphs_.find(key);
        if (found != glyphs_.end())
            return found->second;
        if (glyphs_.size() >= MostCachedGlyphs)
            glyphs_.clear();
        CachedGlyph glyph;
        const FT_UInt index = FT_Get_Char_Index(face, codePoint);
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            glyph.loaded = true;
            glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
            const FT_Bitmap& bitmap = slot->bitmap;
            if (slot->format == FT_GLYPH_FORMAT_BITMAP && bitmap.pixel_mode == FT_PIXEL_MODE_MONO && bitmap.buffer &&
                bitmap.pitch > 0) {
                glyph.hasBits = true;
                glyph.rows.assign(bitmap.buffer, bitmap.buffer + static_cast<std::size_t>(bitmap.pitch) * bitmap.rows);
                glyph.pitch = bitmap.pitch;
                glyph.width = static_cast<int>(bitmap.width);
                glyph.height = static_cast<int>(bitmap.rows);
                glyph.left = slot->bitmap_left;
                glyph.top = slot->bitmap_top;
            }
        }
        return glyphs_.emplace(key, std::move(glyph)).first->second;
    }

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
        std::string cacheKey = CacheKeyOf(family, weight, slant);
        auto known = resolved_.find(cacheKey);
        if (known != resolved_.end())
            return known->second;
        if (const std::optional<FaceKey> remembered = RememberedFor(cacheKey)) {
            resolved_.emplace(cacheKey, *remembered);
            return *remembered;
        }
        const AheadMatch* ahead = WaitForFontConfiguration();
        const FaceKey key =
            ahead != nullptr && ahead->cacheKey == cacheKey ? ahead->key : MatchFace(family, weight, slant);
        resolved_.emplace(cacheKey, key);
        return key;
    }

    FT_Library library_ = nullptr;
    std::map<FaceKey, FT_Face> faces_;
    std::map<std::string, FaceKey> resolved_;
    std::map<GlyphKey, CachedGlyph> glyphs_;
};

Library& TheLibrary()
{
    static Library library;
    return library;
}

// The pixel size set, 0 when the face refuses it.
FT_UInt SetSize(FT_Face face, LONG height)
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
    return FT_Set_Pixel_Sizes(face, 0, pixels) == 0 ? pixels : 0;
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
    const FT_UInt pixels = face ? SetSize(face, font.lfHeight) : 0;
    if (pixels == 0)
        return false;
    metrics.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    metrics.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    int pen = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const CachedGlyph& cached = library.GlyphOf(face, pixels, NextCodePoint(text, pos));
        if (!cached.loaded)
            continue;
        if (visit && cached.hasBits) {
            GlyphBits glyph;
            glyph.rows = cached.rows.data();
            glyph.pitch = cached.pitch;
            glyph.width = cached.width;
            glyph.height = cached.height;
            glyph.left = cached.left;
            glyph.top = cached.top;
            glyph.penX = pen;
            (*visit)(glyph);
        }
        pen += cached.advance;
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
    const std::filesystem::path rememberAt = detail::RememberedFacePath();
    if (const std::optional<detail::RememberedFace> face = detail::ReadRememberedFace(rememberAt))
        detail::rememberedDialogFace = detail::FaceKey{face->file, face->index};
    try {
        detail::configurationRead = std::async(std::launch::async, detail::ReadConfigurationAndMatchDialogFace,
                                               rememberAt, detail::rememberedDialogFace);
        // Runs before the read's future is destroyed at the end, which
        // waits for it.
        std::atexit([] { detail::HurryConfigurationRead(true); });
    } catch (const std::system_error&) {
        // No thread to spare: the first text reads it instead.
    }
}

} // namespace gdi
