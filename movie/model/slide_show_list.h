// The movie maker's picture list: three parallel lists (picture paths, frame symbols, transition
// symbols) kept at the same indices with one shared selection, the symbol buttons that write into the
// frame or transition list, and the zoom pad that picks the zoom centre of a "z" line. The dialog's list
// boxes and pad show this model; its texts go to the host.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "movie/model/slide_show.h"
#include "platform/core/geometry.h"

class MovieHost;

namespace slide_text {
inline constexpr const char* kAskClearAll = "이미지 리스트 전체를 제거하시겠습니까?";
inline constexpr const char* kClickListFirst = "먼저 [프레임] 혹은 [연결] 리스트의 라인을 클릭";
inline constexpr const char* kClickFrameListFirst = "먼저 [프레임] 리스트의 라인을 클릭";
inline constexpr const char* kNotZoomLine = "프레임이 'z' 모드가 아님";
}  // namespace slide_text

constexpr int kZoomTableSize = 100;
constexpr int kZoomMarkSize = 10;

class SlideShowList {
  public:
    // Which symbol list receives the next symbol button (m_CurListBox).
    enum Target : int { kNoList = -1, kFrameList = 1, kTransitionList = 2 };
    // The three list boxes, for focus changes.
    enum ListBox : int { kPathListBox = 0, kFrameListBox = 1, kTransitionListBox = 2 };

    explicit SlideShowList(MovieHost* host = nullptr) : m_host(host) {}

    int Count() const { return static_cast<int>(m_paths.size()); }
    const std::vector<std::string>& Paths() const { return m_paths; }
    const std::vector<std::string>& FrameSymbols() const { return m_frames; }
    const std::vector<std::string>& TransitionSymbols() const { return m_transitions; }

    // Appends a picture with the frame symbol "↑" and the transition symbol "→".
    void AddPicture(std::string path);
    // Asks "이미지 리스트 전체를 제거하시겠습니까?" (OK / Cancel); OK empties the lists and the zoom table.
    bool ClearAll();
    // Removes the last line of the three lists, whatever is selected.
    void DeleteLastLine();

    // Selects line `index` in all three lists (-1 or an index outside the lists: no selection).
    void Select(int index);
    int Selected() const { return m_selected; }
    // A list box got the focus: the frame or transition list becomes the symbol target, the path list
    // clears it.
    void FocusList(int listBox);
    int CurListBox() const { return m_curListBox; }

    // A direction or hold button: shows `statusText` on the pad; with no target list shows
    // "먼저 [프레임] 혹은 [연결] 리스트의 라인을 클릭" instead and stops; otherwise replaces the selected
    // line of the target list by `symbol` (nothing changes when no line is selected) and clears the target.
    void Set_DirSymbol(std::string_view symbol, std::string_view statusText);
    // The "z" button: with the frame list as target, replaces its selected line by "z" and gives the frame
    // list the focus again, which keeps it the target (the line stays selected); otherwise shows
    // "먼저 [프레임] 리스트의 라인을 클릭".
    void ZoomSymbol();

    // The last left-button press anywhere in the dialog, in screen coordinates.
    void SetLastPress(PointI screen) { m_lastPress = screen; }
    // A click on the zoom pad whose window rectangle (screen coordinates) is `pad`: the frame list gets
    // the focus; with a selected "z" line its zoom centre becomes the press point as fractions of the
    // pad, and the pad is redrawn; a selected line of another kind gives "프레임이 'z' 모드가 아님".
    void ZoomPadClick(const RectI& pad);
    // Where the mark of the selected line goes on a pad of the given size (top-left corner of a 10 x 10
    // outline): the stored centre, the bottom-left corner for a "z" line never clicked, none otherwise.
    std::optional<PointI> ZoomMark(int padWidth, int padHeight) const;
    // The zoom centre of a line; lines beyond the table have none.
    ZoomCentre ZoomEntry(int line) const;

    // The lines as the conversion takes them.
    std::vector<SlideShowLine> Lines() const;

  private:
    std::vector<std::string>* TargetList();

    MovieHost* m_host;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_frames;
    std::vector<std::string> m_transitions;
    int m_selected = -1;
    int m_curListBox = kNoList;
    std::array<ZoomCentre, kZoomTableSize> m_zoom{};
    PointI m_lastPress{};
};
