#pragma once
// Resources: files embedded into the program at build time (see
// glintara_embed_resources in cmake/Resources.cmake), found by type and
// name without regard to case.

#include "platform/core/Stream.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct ResourceEntry {
    const char* type;
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};

// Adds entries to the process-wide table. The entries and their bytes must
// live as long as the program (generated sources use static arrays). Where
// two entries share type and name, the one registered first is found.
// Answers true so that it can initialise a static flag.
bool RegisterResources(std::span<const ResourceEntry> entries);

// The entry of that type and name (ASCII case ignored), or null.
const ResourceEntry* FindResource(const std::string& type, const std::string& name);

// A read-only stream over a resource's bytes. Fails with EResNotFound
// "Resource <name> not found" when there is no such resource.
class TResourceStream : public TMemoryViewStream {
public:
    TResourceStream(const std::string& type, const std::string& name);
};
