/*
 * Keeps every handle-named object in one process-wide map from id to shared pointer, guarded by a
 * single mutex that is held only for the lookup, insertion or removal itself. Stock objects are
 * built by the first call that needs them. They enter the same map with their stock flag set, and
 * CountObjects skips them. Screen format and size live in atomics that the gdi setters change and
 * the detail getters read. MakeBitmap allocates pixel memory and points the surface at its first
 * visible row, which also sets the sign of the stride.
 */
#include "platform/gdi/detail/ObjectTable.h"

#include "platform/gdi/Errors.h"

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace gdi::detail {

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<std::uint32_t, std::shared_ptr<GdiObject>> objects;
    // Ids count up from 0x10, so 0 is never issued, and FindObject answers null for 0 without
    // locking.
    std::uint32_t nextId = 0x10;
};

Table& TheTable()
{
    static Table table;
    return table;
}

// These are the starting screen values; ResetScreenFormat writes the same four numbers back and
// must stay in step with them.
std::atomic<int> screenBits{32};
std::atomic<int> screenPlanes{1};
std::atomic<int> screenWidth{1920};
std::atomic<int> screenHeight{1080};

std::shared_ptr<GdiObject> SolidBrush(COLORREF color, UINT style = BS_SOLID)
{
    auto brush = std::make_shared<BrushObject>();
    brush->brush.lbStyle = style;
    brush->brush.lbColor = color;
    return brush;
}

std::shared_ptr<GdiObject> StockPen(COLORREF color, int style)
{
    auto pen = std::make_shared<PenObject>();
    pen->pen.lopnStyle = static_cast<UINT>(style);
    pen->pen.lopnWidth.x = 1;
    pen->pen.lopnColor = color;
    return pen;
}

std::shared_ptr<GdiObject> StockFont(const char* face, LONG height, LONG weight)
{
    auto font = std::make_shared<FontObject>();
    font->font.lfHeight = height;
    font->font.lfWeight = weight;
    std::strncpy(font->font.lfFaceName, face, LF_FACESIZE - 1);
    return font;
}

std::shared_ptr<GdiObject> StockPalette()
{
    auto palette = std::make_shared<PaletteObject>();
    for (const RGBQUAD& q : SystemTable16())
        palette->entries.push_back(PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
    return palette;
}

constexpr int StockCount = 18;

struct Stock {
    std::array<std::shared_ptr<GdiObject>, StockCount> objects;
    std::shared_ptr<BitmapObject> bitmap;
};

Stock MakeStock()
{
    Stock stock;
    auto& o = stock.objects;
    o[WHITE_BRUSH] = SolidBrush(RGB(255, 255, 255));
    o[LTGRAY_BRUSH] = SolidBrush(RGB(192, 192, 192));
    o[GRAY_BRUSH] = SolidBrush(RGB(128, 128, 128));
    o[DKGRAY_BRUSH] = SolidBrush(RGB(64, 64, 64));
    o[BLACK_BRUSH] = SolidBrush(RGB(0, 0, 0));
    o[NULL_BRUSH] = SolidBrush(RGB(0, 0, 0), BS_NULL);
    o[WHITE_PEN] = StockPen(RGB(255, 255, 255), PS_SOLID);
    o[BLACK_PEN] = StockPen(RGB(0, 0, 0), PS_SOLID);
    o[NULL_PEN] = StockPen(RGB(0, 0, 0), PS_NULL);
    o[OEM_FIXED_FONT] = StockFont("Monospace", -12, FW_NORMAL);
    o[ANSI_FIXED_FONT] = StockFont("Monospace", -12, FW_NORMAL);
    o[ANSI_VAR_FONT] = StockFont("Sans", -11, FW_NORMAL);
    o[SYSTEM_FONT] = StockFont("Sans", -13, FW_BOLD);
    o[DEVICE_DEFAULT_FONT] = StockFont("Sans", -13, FW_BOLD);
    o[DEFAULT_PALETTE] = StockPalette();
    o[SYSTEM_FIXED_FONT] = StockFont("Monospace", -13, FW_NORMAL);
    o[DEFAULT_GUI_FONT] = StockFont("Sans", -11, FW_NORMAL);
    // Slots that no line above fills stay null and are skipped. Each filled slot is marked stock
    // before it enters the table, so CountObjects never counts it.
    for (auto& object : o) {
        if (!object)
            continue;
        object->stock = true;
        AddObject(object);
    }
    // A 1 by 1, 1-bit, top-down bitmap with the monochrome color table, also registered as stock.
    stock.bitmap = MakeBitmap(1, 1, 1, 2, true);
    stock.bitmap->surface.monochrome = true;
    stock.bitmap->surface.colors = MonochromeTable();
    stock.bitmap->stock = true;
    AddObject(stock.bitmap);
    return stock;
}

const Stock& TheStock()
{
    // Built once, on the first call; the language makes this initialization run once even when
    // threads race to it.
    static const Stock stock = MakeStock();
    return stock;
}

} // namespace

