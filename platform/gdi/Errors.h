#pragma once
// Per-thread last error code of the graphics device layer and the
// out-of-resources failure that callers raise after a failed creation.

#include "platform/core/Exception.h"
#include "platform/gdi/Types.h"

#include <string>

namespace gdi {

DWORD GetLastError();
void SetLastError(DWORD code);

// The system's text for an error code ("" when it has none).
std::string SysErrorMessage(DWORD code);

// Raises EOutOfResources with the text of GetLastError(), or
// "Out of system resources" when there is no error code or no text for it.
[[noreturn]] void OutOfResources();

// Answers handle, or raises OutOfResources() when it is null.
template <typename Handle>
Handle GDICheck(Handle handle)
{
    if (!handle)
        OutOfResources();
    return handle;
}

} // namespace gdi
