// The channel view: the document's picture and its red, green and blue channels as four rows of
// thumbnails; a click on a row puts that picture into layer 0, fully opaque.
#pragma once
#include <QDialog>
#include <QImage>
#include <array>

#include "panels/dialog_builder.h"

class CDornDoc;
class CMainFrame;
class Plaxon;
struct DocumentDialogRequest;

inline constexpr int IDD_CHANNEL_VIEW = 1050;
inline constexpr int IDC_CHANNEL_ROW_BUTTON = 200;  // 200..203
inline constexpr int IDC_CHANNEL_ROW_LABEL = 210;   // 210..213

class CDlg_ChannelView : public QDialog {
    Q_OBJECT
  public:
    CDlg_ChannelView(CMainFrame* frame, CDornDoc* doc, DocumentDialogRequest& request,
                     QWidget* parent = nullptr);
    void OnInitDialog();
    // Copies the image into the document's engine image and from there into layer 0, whose alpha becomes
    // 255. Only a raster slot 0 of the canvas's size and depth, and an image of that size and depth, are
    // written; false (nothing changed) otherwise.
    bool TakeChannel(const Plaxon* image);
    // A click at client (x, y): the row under it is selected and its picture taken.
    void OnClick(int x, int y);

    int m_nSelectedRow = 0;  // framed black before the first click
    int m_nViewMode = 0;     // 0: RGB, the only mode offered
    const dlg::ControlSet& Controls() const { return m_controls; }
    // The cached 50 x 50 thumbnails: the picture, then red, green, blue.
    const std::array<QImage, 4>& Thumbnails() const { return m_thumbs; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void BuildThumbnails();
    CMainFrame* m_pFrame;
    CDornDoc* m_pDoc;
    DocumentDialogRequest& m_request;
    dlg::ControlSet m_controls;
    std::array<QImage, 4> m_thumbs;
    bool m_bThumbsBuilt = false;
};
