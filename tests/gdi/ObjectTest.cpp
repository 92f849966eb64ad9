// Handles, selection, stock objects, palettes and use from several threads.

#include "Canvas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace gditest;

TEST(GdiHandles, ReleasedHandlesAnswerNone)
{
    // The count is taken first so the later checks compare against whatever other objects were
    // already alive, not against zero.
    const DWORD liveBefore = GetGdiObjectCount();
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 1, nullptr);
    HBRUSH brush = CreateSolidBrush(Red);
    LOGPALETTE log;
    log.palNumEntries = 1;
    HPALETTE palette = CreatePalette(&log);
    // An empty handle asks for a memory context compatible with the screen.
    HDC memory = CreateCompatibleDC({});
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetObjectType(bitmap), OBJ_BITMAP);
    EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH);
    EXPECT_EQ(GetObjectType(palette), OBJ_PAL);
    EXPECT_EQ(GetObjectType(memory), OBJ_MEMDC);
    EXPECT_EQ(GetObjectType(screen), OBJ_DC);
    // All five count: the bitmap, brush and palette, the memory context, and the screen context
    // obtained from GetDC.
    EXPECT_EQ(GetGdiObjectCount(), liveBefore + 5);

    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_TRUE(DeleteDC(memory));
    // ReleaseDC answers 1 when the context was released.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    // Each released handle reports type 0, meaning no object. So do an empty handle and one built
    // from an arbitrary number.
    for (HGDIOBJ gone : {HGDIOBJ(bitmap), HGDIOBJ(brush), HGDIOBJ(palette), HGDIOBJ{}, HGDIOBJ{0xFFFFFF}})
        EXPECT_EQ(GetObjectType(gone), 0u);
    EXPECT_EQ(GetObjectType(memory), 0u);
    EXPECT_EQ(GetObjectType(screen), 0u);
    // Back at the starting count, so each release freed exactly one object.
    EXPECT_EQ(GetGdiObjectCount(), liveBefore);
    // A fresh object never takes a released number.
    UniqueBitmap fresh(CreateBitmap(2, 2, 1, 1, nullptr));
    // The raw numbers are compared, so the new bitmap must get a new number even though the old
    // bitmap's number is free again.
    EXPECT_NE(fresh.get().id, bitmap.id);
    // Operations on released handles fail without harm.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteDC(memory));
    EXPECT_FALSE(SelectObject(memory, fresh.get()));
    // A released context reports 0 instead of a capability.
    EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 0);
}

TEST(GdiHandles, SelectedObjectsStayUntilDeselected)
{
    UniqueDC dc(CreateCompatibleDC({})), other(CreateCompatibleDC({}));
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 1, nullptr);
    // The context's previous bitmap is kept so it can be put back later. Only then can the test
    // bitmap be deleted.
    HGDIOBJ original = SelectObject(dc.get(), bitmap);
    ASSERT_TRUE(original);
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), HGDIOBJ(bitmap));
    EXPECT_FALSE(SelectObject(other.get(), bitmap)) << "a bitmap lives in one context";
    // Deleting a selected object fails and the object stays alive, as the next check shows.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(GetObjectType(bitmap), OBJ_BITMAP);
    // Putting the original back returns our bitmap, which leaves it unselected and deletable.
    EXPECT_EQ(SelectObject(dc.get(), original), HGDIOBJ(bitmap));
    EXPECT_TRUE(DeleteObject(bitmap));

    // Deleting a context frees its selection for deletion.
    HBRUSH brush = CreateSolidBrush(Blue);
    HDC temporary = CreateCompatibleDC({});
    SelectObject(temporary, brush);
    EXPECT_FALSE(DeleteObject(brush));
    // Deleting the context ends the brush's selection, so the following delete succeeds.
    DeleteDC(temporary);
    EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiHandles, StockObjectsAndDefaults)
{
    UniqueDC dc(CreateCompatibleDC({}));
    // A fresh memory context starts with these stock objects and colours, and in opaque background
    // mode.
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PAL), GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(GetTextColor(dc.get()), Black);
    EXPECT_EQ(GetBkColor(dc.get()), White);
    EXPECT_EQ(GetBkMode(dc.get()), OPAQUE);
    // Deleting a stock object reports success, yet the object stays usable, as the next line
    // shows.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
    // 99 is not a stock index, so the answer is an empty handle.
    EXPECT_FALSE(GetStockObject(99));

    // Because previous is preset to 7,7, the check shows SetBrushOrgEx really wrote the old origin
    // of 0,0.
    POINT previous{7, 7};
    EXPECT_TRUE(SetBrushOrgEx(dc.get(), 3, 4, &previous));
    EXPECT_EQ(previous, (POINT{0, 0}));
    POINT now;
    EXPECT_TRUE(GetBrushOrgEx(dc.get(), &now));
    EXPECT_EQ(now, (POINT{3, 4}));
    // Setting the mode returns the previous one, and BLACKONWHITE is the default.
    EXPECT_EQ(SetStretchBltMode(dc.get(), HALFTONE), BLACKONWHITE);
    EXPECT_EQ(GetStretchBltMode(dc.get()), HALFTONE);
}

