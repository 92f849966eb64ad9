#pragma once
// Modules loaded on first use. What only one kind of picture needs (FFmpeg
// for AVI, the toolkit's sound output for the AVI player) lives in a shared
// library of its own, so that a program starts without those libraries and
// maps them when the first such picture comes along.
//
// A module exports one C function, which answers its table of calls: a
// plain struct whose first member is the table's version. No exception and
// no library type crosses that boundary.

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

// Loads the module named fileName (found as FindPrivateFile finds it) and
// answers the table that its entry function gives, or null when the module
// is missing, cannot be loaded or gives a table of another version. A
// failure is said once on stderr, with what it costs (consequence); the
// caller then answers its own error. The module stays loaded for the rest
// of the process.
const void* LoadModuleTable(const std::string& fileName, const std::string& buildPath, const char* entry,
                            std::uint32_t version, const char* consequence);

// A module with a table of type Table (which names Entry and Version),
// loaded at the first Get from any thread.
template <typename Table>
class LoadableModule {
public:
    LoadableModule(std::string fileName, std::string buildPath, const char* consequence)
        : fileName_(std::move(fileName)), buildPath_(std::move(buildPath)), consequence_(consequence)
    {}

    const Table* Get()
    {
        std::call_once(loaded_, [this] {
            table_ = static_cast<const Table*>(
                LoadModuleTable(fileName_, buildPath_, Table::Entry, Table::Version, consequence_));
        });
        return table_;
    }

private:
    std::string fileName_;
    std::string buildPath_;
    const char* consequence_;
    std::once_flag loaded_;
    const Table* table_ = nullptr;
};
