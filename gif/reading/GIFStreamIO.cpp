/*
 * Byte reads and seeks on TStream: exact reads throw on short data, and skips stop at the stream's
 * end.
 */
#include "gif/reading/GIFStreamIO.h"

#include "gif/GIFTypes.h"
#include "platform/core/Stream.h"

#include <algorithm>

void ReadExact(TStream& stream, void* buffer, std::int64_t count)
{
    if (count > 0 && stream.Read(buffer, count) != count)
        throw GIFException("Premature end of data");
}

bool TryReadByte(TStream& stream, std::uint8_t& value)
{
    return stream.Read(&value, 1) == 1;
}

void StepBack(TStream& stream)
{
    stream.Seek(-1, SeekOrigin::Current);
}

void SkipForward(TStream& stream, std::int64_t count)
{
    if (count <= 0)
        return;
    std::int64_t here = stream.Position();
    // With 10 bytes left and count 50 it moves 10; a position already past the end moves 0.
    stream.Seek(std::min(count, std::max<std::int64_t>(stream.Size() - here, 0)), SeekOrigin::Current);
}
