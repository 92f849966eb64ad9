// Enhanced metafiles: records of a 32-bit type and a 32-bit size in bytes
// (a multiple of 4), the header record first, the end-of-file record last.
// The header's frame, in hundredths of a millimetre, is the picture's size;
// its reference device's pixels and size convert the frame into the device
// units that the records draw in.

#include "platform/graphics/metafile/MetafileLimits.h"
#include "platform/graphics/metafile/MetafileStructure.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint32_t EmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t EmfPlusSignature = 0x2B464D45;  // "EMF+"
constexpr std::uint32_t HeaderBytes = 88;
constexpr std::uint32_t RecordHeaderBytes = 8;
constexpr std::int64_t FrameUnitsPerInch = 2540;  // hundredths of a millimetre

enum Type : std::uint32_t {
    EmrHeader = 1,
    EmrPolyBezier = 2,
    EmrPolygon = 3,
    EmrPolyline = 4,
    EmrPolyBezierTo = 5,
    EmrPolylineTo = 6,
    EmrPolyPolyline = 7,
    EmrPolyPolygon = 8,
    EmrEof = 14,
    EmrCreatePalette = 49,
    EmrSetPaletteEntries = 50,
    EmrPolyDraw = 56,
    EmrComment = 70,
    EmrFillRegion = 71,
    EmrFrameRegion = 72,
    EmrInvertRegion = 73,
    EmrPaintRegion = 74,
    EmrSelectClipRegion = 75,
    EmrBitBlt = 76,
    EmrStretchBlt = 77,
    EmrMaskBlt = 78,
    EmrPlgBlt = 79,
    EmrSetDibitsToDevice = 80,
    EmrStretchDibits = 81,
    EmrExtTextOutA = 83,
    EmrExtTextOutW = 84,
    EmrPolyBezier16 = 85,
    EmrPolygon16 = 86,
    EmrPolyline16 = 87,
    EmrPolyBezierTo16 = 88,
    EmrPolylineTo16 = 89,
    EmrPolyPolyline16 = 90,
    EmrPolyPolygon16 = 91,
    EmrPolyDraw16 = 92,
    EmrCreateMonoBrush = 93,
    EmrCreateDibPatternBrush = 94,
    EmrExtCreatePen = 95,
    EmrPolyTextOutA = 96,
    EmrPolyTextOutW = 97,
    EmrSmallTextOut = 108,
    EmrAlphaBlend = 114,
    EmrTransparentBlt = 116,
    EmrGradientFill = 118,
};

// Bytes that records of a fixed layout need at least (header included).
struct FixedRecord {
    std::uint32_t type;
    std::uint32_t bytes;
};
constexpr FixedRecord FixedRecords[] = {
    {9, 16},   {10, 16},  {11, 16},  {12, 16},  {13, 16},  {15, 20},  {16, 12},  {17, 12},  {18, 12},
    {19, 12},  {20, 12},  {21, 12},  {22, 12},  {23, 32},  {24, 12},  {25, 12},  {26, 16},  {27, 16},
    {29, 24},  {30, 24},  {31, 24},  {32, 24},  {34, 12},  {35, 32},  {36, 36},  {37, 12},  {38, 28},
    {39, 24},  {40, 12},  {41, 28},  {42, 24},  {43, 24},  {44, 32},  {45, 40},  {46, 40},  {47, 40},
    {48, 12},  {51, 16},  {53, 24},  {54, 16},  {55, 40},  {57, 12},  {58, 12},  {62, 24},  {63, 24},
    {64, 24},  {67, 12},  {82, 104}, {98, 12},  {100, 12}, {101, 12}, {115, 12}, {120, 20},
};

// Where a bitmap record keeps the offsets and sizes of its bitmaps (info
// offset, info size, bits offset, bits size, in that order).
struct BitmapRecord {
    std::uint32_t type;
    std::uint32_t bytes;
    std::uint32_t sourceAt;
    std::uint32_t maskAt;  // 0: no mask bitmap
    bool someRows = false;  // the bits may hold only some of the image's rows
};
constexpr BitmapRecord BitmapRecords[] = {
    {EmrBitBlt, 100, 84, 0},        {EmrStretchBlt, 108, 84, 0},        {EmrMaskBlt, 128, 84, 112},
    {EmrPlgBlt, 140, 96, 124},      {EmrSetDibitsToDevice, 76, 48, 0, true},  {EmrStretchDibits, 80, 48, 0},
    {EmrCreateMonoBrush, 32, 16, 0}, {EmrCreateDibPatternBrush, 32, 16, 0}, {EmrAlphaBlend, 108, 84, 0},
    {EmrTransparentBlt, 108, 84, 0},
};

