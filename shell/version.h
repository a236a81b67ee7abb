// The program's version: file version major 370 (3.7), version code 37000.
#pragma once
#include <string>

inline constexpr int kFileVersionMajor = 370;
inline constexpr int kVersionCode = kFileVersionMajor * 100;

// "Version %s.%s.%s.%s" filled with the first four characters of the code's decimal text (37000 gives
// "Version 3.7.0.0"); a field without a character stays empty. A negative code shows as 0.
std::string VersionLabelText(int versionCode);
