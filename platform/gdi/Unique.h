#pragma once
// Owning wrappers for handles of the graphics device layer.

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Objects.h"

#include <utility>

namespace gdi {

// Owns a pen, brush, font, bitmap or palette and deletes it when destroyed.
template <typename Handle>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const { return handle_; }
    explicit operator bool() const { return static_cast<bool>(handle_); }
    Handle release() { return std::exchange(handle_, Handle{}); }
    void reset(Handle handle = Handle{})
    {
        Handle old = std::exchange(handle_, handle);
        if (old)
            DeleteObject(old);
    }

private:
    Handle handle_{};
};

using UniqueObject = UniqueHandle<HGDIOBJ>;
using UniqueBitmap = UniqueHandle<HBITMAP>;
using UniquePalette = UniqueHandle<HPALETTE>;
using UniqueBrush = UniqueHandle<HBRUSH>;
using UniquePen = UniqueHandle<HPEN>;
using UniqueFont = UniqueHandle<HFONT>;

// Owns a memory context (DeleteDC) or a context from GetDC (ReleaseDC).
class UniqueDC {
public:
    UniqueDC() = default;
    // A memory context to delete.
    explicit UniqueDC(HDC dc) : dc_(dc) {}
    // A context obtained from GetDC(window), to release.
    static UniqueDC FromGetDC(void* window, HDC dc)
    {
        UniqueDC result(dc);
        result.released_ = true;
        result.window_ = window;
        return result;
    }
    UniqueDC(UniqueDC&& other) noexcept
        : dc_(std::exchange(other.dc_, HDC{})), released_(other.released_), window_(other.window_) {}
    UniqueDC& operator=(UniqueDC&& other) noexcept
    {
        reset();
        dc_ = std::exchange(other.dc_, HDC{});
        released_ = other.released_;
        window_ = other.window_;
        return *this;
    }
    UniqueDC(const UniqueDC&) = delete;
    UniqueDC& operator=(const UniqueDC&) = delete;
    ~UniqueDC() { reset(); }

    HDC get() const { return dc_; }
    explicit operator bool() const { return static_cast<bool>(dc_); }
    HDC release() { return std::exchange(dc_, HDC{}); }
    void reset()
    {
        HDC old = std::exchange(dc_, HDC{});
        if (!old)
            return;
        if (released_)
            ReleaseDC(window_, old);
        else
            DeleteDC(old);
    }

private:
    HDC dc_{};
    bool released_ = false;
    void* window_ = nullptr;
};

// Selects an object into a context and puts the previous one back when
// destroyed (bitmaps, brushes, pens, fonts; palettes with SelectPalette).
class ScopedSelect {
public:
    ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;
    ~ScopedSelect()
    {
        if (previous_)
            SelectObject(dc_, previous_);
    }
    // The previous object (null when selecting failed).
    HGDIOBJ previous() const { return previous_; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

} // namespace gdi
