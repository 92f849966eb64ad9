/*
 * Compresses a row-major buffer of 8-bit samples into a complete JPEG file in memory with libjpeg
 * and returns its bytes. The JpegEncoding decides how many samples make a pixel, which colour
 * space is written into the file and whether the scans are progressive, while quality sets the
 * quantisation.
 */
#pragma once
// Encodes samples into a JPEG file in memory with libjpeg's own compressor;
// the tests and the benchmark make their JPEG inputs with it.

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

// EncodeJpeg reads components, stored and progressive; it never reads name.
struct JpegEncoding {
    const char* name;
    int components;            // 1, 3 or 4
    J_COLOR_SPACE stored;      // the colour space written into the file
    bool progressive;
};

inline std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& samples, int width, int height,
                                            const JpegEncoding& encoding, int quality = 85)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = encoding.components;
    // The input colour space follows from the count alone, so any count other than 1 or 3 is read
    // as CMYK.
    info.in_color_space = encoding.components == 1 ? JCS_GRAYSCALE : encoding.components == 3 ? JCS_RGB : JCS_CMYK;
    // Defaults depend on in_color_space, so it must be set first; jpeg_set_colorspace then
    // replaces the default stored space, for example with JCS_YCCK for CMYK input.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, encoding.stored);
    jpeg_set_quality(&info, quality, TRUE);
    if (encoding.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // samples must hold width * height * components bytes; with 37 pixels of 3 samples each row
    // starts 111 bytes after the one before it.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * encoding.components;
    while (info.next_scanline < info.image_height) {
        // JSAMPROW is non-const, but the compressor only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(&samples[info.next_scanline * rowBytes]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The memory destination leaves its malloc'd buffer to the caller, so it is copied out and
    // freed with std::free.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}
