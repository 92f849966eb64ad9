// Windows metafiles: an optional 22-byte placeable header (key, bounding
// box, units per inch), the 18-byte metafile header, then records of a
// 32-bit size in 16-bit words, a 16-bit function and its parameters, up to
// the end-of-file record.

#include "platform/graphics/metafile/MetafileLimits.h"
#include "platform/graphics/metafile/MetafileStructure.h"

#include <cstdlib>
#include <optional>

namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr std::size_t PlaceableBytes = 22;
constexpr std::size_t HeaderBytes = 18;
// A 32-bit size in words plus a 16-bit function.
constexpr std::size_t RecordHeaderBytes = 6;

// A standard metafile that names no window extent is taken as this many
// logical units (pixels) square.
constexpr int DefaultExtent = 256;

// Functions whose parameters are checked or noted by name; any other function falls to the
// FixedRecords table.
enum Function : std::uint16_t {
    MetaEof = 0x0000,
    MetaSetWindowOrg = 0x020B,
    MetaSetWindowExt = 0x020C,
    MetaSetViewportExt = 0x020E,
    MetaPolygon = 0x0324,
    MetaPolyline = 0x0325,
    MetaPolyPolygon = 0x0538,
    MetaTextOut = 0x0521,
    MetaExtTextOut = 0x0A32,
    MetaCreatePalette = 0x00F7,
    MetaSetPaletteEntries = 0x0037,
    MetaAnimatePalette = 0x0436,
    MetaEscape = 0x0626,
    MetaCreateRegion = 0x06FF,
    MetaBitBlt = 0x0922,
    MetaStretchBlt = 0x0B23,
    MetaCreatePatternBrush = 0x01F9,
    MetaDibBitBlt = 0x0940,
    MetaDibStretchBlt = 0x0B41,
    MetaStretchDib = 0x0F43,
    MetaSetDibToDevice = 0x0D33,
    MetaDibCreatePatternBrush = 0x0142,
};

constexpr std::uint16_t PatternBrushStyle = 3;    // BS_PATTERN: a 16-bit bitmap, not a DIB
constexpr std::uint16_t TextRectangleFlags = 0x0006;  // ETO_OPAQUE | ETO_CLIPPED

// Parameter bytes that records of a fixed layout need at least.
struct FixedRecord {
    std::uint16_t function;
    std::uint16_t bytes;
};
// A function listed here must carry at least its bytes of parameters; one neither here nor in
// CheckRecord's switch passes unchecked.
constexpr FixedRecord FixedRecords[] = {
    {0x0102, 2},  {0x0103, 2},  {0x0104, 2},  {0x0106, 2},  {0x0107, 2},  {0x0108, 2},  {0x0127, 2},
    {0x012A, 2},  {0x012B, 2},  {0x012C, 2},  {0x012D, 2},  {0x012E, 2},  {0x0139, 2},  {0x01F0, 2},
    {0x0234, 2},  {0x0201, 4},  {0x0209, 4},  {0x020A, 4},  {0x020B, 4},  {0x020C, 4},  {0x020D, 4},
    {0x020E, 4},  {0x020F, 4},  {0x0211, 4},  {0x0213, 4},  {0x0214, 4},  {0x0220, 4},  {0x0228, 4},
    {0x0231, 4},  {0x02FA, 10}, {0x02FB, 18}, {0x02FC, 8},  {0x0410, 8},  {0x0412, 8},  {0x0415, 8},
    {0x0416, 8},  {0x0418, 8},  {0x0419, 8},  {0x041B, 8},  {0x041F, 8},  {0x0429, 8},  {0x0548, 10},
    {0x061C, 12}, {0x061D, 12}, {0x0817, 16}, {0x081A, 16}, {0x0830, 16},
};

// Rounds an odd length up to the next even one, 5 to 6, for strings padded to whole words.
std::uint64_t Even(std::uint64_t bytes) { return bytes + (bytes & 1); }

void Require(bool condition)
{
    if (!condition)
        InvalidMetafile();
}

// A 16-bit bitmap header has its height at +4 and bytes per row at +6, with the bits from +10; for
// 4 bytes per row and 3 rows, 12 bytes must follow.
void CheckBitmap16(const MetafileBytes& params, std::uint64_t at)
{
    const std::uint64_t widthBytes = params.U16(at + 6), height = params.U16(at + 4);
    Require(params.Holds(at + 10, widthBytes * height));
}

