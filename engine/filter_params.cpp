/*
 * Holds the value ranges and defaults of the named filters in one constant table and answers
 * lookups from it. FindFilterParamSet returns a reference into that static data, so the result
 * stays valid and needs no freeing. DefaultFilterParams and ClampFilterParams then turn such a set
 * into three plain values, giving 0 for unused rows.
 */
#include "engine/filter_params.h"

#include <algorithm>

namespace {

// The default of -1 is what makes Used() false, so a row in use cannot have -1 as its default.
constexpr FilterParamRow kNone{"미지정", 0, 0, -1};

// Each entry's count equals its number of used rows, and these come first. Keep both when adding
// an entry, since the values are matched to rows by position.
constexpr FilterParamSet kSpecs[] = {
    {"임계치변환", "절대변환", 1, {{{"이진임계치", 0, 255, 128}, kNone, kNone}}},
    {"임계치변환", "OR 디더링", 1, {{{"농도조절", 0, 255, 75}, kNone, kNone}}},
    {"임계치변환", "FS 디더링", 1, {{{"농도조절", 0, 255, 128}, kNone, kNone}}},
    {"물체축소", "", 1, {{{"축소허용", 2, 20, 4}, kNone, kNone}}},
    {"물체확장", "", 1, {{{"확장허용", 2, 20, 4}, kNone, kNone}}},
    {"흐리게", "", 1, {{{"흐림", 1, 9, 4}, kNone, kNone}}},
    {"부드럽게", "", 1, {{{"부드러움", 1, 9, 4}, kNone, kNone}}},
    {"강조", "", 1, {{{"강조", 0, 99, 1}, kNone, kNone}}},
    {"윤곽선", "", 2, {{{"추출정도", 5, 20, 8}, {"음영표현", 0, 99, 80}, kNone}}},
    {"엠보스", "", 2, {{{"추출정도", 1, 10, 1}, {"음영표현", 0, 99, 0}, kNone}}},
    {"찍어붙이기", "", 3, {{{"윤곽정도", 5, 20, 8}, {"선분길이", 3, 30, 3}, {"색상표현", 1, 99, 1}}}},
    {"색종이뿌리기", "", 3, {{{"윤곽정도", 5, 20, 10}, {"선분길이", 3, 30, 3}, {"색상표현", 1, 20, 2}}}},
    {"선효과채색", "", 2, {{{"선분길이", 0, 7, 5}, {"반복", 1, 3, 1}, kNone}}},
    {"수채화", "", 2, {{{"붓크기", 0, 99, 1}, {"부드럽게", 0, 99, 1}, kNone}}},
    {"한지효과", "", 1, {{{"흐림정도", 0, 99, 1}, kNone, kNone}}},
    {"빗방울", "", 2, {{{"크기", 0, 99, 40}, {"빈도", 50, 150, 100}, kNone}}},
    {"유리성에", "", 1, {{{"흐림정도", 0, 15, 1}, kNone, kNone}}},
    {"잡영제거", "", 2, {{{"잡영크기", 2, 5, 3}, {"흡수정도", 1, 4, 4}, kNone}}},
    {"경계강조", "", 2, {{{"테두리양", 0, 99, 1}, {"표시강도", 0, 10, 1}, kNone}}},
    {"영역확장", "", 1, {{{"확장허용", 20, 70, 30}, kNone, kNone}}},
    {"방울채색", "", 2, {{{"방울크기", 0, 30, 7}, {"윤곽선표시", 5, 20, 8}, kNone}}},
    {"유화", "", 2, {{{"붓길이", 0, 10, 5}, {"세밀함", 0, 99, 50}, kNone}}},
    {"달마시안", "", 2, {{{"무뉘", 0, 99, 40}, {"빈도", 0, 99, 50}, kNone}}},
    {"렌즈효과", "", 0, {{kNone, kNone, kNone}}},
};

constexpr FilterParamSet kGeneric{"", "", 2, {{{"조정 1", -49, 49, 0}, {"조정 2", -49, 49, 0}, kNone}}};

}  // namespace

// For 임계치변환 an empty or unknown method ends at the "FS 디더링" entry, whose default is 128. For other
// names the method is ignored.
const FilterParamSet& FindFilterParamSet(std::string_view name, std::string_view method) {
    if (name == "임계치변환") {
        for (const auto& s : kSpecs)
            if (s.name == name && s.method == method) return s;
        // "FS 디더링" or any other method
        for (const auto& s : kSpecs)
            if (s.name == name && s.method == "FS 디더링") return s;
    }
    // The first match wins, so a second entry with the same name and an empty method would not be
    // reached.
    for (const auto& s : kSpecs)
        if (s.name == name && s.method.empty()) return s;
    return kGeneric;
}

std::span<const FilterParamSet> AllFilterParamSets() {
    return std::span<const FilterParamSet>(kSpecs);
}

FilterParams DefaultFilterParams(const FilterParamSet& params) {
    // Without the Used() test an unused row would pass its -1 marker on as a value.
    auto d = [&](int k) { return params.rows[k].Used() ? params.rows[k].defaultValue : 0; };
    return FilterParams{d(0), d(1), d(2)};
}

FilterParams ClampFilterParams(const FilterParamSet& params, FilterParams v) {
    auto c = [&](int k, int value) {
        const FilterParamRow& r = params.rows[k];
        // For 물체축소, with range 2 to 20, an input of 50 becomes 20 and 0 becomes 2.
        return r.Used() ? std::clamp(value, r.minimum, r.maximum) : 0;
    };
    return FilterParams{c(0, v.p1), c(1, v.p2), c(2, v.p3)};
}
