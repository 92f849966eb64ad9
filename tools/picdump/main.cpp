// picdump: loads a picture through the format registry, as the application
// does, and prints what it found or renders it to a PPM file.
//
//   picdump info FILE
//   picdump render FILE OUT.ppm [--size WxH] [--bg RRGGBB] [--display-bpp N]
//   picdump frames FILE OUTDIR [--bg RRGGBB]
//
// --display-bpp renders as on a screen of N bits per pixel (8: a palette
// display, on which GIF frames are dithered); the output stays a 24-bit PPM.

#include "Describe.h"

#include "app/Units.h"
#include "platform/core/Exception.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/MetafileRenderer.h"
#include "platform/graphics/Picture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Reported on stderr with exit code 2, while every other exception goes to stdout with exit code
// 1.
class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Only '/' counts as a separator, so a dot in a directory name is ignored: "a.d/pic" gives "",
// "a/b.gif" gives "gif" and "a/b." gives "".
std::string ExtensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

struct LoadedPicture {
    std::unique_ptr<TGraphic> graphic;
    Describer describer;
    std::vector<std::string> warnings;
};

// Picks the class by extension as the picture container does, but keeps
// the graphic in hand so that warning handlers can be set before loading.
LoadedPicture Load(const std::string& path)
{
    const std::string extension = ExtensionOf(path);
    // No class for the extension fails before anything is created, with the same message the
    // registry uses.
    const TGraphicClass* graphicClass = FindPictureClass(extension);
    if (graphicClass == nullptr)
        throw EInvalidGraphic(UnknownExtensionMessage(extension));
    LoadedPicture loaded;
    loaded.graphic = graphicClass->create();
    // The order matters: prepare must run before LoadFromFilePath to catch loading warnings, and
    // collectWarnings after it to read what the picture kept.
    loaded.describer = FindDescriber(*loaded.graphic);
    if (loaded.describer.prepare)
        loaded.describer.prepare(*loaded.graphic, loaded.warnings);
    loaded.graphic->LoadFromFilePath(path);
    if (loaded.describer.collectWarnings)
        loaded.describer.collectWarnings(*loaded.graphic, loaded.warnings);
    return loaded;
}

int Info(const std::string& path)
{
    LoadedPicture loaded = Load(path);
    TGraphic& graphic = *loaded.graphic;
    std::cout << "class: " << graphic.ClassName() << "\n";
    std::cout << "width: " << graphic.PixelWidth() << "\n";
    std::cout << "height: " << graphic.PixelHeight() << "\n";
    // A frames line appears only when the describer has a frames hook and that hook returns a
    // value.
    if (loaded.describer.frames)
        if (auto frames = loaded.describer.frames(graphic))
            std::cout << "frames: " << *frames << "\n";
    for (const std::string& warning : loaded.warnings)
        std::cout << "warning: " << warning << "\n";
    if (loaded.describer.describe)
        loaded.describer.describe(graphic, std::cout);
    return 0;
}

gdi::SIZE ParseSize(const std::string& text)
{
    int width = 0, height = 0;
    char x = 0, rest = 0;
    // Exactly three fields must match, so trailing text such as "640x480px" reads a fourth and is
    // refused; each side must be 1 to 16384.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 || x != 'x' || width <= 0 ||
        height <= 0 || width > 16384 || height > 16384)
        throw UsageError("bad size (WxH expected): " + text);
    return {width, height};
}

gdi::COLORREF ParseColour(const std::string& text)
{
    unsigned value = 0;
    char rest = 0;
    // The text must be exactly six characters; "FF8000" reads as 0xFF8000, giving red FF, green 80
    // and blue 00.
    if (text.size() != 6 || std::sscanf(text.c_str(), "%6x%c", &value, &rest) != 1)
        throw UsageError("bad colour (RRGGBB expected): " + text);
    return gdi::RGB(static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value));
}

