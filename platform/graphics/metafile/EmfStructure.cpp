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

constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t kEmfPlusSignature = 0x2B464D45;  // "EMF+"
constexpr std::uint32_t kHeaderBytes = 88;
constexpr std::uint32_t kRecordHeaderBytes = 8;
constexpr std::int64_t kFrameUnitsPerInch = 2540;  // hundredths of a millimetre

enum Type : std::uint32_t {
    kHeader = 1,
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kEof = 14,
    kCreatePalette = 49,
    kSetPaletteEntries = 50,
    kPolyDraw = 56,
    kComment = 70,
    kFillRegion = 71,
    kFrameRegion = 72,
    kInvertRegion = 73,
    kPaintRegion = 74,
    kSelectClipRegion = 75,
    kBitBlt = 76,
    kStretchBlt = 77,
    kMaskBlt = 78,
    kPlgBlt = 79,
    kSetDibitsToDevice = 80,
    kStretchDibits = 81,
    kExtTextOutA = 83,
    kExtTextOutW = 84,
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kPolyDraw16 = 92,
    kCreateMonoBrush = 93,
    kCreateDibPatternBrush = 94,
    kExtCreatePen = 95,
    kPolyTextOutA = 96,
    kPolyTextOutW = 97,
    kSmallTextOut = 108,
    kAlphaBlend = 114,
    kTransparentBlt = 116,
    kGradientFill = 118,
};

// Bytes that records of a fixed layout need at least (header included).
struct FixedRecord {
    std::uint32_t type;
    std::uint32_t bytes;
};
constexpr FixedRecord kFixedRecords[] = {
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
constexpr BitmapRecord kBitmapRecords[] = {
    {kBitBlt, 100, 84, 0},        {kStretchBlt, 108, 84, 0},        {kMaskBlt, 128, 84, 112},
    {kPlgBlt, 140, 96, 124},      {kSetDibitsToDevice, 76, 48, 0, true},  {kStretchDibits, 80, 48, 0},
    {kCreateMonoBrush, 32, 16, 0}, {kCreateDibPatternBrush, 32, 16, 0}, {kAlphaBlend, 108, 84, 0},
    {kTransparentBlt, 108, 84, 0},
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
    constexpr std::uint32_t kNoRectangle = 0x100;       // ETO_NO_RECT: the rectangle is left out
    constexpr std::uint32_t kVerticalSpacing = 0x2000;  // ETO_PDY: two spacing values a character
    const std::uint64_t chars = record.U32(at + 8), stringAt = record.U32(at + 12);
    const std::uint32_t options = record.U32(at + 16);
    const std::uint32_t spacingAt = record.U32(at + ((options & kNoRectangle) ? 20 : 36));
    Require(record.Holds(stringAt, chars * charBytes));
    if (spacingAt != 0)
        Require(record.Holds(spacingAt, chars * ((options & kVerticalSpacing) ? 8 : 4)));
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
    constexpr std::uint32_t kNoRectangle = 0x100, kSmallChars = 0x200;
    const std::uint64_t chars = record.U32(16);
    const std::uint32_t options = record.U32(20);
    const std::uint64_t textAt = 36 + ((options & kNoRectangle) ? 0 : 16);
    Require(record.Holds(textAt, chars * ((options & kSmallChars) ? 1 : 2)));
}

void CheckRegionData(const MetafileBytes& record, std::uint64_t sizeAt, std::uint64_t dataAt)
{
    const std::uint64_t bytes = record.U32(sizeAt);
    Require(record.Holds(dataAt, bytes));
    if (bytes == 0)
        return;
    constexpr std::uint64_t kRegionHeaderBytes = 32, kRectangleBytes = 16;
    Require(bytes >= kRegionHeaderBytes && kRegionHeaderBytes + kRectangleBytes * record.U32(dataAt + 8) <= bytes);
}

void CheckGradient(const MetafileBytes& record)
{
    constexpr std::uint32_t kTriangles = 2;
    const std::uint64_t vertices = record.U32(24), shapes = record.U32(28);
    const std::uint32_t mode = record.U32(32);
    const std::uint64_t indices = mode == kTriangles ? 3 : 2;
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
    if (dataBytes < 4 || record.U32(12) != kEmfPlusSignature)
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
    for (const BitmapRecord& bitmap : kBitmapRecords)
        if (bitmap.type == type) {
            Require(record.Size() >= bitmap.bytes);
            CheckBitmap(record, bitmap.sourceAt, bitmap.someRows);
            if (bitmap.maskAt != 0)
                CheckBitmap(record, bitmap.maskAt);
            return;
        }
    switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo: CheckPoints(record, 8); return;
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16: CheckPoints(record, 4); return;
    case kPolyPolyline:
    case kPolyPolygon: CheckPolyPoints(record, 8); return;
    case kPolyPolyline16:
    case kPolyPolygon16: CheckPolyPoints(record, 4); return;
    case kPolyDraw: CheckPoints(record, 9); return;
    case kPolyDraw16: CheckPoints(record, 5); return;
    case kExtTextOutA: CheckText(record, 36, 1); return;
    case kExtTextOutW: CheckText(record, 36, 2); return;
    case kPolyTextOutA: CheckPolyText(record, 1); return;
    case kPolyTextOutW: CheckPolyText(record, 2); return;
    case kSmallTextOut: CheckSmallText(record); return;
    case kCreatePalette: Require(record.Holds(16, 4 * std::uint64_t{record.U16(14)})); return;
    case kSetPaletteEntries: Require(record.Holds(20, 4 * std::uint64_t{record.U32(16)})); return;
    case kComment: structure.emfPlus |= CheckEmfPlus(record); return;
    case kFillRegion: CheckRegionData(record, 24, 32); return;
    case kFrameRegion: CheckRegionData(record, 24, 40); return;
    case kInvertRegion:
    case kPaintRegion: CheckRegionData(record, 24, 28); return;
    case kSelectClipRegion: CheckRegionData(record, 8, 16); return;
    case kExtCreatePen:
        Require(record.Holds(52, 4 * std::uint64_t{record.U32(48)}));
        CheckBitmap(record, 12);
        return;
    case kGradientFill: CheckGradient(record); return;
    default:
        for (const FixedRecord& fixed : kFixedRecords)
            if (fixed.type == type)
                Require(record.Size() >= fixed.bytes);
        return;
    }
}

