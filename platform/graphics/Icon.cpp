/*
 * Loads .ico files. It reads the directory, picks the entry nearest 32 x 32 with the most bits,
 * and decodes that image in one of two ways: through the picture class registered for "png", or as
 * a headerless BMP. A BMP image becomes a 32-bit top-down colour section plus a 1-bit mask. The
 * whole file is kept, so SaveToStream and CopyFrom replay it unchanged. Decoding fills a temporary
 * TIcon whose fields are swapped in only after it succeeds, so a failed load leaves the current
 * icon as it was. Drawing uses the PNG graphic, alpha blending into a 24- or 32-bit destination,
 * or the AND/XOR mask method.
 */
#include "platform/graphics/Icon.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Exception.h"
#include "platform/core/ImageSize.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BitmapFile.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

GLINTARA_DEFINE_GRAPHIC_CLASS(TIcon, TGraphic)

namespace {

constexpr const char* InvalidIconMessage = "Icon image is not valid";
constexpr int WantedSize = 32;

// Every validation failure raises the same EInvalidGraphic message, so a caller cannot tell which
// check failed.
[[noreturn]] void Invalid() { throw EInvalidGraphic(InvalidIconMessage); }

// One 16-byte directory record, with its zero width, height and bit count already resolved.
struct DirectoryEntry {
    int width = 0;
    int height = 0;
    int bits = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

std::vector<DirectoryEntry> ReadDirectory(const std::vector<std::uint8_t>& file)
{
    // The header is six bytes: a reserved word that must be 0, a type word that must be 1, then
    // the image count.
    if (file.size() < 6 || ReadLittleEndian16(file.data()) != 0 || ReadLittleEndian16(file.data() + 2) != 1)
        Invalid();
    const std::size_t count = ReadLittleEndian16(file.data() + 4);
    // The count is a 16-bit value, so this sum cannot overflow; for example, three entries need 6
    // + 48 = 54 bytes.
    if (count == 0 || 6 + 16 * count > file.size())
        Invalid();
    std::vector<DirectoryEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = file.data() + 6 + 16 * i;
        DirectoryEntry& entry = entries[i];
        // A stored width or height of 0 means 256.
        entry.width = e[0] == 0 ? 256 : e[0];
        entry.height = e[1] == 0 ? 256 : e[1];
        entry.bits = ReadLittleEndian16(e + 6);
        // With no bit count, the depth is derived from the colour count byte: 2 gives 1, 16 gives
        // 4, and 0 or anything above 16 gives 8.
        if (entry.bits == 0) {
            const int colors = e[2];
            entry.bits = colors == 0 ? 8 : colors <= 2 ? 1 : colors <= 16 ? 4 : 8;
        }
        // Size and offset are not checked here; LoadFromStream checks them only for the chosen
        // entry.
        entry.size = ReadLittleEndian32(e + 8);
        entry.offset = ReadLittleEndian32(e + 12);
    }
    return entries;
}

// The image a 32 x 32 request picks: the closest size, then the most colours.
std::size_t ChooseImage(const std::vector<DirectoryEntry>& entries)
{
    // Distance is |w-32| + |h-32|, and ties go to more bits, else the earlier entry. For example,
    // 16x16 at 4 bits and 48x48 at 32 bits both score 32, so 48x48 wins; a 32x32 entry scores 0
    // and beats both.
    std::size_t best = 0;
    auto distance = [](const DirectoryEntry& e) {
        return std::abs(e.width - WantedSize) + std::abs(e.height - WantedSize);
    };
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const int d = distance(entries[i]), bestDistance = distance(entries[best]);
        if (d < bestDistance || (d == bestDistance && entries[i].bits > entries[best].bits))
            best = i;
    }
    return best;
}

