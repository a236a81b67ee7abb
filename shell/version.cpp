#include "shell/version.h"

#include <charconv>

std::string VersionLabelText(int versionCode) {
    char digits[16] = {};
    const auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits - 1, versionCode < 0 ? 0 : versionCode);
    (void)ec;
    const std::string_view text(digits, static_cast<std::size_t>(end - digits));
    std::string out = "Version ";
    for (std::size_t i = 0; i < 4; ++i) {
        if (i) out += '.';
        if (i < text.size()) out += text[i];
    }
    return out;
}
