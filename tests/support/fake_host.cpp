/*
 * Answers a document's host calls from plain public fields and appends a line of text for each
 * recorded one to calls, in order of arrival. Plain queries such as IsActiveDocument,
 * HasLayerPanel, ToolBarRect and FilterEntryText leave no line. Some setters, among them
 * SetFrameRect, ShowStrip and SelectFilterEntry, also store the new value, so a later query gives
 * it back. The wording of a line matters, because Count finds calls by how their line begins.
 */
#include "tests/support/fake_host.h"

#include <string>

namespace {
std::string B(bool v) {
    return v ? "1" : "0";
}
std::string I(int v) {
    return std::to_string(v);
}
}  // namespace

// rfind with position 0 can match only at the start, so the rest of a line is not searched.
// "SetScroll" counts both SetScrollSizes and SetScrollPosition, "ShowStrip 1" would also count
// strip 10, and an empty prefix counts every line.
int FakeHost::Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

bool FakeHost::IsActiveDocument(const CDornDoc&) {
    return active;
}
bool FakeHost::HasActiveView(const CDornDoc&) {
    return active && hasView;
}
void FakeHost::InvalidateView(const CDornDoc&, bool erase) {
    calls.push_back("InvalidateView erase=" + B(erase));
}
void FakeHost::UpdateAllViews(const CDornDoc&, int hint) {
    calls.push_back("UpdateAllViews " + I(hint));
}
void FakeHost::StartOutlineTimer(const CDornDoc&, int ms) {
    calls.push_back("StartOutlineTimer " + I(ms));
}
void FakeHost::StopOutlineTimer(const CDornDoc&) {
    calls.push_back("StopOutlineTimer");
}
void FakeHost::SetScrollSizes(const CDornDoc&, int w, int h) {
    calls.push_back("SetScrollSizes " + I(w) + " " + I(h));
}
void FakeHost::SetScrollPosition(const CDornDoc&, int x, int y) {
    calls.push_back("SetScrollPosition " + I(x) + " " + I(y));
}
// A left edge of -1 means that no rectangle is stored, which is the starting state. rect is
// overwritten even when the answer is false.
bool FakeHost::GetFrameRect(const CDornDoc&, RectI& rect) {
    calls.push_back("GetFrameRect");
    rect = frameRect;
    return frameRect.left != -1;
}
void FakeHost::SetFrameRect(const CDornDoc&, const RectI& rect) {
    calls.push_back("SetFrameRect");
    frameRect = rect;
}
RectI FakeHost::MainClientRect() {
    calls.push_back("MainClientRect");
    return RectI{0, 0, 1600, 1000};
}
void FakeHost::RequestPostOperation(const CDornDoc&, int op) {
    calls.push_back("RequestPostOperation " + I(op));
}
void FakeHost::ClearViewSelection(const CDornDoc&) {
    calls.push_back("ClearViewSelection");
    // The line is recorded first, so whatever the hook makes this host record comes after it.
    // Calling an empty std::function throws, hence the test.
    if (onClearViewSelection) onClearViewSelection();
}
void FakeHost::FocusView(const CDornDoc&) {
    calls.push_back("FocusView");
}
bool FakeHost::SelectTool(int toolId) {
    calls.push_back("SelectTool " + I(toolId));
    return !refuseTools;
}
void FakeHost::ShowStrip(int strip, bool show) {
    calls.push_back("ShowStrip " + std::to_string(strip) + " show=" + (show ? "1" : "0"));
    // The array has eight slots: a strip outside 0 to 7 is recorded but not stored, and
    // IsStripVisible answers false for it.
    if (strip >= 0 && strip < 8) stripShown[strip] = show;
}

void FakeHost::ResetToolButtons() {
    calls.push_back("ResetToolButtons");
}
void FakeHost::ShowCurrentLayerNumber(int mode, int position) {
    calls.push_back("ShowCurrentLayerNumber " + I(mode) + " " + I(position));
}
ProgressSink* FakeHost::Progress() {
    return &progress;
}
void FakeHost::SetStatusText(std::string_view text) {
    calls.push_back("SetStatusText");
    statusText = std::string(text);
}
void FakeHost::BeginWaitCursor() {
    calls.push_back("BeginWaitCursor");
}
void FakeHost::EndWaitCursor() {
    calls.push_back("EndWaitCursor");
}
// Scripted answers are used up front to back and returned without a check against buttons. Clear()
// leaves them alone, so an unused one goes to the next box.
int FakeHost::MessageBox(std::string_view text, int buttons) {
    calls.push_back("MessageBox " + I(buttons));
    messages.emplace_back(text);
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    return buttons == kMbYesNo || buttons == kMbYesNoCancel ? kIdYes : kIdOk;
}
bool FakeHost::HasLayerPanel() {
    return hasPanel;
}
void FakeHost::ShowLayerPanelIfHidden() {
    calls.push_back("ShowLayerPanelIfHidden");
}
void FakeHost::HideLayerRows() {
    calls.push_back("HideLayerRows");
}
void FakeHost::HideRowControl(int layer) {
    calls.push_back("HideRowControl " + I(layer));
}
void FakeHost::RefreshPanel() {
    calls.push_back("RefreshPanel");
}
void FakeHost::RepaintPanel() {
    calls.push_back("RepaintPanel");
}
void FakeHost::UpdateLayerCount() {
    calls.push_back("UpdateLayerCount");
}
void FakeHost::EnableUndoButton(bool enable) {
    calls.push_back("EnableUndoButton " + B(enable));
}
void FakeHost::EnableRedoButton(bool enable) {
    calls.push_back("EnableRedoButton " + B(enable));
}
RectI FakeHost::ToolBarRect() {
    return toolBarRect;
}
void FakeHost::SelectFilterEntry(int index) {
    calls.push_back("SelectFilterEntry " + I(index));
    filterIndex = index;
}
std::string FakeHost::FilterEntryText() {
    // The starting index of -1 or one past the end gives an empty text; SelectFilterEntry stores
    // its index unchecked.
    if (filterIndex < 0 || filterIndex >= static_cast<int>(filterEntries.size())) return {};
    return filterEntries[static_cast<std::size_t>(filterIndex)];
}
void FakeHost::EnableFilterList(bool enable) {
    calls.push_back("EnableFilterList " + B(enable));
    filterListEnabled = enable;
}
int FakeHost::RunFilterDialog(CDornDoc& doc, std::string_view name, std::string_view method) {
    calls.push_back("RunFilterDialog " + std::string(name) + "|" + std::string(method));
    return filterDialog ? filterDialog(doc, name, method) : kIdCancel;
}