void Require(bool condition)
{
    if (!condition)
        InvalidMetafile();
}

void CheckBitmap(const MetafileBytes& record, std::uint32_t at, bool someRows = false)
{
    const std::uint32_t infoAt = record.U32(at), infoBytes = record.U32(at + 4);
    const std::uint32_t bitsAt = record.U32(at + 8), bitsBytes = record.U32(at + 12);
    if (infoBytes == 0)
        return;
    Require(record.Holds(infoAt, infoBytes) && record.Holds(bitsAt, bitsBytes));
    if (!someRows)
        Require(PlausibleBitmap(record.Data() + infoAt, infoBytes, record.Data() + bitsAt, bitsBytes));
}

void CheckPoints(const MetafileBytes& record, std::uint64_t pointBytes)
{
    Require(record.Holds(28, pointBytes * record.U32(24)));
}

void CheckPolyPoints(const MetafileBytes& record, std::uint64_t pointBytes)
{
    const std::uint64_t polygons = record.U32(24), points = record.U32(28);
    Require(record.Holds(32, 4 * polygons));
    std::uint64_t counted = 0;
    for (std::uint64_t i = 0; i < polygons; ++i)
        counted += record.U32(32 + 4 * i);
    Require(counted == points && record.Holds(32 + 4 * polygons, pointBytes * points));
}

// The text part of a text record, at the given offset of the record.
void CheckText(const MetafileBytes& record, std::uint64_t at, std::uint64_t charBytes)
{
    constexpr std::uint32_t NoRectangle = 0x100;       // ETO_NO_RECT: the rectangle is left out
    constexpr std::uint32_t VerticalSpacing = 0x2000;  // ETO_PDY: two spacing values a character
    const std::uint64_t chars = record.U32(at + 8), stringAt = record.U32(at + 12);
    const std::uint32_t options = record.U32(at + 16);
    const std::uint32_t spacingAt = record.U32(at + ((options & NoRectangle) ? 20 : 36));
    Require(record.Holds(stringAt, chars * charBytes));
    if (spacingAt != 0)
        Require(record.Holds(spacingAt, chars * ((options & VerticalSpacing) ? 8 : 4)));
}

void CheckPolyText(const MetafileBytes& record, std::uint64_t charBytes)
{
    const std::uint64_t strings = record.U32(36);
    Require(record.Holds(40, 40 * strings));
    for (std::uint64_t i = 0; i < strings; ++i)
        CheckText(record, 40 + 40 * i, charBytes);
}

void CheckSmallText(const MetafileBytes& record)
{
    constexpr std::uint32_t NoRectangle = 0x100, SmallChars = 0x200;
    const std::uint64_t chars = record.U32(16);
    const std::uint32_t options = record.U32(20);
    const std::uint64_t textAt = 36 + ((options & NoRectangle) ? 0 : 16);
    Require(record.Holds(textAt, chars * ((options & SmallChars) ? 1 : 2)));
}

void CheckRegionData(const MetafileBytes& record, std::uint64_t sizeAt, std::uint64_t dataAt)
{
    const std::uint64_t bytes = record.U32(sizeAt);
    Require(record.Holds(dataAt, bytes));
    if (bytes == 0)
        return;
    constexpr std::uint64_t RegionHeaderBytes = 32, RectangleBytes = 16;
    Require(bytes >= RegionHeaderBytes && RegionHeaderBytes + RectangleBytes * record.U32(dataAt + 8) <= bytes);
}

