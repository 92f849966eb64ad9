// Loads arbitrary bytes as a PNG picture, once as they are and once with
// every chunk checksum made right (so that mutations reach the decoder
// instead of stopping at the first checksum), and draws what loads.

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Canvas.h"
#include "png/PNGObject.h"
#include "png/PNGCrc.h"
#include "png/PNGUnit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void repairChecksums(std::vector<std::uint8_t>& bytes)
{
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        std::uint64_t length = static_cast<std::uint64_t>(bytes[at]) << 24 | bytes[at + 1] << 16 |
                               bytes[at + 2] << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12)
            return;
        std::uint8_t* type = bytes.data() + at + 4;
        std::uint32_t crc = ~png::CrcUpdate(png::CrcUpdate(png::CrcStart, type, 4), type + 4, length);
        std::uint8_t* stored = type + 4 + length;
        stored[0] = static_cast<std::uint8_t>(crc >> 24);
        stored[1] = static_cast<std::uint8_t>(crc >> 16);
        stored[2] = static_cast<std::uint8_t>(crc >> 8);
        stored[3] = static_cast<std::uint8_t>(crc);
        at += 12 + length;
    }
}

void drawSmall(TPNGObject& picture)
{
    if (picture.PixelWidth() > 512 || picture.PixelHeight() > 512)
        return;
    gdi::UniqueDC dc(gdi::CreateCompatibleDC(gdi::HDC{}));
    gdi::UniqueBitmap bitmap(gdi::CreateCompatibleBitmap(gdi::HDC{}, 48, 48));
    gdi::ScopedSelect selected(dc.get(), bitmap.get());
    TCanvas canvas(dc.get());
    canvas.Draw(3, 5, &picture);
    canvas.StretchDraw(TRect{-4, 2, 30, 17}, &picture);
}

void loadAndDraw(const std::uint8_t* data, std::size_t size)
{
    TMemoryViewStream stream(data, size);
    TPNGObject picture;
    try {
        picture.LoadFromStream(stream);
        drawSmall(picture);
        TPNGObject copy;
        copy.CopyFrom(&picture);
    } catch (const Exception&) {
        // Refused input is the expected outcome for most inputs.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = (RegisterPngChunkClasses(), true);
    (void)registered;
    loadAndDraw(data, size);
    std::vector<std::uint8_t> repaired(data, data + size);
    repairChecksums(repaired);
    loadAndDraw(repaired.data(), repaired.size());
    return 0;
}