// Sets black text on a white background for its lifetime and restores the previous colours
// afterwards. When a monochrome bitmap is blitted to a colour DC, its 0 bits take the text colour
// and its 1 bits the background colour.
class ScopedTextColors {
public:
    explicit ScopedTextColors(gdi::HDC dc)
        : dc_(dc), text_(gdi::SetTextColor(dc, gdi::RGB(0, 0, 0))), back_(gdi::SetBkColor(dc, gdi::RGB(255, 255, 255)))
    {}
    ~ScopedTextColors()
    {
        gdi::SetTextColor(dc_, text_);
        gdi::SetBkColor(dc_, back_);
    }

private:
    gdi::HDC dc_;
    gdi::COLORREF text_, back_;
};

} // namespace

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

bool TIcon::IsEmpty() const { return !image_ && !png_; }

// An icon's size is fixed by its image, so both setters always throw.
void TIcon::SetPixelWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }
void TIcon::SetPixelHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

// Returns to the constructed state, where chosen_ -1 means no image. It raises no notification;
// callers raise it themselves.
void TIcon::Reset()
{
    file_.clear();
    image_.reset();
    mask_.reset();
    png_.reset();
    width_ = height_ = bitsPerPixel_ = imageCount_ = 0;
    chosen_ = -1;
    alpha_ = false;
}

void TIcon::LoadFromStream(TStream& stream)
{
    // Everything left in the stream is taken as the icon file.
    const std::int64_t size = stream.Remaining();
    if (size < 6)
        Invalid();
    std::vector<std::uint8_t> file(static_cast<std::size_t>(size));
    stream.ReadBuffer(file.data(), size);

    TIcon fresh;
    const std::vector<DirectoryEntry> entries = ReadDirectory(file);
    const std::size_t chosen = ChooseImage(entries);
    const DirectoryEntry& entry = entries[chosen];
    // Offset is checked first, so file.size() - offset cannot wrap. At least 8 bytes are required
    // so the signature comparison stays inside the data.
    if (entry.offset > file.size() || entry.size > file.size() - entry.offset || entry.size < 8)
        Invalid();
    const std::uint8_t* data = file.data() + entry.offset;
    static constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Image data that starts with the PNG signature is decoded as PNG; anything else is treated as
    // a BMP.
    if (std::memcmp(data, PngSignature, 8) == 0)
        fresh.DecodePngImage(data, entry.size);
    else
        fresh.DecodeBitmapImage(data, entry.size);
    fresh.imageCount_ = static_cast<int>(entries.size());
    fresh.chosen_ = static_cast<int>(chosen);
    fresh.file_ = std::move(file);

    // The old file, bitmaps and PNG graphic move into fresh and are released when it goes out of
    // scope.
    std::swap(file_, fresh.file_);
    std::swap(image_, fresh.image_);
    std::swap(mask_, fresh.mask_);
    std::swap(png_, fresh.png_);
    width_ = fresh.width_;
    height_ = fresh.height_;
    bitsPerPixel_ = fresh.bitsPerPixel_;
    imageCount_ = fresh.imageCount_;
    chosen_ = fresh.chosen_;
    alpha_ = fresh.alpha_;
    // ChangeTransparent notifies only when the flag flips, and NotifyChanged then fires again, so
    // the first load may call OnChange twice.
    ChangeTransparent(true);
    NotifyChanged(this);
}

void TIcon::DecodePngImage(const std::uint8_t* data, std::size_t size)
{
    // Without a class registered for "png", an icon whose chosen image is PNG cannot load.
    const TGraphicClass* pngClass = FindPictureClass("png");
    if (pngClass == nullptr)
        throw EInvalidGraphic("Icon image stored as PNG needs the PNG picture format");
    std::unique_ptr<TGraphic> picture = pngClass->create();
    TMemoryViewStream stream(data, size);
    picture->LoadFromStream(stream);
    width_ = picture->PixelWidth();
    height_ = picture->PixelHeight();
    // A PNG image is reported as 32-bit with alpha, whatever its actual content.
    bitsPerPixel_ = 32;
    alpha_ = true;
    png_ = std::move(picture);
}

