/*
 * Keeps a GDI bitmap handle, an optional palette, a pixel format and a size, and offers a lazily
 * created canvas for drawing on it. Each operation that changes the image (SetSize,
 * SetPixelFormat, SetMonochrome, SetHandle, LoadFromStream, CopyFrom) builds a new bitmap, copies
 * the old pixels into it with BlitBitmap or CopyRows, and then passes it to ReplaceImage.
 * ReplaceImage releases the canvas's memory context before swapping the handle, so the canvas
 * never keeps a context holding a replaced bitmap, and then notifies listeners. NewDibSection
 * returns row addresses in top-to-bottom order whatever the storage order, and the stream reader
 * and writer work through those addresses.
 */
#include "platform/graphics/Bitmap.h"

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstring>

GLINTARA_DEFINE_GRAPHIC_CLASS(TBitmap, TGraphic)

// The bitmap's own canvas: a memory context made on first use with the
// bitmap and its palette selected, dropped whenever the image is replaced.
class TBitmap::BitmapCanvas : public TCanvas {
public:
    explicit BitmapCanvas(TBitmap& owner) : owner_(owner) {}
    // Clears the canvas's handle before the context is destroyed, so the canvas never refers to a
    // deleted context; a later use can build a fresh one through CreateHandle.
    void Release()
    {
        SetHandle({});
        dc_.reset();
    }
    // Drawing on the canvas counts as a change to the bitmap, so the owner's listeners are told
    // once the canvas's own handling is done.
    void Changed() override
    {
        TCanvas::Changed();
        owner_.NotifyChanged(&owner_);
    }

protected:
    // A context compatible with the screen, holding the current bitmap if there is one; the
    // palette is selected in the foreground and realized so that indexed colours map. dc_ owns the
    // context, and only the raw handle goes to the canvas.
    gdi::HDC CreateHandle() override
    {
        dc_ = gdi::UniqueDC(gdi::GDICheck(gdi::CreateCompatibleDC({})));
        if (owner_.handle_)
            gdi::SelectObject(dc_.get(), owner_.handle_.get());
        if (owner_.palette_) {
            gdi::SelectPalette(dc_.get(), owner_.palette_.get(), false);
            gdi::RealizePalette(dc_.get());
        }
        return dc_.get();
    }

private:
    TBitmap& owner_;
    gdi::UniqueDC dc_;
};

namespace {

// Device-dependent colour bitmaps count as pfDevice. A 16-bit bitmap is pf16bit only when its
// green mask is 0x07E0 (5-6-5); any other mask, including 0 for the default 5-5-5, gives pf15bit.
TPixelFormat FormatOf(const gdi::BitmapView& view)
{
    if (!view.dibSection && !view.monochrome)
        return TPixelFormat::pfDevice;
    switch (view.bitsPerPixel) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 16: return view.masks[1] == 0x07E0 ? TPixelFormat::pf16bit : TPixelFormat::pf15bit;
    case 24: return TPixelFormat::pf24bit;
    case 32: return TPixelFormat::pf32bit;
    default: return TPixelFormat::pfCustom;
    }
}

