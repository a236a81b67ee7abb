// The measurement document: a layered picture stored raw together with its measurement items (kind and
// defining points only; values are recomputed with the calibration in force when it is read).
#pragma once
#include <string>

class CDornDoc;

// Writes `doc` to `utf8Path` through a temporary file; false when it cannot be created or written (the
// target is then as it was). The document's own header is left unchanged.
bool WriteScoFile(CDornDoc& doc, const std::string& utf8Path);
// Replaces the layers and items of `doc` with those of the file. False when it cannot be opened or any
// part of it is missing, out of range or does not match what it announces.
bool ReadScoFile(CDornDoc& doc, const std::string& utf8Path);
