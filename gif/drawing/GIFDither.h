#pragma once
// Colour reduction for displays that work through a palette: every frame is
// put onto the 216 colours of the 6 x 6 x 6 cube, and the rounding error is
// spread over the neighbouring pixels (Floyd–Steinberg, serpentine rows).

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TBitmap;
class TGIFSubImage;

// Red, green and blue, in that order.
using TRGB = std::array<int, 3>;

// The palette entry a lookup chose for a colour, and that entry's colour.
struct TColorMatch {
    int Index;
    TRGB Color;
};

// Maps a colour onto a fixed palette.
class TColorLookup {
public:
    explicit TColorLookup(int lookupColors) : lookupColors_(lookupColors) {}
    virtual ~TColorLookup() = default;

    // How many palette entries the lookup can answer with.
    int LookupColors() const { return lookupColors_; }
    // Channels 0 to 255.
    virtual TColorMatch MatchColor(int red, int green, int blue) const = 0;

private:
    int lookupColors_;
};

// The cube palette by arithmetic: each channel goes to level (v + 3) div 51.
// Not the nearest level: 47 maps to 0, 48 to 51.
class TNetscapeColorLookup final : public TColorLookup {
public:
    TNetscapeColorLookup() : TColorLookup(216) {}
    TColorMatch MatchColor(int red, int green, int blue) const override
    {
        const int r = (red + 3) / 51, g = (green + 3) / 51, b = (blue + 3) / 51;
        return {r * 36 + g * 6 + b, {51 * r, 51 * g, 51 * b}};
    }
};

// Walks the pixels of a frame row by row, each row in the opposite
// direction to the one before, and answers a palette entry per pixel.
class TDitherEngine {
public:
    TDitherEngine(int width, const TColorLookup& lookup);
    virtual ~TDitherEngine() = default;
    TDitherEngine(const TDitherEngine&) = delete;
    TDitherEngine& operator=(const TDitherEngine&) = delete;

    // The lookup's answer for the colour; the column moves on.
    virtual TColorMatch DitherPixel(int red, int green, int blue);
    // Turns round: the next row starts at its far end in the new direction.
    virtual void EndRow();
    // Moves one column in the walking direction without dithering a pixel.
    void StepColumn() { column_ += direction_; }

    int Direction() const { return direction_; }
    int Column() const { return column_; }
    int LineWidth() const { return lineWidth_; }
    const TColorLookup& ColorLookup() const { return colorLookup_; }

private:
    int direction_ = 1;
    int column_ = 0;
    const TColorLookup& colorLookup_;
    int lineWidth_;
};

// Floyd–Steinberg error diffusion: 7/16 of a pixel's error goes to the next
// pixel of its row, 3/16, 5/16 and 1/16 to the three pixels below.
class TFloydSteinbergDitherer final : public TDitherEngine {
public:
    TFloydSteinbergDitherer(int width, const TColorLookup& lookup);

    TColorMatch DitherPixel(int red, int green, int blue) override;
    void EndRow() override;

    // A whole row as DitherPixel and StepColumn walk it, then EndRow: from
    // Column() in Direction() while the column lies on the line,
    // colourAt(x) answers the pixel's colour, or none for a pixel stepped
    // over undithered, and put(x, index) takes each dithered pixel's entry.
    // The lookup is this ditherer's own, asked without a virtual call.
    template <class Lookup, class ColourAt, class Put>
    void DitherRow(const Lookup& lookup, ColourAt colourAt, Put put);

