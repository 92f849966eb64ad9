#pragma once
// Internal: the objects that handles name, and the process-wide handle table.
// The table lock is held only to find, add or remove an entry; callers keep
// the object alive through its shared pointer while they work on it, so
// transfers between distinct objects run in parallel.

#include "platform/gdi/Types.h"
#include "platform/gdi/detail/Surface.h"

#include <atomic>
#include <memory>
#include <vector>

namespace gdi::detail {

struct GdiObject {
    explicit GdiObject(DWORD objectType) : type(objectType) {}
    virtual ~GdiObject() = default;
    const DWORD type;
    std::uint32_t id = 0;
    bool stock = false;
    // Number of contexts this object is selected into.
    std::atomic<int> selections{0};
};

struct BitmapObject : GdiObject {
    BitmapObject() : GdiObject(OBJ_BITMAP) {}
    Surface surface;
    ZeroedBytes memory;
    bool dibSection = false;
    DWORD compression = BI_RGB;   // as created (BI_RGB or BI_BITFIELDS)
};

struct PaletteObject : GdiObject {
    PaletteObject() : GdiObject(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

struct BrushObject : GdiObject {
    BrushObject() : GdiObject(OBJ_BRUSH) {}
    LOGBRUSH brush;
};

struct PenObject : GdiObject {
    PenObject() : GdiObject(OBJ_PEN) {}
    LOGPEN pen;
};

struct FontObject : GdiObject {
    FontObject() : GdiObject(OBJ_FONT) {}
    LOGFONT font;
};

struct DeviceContext : GdiObject {
    explicit DeviceContext(bool memory) : GdiObject(memory ? OBJ_MEMDC : OBJ_DC) {}
    ~DeviceContext() override;
    std::shared_ptr<BitmapObject> bitmap;    // memory contexts
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<PaletteObject> palette;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    POINT brushOrigin;
    bool paletteBackground = false;

    // The selected bitmap's pixels, or null for the screen.
    Surface* Pixels() const { return bitmap ? &bitmap->surface : nullptr; }
};

// Adds an object and answers its new, never reused id.
std::uint32_t AddObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> FindObject(std::uint32_t id);
// Removes an object from the table (it lives on while referenced).
std::shared_ptr<GdiObject> RemoveObject(std::uint32_t id);
// Objects in the table that are not stock objects.
std::size_t CountObjects();

template <typename T>
std::shared_ptr<T> Find(std::uint32_t id, DWORD type)
{
    std::shared_ptr<GdiObject> object = FindObject(id);
    if (!object || object->type != type)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}

inline std::shared_ptr<BitmapObject> FindBitmap(HGDIOBJ h) { return Find<BitmapObject>(h.id, OBJ_BITMAP); }
inline std::shared_ptr<PaletteObject> FindPalette(HGDIOBJ h) { return Find<PaletteObject>(h.id, OBJ_PAL); }
inline std::shared_ptr<BrushObject> FindBrush(HGDIOBJ h) { return Find<BrushObject>(h.id, OBJ_BRUSH); }
inline std::shared_ptr<PenObject> FindPen(HGDIOBJ h) { return Find<PenObject>(h.id, OBJ_PEN); }
inline std::shared_ptr<FontObject> FindFont(HGDIOBJ h) { return Find<FontObject>(h.id, OBJ_FONT); }
std::shared_ptr<DeviceContext> FindDC(HDC dc);

// Stock objects, made on first use.
std::shared_ptr<GdiObject> StockObject(int index);
std::shared_ptr<BitmapObject> DefaultBitmap();

template <typename Handle>
Handle HandleOf(const GdiObject& object)
{
    Handle h;
    h.id = object.id;
    return h;
}

// Moves a selection from old to new, keeping the selection counts.
template <typename T>
std::shared_ptr<T> Reselect(std::shared_ptr<T>& slot, std::shared_ptr<T> object)
{
    object->selections.fetch_add(1);
    std::shared_ptr<T> previous = std::move(slot);
    slot = std::move(object);
    if (previous)
        previous->selections.fetch_sub(1);
    return previous;
}

// The screen's format.
int ScreenBitsPerPixel();
int ScreenPlanes();
int ScreenWidth();
int ScreenHeight();

// Makes a bitmap object with fresh zeroed memory; null when the size is
// refused or memory is short (the last error is set).
// Its memory is zeroed unless cleared is false (the caller writes it all).
std::shared_ptr<BitmapObject> MakeBitmap(int width, int height, int bpp, int rowAlignment, bool topDown,
                                         bool cleared = true);
// Registers a new object and answers its handle.
template <typename Handle, typename T>
Handle Register(std::shared_ptr<T> object)
{
    Handle h;
    h.id = AddObject(std::move(object));
    return h;
}

} // namespace gdi::detail
