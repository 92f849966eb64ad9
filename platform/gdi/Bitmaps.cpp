/*
 * Creates bitmaps, exchanges rows and colour tables with device-independent bitmap memory, and
 * parses packed DIBs from caller memory. Device-dependent bitmaps come from MakeDeviceBitmap
 * (screen or CreateBitmap formats) or MakeLike (copying the bitmap selected into a memory
 * context); DIB sections are built straight from a header through ReadDibFormat, ReadMasks and
 * ReadColorTable. Row transfers in both directions open a DibMemory band over the caller's bits
 * and hand one SRCCOPY TransferRequest to Transfer, so all colour conversion happens there. Every
 * new bitmap becomes a handle only through Register, and zero-sized requests all share the default
 * bitmap's handle.
 */
#include "platform/gdi/Bitmaps.h"

#include "platform/gdi/Errors.h"
#include "platform/gdi/detail/DibMemory.h"
#include "platform/gdi/detail/ObjectTable.h"
#include "platform/gdi/detail/Transfer.h"

#include <algorithm>
#include <cstring>

namespace gdi {

using namespace detail;

namespace {

// Turns a logical palette's entries into a colour table of the same length, swapping the red and
// blue order into RGBQUAD layout. Without a palette the 16-entry system table is answered instead.
std::vector<RGBQUAD> PaletteTable(const PaletteObject* palette)
{
    std::vector<RGBQUAD> table;
    if (!palette)
        return SystemTable16();
    for (const PALETTEENTRY& e : palette->entries)
        table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
    return table;
}

// A 256-entry table for 8-bit results that have no table of their own: the
// 16 system colours, a 6 x 6 x 6 colour cube and a grey ramp.
const std::vector<RGBQUAD>& DefaultTable256()
{
    // Built once on first use. The counts add up exactly: 16 system colours plus 6 * 6 * 6 = 216
    // cube entries make 232, and the grey ramp adds the last 24.
    static const std::vector<RGBQUAD> table = [] {
        std::vector<RGBQUAD> t = SystemTable16();
        // Cube steps are 0, 51, 102, 153, 204 and 255, so level 5 reaches full intensity. Blue
        // varies fastest.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    t.push_back(RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(r * 51), 0});
        // The loop stops at 256 entries whatever the earlier count, so i runs 0 to 23 here and the
        // greys go 8, 18, ... up to 238.
        for (int i = 0; t.size() < 256; ++i) {
            auto grey = static_cast<BYTE>(8 + i * 10);
            t.push_back(RGBQUAD{grey, grey, grey, 0});
        }
        return t;
    }();
    return table;
}

// A device-dependent bitmap of bpp bits: rows aligned to 2 bytes, top-down.
std::shared_ptr<BitmapObject> MakeDeviceBitmap(int width, int height, int bpp, const std::vector<RGBQUAD>* table)
{
    // 32-bit rows use 4-byte alignment and every other depth 2-byte, matching the row size
    // CreateBitmap uses when it copies the caller's bits.
    auto bitmap = MakeBitmap(width, height, bpp, bpp == 32 ? 4 : 2, true);
    if (!bitmap)
        return nullptr;
    Surface& s = bitmap->surface;
    // One-bit bitmaps are flagged monochrome so that blits convert them with text and background
    // colours rather than through the table.
    if (bpp == 1) {
        s.monochrome = true;
        s.colors = MonochromeTable();
    } else if (bpp <= 8) {
        // A caller-supplied table wins. Otherwise a 4-bit bitmap gets the 16-colour system table,
        // and an 8-bit one gets PaletteTable(nullptr), which is that same 16-entry table.
        s.colors = table ? *table : (bpp == 4 ? SystemTable16() : PaletteTable(nullptr));
    } else if (bpp == 16) {
        // 5-6-5 layout: red in the top 5 bits, green in the middle 6, blue in the low 5. Describe
        // is called only after the masks are in place.
        s.masks[0] = 0xF800;
        s.masks[1] = 0x07E0;
        s.masks[2] = 0x001F;
        s.Describe();
    }
    return bitmap;
}

// A bitmap shaped like the one selected into a memory context.
std::shared_ptr<BitmapObject> MakeLike(const BitmapObject& model, int width, int height)
{
    const Surface& m = model.surface;
    // A DIB section model always gives 4-byte row alignment; otherwise the alignment follows
    // MakeDeviceBitmap's rule.
    auto bitmap = MakeBitmap(width, height, m.bpp, model.dibSection ? 4 : (m.bpp == 32 ? 4 : 2), true);
    if (!bitmap)
        return nullptr;
    Surface& s = bitmap->surface;
    s.monochrome = m.monochrome;
    s.colors = m.colors;
    std::copy(m.masks, m.masks + 3, s.masks);
    s.Describe();
    // The copy keeps the model's DIB-section flag and compression, so a bitmap made compatible
    // with a section-backed context reports itself as a section too.
    bitmap->dibSection = model.dibSection;
    bitmap->compression = model.compression;
    return bitmap;
}

std::shared_ptr<BitmapObject> MakeCompatible(const DeviceContext* dc, int width, int height)
{
    // Only a memory context with a selected bitmap supplies a format; a null dc, a screen context
    // or an empty memory context falls through to the screen depth.
    if (dc && dc->type == OBJ_MEMDC && dc->bitmap)
        return MakeLike(*dc->bitmap, width, height);
    int bpp = ScreenBitsPerPixel();
    std::vector<RGBQUAD> table = PaletteTable(dc ? dc->palette.get() : nullptr);
    // Only 8-bit screens take the context palette as their table; other depths get
    // MakeDeviceBitmap's defaults.
    auto bitmap = MakeDeviceBitmap(width, height, bpp, bpp == 8 ? &table : nullptr);
    if (bitmap && bpp == 32) {
        // Opaque black, so that the memory reads as an opaque RGB32 image.
        auto* pixels = reinterpret_cast<std::uint32_t*>(bitmap->memory.get());
        // At 32 bits a row is exactly width * 4 bytes with no padding, so width * height words
        // cover the whole image.
        std::fill(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
    }
    return bitmap;
}

HBITMAP DefaultBitmapHandle()
{
    return HandleOf<HBITMAP>(*DefaultBitmap());
}

// A null dc is allowed and answers nullptr with ok still true. Only a non-null handle that FindDC
// does not know sets ERROR_INVALID_HANDLE and clears ok.
std::shared_ptr<DeviceContext> OptionalContext(HDC dc, bool& ok)
{
    ok = true;
    if (!dc)
        return nullptr;
    auto found = FindDC(dc);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        ok = false;
    }
    return found;
}

// Copies the rows of a DIB into a bitmap (SetDIBits).
int WriteRows(const DeviceContext* dc, BitmapObject& bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage)
{
    DibMemory dib;
    // DibMemory checks the header and bits for the requested band; failure answers 0 rows without
    // touching the bitmap.
    if (!dib.Open(info, bits, usage, dc, start, lines))
        return 0;
    const Surface& target = bitmap.surface;
    auto rows = static_cast<int>(dib.BandRows());
    TransferRequest request;
    request.dest = &target;
    request.source = &dib.surface();
    request.rules.byContext = false;
    request.rop = SRCCOPY;
    request.width = request.sourceWidth = dib.surface().width;
    request.height = request.sourceHeight = rows;
    // Run-length data is placed at the bottom of the bitmap. For uncompressed bottom-up data,
    // start counts from the bottom: with a 100-row bitmap, start 10 and 20 rows, y = 100 - 10 - 20
    // = 70, covering rows 70 to 89 from the top.
    if (dib.format().compression == BI_RLE8 || dib.format().compression == BI_RLE4)
        request.y = target.height - rows;
    else
        request.y = dib.BottomUp() ? target.height - static_cast<int>(start) - rows : static_cast<int>(start);
    Transfer(request);
    return rows;
}

} // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    // Planes and bits are each capped at 32 here, so their product cannot overflow UINT below.
    if (width < 0 || height < 0 || planes == 0 || planes > 32 || bitsPerPixel > 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    // A zero width or height is not an error: it answers the shared default bitmap's handle rather
    // than a new bitmap.
    if (width == 0 || height == 0)
        return DefaultBitmapHandle();
    UINT total = planes * bitsPerPixel;
    // Only the product counts, so 3 planes of 8 bits are accepted as a 24-bit bitmap.
    if (total != 1 && total != 4 && total != 8 && total != 16 && total != 24 && total != 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    auto bitmap = MakeDeviceBitmap(width, height, static_cast<int>(total), nullptr);
    if (!bitmap)
        return {};
    if (bits) {
        // The byte count uses the same row alignment as MakeDeviceBitmap, so bits must hold height
        // full rows including their padding.
        std::size_t bytes = RowBytes(width, static_cast<int>(total), total == 32 ? 4 : 2) * static_cast<std::size_t>(height);
        std::memcpy(bitmap->memory.get(), bits, bytes);
    }
    return Register<HBITMAP>(bitmap);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    bool ok = false;
    auto context = OptionalContext(dc, ok);
    // The handle check comes before the size checks, so an unknown dc fails with
    // ERROR_INVALID_HANDLE even when the sizes are also bad.
    if (!ok)
        return {};
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    if (width == 0 || height == 0)
        return DefaultBitmapHandle();
    auto bitmap = MakeCompatible(context.get(), width, height);
    return bitmap ? Register<HBITMAP>(bitmap) : HBITMAP{};
}

namespace {

HBITMAP NewDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset,
                      bool cleared)
{
    // Cleared first so that every failure path leaves *bits null.
    if (bits)
        *bits = nullptr;
    bool ok = false;
    auto context = OptionalContext(dc, ok);
    DibFormat format;
    // Section-backed memory and non-zero offsets are refused, as are run-length formats, since a
    // section's memory holds plain rows.
    if (!ok || !info || section || offset != 0 || !ReadDibFormat(HeaderOf(info), format) ||
        format.compression == BI_RLE8 || format.compression == BI_RLE4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    ReadMasks(info, format);
    // Rows are 4-byte aligned; storage is top-down only when the header asks for it, and cleared
    // selects zero-filling.
    auto bitmap = MakeBitmap(format.width, format.height, format.bpp, 4, !format.bottomUp, cleared);
    if (!bitmap)
        return {};
    Surface& s = bitmap->surface;
    // The usage and the optional context decide how the table in info is read.
    s.colors = ReadColorTable(info, format, usage, context.get());
    std::copy(format.masks, format.masks + 3, s.masks);
    s.Describe();
    bitmap->dibSection = true;
    bitmap->compression = format.compression;
    if (bits)
        *bits = bitmap->memory.get();
    return Register<HBITMAP>(bitmap);
}

} // namespace

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset)
{
    return NewDIBSection(dc, info, usage, bits, section, offset, true);
}

HBITMAP CreateDIBSectionToFill(const BITMAPINFO* info, void** bits)
{
    // Passes cleared = false, so the memory keeps whatever it held and the caller must write every
    // byte.
    return NewDIBSection({}, info, DIB_RGB_COLORS, bits, nullptr, 0, false);
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage)
{
    bool ok = false;
    auto context = OptionalContext(dc, ok);
    if (!ok || !header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    BITMAPINFOHEADER h = HeaderOf(header);
    // The smallest LONG is refused because negating it for a top-down height would overflow.
    if (h.biWidth < 0 || h.biHeight == std::numeric_limits<LONG>::min()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (width == 0 || height == 0)
        return DefaultBitmapHandle();
    auto bitmap = MakeCompatible(context.get(), width, height);
    if (!bitmap)
        return {};
    // If CBM_INIT is set but bits or info is missing, the bitmap is still returned, with the black
    // content MakeCompatible gave it; only a row write answering 0 turns into a null handle.
    if ((init & CBM_INIT) && bits && info && WriteRows(context.get(), *bitmap, 0, static_cast<UINT>(height), bits, info, usage) == 0)
        return {};
    return Register<HBITMAP>(bitmap);
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    bool ok = false;
    auto context = OptionalContext(dc, ok);
    auto target = FindBitmap(bitmap);
    // Both lookups run before the check, and any failure, the dc one included, reports
    // ERROR_INVALID_PARAMETER.
    if (!ok || !target || !bits || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return WriteRows(context.get(), *target, start, lines, bits, info, usage);
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT /*usage: colour tables are always RGB*/)
{
    bool ok = false;
    auto context = OptionalContext(dc, ok);
    auto source = FindBitmap(bitmap);
    if (!ok || !source || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Surface& s = source->surface;
    BITMAPINFOHEADER h = HeaderOf(info);
    // Format query: a positive biHeight is written, which describes the result as bottom-up, and
    // 16-bit or packed 32-bit bitmaps report BI_BITFIELDS with their three masks placed right
    // after the header.
    if (!bits && h.biBitCount == 0) {
        BITMAPINFOHEADER out;
        out.biWidth = s.width;
        out.biHeight = s.height;
        out.biBitCount = static_cast<WORD>(s.bpp);
        out.biCompression = s.bpp == 16 || s.layout == Layout::Packed32 ? BI_BITFIELDS : BI_RGB;
        // biSizeImage assumes 4-byte DIB rows whatever the bitmap's own stored alignment.
        out.biSizeImage = static_cast<DWORD>(RowBytes(s.width, s.bpp, 4) * static_cast<std::size_t>(s.height));
        std::memcpy(static_cast<void*>(info), &out, sizeof out);
        if (out.biCompression == BI_BITFIELDS)
            std::memcpy(reinterpret_cast<BYTE*>(info) + sizeof out, s.masks, sizeof s.masks);
        return s.height;
    }
    DibFormat format;
    if (!ReadDibFormat(h, format) || format.compression == BI_RLE8 || format.compression == BI_RLE4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (format.bpp <= 8) {
        std::vector<RGBQUAD> table;
        // The bitmap's own table is reported only when it is indexed at the requested depth; any
        // other request gets the default table for that depth.
        if (s.Indexed() && s.bpp == format.bpp)
            table = s.monochrome ? MonochromeTable() : s.colors;
        else
            table = format.bpp == 1 ? MonochromeTable() : format.bpp == 4 ? SystemTable16() : DefaultTable256();
        // Padding or truncating to 2^bpp entries keeps the copy below within the vector, and at
        // most colorCount entries are written to info.
        table.resize(std::size_t{1} << format.bpp);
        std::memcpy(reinterpret_cast<BYTE*>(info) + format.tableOffset, table.data(),
                    std::min<std::size_t>(table.size(), format.colorCount) * sizeof(RGBQUAD));
    }
    // Without bits only the size and table are filled; the answer is the bitmap's height, not a
    // row count.
    if (!bits) {
        h.biSizeImage = static_cast<DWORD>(format.rowBytes * static_cast<std::size_t>(format.height));
        std::memcpy(static_cast<void*>(info), &h, sizeof h);
        return s.height;
    }
    if (start >= static_cast<UINT>(s.height))
        return 0;
    DibMemory dib;
    // The band is clipped to the bitmap: with 100 rows, start 90 and 20 lines, only 10 rows are
    // read.
    UINT band = std::min<UINT>(lines, static_cast<UINT>(s.height) - start);
    if (!dib.Open(info, bits, DIB_RGB_COLORS, context.get(), start, band))
        return 0;
    auto rows = static_cast<int>(dib.BandRows());
    TransferRequest request;
    request.dest = &dib.surface();
    request.source = &s;
    request.rules.byContext = false;
    request.rop = SRCCOPY;
    request.width = request.sourceWidth = std::min(s.width, dib.surface().width);
    request.height = request.sourceHeight = rows;
    // For a bottom-up request start counts from the bottom: 100 - 90 - 10 = 0, the bitmap's top
    // ten rows.
    request.sourceY = dib.BottomUp() ? s.height - static_cast<int>(start) - rows : static_cast<int>(start);
    Transfer(request);
    return rows;
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors)
{
    auto context = FindDC(dc);
    if (!context || !context->bitmap || !colors || !context->bitmap->surface.Indexed())
        return 0;
    const std::vector<RGBQUAD>& table = context->bitmap->surface.colors;
    UINT copied = 0;
    // A start at or past the table's end copies nothing and answers 0.
    for (UINT i = start; i < table.size() && copied < count; ++i)
        colors[copied++] = table[i];
    return copied;
}

UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors)
{
    auto context = FindDC(dc);
    // Stock bitmaps and monochrome ones refuse changes, as do non-indexed formats and contexts
    // with no bitmap.
    if (!context || !context->bitmap || context->bitmap->stock || !colors || !context->bitmap->surface.Indexed() ||
        context->bitmap->surface.monochrome)
        return 0;
    std::vector<RGBQUAD>& table = context->bitmap->surface.colors;
    std::size_t limit = std::size_t{1} << context->bitmap->surface.bpp;
    // A short table grows up to 2^bpp entries to hold the range: an 8-bit table of 16 entries
    // written at start 250 with count 10 grows to 256, and 6 entries are copied.
    if (table.size() < limit && start + std::size_t{count} > table.size())
        table.resize(std::min<std::size_t>(limit, start + std::size_t{count}));
    UINT copied = 0;
    for (UINT i = start; i < table.size() && copied < count; ++i)
        table[i] = colors[copied++];
    return copied;
}

bool ParsePackedDIB(const void* data, std::size_t size, PackedDIB& out)
{
    // Reset first so that a refusal leaves out empty.
    out = PackedDIB{};
    DibFormat format;
    // headerBytes must fit in size before any offset derived from it is used.
    if (!data || size < sizeof(BITMAPINFOHEADER) || !ReadDibFormat(HeaderOf(data), format) || format.headerBytes > size)
        return false;
    ReadMasks(data, format);
    const BYTE* bytes = static_cast<const BYTE*>(data);
    std::size_t available = size - format.headerBytes;
    bool compressed = format.compression == BI_RLE8 || format.compression == BI_RLE4;
    // Uncompressed data must hold every row. Run-length data needs at least one byte, and its real
    // length is passed on in bitsSize.
    if (!compressed && available < format.rowBytes * static_cast<std::size_t>(format.height))
        return false;
    if (compressed && available == 0)
        return false;
    out.info = static_cast<const BITMAPINFO*>(data);
    out.colors = reinterpret_cast<const RGBQUAD*>(bytes + format.tableOffset);
    out.colorCount = format.colorCount;
    // A scratch Surface runs Describe over the header's masks at this depth, and out.masks reports
    // whatever it settles on.
    Surface defaults;
    defaults.bpp = format.bpp;
    std::copy(format.masks, format.masks + 3, defaults.masks);
    defaults.Describe();
    std::copy(defaults.masks, defaults.masks + 3, out.masks);
    out.bits = bytes + format.headerBytes;
    out.bitsSize = available;
    return true;
}

HBITMAP CreateDIBSectionFromPacked(const void* data, std::size_t size)
{
    PackedDIB packed;
    if (!ParsePackedDIB(data, size, packed)) {
        SetLastError(ERROR_INVALID_BITMAP);
        return {};
    }
    DibFormat format;
    // ParsePackedDIB does not return its DibFormat, so the header is read again; it already
    // succeeded on the same bytes.
    ReadDibFormat(HeaderOf(data), format);
    ReadMasks(data, format);
    auto bitmap = MakeBitmap(format.width, format.height, format.bpp, 4, !format.bottomUp);
    if (!bitmap)
        return {};
    Surface& s = bitmap->surface;
    s.colors = ReadColorTable(packed.info, format, DIB_RGB_COLORS, nullptr);
    std::copy(format.masks, format.masks + 3, s.masks);
    s.Describe();
    bitmap->dibSection = true;
    bool compressed = format.compression == BI_RLE8 || format.compression == BI_RLE4;
    // Decoded run-length data is stored as plain indexed rows, so the section records BI_RGB.
    bitmap->compression = compressed ? BI_RGB : format.compression;
    if (compressed)
        DecodeRle(packed.bits, packed.bitsSize, format, s);
    else
        std::memcpy(bitmap->memory.get(), packed.bits, format.rowBytes * static_cast<std::size_t>(format.height));
    return Register<HBITMAP>(bitmap);
}

bool GetBitmapView(HBITMAP bitmap, BitmapView& view)
{
    auto found = FindBitmap(bitmap);
    if (!found)
        return false;
    const Surface& s = found->surface;
    view.top = s.top;
    view.stride = s.stride;
    view.width = s.width;
    view.height = s.height;
    view.bitsPerPixel = s.bpp;
    // Colours and their count are reported only for indexed formats; other formats get a null
    // table and a count of 0.
    view.colors = s.Indexed() ? s.colors.data() : nullptr;
    view.colorCount = s.Indexed() ? static_cast<int>(s.colors.size()) : 0;
    std::copy(s.masks, s.masks + 3, view.masks);
    view.monochrome = s.monochrome;
    view.dibSection = found->dibSection;
    return true;
}

SIZE GetBitmapSize(HBITMAP bitmap)
{
    auto found = FindBitmap(bitmap);
    if (!found)
        return {};
    return SIZE{found->surface.width, found->surface.height};
}

} // namespace gdi