void CheckDib(const MetafileBytes& params, std::uint64_t at)
{
    // The bitmap runs from at to the end of the parameters; the first test stops the subtraction
    // from wrapping when at lies past the end.
    Require(at <= params.Size() &&
            PlausibleBitmap(params.Data() + at, params.Size() - static_cast<std::size_t>(at), nullptr, 0));
}

// Scans start at 22, each 8 bytes plus 2 per count; at advances past each scan, so the next count
// read is checked too; a count of 2 takes 12 bytes.
void CheckRegion(const MetafileBytes& params)
{
    const std::uint16_t scans = params.U16(10);
    std::uint64_t at = 22;
    for (std::uint16_t i = 0; i < scans; ++i) {
        const std::uint64_t count = params.U16(at);
        Require(params.Holds(at, 8 + 2 * count));
        at += 8 + 2 * count;
    }
}

void CheckRecord(std::uint16_t function, const MetafileBytes& params)
{
    switch (function) {
    case MetaPolygon:
    // The point count at 0, then 4 bytes per point from 2: three points need 12 bytes.
    case MetaPolyline: Require(params.Holds(2, 4 * std::uint64_t{params.U16(0)})); return;
    case MetaPolyPolygon: {
        const std::uint64_t polygons = params.U16(0);
        std::uint64_t points = 0;
        // Each polygon's count comes from the table after the first word, and each read throws if
        // the table runs past the parameters; the sum is 64-bit, so it cannot wrap.
        for (std::uint64_t i = 0; i < polygons; ++i)
            points += params.U16(2 + 2 * i);
        Require(params.Holds(2 + 2 * polygons, 4 * points));
        return;
    }
    // The string length at 0, padded to even, plus 4 bytes.
    case MetaTextOut: Require(params.Holds(2, Even(params.U16(0)) + 4)); return;
    case MetaExtTextOut: {
        // The string begins at 8, or at 16 when either flag puts a rectangle before it; its length
        // is at 4.
        const std::uint64_t rectangle = (params.U16(6) & TextRectangleFlags) ? 8 : 0;
        Require(params.Holds(8 + rectangle, params.U16(4)));
        return;
    }
    case MetaCreatePalette:
    case MetaSetPaletteEntries:
    // Entry count at 2, 4 bytes per entry from 4.
    case MetaAnimatePalette: Require(params.Holds(4, 4 * std::uint64_t{params.U16(2)})); return;
    case MetaEscape: Require(params.Holds(4, params.U16(2))); return;
    case MetaCreateRegion: CheckRegion(params); return;
    case MetaBitBlt:
        // Only parameters longer than 18 bytes carry a bitmap at 16; shorter ones are not checked.
        if (params.Size() > 18)
            CheckBitmap16(params, 16);
        return;
    case MetaStretchBlt:
        if (params.Size() > 22)
            CheckBitmap16(params, 20);
        return;
    case MetaCreatePatternBrush: CheckBitmap16(params, 0); return;
    case MetaDibBitBlt:
        Require(params.Size() >= 16);
        // At least 16 bytes; exactly 18 carries no bitmap, any other size must hold a DIB from 16.
        if (params.Size() != 18)
            CheckDib(params, 16);
        return;
    case MetaDibStretchBlt:
        Require(params.Size() >= 20);
        if (params.Size() != 22)
            CheckDib(params, 20);
        return;
    case MetaStretchDib: CheckDib(params, 22); return;
    case MetaSetDibToDevice: CheckDib(params, 18); return;
    case MetaDibCreatePatternBrush:
        // Style 3 takes a 16-bit bitmap at 4; any other style a DIB.
        if (params.U16(0) == PatternBrushStyle)
            CheckBitmap16(params, 4);
        else
            CheckDib(params, 4);
        return;
    default:
        for (const FixedRecord& fixed : FixedRecords)
            if (fixed.function == function)
                Require(params.Size() >= fixed.bytes);
        return;
    }
}

struct Point {
    int x = 0, y = 0;
};

// The first window origin and extent and viewport extent the records set:
// what a standard metafile's size comes from.
struct FirstMapping {
    std::optional<Point> windowOrigin, windowExtent, viewportExtent;