// Asks the stock default palette for up to 16 entries; any entry it does not return stays zero, so
// it is black.
std::vector<gdi::RGBQUAD> SystemColors()
{
    const auto palette = gdi::handle_cast<gdi::HPALETTE>(gdi::GetStockObject(gdi::DEFAULT_PALETTE));
    gdi::PALETTEENTRY entries[16];
    const gdi::UINT count = gdi::GetPaletteEntries(palette, 0, 16, entries);
    std::vector<gdi::RGBQUAD> colors(16);
    for (gdi::UINT i = 0; i < count && i < 16; ++i)
        colors[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    return colors;
}

// The first call passes 0 and null only to learn the entry count. A null palette gives an empty
// table.
std::vector<gdi::RGBQUAD> ColorsOf(gdi::HPALETTE palette)
{
    std::vector<gdi::RGBQUAD> colors;
    if (!palette)
        return colors;
    const gdi::UINT count = gdi::GetPaletteEntries(palette, 0, 0, nullptr);
    std::vector<gdi::PALETTEENTRY> entries(count);
    gdi::GetPaletteEntries(palette, 0, count, entries.data());
    for (const auto& e : entries)
        colors.push_back({e.peBlue, e.peGreen, e.peRed, 0});
    return colors;
}

// 6 x 6 x 6 colour cube followed by black: a neutral table for 8 bits.
std::vector<gdi::RGBQUAD> CubeColors()
{
    // The index is r*36 + g*6 + b, and each level is a multiple of 51. For example, r=5, g=0, b=2
    // is entry 182 and has red 255, green 0, blue 102. Entries 216 to 255 keep the
    // value-initialised zero.
    std::vector<gdi::RGBQUAD> colors(256);
    int i = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colors[i++] = {static_cast<std::uint8_t>(b * 51), static_cast<std::uint8_t>(g * 51),
                               static_cast<std::uint8_t>(r * 51), 0};
    return colors;
}

// ScopedSelect objects are destroyed before the DCs they use, because locals are destroyed in
// reverse order. BitBlt with SRCCOPY converts between the two formats, and callers pass the extent
// to copy.
void BlitBitmap(gdi::HBITMAP from, gdi::HBITMAP to, int width, int height)
{
    gdi::UniqueDC source(gdi::GDICheck(gdi::CreateCompatibleDC({})));
    gdi::UniqueDC dest(gdi::GDICheck(gdi::CreateCompatibleDC({})));
    gdi::ScopedSelect useSource(source.get(), from);
    gdi::ScopedSelect useDest(dest.get(), to);
    gdi::BitBlt(dest.get(), 0, 0, width, height, source.get(), 0, 0, gdi::SRCCOPY);
}

// The layout and rows of a bitmap's memory, as a BMP would store them.
DibLayout LayoutOf(const gdi::BitmapView& view)
{
    // A positive stride means row 0 comes first in memory, so the layout is top-down. Indexed
    // tables are padded or cut to 2^bpp entries: a 4-bit view with 10 colours gets 16 entries, and
    // the last 6 are black.
    DibLayout layout;
    layout.width = view.width;
    layout.height = view.height;
    layout.bitsPerPixel = view.bitsPerPixel;
    layout.topDown = view.stride > 0;
    if (view.bitsPerPixel <= 8) {
        if (view.colors != nullptr && view.colorCount > 0)
            layout.colors.assign(view.colors, view.colors + view.colorCount);
        else if (view.bitsPerPixel == 1)
            layout.colors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        layout.colors.resize(std::size_t{1} << view.bitsPerPixel);
    }
    return layout;
}

void CopyRows(const gdi::BitmapView& from, const gdi::BitmapView& to)
{
    // Copies the shorter of the two row lengths over the smaller row count. Row 0 is at top and
    // the stride's sign gives the step, so bottom-up storage needs no special case.
    const std::size_t bytes = std::min(static_cast<std::size_t>(std::abs(from.stride)),
                                       static_cast<std::size_t>(std::abs(to.stride)));
    for (int y = 0; y < std::min(from.height, to.height); ++y)
        std::memcpy(to.top + y * to.stride, from.top + y * from.stride, bytes);
}

} // namespace

namespace {

// A negative biHeight asks for top-down storage, and at most 256 table entries are passed on. For
// bottom-up rows, row 0 is the last one in memory: with height 3 and stride 12, row 0 sits at
// base+24 and the step is -12.
DibSection NewDibSection(const DibLayout& layout, bool cleared)
{
    auto info = std::make_unique<gdi::BITMAPINFO>();
    info->bmiHeader.biWidth = layout.width;
    info->bmiHeader.biHeight = layout.topDown ? -layout.height : layout.height;
    info->bmiHeader.biBitCount = static_cast<gdi::WORD>(layout.bitsPerPixel);
    const std::size_t colors = std::min<std::size_t>(layout.colors.size(), 256);
    info->bmiHeader.biClrUsed = static_cast<gdi::DWORD>(colors);
    std::copy_n(layout.colors.begin(), colors, info->bmiColors);
    void* bits = nullptr;
    DibSection section;
    section.bitmap.reset(gdi::GDICheck(cleared ? gdi::CreateDIBSection({}, info.get(), gdi::DIB_RGB_COLORS, &bits)
                                               : gdi::CreateDIBSectionToFill(info.get(), &bits)));
    const auto stride = static_cast<std::ptrdiff_t>(DibStride(layout.width, layout.bitsPerPixel));
    auto* base = static_cast<std::uint8_t*>(bits);
    section.rows = layout.topDown ? DibRows{base, stride} : DibRows{base + (layout.height - 1) * stride, -stride};
    return section;
}

} // namespace