namespace {

// An icon's BMP image is a BMP without its file header whose height counts
// both the colour rows and the AND-mask rows that follow them: the whole
// file, with the header put back and the height halved.
std::vector<std::uint8_t> BitmapFileOf(const std::uint8_t* data, std::size_t size)
{
    // The data must hold a 40-byte info header whose own size field is at least 40 and no larger
    // than the data.
    if (size < 40 || ReadLittleEndian32(data) < 40 || ReadLittleEndian32(data) > size)
        Invalid();
    const auto storedHeight = static_cast<std::int32_t>(ReadLittleEndian32(data + 8));
    // The height must be even and at least 2, which also rejects negative, top-down heights; for
    // example, a 32x32 image stores 64.
    if (storedHeight < 2 || storedHeight % 2 != 0)
        Invalid();

    // Only the 'BM' signature of the 14-byte file header is written; its other fields stay zero.
    std::vector<std::uint8_t> bmp(14 + size);
    bmp[0] = 'B';
    bmp[1] = 'M';
    std::memcpy(bmp.data() + 14, data, size);
    const std::int32_t height = storedHeight / 2;
    // The info header's height field sits 8 bytes in; halving 64 to 32 makes the reader stop
    // before the mask rows.
    std::memcpy(bmp.data() + 14 + 8, &height, 4);
    return bmp;
}

// The colour rows widened to 32 bits (blue, green, red, alpha), top row
// first, and where the AND mask starts in the file.
struct ColorImage {
    DibSection section;
    int width = 0;
    int height = 0;
    // The offset in the built file just past the colour rows, where the AND mask starts.
    std::size_t maskAt = 0;
};

ColorImage ReadColorImage(const std::vector<std::uint8_t>& bmp)
{
    TMemoryViewStream stream(bmp.data(), bmp.size());
    DibLayout layout;
    std::vector<std::uint8_t> pixels;
    std::size_t stride = 0;
    try {
        // The reader hands over the layout, then writes the rows into the buffer this lambda
        // returns, at the source depth.
        ReadBitmapFile(stream, [&](const DibLayout& l) {
            layout = l;
            // The image is widened to 32 bits per pixel below.
            CheckImageSize<EInvalidGraphic>(l.width, l.height, 32, InvalidIconMessage);
            stride = DibStride(l.width, l.bitsPerPixel);
            pixels.assign(stride * l.height, 0);
            return DibRows{pixels.data(), static_cast<std::ptrdiff_t>(stride)};
        });
    } catch (const EInvalidGraphic&) {
        Invalid();
    }

    ColorImage image;
    image.width = layout.width;
    image.height = layout.height;
    // Once the colour rows are read, the stream position marks the start of the mask.
    image.maskAt = static_cast<std::size_t>(stream.Position());
    DibLayout wide;
    wide.width = layout.width;
    wide.height = layout.height;
    wide.bitsPerPixel = 32;
    wide.topDown = true;
    image.section = CreateDibSection(wide);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in = pixels.data() + stride * y;
        std::uint8_t* out = image.section.rows.Row(y);
        for (int x = 0; x < image.width; ++x, out += 4) {
            if (layout.bitsPerPixel <= 8) {
                // The leftmost pixel sits in the high bits. For example, at 4 bits and x=3, shift
                // = 8-4-4 = 0, giving the low nibble of byte 1; at 1 bit and x=10, shift = 5 in
                // byte 1.
                const int shift = 8 - layout.bitsPerPixel - (x * layout.bitsPerPixel) % 8;
                const int index = (in[x * layout.bitsPerPixel / 8] >> shift) & ((1 << layout.bitsPerPixel) - 1);
                const gdi::RGBQUAD& c = layout.colors[index];
                // Palette pixels are always fully opaque.
                out[0] = c.rgbBlue, out[1] = c.rgbGreen, out[2] = c.rgbRed, out[3] = 0xFF;
            } else if (layout.bitsPerPixel == 24) {
                // 24-bit pixels are already blue, green, red; only the alpha byte is added.
                std::memcpy(out, in + 3 * x, 3);
                out[3] = 0xFF;
            } else {
                // Every other depth copies four bytes, keeping the fourth as alpha.
                std::memcpy(out, in + 4 * x, 4);
            }
        }
    }
    return image;
}

