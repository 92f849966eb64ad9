/*
 * Loads the GIF signature, the logical screen descriptor and the optional global colour table into
 * the header, and writes or checks the one-byte trailer.
 */
#include "gif/model/GIFHeader.h"

#include "gif/reading/GIFStreamIO.h"
#include "platform/core/Stream.h"

#include <cctype>

namespace {

constexpr std::uint8_t TrailerByte = 0x3B;

// Only the first three bytes are checked, with letter case ignored, so "gif" also passes; the
// version bytes after them are not examined.
bool HasSignature(const std::uint8_t (&bytes)[6])
{
    const char* expected = "GIF";
    for (int i = 0; i < 3; ++i) {
        std::uint8_t c = bytes[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<std::uint8_t>(c - 'a' + 'A');
        if (c != static_cast<std::uint8_t>(expected[i]))
            return false;
    }
    return true;
}

} // namespace

TGIFHeader::TGIFHeader(TGIFImage* owner) : TGIFItem(owner), globalColors_(*this)
{
    ResetScreen();
}

GifVersion TGIFHeader::RequiredVersion() const
{
    // A sorted global table or a non-zero pixel aspect needs 89a; otherwise 87a suffices.
    return globalColors_.IsSorted() || ScreenDescriptor.PixelAspect != 0 ? gv89a : gv87a;
}

void TGIFHeader::ResetScreen()
{
    globalColors_.RemoveAll();
    ScreenDescriptor = {};
}

void TGIFHeader::CopyFrom(const TPersistent* source)
{
    if (auto* header = dynamic_cast<const TGIFHeader*>(source)) {
        if (header == this)
            return;
        globalColors_.CopyFrom(&header->globalColors_);
        ScreenDescriptor = header->ScreenDescriptor;
    } else if (auto* colors = dynamic_cast<const TGIFColorMap*>(source)) {
        // A bare colour map replaces only the colours: the screen descriptor goes back to zeros
        // first.
        ResetScreen();
        globalColors_.CopyFrom(colors);
    } else {
        TGIFItem::CopyFrom(source);
    }
}

void TGIFHeader::LoadFromStream(TStream& stream)
{
    std::int64_t start = stream.Position();
    std::uint8_t signature[6];
    ReadExact(stream, signature, 6);
    if (!HasSignature(signature)) {
        // Some containers put a 4-byte prefix in front of the GIF stream.
        stream.SetPosition(start);
        stream.Seek(4, SeekOrigin::Current);
        ReadExact(stream, signature, 6);
        if (!HasSignature(signature))
            throw GIFException("Invalid GIF signature");
    }
    std::uint8_t d[7];
    ReadExact(stream, d, 7);
    // Little-endian: the bytes 0x40 0x01 give 320.
    ScreenDescriptor.LogicalWidth = static_cast<std::uint16_t>(d[0] | d[1] << 8);
    ScreenDescriptor.LogicalHeight = static_cast<std::uint16_t>(d[2] | d[3] << 8);
    ScreenDescriptor.ScreenFlags = d[4];
    ScreenDescriptor.BackgroundIndex = d[5];
    ScreenDescriptor.PixelAspect = d[6];
    if (ScreenDescriptor.ScreenFlags & 0x80)
        globalColors_.ReadTable(stream, 2 << (ScreenDescriptor.ScreenFlags & 7));
    else
        globalColors_.RemoveAll();
}

void TGIFTrailer::SaveToStream(TStream& stream)
{
    stream.WriteBuffer(&TrailerByte, 1);
}

void TGIFTrailer::LoadFromStream(TStream& stream)
{
    std::uint8_t b = 0;
    // An ended stream passes silently; only a byte other than the trailer warns.
    if (TryReadByte(stream, b) && b != TrailerByte)
        Warn(GifWarningSeverity, "Invalid Image trailer");
}