DibSection CreateDibSection(const DibLayout& layout) { return NewDibSection(layout, true); }

DibSection CreateDibSectionToFill(const DibLayout& layout) { return NewDibSection(layout, false); }

// An empty table gives no palette; at most 256 entries are copied, with no flags set.
gdi::UniquePalette CreatePaletteOf(const std::vector<gdi::RGBQUAD>& colors)
{
    if (colors.empty())
        return {};
    auto palette = std::make_unique<gdi::LOGPALETTE>();
    palette->palNumEntries = static_cast<gdi::WORD>(std::min<std::size_t>(colors.size(), 256));
    for (int i = 0; i < palette->palNumEntries; ++i)
        palette->palPalEntry[i] = {colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    return gdi::UniquePalette(gdi::GDICheck(gdi::CreatePalette(palette.get())));
}

TBitmap::TBitmap() : canvas_(std::make_unique<BitmapCanvas>(*this)) {}

TBitmap::~TBitmap() { FreeContext(); }

void TBitmap::FreeContext() { canvas_->Release(); }

TCanvas& TBitmap::Canvas() { return *canvas_; }

bool TBitmap::IsEmpty() const { return !handle_; }

// When the new handle is null the size is left alone, so callers set it themselves: Clear sets
// zero, and CopyFrom copies the other bitmap's size. For a non-null handle the size comes from the
// bitmap itself.
void TBitmap::ReplaceImage(gdi::UniqueBitmap bitmap, gdi::UniquePalette palette, TPixelFormat format)
{
    FreeContext();
    handle_ = std::move(bitmap);
    palette_ = std::move(palette);
    pixelFormat_ = format;
    const gdi::SIZE size = gdi::GetBitmapSize(handle_.get());
    if (handle_) {
        width_ = size.cx;
        height_ = size.cy;
    }
    NotifyChanged(this);
}

void TBitmap::Clear()
{
    width_ = height_ = 0;
    ReplaceImage({}, {}, TPixelFormat::pfDevice);
}

// Sizes of zero or less give no bitmap. An 8-bit table comes from the current palette, or from the
// cube when there is none, and is padded or cut to 256 entries. Formats with no case here, such as
// pfDevice, get a bitmap compatible with the screen.
gdi::UniqueBitmap TBitmap::MakeBitmap(TPixelFormat format, int width, int height) const
{
    if (width <= 0 || height <= 0)
        return {};
    DibLayout layout;
    layout.width = width;
    layout.height = height;
    switch (format) {
    case TPixelFormat::pf1bit:
        layout.bitsPerPixel = 1;
        layout.colors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        break;
    case TPixelFormat::pf4bit:
        layout.bitsPerPixel = 4;
        layout.colors = SystemColors();
        break;
    case TPixelFormat::pf8bit:
        layout.bitsPerPixel = 8;
        layout.colors = palette_ ? ColorsOf(palette_.get()) : CubeColors();
        layout.colors.resize(256);
        break;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
        // 5-6-5 needs masks; both are held as 24 bits, which shows them exactly.
    case TPixelFormat::pf24bit: layout.bitsPerPixel = 24; break;
    case TPixelFormat::pf32bit: layout.bitsPerPixel = 32; break;
    default:
        return gdi::UniqueBitmap(gdi::GDICheck(gdi::CreateCompatibleBitmap({}, width, height)));
    }
    return std::move(CreateDibSection(layout).bitmap);
}

// Only the overlapping top-left part is copied: going from 100x50 to 80x60 copies 80x50. Negative
// sizes become 0, and the palette moves to the new image.
void TBitmap::SetSize(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    FreeContext();
    gdi::UniqueBitmap bitmap = MakeBitmap(pixelFormat_, width, height);
    if (bitmap && handle_)
        BlitBitmap(handle_.get(), bitmap.get(), std::min(width, width_), std::min(height, height_));
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    ReplaceImage(std::move(bitmap), std::move(palette_), pixelFormat_);
}

// With no image, the call only records the format for the next MakeBitmap. For 4 and 8 bits the
// palette is rebuilt from the new bitmap's colour table, padded to 16 or 256 entries.
void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == pixelFormat_)
        return;
    if (!handle_) {
        pixelFormat_ = format;
        return;
    }
    FreeContext();
    gdi::UniqueBitmap bitmap = MakeBitmap(format, width_, height_);
    BlitBitmap(handle_.get(), bitmap.get(), width_, height_);
    gdi::UniquePalette palette;
    if (format == TPixelFormat::pf8bit || format == TPixelFormat::pf4bit) {
        gdi::BitmapView view;
        gdi::GetBitmapView(bitmap.get(), view);
        palette = CreatePaletteOf(LayoutOf(view).colors);
    }
    ReplaceImage(std::move(bitmap), std::move(palette), format);
}

