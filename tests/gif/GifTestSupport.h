/*
 * Loads GIF bytes into a fresh TGIFImage through a memory stream starting at a chosen offset.
 * Warnings are collected as strings, and a thrown GIFException becomes an error message instead of
 * escaping the test. The result also records the stream position after loading. FramePixels copies
 * a frame's decoded pixels into a vector.
 */
#pragma once
// Loading helpers shared by the GIF tests.

#include "gif/model/GIFImage.h"
#include "gif/model/GIFSubImage.h"
#include "platform/core/Stream.h"
#include "tests/gif/GifBuilder.h"

#include <memory>
#include <string>
#include <vector>

struct LoadResult {
    std::unique_ptr<TGIFImage> image = std::make_unique<TGIFImage>();
    std::vector<std::string> warnings;
    std::string error;  // empty when loading succeeded
    std::int64_t positionAfter = 0;
};

// Loads bytes from offset start of a memory stream, collecting warnings.
inline LoadResult LoadGif(const gifbuild::Bytes& bytes, std::int64_t start = 0)
{
    LoadResult result;
    result.image->WarningHandler = [&warnings = result.warnings](TObject*, int severity, const std::string& message) {
        // Severity 1 messages are kept as they are; others get their severity appended.
        warnings.push_back(severity == 1 ? message : message + " (severity " + std::to_string(severity) + ")");
    };
    TMemoryViewStream stream(bytes.data(), bytes.size());
    stream.SetPosition(start);
    try {
        result.image->LoadFromStream(stream);
    } catch (const GIFException& error) {
        result.error = error.Message();
    }
    // The position is read even after an exception, showing how far the loader got.
    result.positionAfter = stream.Position();
    return result;
}

inline std::vector<std::uint8_t> FramePixels(TGIFSubImage& frame)
{
    const std::uint8_t* pixels = frame.Pixels();
    // A frame without pixels yields an empty vector.
    return pixels ? std::vector<std::uint8_t>(pixels, pixels + frame.PixelBytes()) : std::vector<std::uint8_t>{};
}
