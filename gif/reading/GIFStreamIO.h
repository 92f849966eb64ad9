#pragma once
// Byte-level reading shared by every GIF reader.

#include <cstdint>

class TStream;

// Reads exactly count bytes or raises GIFException "Premature end of data".
void ReadExact(TStream& stream, void* buffer, std::int64_t count);

// Reads one byte; answers false (and leaves value alone) at the end.
bool TryReadByte(TStream& stream, std::uint8_t& value);

// Moves back one byte, so that the next reader sees it again.
void StepBack(TStream& stream);

// Moves forward count bytes, but never beyond the end of the stream.
void SkipForward(TStream& stream, std::int64_t count);