    // The error handed from one row to the next for channel 0 (red), 1
    // (green) or 2 (blue), in sixteenths: LineWidth() + 2 cells, cell x + 1
    // for column x. Pixel x reads cell x + 1; it writes the share of the
    // column behind it, cell x in a row walked forwards, cell x + 2 in one
    // walked backwards.
    std::span<const std::int32_t> ErrorRow(int channel) const { return errorRows_[channel]; }

private:
    struct ChannelState {
        // The pixel's corrected value, then the error carried to the next
        // pixel of the row.
        int Carry = 0;
        // Next-row error started by the current pixel for the column ahead.
        int PendingAhead = 0;
        // Next-row error being collected for the current pixel's column.
        int PendingHere = 0;
    };
    // The state a pixel's step works on, held in locals while a row is
    // walked: a store into a row's cell cannot then be taken to change it,
    // which keeps it out of memory.
    struct Walk {
        std::array<std::int32_t*, 3> Rows;
        int Cell;
        std::array<ChannelState, 3> Channels;
    };
    Walk BeginWalk() { return {{errorRows_[0].data(), errorRows_[1].data(), errorRows_[2].data()}, errorCell_, channels_}; }
    void EndWalk(const Walk& walk)
    {
        errorCell_ = walk.Cell;
        channels_ = walk.Channels;
    }
    template <class Lookup>
    static TColorMatch Step(Walk& walk, int direction, const Lookup& lookup, const TRGB& input);

    std::array<std::vector<std::int32_t>, 3> errorRows_;
    // The cell of the current pixel, the same in the three rows.
    int errorCell_ = 0;
    std::array<ChannelState, 3> channels_;
};

// The per-pixel steps stand here so that a build's row loop takes them in
// line: a call per pixel would double the cost of a dithered frame.

inline TColorMatch TDitherEngine::DitherPixel(int red, int green, int blue)
{
    const TColorMatch match = colorLookup_.MatchColor(red, green, blue);
    StepColumn();
    return match;
}

template <class Lookup>
inline TColorMatch TFloydSteinbergDitherer::Step(Walk& walk, int direction, const Lookup& lookup, const TRGB& input)
{
    for (int c = 0; c < 3; ++c) {
        ChannelState& channel = walk.Channels[c];
        // The cell ahead holds this column's share: each pixel's cell holds
        // the share of the column behind it.
        const int correction = (walk.Rows[c][walk.Cell + direction] + channel.Carry + 8) / 16;
        channel.Carry = std::clamp(input[c] + correction, 0, 255);
    }
    const TColorMatch match =
        lookup.MatchColor(walk.Channels[0].Carry, walk.Channels[1].Carry, walk.Channels[2].Carry);
    for (int c = 0; c < 3; ++c) {
        ChannelState& channel = walk.Channels[c];
        // Every pixel stores its cell and shifts the pending values, even
        // with no error of its own: the cell holds what the pixels before
        // it left for the row below, and a cell left alone would hand the
        // previous row's error on again (a light colour that clamps at 255
        // would then saturate every row after it).
        const int error = channel.Carry - match.Color[c];
        walk.Rows[c][walk.Cell] = channel.PendingHere + 3 * error;
        channel.PendingHere = channel.PendingAhead + 5 * error;
        channel.PendingAhead = error;
        channel.Carry = 7 * error;
    }
    walk.Cell += direction;
    return match;
}

inline TColorMatch TFloydSteinbergDitherer::DitherPixel(int red, int green, int blue)
{
    Walk walk = BeginWalk();
    const TColorMatch match = Step(walk, Direction(), ColorLookup(), {red, green, blue});
    EndWalk(walk);
    StepColumn();
    return match;
}

template <class Lookup, class ColourAt, class Put>
void TFloydSteinbergDitherer::DitherRow(const Lookup& lookup, ColourAt colourAt, Put put)
{
    assert(static_cast<const TColorLookup*>(&lookup) == &ColorLookup());
    const int direction = Direction();
    const int width = LineWidth();
    Walk walk = BeginWalk();
    for (int x = Column(); x >= 0 && x < width; x += direction)
        if (const TRGB* colour = colourAt(x))
            put(x, Step(walk, direction, lookup, *colour).Index);
    EndWalk(walk);
    EndRow();
}

// The frame's bitmap on the cube palette, dithered; its mask as the plain
// build makes it. Transparent pixels hold a fill index derived from the
// transparent colour. Progress and failures as for the plain build.
std::unique_ptr<TBitmap> BuildDitheredBitmap(TGIFSubImage& frame);