// A 32-bit icon whose alpha bytes are all zero counts as having no alpha and uses its AND mask
// instead.
bool AnyAlpha(const ColorImage& image)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.section.rows.Row(y)[4 * x + 3] != 0)
                return true;
    return false;
}

// The monochrome mask, top-down in 2-byte rows. The AND mask follows the
// colour rows, bottom row first, in 4-byte rows; an image with alpha takes
// its mask from the alpha instead, and its transparent pixels turn black.
// Without alpha every pixel becomes opaque.
std::vector<std::uint8_t> TakeMask(ColorImage& image, const std::vector<std::uint8_t>& bmp, bool alpha)
{
    const int width = image.width;
    const int height = image.height;
    const std::size_t maskStride = DibStride(width, 1);
    // CreateBitmap rows are padded to 2 bytes; for example, width 20 gives (35/16)*2 = 4 bytes and
    // width 8 gives 2.
    const std::size_t monoStride = ((static_cast<std::size_t>(width) + 15) / 16) * 2;
    std::vector<std::uint8_t> mono(monoStride * height, 0);
    // When the data after the colour rows cannot hold every mask row, mono stays all zero, leaving
    // every pixel opaque.
    const bool hasMask = maskStride * height <= bmp.size() - image.maskAt;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* monoRow = mono.data() + monoStride * y;
        std::uint8_t* colorRow = image.section.rows.Row(y);
        if (alpha) {
            for (int x = 0; x < width; ++x)
                if (colorRow[4 * x + 3] < 128) {
                    monoRow[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                    std::memset(colorRow + 4 * x, 0, 3);
                }
        } else {
            if (hasMask)
                std::memcpy(monoRow, bmp.data() + image.maskAt + maskStride * (height - 1 - y), monoStride);
            for (int x = 0; x < width; ++x)
                colorRow[4 * x + 3] = 0xFF;
        }
    }
    return mono;
}

} // namespace

void TIcon::DecodeBitmapImage(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bmp = BitmapFileOf(data, size);
    ColorImage image = ReadColorImage(bmp);
    width_ = image.width;
    height_ = image.height;
    // The bit count in the file's info header, 14 bytes in, not the widened 32.
    bitsPerPixel_ = ReadLittleEndian16(data + 14);
    alpha_ = bitsPerPixel_ == 32 && AnyAlpha(image);
    const std::vector<std::uint8_t> mono = TakeMask(image, bmp, alpha_);
    // Uses width_ and height_ set above, so they must be assigned before the mask is made.
    mask_.reset(gdi::GDICheck(gdi::CreateBitmap(width_, height_, 1, 1, mono.data())));
    image_ = std::move(image.section.bitmap);
}

void TIcon::SaveToStream(TStream& stream)
{
    // An empty icon writes nothing. Otherwise every directory image is written, not only the
    // chosen one.
    if (!file_.empty())
        stream.WriteBuffer(file_.data(), static_cast<std::int64_t>(file_.size()));
}

void TIcon::CopyFrom(const TPersistent* source)
{
    // A null source empties the icon and notifies.
    if (source == nullptr) {
        Reset();
        NotifyChanged(this);
        return;
    }
    const auto* other = dynamic_cast<const TIcon*>(source);
    if (other == nullptr) {
        TGraphic::CopyFrom(source);
        return;
    }
    // Copying from itself changes nothing and raises no notification.
    if (other == this)
        return;
    if (other->file_.empty()) {
        Reset();
        NotifyChanged(this);
        return;
    }
    // Re-parses the other icon's file bytes, so the copy builds bitmaps, a mask and a PNG graphic
    // of its own.
    TMemoryViewStream stream(other->file_.data(), other->file_.size());
    LoadFromStream(stream);
}

void TIcon::CopyInto(TPersistent& target) const
{
    auto* bitmap = dynamic_cast<TBitmap*>(&target);
    if (bitmap == nullptr) {
        TGraphic::CopyInto(target);
        return;
    }
    // An empty icon leaves the target cleared and empty.
    bitmap->Clear();
    if (IsEmpty())
        return;
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(width_, height_);
    // The background is filled before drawing, so the icon's transparent pixels show that fill.
    bitmap->Canvas().FillRect(TRect{0, 0, width_, height_});
    bitmap->Canvas().Draw(0, 0, const_cast<TIcon*>(this));
}

