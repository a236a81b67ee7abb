/*
 * Edits a picture list held as three string vectors, where one index stands for one line, plus a
 * fixed table of zoom centres. Lines are added and removed in all three vectors together, so their
 * lengths stay equal. FocusList decides which vector the next symbol button writes to, Select
 * decides the line, and Set_DirSymbol and ZoomSymbol then overwrite that entry. Messages go
 * through an optional host, and Lines joins the vectors and centres into the records the
 * conversion takes.
 */
#include "movie/model/slide_show_list.h"

#include <cmath>
#include <cstdio>

#include "movie/model/movie_host.h"

namespace {
// Looks at the first character only; the empty test comes first because front() on an empty string
// is undefined.
bool IsZoomLine(const std::string& line) {
    return !line.empty() && line.front() == 'z';
}
}  // namespace

void SlideShowList::AddPicture(std::string path) {
    m_paths.push_back(std::move(path));
    m_frames.emplace_back(slide_symbol::kUp);
    m_transitions.emplace_back(slide_symbol::kRight);
}

bool SlideShowList::ClearAll() {
    // Without a host nobody can confirm, so nothing is cleared.
    if (!m_host || m_host->MessageBox(slide_text::kAskClearAll, kMbOkCancel) != kIdOk) return false;
    m_paths.clear();
    m_frames.clear();
    m_transitions.clear();
    // Centres belong to lines: new lines must not inherit the old ones.
    m_zoom.fill(ZoomCentre{});
    m_selected = -1;
    return true;
}

void SlideShowList::DeleteLastLine() {
    if (m_paths.empty()) return;
    const int last = Count() - 1;
    m_paths.pop_back();
    m_frames.pop_back();
    m_transitions.pop_back();
    // Only the first 100 lines have a table entry. Resetting it keeps a picture added later at
    // this index from inheriting the centre.
    if (last < kZoomTableSize) m_zoom[static_cast<std::size_t>(last)] = ZoomCentre{};
    if (m_selected == last) m_selected = -1;
}

void SlideShowList::Select(int index) {
    m_selected = index >= 0 && index < Count() ? index : -1;
}

void SlideShowList::FocusList(int listBox) {
    if (listBox == kFrameListBox)
        m_curListBox = kFrameList;
    else if (listBox == kTransitionListBox)
        m_curListBox = kTransitionList;
    else
        m_curListBox = kNoList;
}

std::vector<std::string>* SlideShowList::TargetList() {
    if (m_curListBox == kFrameList) return &m_frames;
    if (m_curListBox == kTransitionList) return &m_transitions;
    return nullptr;
}

void SlideShowList::Set_DirSymbol(std::string_view symbol, std::string_view statusText) {
    if (m_host) m_host->SetStatusText(statusText);
    std::vector<std::string>* list = TargetList();
    if (!list) {
        if (m_host) m_host->SetStatusText(slide_text::kClickListFirst);
        return;
    }
    char caption[48];
    std::snprintf(caption, sizeof caption, "Set_DirSymbol m_CurListBox %d", m_curListBox);
    if (m_host) m_host->SetCaption(caption);
    // Writing only over a selected line keeps the three lists the same length.
    if (m_selected >= 0 && m_selected < static_cast<int>(list->size()))
        (*list)[static_cast<std::size_t>(m_selected)] = std::string(symbol);
    // The target is used up: the next direction button needs a list to get the focus again.
    m_curListBox = kNoList;
}

void SlideShowList::ZoomSymbol() {
    if (m_curListBox != kFrameList) {
        if (m_host) m_host->SetStatusText(slide_text::kClickFrameListFirst);
        return;
    }
    if (m_selected >= 0 && m_selected < Count())
        m_frames[static_cast<std::size_t>(m_selected)] = std::string(slide_symbol::kZoom);
    m_curListBox = kNoList;
    // The frame list takes the focus back, which makes it the target again.
    FocusList(kFrameListBox);
    if (m_host) m_host->RedrawZoomPad();
}

void SlideShowList::ZoomPadClick(const RectI& pad) {
    FocusList(kFrameListBox);
    if (m_selected < 0) return;
    if (!IsZoomLine(m_frames[static_cast<std::size_t>(m_selected)])) {
        if (m_host) m_host->MessageBox(slide_text::kNotZoomLine, kMbOk);
        return;
    }
    if (m_selected < kZoomTableSize && pad.Width() > 0 && pad.Height() > 0) {
        ZoomCentre& entry = m_zoom[static_cast<std::size_t>(m_selected)];
        // Press and pad are both in screen coordinates: x 630 on a pad that starts at 600 and is
        // 120 wide gives 0.25.
        entry.fx = static_cast<float>(m_lastPress.x - pad.left) / static_cast<float>(pad.Width());
        entry.fy = static_cast<float>(m_lastPress.y - pad.top) / static_cast<float>(pad.Height());
        entry.stored = true;
    }
    if (m_host) m_host->RedrawZoomPad();
}

std::optional<PointI> SlideShowList::ZoomMark(int padWidth, int padHeight) const {
    if (m_selected < 0 || m_selected >= kZoomTableSize) return std::nullopt;
    if (!IsZoomLine(m_frames[static_cast<std::size_t>(m_selected)])) return std::nullopt;
    const ZoomCentre& entry = m_zoom[static_cast<std::size_t>(m_selected)];
    // A pad 80 high puts the 10-pixel mark at y 70; a pad lower than the mark puts it at 0.
    if (!entry.stored) return PointI{0, std::max(0, padHeight - kZoomMarkSize)};
    return PointI{static_cast<int>(std::trunc(entry.fx * static_cast<float>(padWidth))),
                  static_cast<int>(std::trunc(entry.fy * static_cast<float>(padHeight)))};
}

ZoomCentre SlideShowList::ZoomEntry(int line) const {
    // Lines from index 100 on get a default centre, whose `stored` is false.
    if (line < 0 || line >= kZoomTableSize) return ZoomCentre{};
    return m_zoom[static_cast<std::size_t>(line)];
}

std::vector<SlideShowLine> SlideShowList::Lines() const {
    std::vector<SlideShowLine> lines;
    lines.reserve(m_paths.size());
    for (int i = 0; i < Count(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        lines.push_back(SlideShowLine{m_paths[k], m_frames[k], m_transitions[k], ZoomEntry(i)});
    }
    return lines;
}
