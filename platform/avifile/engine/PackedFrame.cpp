#include "platform/avifile/engine/PackedFrame.h"

#include "platform/core/Limits.h"
#include "platform/gdi/Types.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace avifile::detail {

namespace {

constexpr std::size_t PixelAlignment = 64;
// Larger buffers are given back at once instead of being kept (4K video
// frames take 25 MB).
constexpr std::size_t MaxKeptBufferBytes = std::size_t{32} << 20;
constexpr int PaletteEntries = 256;
// Resampling is never needed (the size stays); the flags choose the
// conversion routines, the same ones FFmpeg's own tools use by default.
constexpr int ScalerFlags = SWS_BICUBIC;

// Bits per pixel of a picture layout that a bitmap stores unchanged; 0 for
// the others.
int StoredBits(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_PAL8: return 8;
    case AV_PIX_FMT_RGB555LE: return 16;
    case AV_PIX_FMT_BGR24: return 24;
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_BGR0: return 32;
    default: return 0;
    }
}

// The picture's own colour matrix and range, as the picture states them;
// unstated ones take the scaler's defaults (ITU-R BT.601, limited range
// unless the pixel format is a full-range one).
void UseColorDetails(SwsContext& scaler, const AVFrame& picture)
{
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceFull = 0, destinationFull = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(&scaler, &inverse, &sourceFull, &table, &destinationFull, &brightness,
                                 &contrast, &saturation) < 0)
        return;
    int colorspace = picture.colorspace;
    if (colorspace < AVCOL_SPC_BT709 || colorspace > AVCOL_SPC_BT2020_CL || colorspace == AVCOL_SPC_YCGCO)
        colorspace = SWS_CS_DEFAULT;
    const int* matrix = sws_getCoefficients(colorspace);
    const int wantedFull = picture.color_range == AVCOL_RANGE_UNSPECIFIED ? sourceFull
                                                                          : picture.color_range == AVCOL_RANGE_JPEG;
    // Setting the details rebuilds the scaler's tables: only when they change.
    if (wantedFull == sourceFull && std::equal(matrix, matrix + 4, inverse))
        return;
    sws_setColorspaceDetails(&scaler, matrix, wantedFull, matrix, destinationFull, brightness, contrast,
                             saturation);
}

void WritePalette(const AVFrame& picture, std::uint8_t* table)
{
    // FFmpeg keeps palette entries as native 32-bit values 0xAARRGGBB.
    const auto* entries = reinterpret_cast<const std::uint32_t*>(picture.data[1]);
    for (int i = 0; i < PaletteEntries; ++i, table += 4) {
        const std::uint32_t entry = entries != nullptr ? entries[i] : 0;
        table[0] = static_cast<std::uint8_t>(entry);
        table[1] = static_cast<std::uint8_t>(entry >> 8);
        table[2] = static_cast<std::uint8_t>(entry >> 16);
        table[3] = 0;
    }
}

void CopyRows(const AVFrame& picture, const DibRows& rows, std::size_t rowBytes)
{
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(rows.Row(y), picture.data[0] + static_cast<std::ptrdiff_t>(y) * picture.linesize[0], rowBytes);
}

void ClearPadding(const DibRows& rows, int height, std::size_t rowBytes, std::size_t stride)
{
    if (rowBytes == stride)
        return;
    for (int y = 0; y < height; ++y)
        std::memset(rows.Row(y) + rowBytes, 0, stride - rowBytes);
}

// Frame 0 of every video comes from a new frame decompressor. The buffer of
// the last one is kept for the next, so that loading one video after
// another (as the open dialog's preview does) neither takes a frame's
// memory from the system nor faults it in again each time.
std::mutex keptBufferMutex;
FrameBuffer keptBuffer;

FrameBuffer TakeBuffer(std::size_t size)
{
    {
        std::lock_guard lock(keptBufferMutex);
        if (keptBuffer.size >= size)
            return std::exchange(keptBuffer, {});
    }
    // Without the memory the frame is not had; the load goes on to fail.
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]);
    const std::size_t had = bytes ? size : 0;
    return {std::move(bytes), had};
}

void KeepBuffer(FrameBuffer buffer)
{
    if (buffer.size > MaxKeptBufferBytes)
        return;
    std::lock_guard lock(keptBufferMutex);
    if (buffer.size > keptBuffer.size)
        keptBuffer = std::move(buffer);
}

} // namespace

PackedFrame::~PackedFrame() { KeepBuffer(std::move(storage_)); }

bool PackedFrame::Pack(const AVFrame& picture, bool keepLayout)
{
    const int width = picture.width, height = picture.height;
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > limits::MaxAviFramePixels)
        return false;
    const int stored = keepLayout ? StoredBits(static_cast<AVPixelFormat>(picture.format)) : 0;
    const int bits = stored != 0 ? stored : 24;
    const std::size_t stride = DibStride(width, bits);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bits / 8;
    const std::size_t tableBytes = bits == 8 ? PaletteEntries * 4 : 0;
    const std::size_t imageBytes = stride * static_cast<std::size_t>(height);
    std::uint8_t* pixels = Reserve(sizeof(gdi::BITMAPINFOHEADER) + tableBytes, imageBytes);
    if (pixels == nullptr)
        return false;
    // Bottom-up: the top row is stored last.
    const DibRows rows{pixels + (height - 1) * stride, -static_cast<std::ptrdiff_t>(stride)};
    if (stored != 0) {
        CopyRows(picture, rows, rowBytes);
        if (bits == 8)
            WritePalette(picture, pixels - tableBytes);
    } else if (!Convert(picture, rows)) {
        return false;
    }
    ClearPadding(rows, height, rowBytes, stride);

    gdi::BITMAPINFOHEADER header;
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = static_cast<gdi::WORD>(bits);
    header.biCompression = gdi::BI_RGB;
    header.biSizeImage = static_cast<gdi::DWORD>(imageBytes);
    header.biClrUsed = bits == 8 ? PaletteEntries : 0;
    std::memcpy(storage_.bytes.get() + start_, &header, sizeof header);
    return true;
}

std::uint8_t* PackedFrame::Reserve(std::size_t headerBytes, std::size_t pixelBytes)
{
    const std::size_t needed = headerBytes + pixelBytes + PixelAlignment;
    if (needed > storage_.size) {
        KeepBuffer(std::move(storage_));
        storage_ = TakeBuffer(needed);
        if (!storage_.bytes)
            return nullptr;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(storage_.bytes.get());
    start_ = (PixelAlignment - (base + headerBytes) % PixelAlignment) % PixelAlignment;
    size_ = headerBytes + pixelBytes;
    return storage_.bytes.get() + start_ + headerBytes;
}

bool PackedFrame::Convert(const AVFrame& picture, const DibRows& rows)
{
    const auto format = static_cast<AVPixelFormat>(picture.format);
    if (format == AV_PIX_FMT_NONE || !sws_isSupportedInput(format))
        return false;
    scaler_.reset(sws_getCachedContext(scaler_.release(), picture.width, picture.height, format, picture.width,
                                       picture.height, AV_PIX_FMT_BGR24, ScalerFlags, nullptr, nullptr, nullptr));
    if (!scaler_)
        return false;
    UseColorDetails(*scaler_, picture);
    std::uint8_t* const destination[4] = {rows.top, nullptr, nullptr, nullptr};
    const int destinationStride[4] = {static_cast<int>(rows.stride), 0, 0, 0};
    return sws_scale(scaler_.get(), picture.data, picture.linesize, 0, picture.height, destination,
                     destinationStride) == picture.height;
}

} // namespace avifile::detail
