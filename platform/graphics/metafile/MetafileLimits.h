#pragma once
// Limits that keep hostile metafiles within honest bounds, each with what
// it protects. The record interpreters run in a renderer process of their
// own; its limits bound what they can do to the machine and to the viewer.

#include <cstdint>

namespace metafile_limits {

// A metafile is read whole into memory; larger files are refused before
// any byte is allocated for them.
inline constexpr std::int64_t MaxFileBytes = std::int64_t{64} << 20;

// Records walked while validating; a stream of millions of tiny records
// would keep both our check and the interpreter busy for nothing.
inline constexpr std::uint32_t MaxRecords = 4'000'000;

// Largest width or height, in pixels, that a metafile may declare for
// itself; keeps rectangle arithmetic far from overflow.
inline constexpr int MaxPictureSide = 32'768;

// Pixels of one render handed back by the renderer (4 bytes each). A
// larger target is rendered only where it meets the canvas.
inline constexpr std::int64_t MaxRenderPixels = std::int64_t{1} << 26;

// Pixels of the render that checks a file at load. A picture up to this
// size is checked at its own size, which its first draw then reuses; a
// larger one is checked scaled down to it, so that a load costs little
// whatever size the file declares.
inline constexpr std::int64_t ValidationPixels = std::int64_t{1} << 20;

// Pixels around the part of a target too large for one render that the
// render covers as well, so that moving the target a little needs no new
// render.
inline constexpr int RenderMargin = 256;

// CPU time the renderer may spend on one render.
inline constexpr int RendererCpuSeconds = 5;

// One renderer process serves many renders; past either of these it ends
// after its answer and the next render starts a new one. The CPU limit of
// a process counts its whole life, so each render gets its own share of it
// and the whole stays bounded; the count bounds what a long life could
// gather in leaks and fragments.
inline constexpr int RendererLifetimeCpuSeconds = 60;
inline constexpr int RendererLifetimeRenders = 1000;

// Renderers kept waiting for the next render once one is done.
inline constexpr int IdleRenderers = 1;

// How long a renderer that was waiting gets to accept a request: one that
// cannot is hung or gone, and a new one takes the request.
inline constexpr int RendererAcceptMilliseconds = 2'000;

// Wall time the viewer waits for one render before it ends the renderer.
inline constexpr int RendererWallMilliseconds = 10'000;

// Address space of the renderer beyond the pixels it hands back: the
// libraries, their fonts and their working memory.
inline constexpr std::int64_t RendererBaseAddressBytes = std::int64_t{1} << 30;

} // namespace metafile_limits
