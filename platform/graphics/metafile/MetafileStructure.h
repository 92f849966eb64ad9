#pragma once
// The structure of a Windows metafile (placeable or standard) or of an
// enhanced metafile, read and checked without playing it: the header, and
// every record's length, counts and offsets against the record and the
// file, so that the record interpreters only ever see a stream whose
// framing holds. Also the picture's size at 96 pixels per inch and the
// frame that maps onto it.
//
// Any fault raises EInvalidGraphic "Metafile is not valid".

#include "platform/graphics/metafile/MetafileRenderProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr const char* InvalidMetafileMessage = "Metafile is not valid";

struct MetafileStructure {
    metafile_render::Kind kind = metafile_render::Kind::Wmf;
    // The picture's own size in pixels at 96 pixels per inch.
    int width = 0;
    int height = 0;
    // What maps onto a rectangle of that size (see metafile_render::Frame).
    metafile_render::Frame frame;
    std::uint32_t records = 0;
    // Windows metafiles: the placeable header and its units per inch.
    bool placeable = false;
    int unitsPerInch = 0;
    // Enhanced metafiles: EMF+ records ride in comments (a dual file).
    bool emfPlus = false;
};

// Tells the kind from the content: the placeable key or a standard WMF
// header, or an EMF header record.
MetafileStructure ReadMetafileStructure(const std::uint8_t* data, std::size_t size);

MetafileStructure ReadWmfStructure(const std::uint8_t* data, std::size_t size);
MetafileStructure ReadEmfStructure(const std::uint8_t* data, std::size_t size);

// Pixels at 96 per inch for a length given in units per inch, rounded to
// the nearest; a non-zero length gives at least one pixel.
int PixelsAt96(std::int64_t length, std::int64_t unitsPerInch);

// Raises the invalid-metafile error.
[[noreturn]] void InvalidMetafile();

// Little-endian reads from a block of bytes, each checked against its end.
class MetafileBytes {
public:
    MetafileBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Size() const { return size_; }
    // True when count bytes from offset lie inside the block.
    bool Holds(std::uint64_t offset, std::uint64_t count) const
    {
        return offset <= size_ && count <= size_ - offset;
    }
    // The bytes from offset on; fails unless count of them lie inside.
    MetafileBytes Slice(std::uint64_t offset, std::uint64_t count) const;
    std::uint16_t U16(std::uint64_t offset) const;
    std::uint32_t U32(std::uint64_t offset) const;
    std::int16_t S16(std::uint64_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
    std::int32_t S32(std::uint64_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
    const std::uint8_t* Data() const { return data_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// A packed device-independent bitmap (header, colour table, pixels) that
// the platform's bitmap reader accepts; image and info may lie apart, as
// enhanced metafiles store them.
bool PlausibleBitmap(const std::uint8_t* info, std::size_t infoBytes, const std::uint8_t* bits, std::size_t bitsBytes);
