#pragma once
// The failures of the PNG reader: one class per failure, each carrying only
// its message. They derive from the platform's base exception directly.

#include "platform/core/Exception.h"

GLINTARA_DECLARE_EXCEPTION(EPngError, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGInvalidFileHeader, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGIHDRNotFirst, Exception);
GLINTARA_DECLARE_EXCEPTION(EPngUnexpectedEnd, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGUnknownCriticalChunk, Exception);
GLINTARA_DECLARE_EXCEPTION(EPngInvalidCRC, Exception);
GLINTARA_DECLARE_EXCEPTION(EPngInvalidIHDR, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGSizeExceeds, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGUnknownCompression, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGUnknownInterlace, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGInvalidPalette, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGNoImageData, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGMissingMultipleIDAT, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGZLIBError, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGHeaderNotPresent, Exception);
GLINTARA_DECLARE_EXCEPTION(EPNGOutMemory, Exception);

// The messages are the picture class's own texts, which users and their
// scripts see and match, and they stay exactly as they stand, spelling
// included: "readed", "corruped", "it's width", "can not be resize", "one of
// its main piece of data" and the space after "\r\n" before "Description"
// are deliberate. Do not correct them.
namespace png_messages {
inline constexpr const char* InvalidFileHeader =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an "
    "invalid header. This file may be corruped, try obtaining it again.";
inline constexpr const char* IHDRNotFirst =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
    "(IHDR chunk is not the first)";
inline constexpr const char* UnexpectedEnd =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end "
    "of the file.";
inline constexpr const char* UnknownCriticalChunk =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could not be "
    "decoded.";
inline constexpr const char* InvalidCRC =
    "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data "
    "(crc error)";
inline constexpr const char* InvalidIHDR =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of "
    "data (ihdr) might be corrupted";
inline constexpr const char* SizeExceeds =
    "This \"Portable Network Graphics\" image is not supported because either it's width or height "
    "exceeds the maximum size, which is 65535 pixels length.";
inline constexpr const char* UnknownCompression =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which "
    "could not be decoded.";
inline constexpr const char* UnknownInterlace =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be "
    "decoded.";
inline constexpr const char* InvalidPalette =
    "The \"Portable Network Graphics\" image contains an invalid palette.";
inline constexpr const char* NoImageData = "This \"Portable Network Graphics\" image contains no data.";
inline constexpr const char* MissingMultipleIDAT =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
inline constexpr const char* ZLIBError =
    "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";
inline constexpr const char* HeaderNotPresent =
    "This operation is not valid because the current image contains no valid header.";
inline constexpr const char* NoSuchPaletteEntry = "There is no such palette entry.";
inline constexpr const char* ChunksNotCompatible = "The chunks must be compatible to be assigned.";
inline constexpr const char* CannotResize =
    "The \"Portable Network Graphics\" image can not be resize by changing width and height "
    "properties. Try assigning the image from a bitmap.";
inline constexpr const char* OutMemory =
    "Some operation could not be performed because the system is out of resources. Close some "
    "windows and try again.";
} // namespace png_messages