    void Note(std::uint16_t function, const MetafileBytes& params)
    {
        std::optional<Point>* slot = function == MetaSetWindowOrg     ? &windowOrigin
                                     : function == MetaSetWindowExt   ? &windowExtent
                                     : function == MetaSetViewportExt ? &viewportExtent
                                                                   : nullptr;
        // Only an empty slot is filled, so later records of the same function change nothing.
        if (slot != nullptr && !*slot)
            *slot = Point{params.S16(2), params.S16(0)};  // stored y first
    }
};

// With no window extent the frame is 256 square from the origin; a viewport extent sets the size
// while the frame keeps the window extent: window 1000 by 500 with viewport 200 by 100 gives 200
// by 100 pixels. abs makes a flipped extent give a positive size.
void SizeFromMapping(const FirstMapping& mapping, MetafileStructure& structure)
{
    const Point origin = mapping.windowOrigin.value_or(Point{});
    const Point extent = mapping.windowExtent.value_or(Point{DefaultExtent, DefaultExtent});
    const Point shown = mapping.viewportExtent.value_or(extent);
    structure.width = std::abs(shown.x);
    structure.height = std::abs(shown.y);
    structure.frame = {static_cast<double>(origin.x), static_cast<double>(origin.y),
                       static_cast<double>(origin.x) + extent.x, static_cast<double>(origin.y) + extent.y};
}

} // namespace

// Walks the optional placeable header, the metafile header and each record up to end-of-file,
// checking each record's framing; the size comes from the placeable box, else from the first
// mapping records.
MetafileStructure ReadWmfStructure(const std::uint8_t* data, std::size_t size)
{
    const MetafileBytes file(data, size);
    MetafileStructure structure;
    structure.kind = metafile_render::Kind::Wmf;
    std::uint64_t at = 0;
    if (file.U32(0) == PlaceableKey) {
        // The bounding box lies at 6 to 12 and units per inch at 14; differences are taken in 64
        // bits, so left -32768 and right 32767 give 65535.
        const std::int16_t left = file.S16(6), top = file.S16(8), right = file.S16(10), bottom = file.S16(12);
        const std::uint16_t inch = file.U16(14);
        Require(inch > 0);
        structure.placeable = true;
        structure.unitsPerInch = inch;
        structure.width = PixelsAt96(std::int64_t{right} - left, inch);
        structure.height = PixelsAt96(std::int64_t{bottom} - top, inch);
        structure.frame = {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                           static_cast<double>(bottom)};
        at = PlaceableBytes;
    }

    const std::uint16_t type = file.U16(at), headerWords = file.U16(at + 2), version = file.U16(at + 4);
    // The header must state its own size as 9 words.
    Require((type == 1 || type == 2) && headerWords == HeaderBytes / 2 && (version == 0x0100 || version == 0x0300));
    // No record may claim more words than this.
    const std::uint32_t largestRecord = file.U32(at + 12);
    at += HeaderBytes;

    FirstMapping mapping;
    for (;;) {
        const std::uint64_t words = file.U32(at);
        const std::uint16_t function = file.U16(at + 4);
        // At least 3 words keeps the parameter slice below from wrapping; a file that ends before
        // its end-of-file record fails on these reads.
        Require(words >= RecordHeaderBytes / 2 && words <= largestRecord && file.Holds(at, 2 * words));
        // The end-of-file record counts toward the limit too.
        Require(++structure.records <= metafile_limits::MaxRecords);
        if (function == MetaEof)
            break;
        const MetafileBytes params = file.Slice(at + RecordHeaderBytes, 2 * words - RecordHeaderBytes);
        CheckRecord(function, params);
        // CheckRecord runs first; its table requires 4 bytes for each of the three mapping
        // functions, which covers Note's reads at 0 and 2.
        mapping.Note(function, params);
        at += 2 * words;
    }

    // A placeable file keeps its box size and ignores any mapping records.
    if (!structure.placeable)
        SizeFromMapping(mapping, structure);
    // A zero size, for example from a zero extent, fails here.
    Require(structure.width > 0 && structure.height > 0 && structure.width <= metafile_limits::MaxPictureSide &&
            structure.height <= metafile_limits::MaxPictureSide);
    return structure;
}