// True when the span from low to high, rounded outwards, and its extent
// are 32-bit integers.
bool FitsIn32Bits(double low, double high)
{
    constexpr double kLeast = std::numeric_limits<std::int32_t>::min();
    constexpr double kMost = std::numeric_limits<std::int32_t>::max();
    const double first = std::floor(low), last = std::ceil(high);
    return first >= kLeast && last <= kMost && last - first <= kMost;
}

// Where the header's second extension, the reference device's size in
// micrometres, lies; it is there when the header reaches past it and
// neither the description nor the pixel format starts before its end.
constexpr std::uint64_t kMicrometresAt = 100;
constexpr std::uint64_t kSecondExtensionEnd = 108;

bool HasMicrometres(const MetafileBytes& header)
{
    auto startsAfter = [&](std::uint64_t countAt, std::uint64_t offsetAt) {
        return header.U32(countAt) == 0 || header.U32(offsetAt) >= kSecondExtensionEnd;
    };
    return header.Size() >= kSecondExtensionEnd && startsAfter(60, 64) && startsAfter(88, 92) &&
           header.S32(kMicrometresAt) > 0 && header.S32(kMicrometresAt + 4) > 0;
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
        hundredthsX = header.S32(kMicrometresAt) / 10.0;
        hundredthsY = header.S32(kMicrometresAt + 4) / 10.0;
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
    Require(file.U32(0) == kHeader && file.U32(40) == kEmfSignature);
    const std::uint32_t headerBytes = file.U32(4), declaredBytes = file.U32(48);
    Require(headerBytes >= kHeaderBytes && headerBytes % 4 == 0 && declaredBytes <= size);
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
    structure.width = PixelsAt96(frameWidth, kFrameUnitsPerInch);
    structure.height = PixelsAt96(frameHeight, kFrameUnitsPerInch);
    Require(structure.width <= metafile_limits::MaxPictureSide && structure.height <= metafile_limits::MaxPictureSide);
    structure.frame = DeviceFrame(header);

    for (std::uint64_t at = headerBytes;;) {
        const std::uint32_t type = records.U32(at), bytes = records.U32(at + 4);
        Require(bytes >= kRecordHeaderBytes && bytes % 4 == 0 && records.Holds(at, bytes) && type != kHeader);
        Require(++structure.records <= metafile_limits::MaxRecords);
        if (type == kEof)
            break;
        CheckRecord(type, records.Slice(at, bytes), structure);
        at += bytes;
    }
    ++structure.records;  // the header
    return structure;
}