// Undoes the count that Reselect added for each object still selected here.
DeviceContext::~DeviceContext()
{
    for (GdiObject* object : {static_cast<GdiObject*>(bitmap.get()), static_cast<GdiObject*>(brush.get()),
                              static_cast<GdiObject*>(pen.get()), static_cast<GdiObject*>(font.get()),
                              static_cast<GdiObject*>(palette.get())})
        if (object)
            object->selections.fetch_sub(1);
}

std::uint32_t AddObject(std::shared_ptr<GdiObject> object)
{
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    std::uint32_t id = table.nextId++;
    object->id = id;
    table.objects.emplace(id, std::move(object));
    return id;
}

std::shared_ptr<GdiObject> FindObject(std::uint32_t id)
{
    if (id == 0)
        return nullptr;
    // Stock creation calls AddObject, which takes the table lock. It is therefore forced here,
    // before this function takes that lock; building it under the lock would deadlock on the
    // non-recursive mutex.
    TheStock();
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(id);
    return found == table.objects.end() ? nullptr : found->second;
}

std::shared_ptr<GdiObject> RemoveObject(std::uint32_t id)
{
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(id);
    if (found == table.objects.end())
        return nullptr;
    // The pointer is moved out, so the table keeps no reference; the object lives on only while
    // the caller or a selecting context holds it.
    std::shared_ptr<GdiObject> object = std::move(found->second);
    table.objects.erase(found);
    return object;
}

std::size_t CountObjects()
{
    TheStock();
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    std::size_t count = 0;
    for (const auto& entry : table.objects)
        if (!entry.second->stock)
            ++count;
    return count;
}

std::shared_ptr<DeviceContext> FindDC(HDC dc)
{
    std::shared_ptr<GdiObject> object = FindObject(dc.id);
    // Accepts both screen and memory contexts, where Find<T> matches one type only.
    if (!object || (object->type != OBJ_DC && object->type != OBJ_MEMDC))
        return nullptr;
    return std::static_pointer_cast<DeviceContext>(object);
}

std::shared_ptr<GdiObject> StockObject(int index)
{
    if (index < 0 || index >= StockCount)
        return nullptr;
    return TheStock().objects[static_cast<std::size_t>(index)];
}

std::shared_ptr<BitmapObject> DefaultBitmap()
{
    return TheStock().bitmap;
}

int ScreenBitsPerPixel() { return screenBits.load(); }
int ScreenPlanes() { return screenPlanes.load(); }
int ScreenWidth() { return screenWidth.load(); }
int ScreenHeight() { return screenHeight.load(); }

std::shared_ptr<BitmapObject> MakeBitmap(int width, int height, int bpp, int rowAlignment, bool topDown, bool cleared)
{
    // Non-positive sizes fail with ERROR_INVALID_PARAMETER before any memory is asked for.
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Larger than we are willing to hold: reported as the system reports a
    // bitmap it has no memory for.
    if (!SizeAcceptable(width, height, bpp)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::size_t rowBytes = RowBytes(width, bpp, rowAlignment);
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(height);
    // With cleared false the bytes are left as allocated, so the caller must write every row.
    ZeroedBytes memory = cleared ? AllocateZeroed(bytes) : AllocateUncleared(bytes);
    if (!memory) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto bitmap = std::make_shared<BitmapObject>();
    Surface& s = bitmap->surface;
    s.width = width;
    s.height = height;
    s.bpp = bpp;
    auto stride = static_cast<std::ptrdiff_t>(rowBytes);
    // Bottom-up bitmaps store the last visible row first. With 12 bytes per row and height 4, top
    // is memory + 36 and stride is -12, so each step of stride moves one row back toward the start
    // of memory.
    s.stride = topDown ? stride : -stride;
    s.top = topDown ? memory.get() : memory.get() + stride * (height - 1);
    bitmap->memory = std::move(memory);
    s.Describe();
    return bitmap;
}

} // namespace gdi::detail

namespace gdi {

void SetScreenFormat(int bitsPerPixel, int planes)
{
    // Bit counts that IsBitCount rejects leave the format unchanged; a plane count below 1 is
    // stored as 1.
    if (!detail::IsBitCount(bitsPerPixel))
        return;
    detail::screenBits = bitsPerPixel;
    detail::screenPlanes = planes < 1 ? 1 : planes;
}

void SetScreenSize(int width, int height)
{
    // Both sizes change together or not at all; a zero or negative value keeps the old size.
    if (width > 0 && height > 0) {
        detail::screenWidth = width;
        detail::screenHeight = height;
    }
}

void ResetScreenFormat()
{
    detail::screenBits = 32;
    detail::screenPlanes = 1;
    detail::screenWidth = 1920;
    detail::screenHeight = 1080;
}

COLORREF GetSysColor(int index)
{
    // Only these three indexes have colors; every other index answers 0, which is black.
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    default: return 0;
    }
}

} // namespace gdi
