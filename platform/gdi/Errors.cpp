/*
 * Keeps a per-thread last error code, gives message text for a few known codes, and raises
 * EOutOfResources with that text, or with a fallback when there is none.
 */
#include "platform/gdi/Errors.h"

namespace gdi {

namespace {
// Each thread has its own code, starting at ERROR_SUCCESS, so one thread's failure never
// overwrites another's.
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

std::string SysErrorMessage(DWORD code)
{
    switch (code) {
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "Not enough memory resources are available to process this command.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_INVALID_BITMAP:
        return "The bitmap is invalid.";
    default:
        return "";
    }
}

void OutOfResources()
{
    std::string text = SysErrorMessage(GetLastError());
    throw EOutOfResources(text.empty() ? "Out of system resources" : text);
}

} // namespace gdi
