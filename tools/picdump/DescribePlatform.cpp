// Describers of the platform's own picture classes.

#include "Describe.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/metafile/Metafile.h"

namespace {

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Any format without a case here, including ones added later, prints as "custom".
const char* FormatName(TPixelFormat format)
{
    switch (format) {
    case TPixelFormat::pfDevice: return "device";
    case TPixelFormat::pf1bit: return "1bit";
    case TPixelFormat::pf4bit: return "4bit";
    case TPixelFormat::pf8bit: return "8bit";
    case TPixelFormat::pf15bit: return "15bit";
    case TPixelFormat::pf16bit: return "16bit";
    case TPixelFormat::pf24bit: return "24bit";
    case TPixelFormat::pf32bit: return "32bit";
    default: return "custom";
    }
}

// A null palette gives 0 without calling into gdi; otherwise the call asks for no entries into no
// buffer, and its result is printed as the entry count.
unsigned PaletteEntries(gdi::HPALETTE palette)
{
    return palette ? gdi::GetPaletteEntries(palette, 0, 0, nullptr) : 0;
}

} // namespace

Describer BitmapDescriber()
{
    Describer d;
    // Only the pixel format, palette size and monochrome flag are printed; width and height come
    // from the common lines in Info.
    d.matches = [](TGraphic& g) { return dynamic_cast<TBitmap*>(&g) != nullptr; };
    d.describe = [](TGraphic& g, std::ostream& out) {
        auto& bitmap = static_cast<TBitmap&>(g);
        out << "pixel-format: " << FormatName(bitmap.PixelFormat()) << "\n";
        out << "palette-entries: " << PaletteEntries(bitmap.GraphicPalette()) << "\n";
        out << "monochrome: " << YesNo(bitmap.Monochrome()) << "\n";
    };
    return d;
}

Describer IconDescriber()
{
    Describer d;
    d.matches = [](TGraphic& g) { return dynamic_cast<TIcon*>(&g) != nullptr; };
    d.describe = [](TGraphic& g, std::ostream& out) {
        auto& icon = static_cast<TIcon&>(g);
        // Reports how many images the icon holds and which one it chose, then the properties
        // printed after it, presumably of that chosen image.
        out << "images: " << icon.ImageCount() << "\n";
        out << "chosen-image: " << icon.ChosenImage() << "\n";
        out << "bits-per-pixel: " << icon.BitsPerPixel() << "\n";
        out << "alpha: " << YesNo(icon.HasAlpha()) << "\n";
        out << "stored-as-png: " << YesNo(icon.StoredAsPng()) << "\n";
    };
    return d;
}

Describer JpegDescriber()
{
    Describer d;
    d.matches = [](TGraphic& g) { return dynamic_cast<TJPEGImage*>(&g) != nullptr; };
    // Copies the warnings the picture kept during its own load onto the end of the list, after
    // anything a prepare hook collected.
    d.collectWarnings = [](TGraphic& g, std::vector<std::string>& warnings) {
        const auto& kept = static_cast<TJPEGImage&>(g).Warnings();
        warnings.insert(warnings.end(), kept.begin(), kept.end());
    };
    d.describe = [](TGraphic& g, std::ostream& out) {
        auto& jpeg = static_cast<TJPEGImage&>(g);
        out << "components: " << jpeg.Components() << "\n";
        out << "progressive: " << YesNo(jpeg.ProgressiveEncoding()) << "\n";
        out << "grayscale: " << YesNo(jpeg.Grayscale()) << "\n";
    };
    return d;
}

Describer MetafileDescriber()
{
    Describer d;
    d.matches = [](TGraphic& g) { return dynamic_cast<TMetafile*>(&g) != nullptr; };
    d.describe = [](TGraphic& g, std::ostream& out) {
        const MetafileStructure& structure = static_cast<TMetafile&>(g).Structure();
        // Any kind other than Emf is printed as "wmf", so each structure gets exactly one of the
        // two branches below.
        const bool enhanced = structure.kind == metafile_render::Kind::Emf;
        out << "kind: " << (enhanced ? "emf" : "wmf") << "\n";
        out << "records: " << structure.records << "\n";
        if (enhanced) {
            // The EMF+ flag is reported only for enhanced metafiles.
            out << "emf-plus: " << YesNo(structure.emfPlus) << "\n";
        } else {
            // The placeable flag is reported only for the older kind, and the units-per-inch line
            // appears only when it is placeable.
            out << "placeable: " << YesNo(structure.placeable) << "\n";
            if (structure.placeable)
                out << "units-per-inch: " << structure.unitsPerInch << "\n";
        }
    };
    return d;
}
