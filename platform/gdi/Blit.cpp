/*
 * Implements the block-transfer entry points on top of a single TransferRequest handed to
 * Transfer. RequestFor fills the destination pixels, the solid brush pattern, the stretch mode and
 * the destination's text and background colours; AddSource adds the source pixels and background
 * colour. Blit resolves handles and the mask for the context-to-context calls, while StretchDIBits
 * and SetDIBitsToDevice use a DibMemory view of caller bits as the source, converting bottom-up
 * row numbers to top-down ones first. A destination without pixels makes every call succeed
 * without drawing.
 */
#include "platform/gdi/Blit.h"

#include "platform/core/Limits.h"
#include "platform/gdi/Errors.h"
#include "platform/gdi/detail/ContextAccess.h"
#include "platform/gdi/detail/DibMemory.h"
#include "platform/gdi/detail/RasterOp.h"

namespace gdi {

using namespace detail;

namespace detail {

TransferRequest RequestFor(const DeviceContext& dc)
{
    TransferRequest request;
    request.dest = dc.Pixels();
    // Only solid brushes give a pattern colour; any other brush style leaves hasPattern false.
    if (dc.brush && dc.brush->brush.lbStyle == BS_SOLID) {
        request.hasPattern = true;
        request.pattern = PixelFromColorref(dc.brush->brush.lbColor);
    }
    request.stretchMode = dc.stretchMode;
    // The destination's text and background colours drive monochrome-to-colour conversion.
    request.rules.destText = PixelFromColorref(dc.textColor);
    request.rules.destBk = PixelFromColorref(dc.bkColor);
    return request;
}

void AddSource(TransferRequest& request, const DeviceContext& source)
{
    request.source = source.Pixels();
    // The source's background colour decides which colour pixels become 1 when converting to
    // monochrome.
    request.rules.sourceBk = PixelFromColorref(source.bkColor);
}

} // namespace detail

namespace {

// A monochrome mask and its point that lines up with the transfer's top-left
// corner.
struct MaskSource {
    HBITMAP bitmap{};
    int x = 0, y = 0;
};

bool Blit(HDC dest, HDC source, const TransferRects& rects, DWORD rop, const MaskSource& mask = {})
{
    auto target = FindDC(dest);
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::shared_ptr<DeviceContext> from;
    std::uint8_t code = RopCode(rop);
    // With a mask, the back operation lives in the rop's high byte, so the source is needed when
    // either half reads it. A PATCOPY with a null source handle therefore succeeds.
    bool needsSource = RopUsesSource(code) || (mask.bitmap && RopUsesSource(BackRopCode(rop)));
    if (needsSource) {
        from = FindDC(source);
        if (!from) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
    }
    std::shared_ptr<BitmapObject> maskBitmap;
    if (mask.bitmap) {
        maskBitmap = FindBitmap(mask.bitmap);
        // The mask must be 1 bit per pixel; other depths fail with ERROR_INVALID_PARAMETER.
        if (!maskBitmap || maskBitmap->surface.bpp != 1) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    TransferRequest request = RequestFor(*target);
    // A destination without pixels, such as the screen, succeeds without drawing, after all handle
    // checks have passed.
    if (!request.dest)
        return true;
    if (from) {
        AddSource(request, *from);
        if (!request.source)
            return true;   // reading from the screen gives nothing to draw
    }
    request.x = rects.dest.x;
    request.y = rects.dest.y;
    request.width = rects.dest.width;
    request.height = rects.dest.height;
    request.sourceX = rects.source.x;
    request.sourceY = rects.source.y;
    request.sourceWidth = rects.source.width;
    request.sourceHeight = rects.source.height;
    request.rop = rop;
    request.mask = maskBitmap ? &maskBitmap->surface : nullptr;
    request.maskX = mask.x;
    request.maskY = mask.y;
    Transfer(request);
    return true;
}

} // namespace

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    // The source rectangle has the destination's size, so no stretching happens. Masking with
    // 0x00FFFFFF drops the high byte of rop.
    return Blit(dest, source, {{x, y, width, height}, {sourceX, sourceY, width, height}}, rop & 0x00FFFFFF);
}

bool StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD rop)
{
    return Blit(dest, source, {{x, y, width, height}, {sourceX, sourceY, sourceWidth, sourceHeight}},
                rop & 0x00FFFFFF);
}

bool MaskBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, HBITMAP mask,
             int maskX, int maskY, DWORD rop)
{
    // A null mask drops to BitBlt with only the low 24 bits; a real mask passes the full rop so
    // its high byte can supply the back operation.
    if (!mask)
        return BitBlt(dest, x, y, width, height, source, sourceX, sourceY, rop & 0x00FFFFFF);
    return Blit(dest, source, {{x, y, width, height}, {sourceX, sourceY, width, height}}, rop, {mask, maskX, maskY});
}

bool PatBlt(HDC dest, int x, int y, int width, int height, DWORD rop)
{
    if (RopUsesSource(RopCode(rop))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Operations that read a source were refused above, so the source rectangle here is only a
    // same-sized placeholder.
    return Blit(dest, {}, {{x, y, width, height}, {0, 0, width, height}}, rop & 0x00FFFFFF);
}

int StretchDIBits(HDC dest, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    auto target = FindDC(dest);
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    DibMemory dib;
    if (!dib.Open(info, bits, usage, target.get()))
        return 0;
    TransferRequest request = RequestFor(*target);
    // With no destination pixels the image height is still answered.
    if (!request.dest)
        return dib.Height();
    request.source = &dib.surface();
    request.rules.byContext = false;
    // Source rows count from the bottom of a bottom-up image.
    int top = dib.BottomUp() ? dib.Height() - sourceY - sourceHeight : sourceY;
    request.x = x;
    request.y = y;
    request.width = width;
    request.height = height;
    request.sourceX = sourceX;
    request.sourceY = top;
    request.sourceWidth = sourceWidth;
    request.sourceHeight = sourceHeight;
    request.rop = rop & 0x00FFFFFF;
    Transfer(request);
    return dib.Height();
}

int SetDIBitsToDevice(HDC dest, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    auto target = FindDC(dest);
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    DibMemory dib;
    if (!dib.Open(info, bits, usage, target.get(), startScan, lines))
        return 0;
    TransferRequest request = RequestFor(*target);
    if (!request.dest)
        return static_cast<int>(dib.BandRows());
    request.source = &dib.surface();
    request.rules.byContext = false;
    // The unsigned sizes are clamped to MaxTransferCoordinate before the cast so that they cannot
    // turn negative as int.
    auto w = static_cast<int>(std::min<DWORD>(width, limits::MaxTransferCoordinate));
    auto h = static_cast<int>(std::min<DWORD>(height, limits::MaxTransferCoordinate));
    // The band holds image rows [startScan, startScan + lines) counted from
    // the bottom for bottom-up images; sourceY counts the same way.
    int top = dib.BottomUp() ? static_cast<int>(startScan + dib.BandRows()) - sourceY - h : sourceY - static_cast<int>(startScan);
    request.x = x;
    request.y = y;
    request.width = w;
    request.height = h;
    request.sourceX = sourceX;
    request.sourceY = top;
    request.sourceWidth = w;
    request.sourceHeight = h;
    request.rop = SRCCOPY;
    Transfer(request);
    // The answer is the number of rows in the band, whether or not any were drawn.
    return static_cast<int>(dib.BandRows());
}

} // namespace gdi
