// The shell's calls into the document's file operations, with Qt strings on the shell's side.
#pragma once
#include <QString>
#include <string>

#include "document/dorndoc.h"

namespace docfeat {

// The document's open of `path`; false when it failed.
inline bool Open(CDornDoc& d, const QString& path) {
    return d.OnOpenDocument(path.toStdU16String());
}

// The save flow (an empty path asks for a name); false when nothing was saved.
inline bool Save(CDornDoc& d, const QString& path, bool replace) {
    return d.DoSave(path.toStdU16String(), replace);
}

inline long long MeasureItemCount(const CDornDoc& d) {
    return static_cast<long long>(d.m_nMeasureItems);
}

}  // namespace docfeat