// Writes a binary P6 file with maxval 255, row by row from the top; it reads three bytes per
// pixel, so it expects a 24-bit bitmap such as FilledCanvas makes.
void WritePpm(const std::string& path, TBitmap& bitmap)
{
    std::ofstream out(path, std::ios::binary);
    if (!out)
        throw EFCreateError("Cannot create file " + path);
    const int width = bitmap.PixelWidth(), height = bitmap.PixelHeight();
    out << "P6\n" << width << " " << height << "\n255\n";
    std::vector<char> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* pixels = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Each scan line holds blue, green, red in that order; the bytes are swapped here to
            // the red, green, blue order PPM wants.
            row[3 * x] = static_cast<char>(pixels[3 * x + 2]);
            row[3 * x + 1] = static_cast<char>(pixels[3 * x + 1]);
            row[3 * x + 2] = static_cast<char>(pixels[3 * x]);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    // Checked once at the end: any failed write leaves the stream failed, so one check covers
    // every row.
    if (!out)
        throw EWriteError("Stream write error");
}

// A 24-bit canvas filled with the background.
std::unique_ptr<TBitmap> FilledCanvas(int width, int height, gdi::COLORREF background)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(width, height);
    bitmap->Canvas().Brush.Color = background;
    bitmap->Canvas().FillRect(TRect{0, 0, width, height});
    return bitmap;
}

int ParseDisplayBits(const std::string& text)
{
    // Compares whole strings, so "08" or " 8" is refused even though it names a listed depth.
    for (int bits : {1, 4, 8, 16, 24, 32})
        if (text == std::to_string(bits))
            return bits;
    throw UsageError("bad display bits (1, 4, 8, 16, 24 or 32 expected): " + text);
}

struct RenderOptions {
    std::optional<gdi::SIZE> size;
    // Stays 0 unless --bg is given.
    gdi::COLORREF background = 0;
    std::optional<int> displayBits;
};

RenderOptions ParseRenderOptions(const std::vector<std::string>& args)
{
    // Needs at least "picdump render FILE OUT"; options start at index 4 and come in name and
    // value pairs, a repeated option keeping its last value.
    if (args.size() < 4)
        throw UsageError("render needs FILE and OUT.ppm");
    RenderOptions options;
    for (std::size_t i = 4; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            throw UsageError("missing value after " + args[i]);
        if (args[i] == "--size")
            options.size = ParseSize(args[i + 1]);
        else if (args[i] == "--bg")
            options.background = ParseColour(args[i + 1]);
        else if (args[i] == "--display-bpp")
            options.displayBits = ParseDisplayBits(args[i + 1]);
        else
            throw UsageError("unknown option " + args[i]);
    }
    return options;
}

// The engines read the screen's format once, when they start: only that
// reading sees the chosen display; everything drawn afterwards sees the
// usual screen, so the canvas and the output keep their 24 bits.
void InitializeUnitsForDisplay(std::optional<int> displayBits)
{
    // Only InitializeUnits sees the chosen depth; the reset right after it means the canvas and
    // PPM are still built for the usual screen.
    if (displayBits)
        gdi::SetScreenFormat(*displayBits);
    InitializeUnits();
    gdi::ResetScreenFormat();
}

int Render(const std::string& path, const std::string& outPath, const RenderOptions& options)
{
    LoadedPicture loaded = Load(path);
    TGraphic& graphic = *loaded.graphic;
    // Without --size the picture's own size is used, and a picture reporting zero or negative size
    // is refused rather than writing an empty file.
    const int width = options.size ? options.size->cx : graphic.PixelWidth();
    const int height = options.size ? options.size->cy : graphic.PixelHeight();
    if (width <= 0 || height <= 0)
        throw EInvalidGraphic("The picture has no size to render");

    std::unique_ptr<TBitmap> canvasBitmap = FilledCanvas(width, height, options.background);
    TCanvas& canvas = canvasBitmap->Canvas();
    // With --size the picture is stretched over the whole canvas; without it, it is drawn at the
    // origin in its own size.
    if (options.size)
        canvas.StretchDraw(TRect{0, 0, width, height}, &graphic);
    else
        canvas.Draw(0, 0, &graphic);
    WritePpm(outPath, *canvasBitmap);
    return 0;
}

