/*
 * The module file is found, opened with dlopen, and its named entry function is called. The first
 * 32-bit word of the table it answers is then held against the expected version. Each failure goes
 * through Fail, which prints one stderr line and answers null. The handle is never closed, so the
 * table stays valid.
 */
#include "platform/core/LoadableModule.h"

#include "platform/core/PrivateFiles.h"

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Answers null, so each failure path can return Fail's result directly.
const void* Fail(const std::string& fileName, const std::string& reason, const char* consequence)
{
    std::fprintf(stderr, "Glintara: the module %s cannot be loaded (%s); %s\n", fileName.c_str(), reason.c_str(),
                 consequence);
    return nullptr;
}

} // namespace

const void* LoadModuleTable(const std::string& fileName, const std::string& buildPath, const char* entry,
                            std::uint32_t version, const char* consequence)
{
    // R_OK asks only for a file that the process can read.
    const std::string path = FindPrivateFile(fileName, buildPath, R_OK);
    if (path.empty())
        return Fail(fileName, "it is missing beside the program and in its private folder", consequence);
    // Local: the module's symbols serve the module alone. Never unloaded:
    // the libraries behind it may keep threads and state of their own.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror gives the text of this failed dlopen as the reason.
    if (handle == nullptr)
        return Fail(fileName, dlerror(), consequence);
    using EntryFunction = const void* (*)();
    auto function = reinterpret_cast<EntryFunction>(dlsym(handle, entry));
    // A missing symbol and an entry function that answers null both end in the same "it has no"
    // message.
    const void* table = function != nullptr ? function() : nullptr;
    if (table == nullptr)
        return Fail(fileName, std::string("it has no ") + entry, consequence);
    // The version is the table's first member. A table with any other value is refused before the
    // caller uses any of its calls.
    if (*static_cast<const std::uint32_t*>(table) != version)
        return Fail(fileName, "it belongs to another version of the program", consequence);
    return table;
}