void CheckGradient(const MetafileBytes& record)
{
    constexpr std::uint32_t Triangles = 2;
    const std::uint64_t vertices = record.U32(24), shapes = record.U32(28);
    const std::uint32_t mode = record.U32(32);
    const std::uint64_t indices = mode == Triangles ? 3 : 2;
    const std::uint64_t shapesAt = 36 + 16 * vertices;
    Require(record.Holds(36, 16 * vertices) && record.Holds(shapesAt, 4 * indices * shapes));
    for (std::uint64_t i = 0; i < indices * shapes; ++i)
        Require(record.U32(shapesAt + 4 * i) < vertices);
}

// EMF+ records inside a comment: 16-bit type and flags, 32-bit size and
// data size, the data size within the size.
bool CheckEmfPlus(const MetafileBytes& record)
{
    const std::uint64_t dataBytes = record.U32(8);
    Require(record.Holds(12, dataBytes));
    if (dataBytes < 4 || record.U32(12) != EmfPlusSignature)
        return false;
    const MetafileBytes plus = record.Slice(16, dataBytes - 4);
    for (std::uint64_t at = 0; at < plus.Size();) {
        const std::uint64_t size = plus.U32(at + 4), data = plus.U32(at + 8);
        Require(size >= 12 && size % 4 == 0 && data <= size - 12 && plus.Holds(at, size));
        at += size;
    }
    return true;
}

void CheckRecord(std::uint32_t type, const MetafileBytes& record, MetafileStructure& structure)
{
    for (const BitmapRecord& bitmap : BitmapRecords)
        if (bitmap.type == type) {
            Require(record.Size() >= bitmap.bytes);
            CheckBitmap(record, bitmap.sourceAt, bitmap.someRows);
            if (bitmap.maskAt != 0)
                CheckBitmap(record, bitmap.maskAt);
            return;
        }
    switch (type) {
    case EmrPolyBezier:
    case EmrPolygon:
    case EmrPolyline:
    case EmrPolyBezierTo:
    case EmrPolylineTo: CheckPoints(record, 8); return;
    case EmrPolyBezier16:
    case EmrPolygon16:
    case EmrPolyline16:
    case EmrPolyBezierTo16:
    case EmrPolylineTo16: CheckPoints(record, 4); return;
    case EmrPolyPolyline:
    case EmrPolyPolygon: CheckPolyPoints(record, 8); return;
    case EmrPolyPolyline16:
    case EmrPolyPolygon16: CheckPolyPoints(record, 4); return;
    case EmrPolyDraw: CheckPoints(record, 9); return;
    case EmrPolyDraw16: CheckPoints(record, 5); return;
    case EmrExtTextOutA: CheckText(record, 36, 1); return;
    case EmrExtTextOutW: CheckText(record, 36, 2); return;
    case EmrPolyTextOutA: CheckPolyText(record, 1); return;
    case EmrPolyTextOutW: CheckPolyText(record, 2); return;
    case EmrSmallTextOut: CheckSmallText(record); return;
    case EmrCreatePalette: Require(record.Holds(16, 4 * std::uint64_t{record.U16(14)})); return;
    case EmrSetPaletteEntries: Require(record.Holds(20, 4 * std::uint64_t{record.U32(16)})); return;
    case EmrComment: structure.emfPlus |= CheckEmfPlus(record); return;
    case EmrFillRegion: CheckRegionData(record, 24, 32); return;
    case EmrFrameRegion: CheckRegionData(record, 24, 40); return;
    case EmrInvertRegion:
    case EmrPaintRegion: CheckRegionData(record, 24, 28); return;
    case EmrSelectClipRegion: CheckRegionData(record, 8, 16); return;
    case EmrExtCreatePen:
        Require(record.Holds(52, 4 * std::uint64_t{record.U32(48)}));
        CheckBitmap(record, 12);
        return;
    case EmrGradientFill: CheckGradient(record); return;
    default:
        for (const FixedRecord& fixed : FixedRecords)
            if (fixed.type == type)
                Require(record.Size() >= fixed.bytes);
        return;
    }
}

// True when the span from low to high, rounded outwards, and its extent
// are 32-bit integers.
bool FitsIn32Bits(double low, double high)
{
    constexpr double Least = std::numeric_limits<std::int32_t>::min();
    constexpr double Most = std::numeric_limits<std::int32_t>::max();
    const double first = std::floor(low), last = std::ceil(high);
    return first >= Least && last <= Most && last - first <= Most;
}

