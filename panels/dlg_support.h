// What the document dialogs share: placement under the tool bar, the frame's fonts, the active-document
// rule, quiet control updates, the outline-timer pause around a preview and the limit messages.
#pragma once
#include <QString>

#include "panels/dialog_builder.h"

class CDornDoc;
class CMainFrame;
class QDialog;
class QLineEdit;
class QSlider;
class QWidget;

namespace dlg {

// The main frame's interface fonts (none without a frame).
DialogFonts FrameFonts(CMainFrame* frame);
// Gives the dialog its fixed client size and puts it at main-frame client x and m_nPopupY.
void PlaceUnderToolBar(QDialog& dialog, CMainFrame* frame, int x, int width, int height);
// The document when its window is the active one and has a view; null otherwise.
CDornDoc* ActiveDocument(CDornDoc* doc);
// Sets a control without the change notices Qt sends for code's own changes.
void SetTextSilently(QLineEdit* edit, const QString& text);
void SetValueSilently(QSlider* slider, int value);
// The leading integer of at most `maxChars` characters of the edit (text that is no number reads 0).
int ReadEditInt(const QLineEdit* edit, int maxChars);

// Tells the user a typed value lies outside minimum..maximum, or a text is longer than maxChars; the
// dialog stays open and nothing is written.
void ReportRange(CMainFrame* frame, QWidget* parent, int minimum, int maximum);
void ReportLength(CMainFrame* frame, QWidget* parent, int maxChars);
QString RangeMessage(int minimum, int maximum);
QString LengthMessage(int maxChars);

// Stops the view's selection outline for the life of the object when the document has a selection,
// and restarts it at `restartMs` afterwards.
class OutlinePause {
  public:
    OutlinePause(CDornDoc& doc, int restartMs);
    ~OutlinePause();
    OutlinePause(const OutlinePause&) = delete;
    OutlinePause& operator=(const OutlinePause&) = delete;

  private:
    CDornDoc& m_doc;
    int m_ms;
    bool m_paused;
};

}  // namespace dlg
