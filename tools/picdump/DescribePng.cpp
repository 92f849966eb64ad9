// Describer of PNG pictures: the header fields, the transparency the
// picture draws with, and the chunk list in stream order.

#include "Describe.h"

#include "png/PNGChunkIHDR.h"
#include "png/PNGChunks.h"
#include "png/PNGObject.h"

#include <cstdio>

namespace {

// Any mode other than key colour or alpha prints as "none".
const char* TransparencyName(TTransparencyMode mode)
{
    switch (mode) {
    case KeyColorTransparency: return "key-color";
    case AlphaTransparency: return "alpha";
    default: return "none";
    }
}

std::string ColorText(gdi::COLORREF color)
{
    // Six hex digits plus the terminating zero fit the eight bytes; RGB(255, 128, 0) gives
    // "FF8000", red first.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", gdi::GetRValue(color), gdi::GetGValue(color),
                  gdi::GetBValue(color));
    return text;
}

// Keeps a text on its one line, line breaks shown as \r and \n.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (char c : text)
        line += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return line;
}

void DescribePng(TGraphic& graphic, std::ostream& out)
{
    auto& picture = static_cast<TPNGObject&>(graphic);
    // A picture without a header chunk prints no PNG lines at all, not even the chunk list.
    if (!picture.HasHeader())
        return;
    const TChunkIHDR& header = picture.GetHeaderChunk();
    out << "bit-depth: " << int(header.BitDepth) << "\n";
    out << "color-type: " << int(header.ColorType) << "\n";
    // Any nonzero interlace method prints "yes".
    out << "interlaced: " << (header.InterlaceMethod ? "yes" : "no") << "\n";
    out << "bitmap-bits: " << header.BitsPerPixel() << "\n";
    TTransparencyMode mode = picture.TransparencyMode();
    out << "transparency: " << TransparencyName(mode) << "\n";
    // The key colour line is written only in key-colour mode and reads the key from the tRNS
    // chunk.
    if (mode == KeyColorTransparency)
        out << "key-color: " << ColorText(picture.Chunks.FindChunk<TChunktRNS>()->KeyColor()) << "\n";
    if (auto* palette = picture.Chunks.FindChunk<TChunkPLTE>())
        out << "palette-entries: " << palette->PaletteCount << "\n";
    if (auto* gamma = picture.Chunks.FindChunk<TChunkgAMA>())
        out << "gamma: " << gamma->GammaValue << "\n";
    // Lists every chunk in stream order as name and stored size; a tEXt chunk adds its keyword and
    // text right after its own chunk line.
    for (std::size_t i = 0; i < picture.Chunks.Count(); ++i) {
        TChunk* chunk = picture.Chunks.Item(i);
        out << "chunk: " << chunk->Name() << " " << chunk->ChunkSize << "\n";
        if (auto* text = dynamic_cast<TChunktEXt*>(chunk))
            out << "text: " << OneLine(text->Keyword) << ": " << OneLine(text->Text) << "\n";
    }
}

} // namespace

Describer PngDescriber()
{
    Describer d;
    d.matches = [](TGraphic& g) { return dynamic_cast<TPNGObject*>(&g) != nullptr; };
    d.describe = DescribePng;
    return d;
}
