#pragma once
// One chunk of a PNG stream, and the registry of chunk classes that decides
// which class reads a chunk type.

#include "platform/core/Object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TPNGObject;
class TChunk;

using TChunkType = std::array<char, 4>;

// Describes a chunk class: its name and how to make one for a picture.
struct ChunkClass {
    const char* name;
    std::unique_ptr<TChunk> (*create)(TPNGObject& owner);

    // The chunk type the class stands for: its name from the seventh
    // character on ("TChunkIHDR" gives "IHDR", TChunk itself "").
    std::string ChunkTypeName() const;
    // Whether the class stands for this chunk type (letter case counts).
    bool IsForType(const TChunkType& type) const;
};

// Declares ClassName(), ClassType() and a static ClassInfo() for a chunk class.
#define GLINTARA_CHUNK_CLASS(Name)                                            \
    const char* ClassName() const override { return #Name; }                  \
    const ChunkClass& ClassType() const override { return ClassInfo(); }     \
    static const ChunkClass& ClassInfo();

#define GLINTARA_DEFINE_CHUNK_CLASS(Name)                                     \
    const ChunkClass& Name::ClassInfo()                                      \
    {                                                                         \
        static const ChunkClass info{#Name, [](TPNGObject& owner) -> std::unique_ptr<TChunk> { \
            return std::make_unique<Name>(owner); }};                        \
        return info;                                                          \
    }

class TChunk : public TObject {
public:
    explicit TChunk(TPNGObject& owner) : TChunk(owner, ClassInfo()) {}
    const char* ClassName() const override { return "TChunk"; }
    virtual const ChunkClass& ClassType() const { return ClassInfo(); }
    static const ChunkClass& ClassInfo();

    // Copies the type and the data bytes.
    virtual void CopyFrom(const TChunk& source);
    // Reads the data and the stored checksum of a chunk whose length and
    // type were read already; answers whether the chunk was read.
    virtual bool LoadFromStream(TStream& stream, const TChunkType& type, std::uint32_t length);
    // Writes the chunk as it would stand in a stream.
    virtual void SaveToStream(TStream& stream) const;

    std::string Name() const { return std::string(ChunkName.data(), 4); }
    // Resizes the data, keeping one spare byte past its end.
    void ResizeData(std::uint32_t size);

    std::vector<std::uint8_t> ChunkData = std::vector<std::uint8_t>(1);
    std::uint32_t ChunkSize = 0;
    TPNGObject* OwnerPicture;
    TChunkType ChunkName{};

protected:
    TChunk(TPNGObject& owner, const ChunkClass& kind);
};

// The chunk classes in registration order.
void RegisterChunkClass(const ChunkClass& kind);
void ReleaseChunkClasses();
// A chunk of the first registered class whose type name equals the type
// exactly, else a plain TChunk; its name is the type read.
std::unique_ptr<TChunk> CreateChunk(TPNGObject& picture, const TChunkType& type);