// True for a device monochrome bitmap, or for a 1-bit bitmap whose two entries are exactly black
// and then white; a table with white first gives false.
bool TBitmap::Monochrome() const
{
    gdi::BitmapView view;
    if (!gdi::GetBitmapView(handle_.get(), view))
        return false;
    if (view.monochrome)
        return true;
    return view.bitsPerPixel == 1 && view.colorCount == 2 && view.colors[0] == gdi::RGBQUAD{0, 0, 0, 0} &&
           view.colors[1] == gdi::RGBQUAD{255, 255, 255, 0};
}

// Turning this on makes a 1-bit device bitmap, and turning it off makes one compatible with the
// screen. Either way the palette is dropped.
void TBitmap::SetMonochrome(bool value)
{
    if (value == Monochrome() || !handle_)
        return;
    FreeContext();
    gdi::UniqueBitmap bitmap = value
        ? gdi::UniqueBitmap(gdi::GDICheck(gdi::CreateBitmap(width_, height_, 1, 1, nullptr)))
        : MakeBitmap(TPixelFormat::pfDevice, width_, height_);
    BlitBitmap(handle_.get(), bitmap.get(), width_, height_);
    ReplaceImage(std::move(bitmap), {}, value ? TPixelFormat::pf1bit : TPixelFormat::pfDevice);
}

// Takes ownership of the handle. A null handle zeroes the size here because ReplaceImage keeps the
// old size when the handle is null.
void TBitmap::SetHandle(gdi::HBITMAP handle)
{
    gdi::BitmapView view;
    const TPixelFormat format = gdi::GetBitmapView(handle, view) ? FormatOf(view) : TPixelFormat::pfDevice;
    if (!handle)
        width_ = height_ = 0;
    ReplaceImage(gdi::UniqueBitmap(handle), {}, format);
}

// The caller then owns the handle. The palette stays, and no change notice is sent.
gdi::HBITMAP TBitmap::ReleaseHandle()
{
    FreeContext();
    gdi::HBITMAP handle = handle_.release();
    width_ = height_ = 0;
    return handle;
}

// palette_ is set before Canvas().Handle(), so the recreated context already has the new palette
// selected. For indexed DIB sections, the palette's colours are then written into the bitmap's
// colour table through that context.
void TBitmap::SetGraphicPalette(gdi::UniquePalette palette)
{
    FreeContext();
    palette_ = std::move(palette);
    gdi::BitmapView view;
    if (palette_ && gdi::GetBitmapView(handle_.get(), view) && view.dibSection && view.bitsPerPixel <= 8) {
        const std::vector<gdi::RGBQUAD> colors = ColorsOf(palette_.get());
        gdi::SetDIBColorTable(Canvas().Handle(), 0, static_cast<gdi::UINT>(colors.size()), colors.data());
    }
    SetPaletteModified(true);
    NotifyChanged(this);
}

// GdiFlush makes GDI drawing that is still pending reach memory before the caller touches the
// bytes. Rows count from the top whatever the storage order, and a missing bitmap counts as out of
// range.
std::uint8_t* TBitmap::ScanLine(int row)
{
    gdi::GdiFlush();
    gdi::BitmapView view;
    if (!gdi::GetBitmapView(handle_.get(), view) || row < 0 || row >= view.height)
        throw EInvalidGraphicOperation("Scan line index out of range");
    return view.top + static_cast<std::ptrdiff_t>(row) * view.stride;
}

