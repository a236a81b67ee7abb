// Calls into document operations that arrive step by step. Each wrapper finds out at compile time
// whether the document has the operation yet; until it does the wrapper reports "not available".
#pragma once
#include <QString>
#include <concepts>
#include <string>

namespace docfeat {

template <class D>
concept OpenU16 = requires(D& d, const std::u16string& p) {
    { d.OnOpenDocument(p) } -> std::convertible_to<bool>;
};
template <class D>
concept OpenU8 = requires(D& d, const std::string& p) {
    { d.OnOpenDocument(p) } -> std::convertible_to<bool>;
};
template <class D>
concept OpenChars = requires(D& d, const char* p) {
    { d.OnOpenDocument(p) } -> std::convertible_to<bool>;
};
template <class D>
concept SaveU16 = requires(D& d, const std::u16string& p) {
    { d.DoSave(p, true) } -> std::convertible_to<bool>;
};
template <class D>
concept SaveU8 = requires(D& d, const std::string& p) {
    { d.DoSave(p, true) } -> std::convertible_to<bool>;
};
template <class D>
concept Undo = requires(D& d) {
    d.OnEditUndo();
};
template <class D>
concept Redo = requires(D& d) {
    d.OnEditRedo();
};
template <class D>
concept MeasureItems = requires(const D& d) {
    static_cast<long long>(d.m_nMeasureItems);
};

template <class D>
constexpr bool CanOpen() {
    return OpenU16<D> || OpenU8<D> || OpenChars<D>;
}
template <class D>
constexpr bool CanSave() {
    return SaveU16<D> || SaveU8<D>;
}

// The document's open of `path`; false when it failed or the document cannot open files yet.
template <class D>
bool Open(D& d, const QString& path) {
    if constexpr (OpenU16<D>) {
        return static_cast<bool>(d.OnOpenDocument(path.toStdU16String()));
    } else if constexpr (OpenU8<D>) {
        return static_cast<bool>(d.OnOpenDocument(path.toStdString()));
    } else if constexpr (OpenChars<D>) {
        const std::string p = path.toStdString();
        return static_cast<bool>(d.OnOpenDocument(p.c_str()));
    } else {
        (void)d, (void)path;
        return false;
    }
}

// The save flow (an empty path asks for a name); false when nothing was saved.
template <class D>
bool Save(D& d, const QString& path, bool replace) {
    if constexpr (SaveU16<D>) {
        return static_cast<bool>(d.DoSave(path.toStdU16String(), replace));
    } else if constexpr (SaveU8<D>) {
        return static_cast<bool>(d.DoSave(path.toStdString(), replace));
    } else {
        (void)d, (void)path, (void)replace;
        return false;
    }
}

template <class D>
long long MeasureItemCount(const D& d) {
    if constexpr (MeasureItems<D>) {
        return static_cast<long long>(d.m_nMeasureItems);
    } else {
        (void)d;
        return 0;
    }
}

}  // namespace docfeat