TEST(GdiPalettes, SystemPaletteHasTheSixteenColours)
{
    PALETTEENTRY entries[16];
    HPALETTE system = handle_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // Starting at index 0 and asking for 16 entries returns the number copied, all 16.
    ASSERT_EQ(GetPaletteEntries(system, 0, 16, entries), 16u);
    const COLORREF expected[16] = {
        RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0), RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
        RGB(0, 128, 128), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
        RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
    // The index is streamed along so a failure names the entry.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue), expected[i]) << i;
}

TEST(GdiPalettes, LogicalPalettesKeepEntriesAndFlags)
{
    LOGPALETTE log;
    log.palNumEntries = 3;
    log.palPalEntry[0] = {10, 20, 30, 0};
    log.palPalEntry[1] = {200, 0, 0, PC_NOCOLLAPSE};
    log.palPalEntry[2] = {0, 0, 250, PC_RESERVED};
    UniquePalette palette(CreatePalette(&log));
    ASSERT_TRUE(palette);
    // With a count of 0 and no buffer, GetPaletteEntries reports the palette's size of 3.
    EXPECT_EQ(GetPaletteEntries(palette.get(), 0, 0, nullptr), 3u);
    PALETTEENTRY back[4];
    // Starting at entry 1 and asking for 4, only entries 1 and 2 exist. So 2 are copied into
    // back[0] and back[1], flags included.
    EXPECT_EQ(GetPaletteEntries(palette.get(), 1, 4, back), 2u);
    EXPECT_EQ(back[0], (PALETTEENTRY{200, 0, 0, PC_NOCOLLAPSE}));
    EXPECT_EQ(back[1], (PALETTEENTRY{0, 0, 250, PC_RESERVED}));
    WORD count = 0;
    // For a palette, GetObject writes the entry count as a WORD and returns the bytes written, 2.
    EXPECT_EQ(GetObject(palette.get(), sizeof count, &count), 2);
    EXPECT_EQ(count, 3);
    // RGB(180,30,20) is nearest entry 1 (200,0,0). Its differences of 20, 30 and 20 are far
    // smaller than those to (10,20,30) or (0,0,250).
    EXPECT_EQ(GetNearestPaletteIndex(palette.get(), RGB(180, 30, 20)), 1u);

    UniqueDC dc(CreateCompatibleDC({}));
    // The old selection is the stock default palette, which is restored afterwards.
    HPALETTE old = SelectPalette(dc.get(), palette.get(), true);
    EXPECT_EQ(HGDIOBJ(old), GetStockObject(DEFAULT_PALETTE));
    // Realizing maps all 3 logical entries.
    EXPECT_EQ(RealizePalette(dc.get()), 3u);
    SelectPalette(dc.get(), old, true);

    // Only version 0x300 is accepted; each of these versions is refused.
    for (WORD version : {0x000, 0x200, 0x301}) {
        log.palVersion = version;
        EXPECT_FALSE(CreatePalette(&log)) << version;
    }
    log.palVersion = 0x300;
    // Even with a valid version, 257 entries are refused.
    log.palNumEntries = 257;
    EXPECT_FALSE(CreatePalette(&log));
}

TEST(GdiThreads, ContextsAndBitmapsOnSeveralThreads)
{
    // Painter threads build and blit their own bitmaps while others come and go.
    std::atomic<int> failures{0};
    // Each round builds its own source and target, so the threads share no context or bitmap, only
    // the atomic failure counter.
    auto work = [&failures](COLORREF color) {
        for (int round = 0; round < 200; ++round) {
            Canvas source(16, 16), target(32, 32);
            source.Fill(color);
            // The 16-pixel source is doubled to 32, and the far corner checks the last stretched
            // pixel.
            StretchBlt(target.dc(), 0, 0, 32, 32, source.dc(), 0, 0, 16, 16, SRCCOPY);
            if (target.At(31, 31) != color)
                ++failures;
        }
    };
    std::vector<std::thread> threads;
    for (COLORREF color : {Red, Green, Blue, White})
        threads.emplace_back(work, color);
    // Every thread is joined before the counter is read.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}