// Where the header's second extension, the reference device's size in
// micrometres, lies; it is there when the header reaches past it and
// neither the description nor the pixel format starts before its end.
constexpr std::uint64_t MicrometresAt = 100;
constexpr std::uint64_t SecondExtensionEnd = 108;

bool HasMicrometres(const MetafileBytes& header)
{
    auto startsAfter = [&](std::uint64_t countAt, std::uint64_t offsetAt) {
        return header.U32(countAt) == 0 || header.U32(offsetAt) >= SecondExtensionEnd;
    };
    return header.Size() >= SecondExtensionEnd && startsAfter(60, 64) && startsAfter(88, 92) &&
           header.S32(MicrometresAt) > 0 && header.S32(MicrometresAt + 4) > 0;
}

// The frame in reference-device pixels, as the records draw. The device's
// size comes in whole millimetres, which writers round down (a device of
// 4.78 mm says 4), and in micrometres where the header has its second
// extension; those are exact.
metafile_render::Frame DeviceFrame(const MetafileBytes& header)
{
    const double pixelsX = header.S32(72), pixelsY = header.S32(76);
    double hundredthsX = header.S32(80) * 100.0, hundredthsY = header.S32(84) * 100.0;
    if (HasMicrometres(header)) {
        hundredthsX = header.S32(MicrometresAt) / 10.0;
        hundredthsY = header.S32(MicrometresAt + 4) / 10.0;
    }
    Require(pixelsX > 0 && pixelsY > 0 && hundredthsX > 0 && hundredthsY > 0);
    const double scaleX = pixelsX / hundredthsX, scaleY = pixelsY / hundredthsY;
    const metafile_render::Frame frame{header.S32(24) * scaleX, header.S32(28) * scaleY, header.S32(32) * scaleX,
                                       header.S32(36) * scaleY};
    // The interpreter takes the frame, rounded outwards, as 32-bit bounds
    // and their extent; a reference device of absurd resolution must not
    // carry it beyond them.
    Require(FitsIn32Bits(frame.left, frame.right) && FitsIn32Bits(frame.top, frame.bottom));
    return frame;
}

} // namespace

MetafileStructure ReadEmfStructure(const std::uint8_t* data, std::size_t size)
{
    const MetafileBytes file(data, size);
    Require(file.U32(0) == EmrHeader && file.U32(40) == EmfSignature);
    const std::uint32_t headerBytes = file.U32(4), declaredBytes = file.U32(48);
    Require(headerBytes >= HeaderBytes && headerBytes % 4 == 0 && declaredBytes <= size);
    const MetafileBytes records(data, declaredBytes);
    const MetafileBytes header = records.Slice(0, headerBytes);
    const std::uint64_t descriptionChars = header.U32(60), descriptionAt = header.U32(64);
    if (descriptionChars != 0)
        Require(header.Holds(descriptionAt, 2 * descriptionChars));

    MetafileStructure structure;
    structure.kind = metafile_render::Kind::Emf;
    const std::int64_t frameWidth = std::int64_t{header.S32(32)} - header.S32(24);
    const std::int64_t frameHeight = std::int64_t{header.S32(36)} - header.S32(28);
    Require(frameWidth > 0 && frameHeight > 0);
    structure.width = PixelsAt96(frameWidth, FrameUnitsPerInch);
    structure.height = PixelsAt96(frameHeight, FrameUnitsPerInch);
    Require(structure.width <= metafile_limits::MaxPictureSide && structure.height <= metafile_limits::MaxPictureSide);
    structure.frame = DeviceFrame(header);

    for (std::uint64_t at = headerBytes;;) {
        const std::uint32_t type = records.U32(at), bytes = records.U32(at + 4);
        Require(bytes >= RecordHeaderBytes && bytes % 4 == 0 && records.Holds(at, bytes) && type != EmrHeader);
        Require(++structure.records <= metafile_limits::MaxRecords);
        if (type == EmrEof)
            break;
        CheckRecord(type, records.Slice(at, bytes), structure);
        at += bytes;
    }
    ++structure.records;  // the header
    return structure;
}