int Frames(const std::vector<std::string>& args)
{
    // The same pair parsing as render, but --bg is the only option accepted.
    if (args.size() < 4)
        throw UsageError("frames needs FILE and OUTDIR");
    gdi::COLORREF background = 0;
    for (std::size_t i = 4; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            throw UsageError("missing value after " + args[i]);
        if (args[i] != "--bg")
            throw UsageError("unknown option " + args[i]);
        background = ParseColour(args[i + 1]);
    }
    LoadedPicture loaded = Load(args[2]);
    TGraphic& graphic = *loaded.graphic;
    // Only a describer that supplies composeFrames can be used here; for any other class the
    // command fails after loading.
    if (loaded.describer.composeFrames == nullptr)
        throw EInvalidGraphic(std::string("A ") + graphic.ClassName() + " has no frames to compose");
    if (graphic.PixelWidth() <= 0 || graphic.PixelHeight() <= 0)
        throw EInvalidGraphic("The picture has no size to render");
    const std::filesystem::path directory(args[3]);
    std::error_code error;
    // An existing directory is not an error; only a failure to create it is.
    std::filesystem::create_directories(directory, error);
    if (error)
        throw EFCreateError("Cannot create directory " + args[3]);
    std::unique_ptr<TBitmap> canvas = FilledCanvas(graphic.PixelWidth(), graphic.PixelHeight(), background);
    // The same canvas is written after each emitted frame, so each file holds the composed state
    // at that point; index 7 is written as "007.ppm" and listed with its wait.
    loaded.describer.composeFrames(graphic, *canvas, [&](int index, int waitMs) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.ppm", index);
        WritePpm((directory / name).string(), *canvas);
        std::cout << "frame: " << index << " " << waitMs << "\n";
    });
    return 0;
}

// Shows each line break as the two escapes \r\n: a CR directly before an LF is skipped and the LF
// is written as both, so "a\r\nb" and "a\nb" both print as a\r\nb, while a lone CR is kept as is.
std::string ShowLineBreaks(const std::string& message)
{
    std::string shown;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n')
            continue;
        shown += message[i] == '\n' ? std::string("\\r\\n") : std::string(1, message[i]);
    }
    return shown;
}

int Run(const std::vector<std::string>& args)
{
    // Each command calls InitializeUnits before loading; render goes through the display-depth
    // variant once its options are parsed.
    if (args.size() >= 3 && args[1] == "info") {
        InitializeUnits();
        return Info(args[2]);
    }
    if (args.size() >= 2 && args[1] == "render") {
        const RenderOptions options = ParseRenderOptions(args);
        InitializeUnitsForDisplay(options.displayBits);
        return Render(args[2], args[3], options);
    }
    if (args.size() >= 2 && args[1] == "frames") {
        InitializeUnits();
        return Frames(args);
    }
    // Any other first argument, or too few arguments for info, ends here with exit code 2.
    throw UsageError("usage: picdump info FILE | picdump render FILE OUT.ppm [--size WxH] [--bg RRGGBB] "
                     "[--display-bpp N] | picdump frames FILE OUTDIR [--bg RRGGBB]");
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    try {
        return Run(args);
    } catch (const UsageError& e) {
        std::cerr << "picdump: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        // The line holds the exception's class name and its message with line breaks escaped, so
        // one error stays on one line.
        std::cout << "error: " << ExceptionClassName(e) << ": " << ShowLineBreaks(e.what()) << "\n";
        // A metafile the renderer failed on says why (a limit, a crash, a
        // refusal); the error line stays what callers match.
        if (auto* render = dynamic_cast<const EMetafileRenderFailed*>(&e))
            std::cout << "reason: " << render->Reason() << "\n";
        return 1;
    }
}