void TIcon::DrawInto(TCanvas& canvas, const TRect& rect)
{
    // A PNG graphic, when held, always does the drawing.
    if (png_) {
        png_->DrawInto(canvas, rect);
        return;
    }
    if (!image_)
        return;
    const gdi::HDC dest = canvas.Handle();
    // When the destination is not a 24- or 32-bit bitmap with reachable memory, alpha icons fall
    // back to the mask built from the alpha threshold.
    if (alpha_ && BlendInto(dest, rect))
        return;
    DrawMasked(dest, rect);
}

// Blends the alpha image straight into a true-colour destination bitmap,
// nearest source pixel per destination pixel. False when the destination
// has no such memory.
bool TIcon::BlendInto(gdi::HDC dest, const TRect& rect) const
{
    gdi::BitmapView target, source;
    const auto bitmap = gdi::handle_cast<gdi::HBITMAP>(gdi::GetCurrentObject(dest, gdi::OBJ_BITMAP));
    if (!gdi::GetBitmapView(bitmap, target) || (target.bitsPerPixel != 24 && target.bitsPerPixel != 32) ||
        !gdi::GetBitmapView(image_.get(), source))
        return false;
    const int w = rect.Width(), h = rect.Height();
    // An empty or inverted rectangle draws nothing but still counts as handled.
    if (w <= 0 || h <= 0)
        return true;
    // Pending GDI drawing must finish before the bitmap memory is touched directly.
    gdi::GdiFlush();
    const int bytes = target.bitsPerPixel / 8;
    // Clipped to the destination bitmap, so writes stay inside it.
    const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, target.height);
    const int left = std::max(rect.left, 0), right = std::min(rect.right, target.width);
    for (int y = top; y < bottom; ++y) {
        // Picks the nearest source row; for example, a 32-row icon in a 64-row rectangle maps
        // destination row 10 to source row 5.
        const std::uint8_t* in = source.top + static_cast<std::ptrdiff_t>((y - rect.top) * height_ / h) * source.stride;
        std::uint8_t* out = target.top + static_cast<std::ptrdiff_t>(y) * target.stride;
        for (int x = left; x < right; ++x) {
            const std::uint8_t* s = in + 4 * ((x - rect.left) * width_ / w);
            std::uint8_t* d = out + bytes * x;
            const int a = s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>((s[c] * a + d[c] * (255 - a) + 127) / 255);
        }
    }
    return true;
}

// The classic icon drawing: AND the mask (1 keeps the destination), then
// XOR the image (black where transparent, so those pixels stay).
void TIcon::DrawMasked(gdi::HDC dest, const TRect& rect) const
{
    gdi::UniqueDC source(gdi::GDICheck(gdi::CreateCompatibleDC({})));
    ScopedTextColors colors(dest);
    // COLORONCOLOR drops rows and columns instead of combining them, so mask bits stay exact; the
    // old mode is restored at the end.
    const int mode = gdi::SetStretchBltMode(dest, gdi::COLORONCOLOR);
    if (mask_) {
        gdi::ScopedSelect useMask(source.get(), mask_.get());
        // With black text on white, mask 1 bits AND as white and keep the destination, while 0
        // bits AND as black and clear it.
        gdi::StretchBlt(dest, rect.left, rect.top, rect.Width(), rect.Height(), source.get(), 0, 0, width_,
                        height_, gdi::SRCAND);
    }
    {
        gdi::ScopedSelect useImage(source.get(), image_.get());
        gdi::StretchBlt(dest, rect.left, rect.top, rect.Width(), rect.Height(), source.get(), 0, 0, width_,
                        height_, mask_ ? gdi::SRCINVERT : gdi::SRCCOPY);
    }
    gdi::SetStretchBltMode(dest, mode);
}
