/*
 * Loads frame 0 of an AVI file's first video stream as a picture. LoadFromFilePath walks the AVI
 * file services step by step, each checked by Require. It holds every handle in a local
 * AviHandles, so all are released when it returns or throws. DecodeFrame then turns the decoded
 * frame into FFrameBitmap, which DrawInto stretches and CopyFrom copies.
 */
#include "avi/QxAVIImage.h"

#include "avi/AviFrameBitmap.h"
#include "platform/avifile/AviFile.h"
#include "platform/core/Exception.h"
#include "platform/core/ImageSize.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <cstring>
#include <vector>

GLINTARA_DEFINE_GRAPHIC_CLASS(TQxAVIImage, TGraphic)

// What a load holds while it runs. The members are released in the reverse
// order of their acquisition, on success and on every failure alike: the
// frame decompressor, the format block, the stream, the file, and last the
// services themselves.
struct TQxAVIImage::AviHandles {
    avifile::AviServices services;
    avifile::UniqueAviFile FAVIFile;
    avifile::UniqueAviStream FAVIStream;
    avifile::AviStreamInfo FStreamInfo;
    std::vector<std::uint8_t> FFormat;
    avifile::UniqueFrameDecoder FFrameDecoder;
};

namespace {

constexpr std::int32_t FullSpeed = 1000;

// Every failed step becomes an Exception with its own message.
void Require(bool succeeded, const char* message)
{
    if (!succeeded)
        throw Exception(message);
}

gdi::BITMAPINFOHEADER HeaderOf(std::span<const std::uint8_t> bytes)
{
    gdi::BITMAPINFOHEADER header;
    // Copied out rather than cast, so the bytes need no alignment; callers check first that there
    // are enough of them.
    std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

// The picture's size is the frame header's: it must describe a frame that
// can be drawn, whose placement arithmetic (x + width) cannot overflow.
bool DrawableFrameSize(const gdi::BITMAPINFOHEADER& header)
{
    // Both sides must be positive and at most limits::MaxTransferCoordinate, so a bottom-up frame
    // with a negative height is refused.
    return header.biWidth > 0 && header.biHeight > 0 && header.biWidth <= limits::MaxTransferCoordinate &&
           header.biHeight <= limits::MaxTransferCoordinate && ImageSizeFits(header.biWidth, header.biHeight, 24);
}

} // namespace

TQxAVIImage::TQxAVIImage() : FFrameBitmap(std::make_unique<TBitmap>()) {}
TQxAVIImage::~TQxAVIImage() = default;

void TQxAVIImage::Construct()
{
    TGraphic::Construct();
    // Construct gives a fresh bitmap, replacing any loaded frame.
    FFrameBitmap = std::make_unique<TBitmap>();
}

void TQxAVIImage::LoadFromFilePath(const std::string& path)
{
    using namespace avifile;
    AviHandles avi;

    AviFile* file = nullptr;
    const AviResult opened = AVIFileOpenA(file, path, OpenRead);
    // The handle is owned before the result is checked, so whatever the call left in file is
    // closed on failure too.
    avi.FAVIFile.reset(file);
    Require(opened == AviOk, "Failed to open AVI file");

    AviStream* stream = nullptr;
    const AviResult found = AVIFileGetStream(avi.FAVIFile.get(), stream, StreamTypeVideo, 0);
    avi.FAVIStream.reset(stream);
    Require(found == AviOk, "Failed to open AVI stream");

    Require(AVIStreamInfo(stream, avi.FStreamInfo, sizeof avi.FStreamInfo) == AviOk,
            "Failed to get AVI stream info");

    std::int32_t formatSize = 0;
    // Called first with no buffer to learn formatSize, then again into a buffer of that size.
    Require(AVIStreamReadFormat(stream, 0, nullptr, formatSize) == AviOk, "Failed to get AVI stream format size");
    // A size of 0 or less leaves FFormat empty, which fails the header-size check below.
    if (formatSize > 0)
        avi.FFormat.resize(static_cast<std::size_t>(formatSize));
    // Without the bitmap header there is no width and height to take.
    Require(AVIStreamReadFormat(stream, 0, avi.FFormat.empty() ? nullptr : avi.FFormat.data(), formatSize) == AviOk &&
                avi.FFormat.size() >= sizeof(gdi::BITMAPINFOHEADER),
            "Failed to get AVI stream format");

    Require(AVIStreamBeginStreaming(stream, 0, 0, FullSpeed) == AviOk, "Failed to start AVI stream");

    avi.FFrameDecoder.reset(AVIStreamGetFrameOpen(stream));
    const gdi::BITMAPINFOHEADER format = HeaderOf(avi.FFormat);
    Require(avi.FFrameDecoder != nullptr && DrawableFrameSize(format), "Failed to start AVI decompression");

    // Width, height and count change only once every step above has passed; a failure earlier
    // leaves the previous ones.
    FFrameWidth = format.biWidth;
    FFrameHeight = format.biHeight;
    FFrameCount = avi.FStreamInfo.dwLength;

    // The stream's format is passed on for the file header the frame bitmap gets.
    DecodeFrame(avi.FFrameDecoder.get(), 0, avi.FFormat);
}

void TQxAVIImage::DecodeFrame(avifile::AviFrameDecoder* decoder, std::int32_t position,
                              std::span<const std::uint8_t> format)
{
    const std::span<const std::uint8_t> frame = avifile::AVIStreamGetFrame(decoder, position);
    Require(frame.size() >= sizeof(gdi::BITMAPINFOHEADER), "Failed to decompress AVI frame");
    const int bitCount = HeaderOf(frame).biBitCount;
    // Only 8, 16 and 24 bits per pixel are taken; any other count, 32 included, fails the load
    // with the count in its message.
    if (bitCount != 8 && bitCount != 16 && bitCount != 24)
        throw Exception("Cannot process AVI with bmih.biBitCount = " + std::to_string(bitCount));
    // A failed earlier decode may have dropped the bitmap, so it is made anew.
    if (!FFrameBitmap)
        FFrameBitmap = std::make_unique<TBitmap>();
    if (!LoadFrameBitmap(*FFrameBitmap, frame, HeaderOf(format)))
        FFrameBitmap.reset();
}

void TQxAVIImage::LoadFromStream(TStream&) {}

void TQxAVIImage::DrawInto(TCanvas& canvas, const TRect& rect)
{
    if (FFrameBitmap)
        canvas.StretchDraw(rect, FFrameBitmap.get());
}

bool TQxAVIImage::IsEmpty() const { return FFrameBitmap && FFrameBitmap->IsEmpty(); }

void TQxAVIImage::CopyFrom(const TPersistent* source)
{
    if (source == this)
        return;
    if (source == nullptr) {
        // Clearing from nothing keeps the bitmap object but empties it.
        if (FFrameBitmap)
            FFrameBitmap->CopyFrom(nullptr);
        FFrameWidth = 0;
        FFrameHeight = 0;
        return;
    }
    const auto* other = dynamic_cast<const TQxAVIImage*>(source);
    if (other == nullptr) {
        TGraphic::CopyFrom(source);
        return;
    }
    if (!FFrameBitmap)
        FFrameBitmap = std::make_unique<TBitmap>();
    FFrameBitmap->CopyFrom(other->FFrameBitmap.get());
    FFrameWidth = other->FFrameWidth;
    FFrameHeight = other->FFrameHeight;
}
