// The beginning of a native layered file (.qlm), read one way for opening and for the preview: the
// version line, the split of the current layer's number from the canvas header that follows it
// directly, and the checks that header must pass before any size in it is used.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/layer_table.h"
#include "platform/core/checked_file_reader.h"

// A checked reader over a native file: every read says whether it got all its bytes, and sizes can be
// compared with what is left before anything is allocated for them.
class NativeFileSource : public CheckedFileReader {
  public:
    using CheckedFileReader::CheckedFileReader;
    bool Skip(std::int64_t n) { return n >= 0 && n <= Remaining() && Seek(m_pos + n); }
    // The next byte without taking it; -1 at the end.
    int Peek();
    void SkipSpace();
    // A decimal number as the C library's formatted input reads one (leading white space, an optional
    // sign, digits), of at most ten digits and within int range.
    bool Int(std::int32_t& out);
};

// A stored canvas header the program could have written: sizes, depth, palette count and data size
// agree with one another (and stay within the buffer ceiling).
bool HeaderIsSound(const LayerTable& t);

struct NativeFileStart {
    std::int32_t version = 0;
    std::int32_t head = 0;         // the first layer of the chain
    std::int32_t current = 0;      // the current layer
    LayerTable header;             // the canvas fields only (no layers, no palette)
    std::int64_t compositeAt = 0;  // where the composite's nDataSize bytes begin
};

enum class NativeStartResult { kOk, kBadVersion, kDamaged };

// Reads the version line and the canvas header. kOk only for a known version, a sound header whose
// composite lies inside the file and ends where a layer line starts, and a head layer in range; `in`
// then stands just after the composite.
NativeStartResult ReadNativeFileStart(NativeFileSource& in, NativeFileStart& out);
