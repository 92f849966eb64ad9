#pragma once
// Internal: turning contexts into transfer requests.

#include "platform/gdi/detail/ObjectTable.h"
#include "platform/gdi/detail/Transfer.h"

namespace gdi::detail {

// A request drawing onto dc's pixels with its brush, colours and stretch mode.
TransferRequest RequestFor(const DeviceContext& dc);
// Adds source's pixels and background colour to a request.
void AddSource(TransferRequest& request, const DeviceContext& source);

} // namespace gdi::detail