// The reader hands over the file's layout, and the callback returns the rows to fill. If reading
// throws, ReplaceImage is never reached and the current image stays. An empty colour table gives
// no palette.
void TBitmap::LoadFromStream(TStream& stream)
{
    DibSection section;
    DibLayout loaded;
    ReadBitmapFile(stream, [&](const DibLayout& layout) {
        loaded = layout;
        section = CreateDibSection(layout);
        return section.rows;
    });
    gdi::BitmapView view;
    gdi::GetBitmapView(section.bitmap.get(), view);
    ReplaceImage(std::move(section.bitmap), CreatePaletteOf(loaded.colors), FormatOf(view));
}

void TBitmap::SaveToStream(TStream& stream)
{
    if (!handle_)
        return;
    FreeContext();
    gdi::BitmapView view;
    gdi::GetBitmapView(handle_.get(), view);
    // LayoutOf writes no channel masks, so 16-bit data is saved through a 24-bit copy.
    if (view.bitsPerPixel == 16) {
        TBitmap wide;
        wide.CopyFrom(this);
        wide.SetPixelFormat(TPixelFormat::pf24bit);
        wide.SaveToStream(stream);
        return;
    }
    WriteBitmapFile(stream, LayoutOf(view), DibRows{view.top, view.stride});
}

// The palette goes into the destination in background mode, and it and the stretch mode are
// restored afterwards. Monochrome images use BLACKONWHITE so that black pixels survive shrinking.
void TBitmap::DrawInto(TCanvas& canvas, const TRect& rect)
{
    if (!handle_)
        return;
    const gdi::HDC dest = canvas.Handle();
    const gdi::HDC source = Canvas().Handle();
    gdi::HPALETTE previous{};
    if (palette_) {
        previous = gdi::SelectPalette(dest, palette_.get(), true);
        gdi::RealizePalette(dest);
    }
    const int mode = gdi::SetStretchBltMode(dest, Monochrome() ? gdi::BLACKONWHITE : gdi::COLORONCOLOR);
    gdi::StretchBlt(dest, rect.left, rect.top, rect.Width(), rect.Height(), source, 0, 0, width_, height_,
                    canvas.CopyMode);
    gdi::SetStretchBltMode(dest, mode);
    if (palette_)
        gdi::SelectPalette(dest, previous, true);
}

void TBitmap::CopyInto(TPersistent& target) const
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(&target)) {
        bitmap->CopyFrom(this);
        return;
    }
    TGraphic::CopyInto(target);
}

// A null source clears the image, copying from itself does nothing, and an empty source passes on
// only its size and format. Otherwise a bitmap of the same kind is made and its raw rows are
// copied after GdiFlush. The palette is rebuilt from the other bitmap's palette, and none is made
// when it has none.
void TBitmap::CopyFrom(const TPersistent* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    const auto* other = dynamic_cast<const TBitmap*>(source);
    if (other == nullptr) {
        TGraphic::CopyFrom(source);
        return;
    }
    if (other == this)
        return;
    gdi::BitmapView from;
    if (!gdi::GetBitmapView(other->handle_.get(), from)) {
        width_ = other->width_;
        height_ = other->height_;
        ReplaceImage({}, {}, other->pixelFormat_);
        return;
    }
    gdi::UniqueBitmap bitmap;
    if (from.dibSection)
        bitmap = std::move(CreateDibSection(LayoutOf(from)).bitmap);
    else if (from.monochrome)
        bitmap.reset(gdi::GDICheck(gdi::CreateBitmap(from.width, from.height, 1, 1, nullptr)));
    else
        bitmap.reset(gdi::GDICheck(gdi::CreateCompatibleBitmap({}, from.width, from.height)));
    gdi::BitmapView to;
    gdi::GetBitmapView(bitmap.get(), to);
    gdi::GdiFlush();
    CopyRows(from, to);
    ReplaceImage(std::move(bitmap), CreatePaletteOf(ColorsOf(other->palette_.get())), other->pixelFormat_);
}
