// The image-size and canvas-size dialogs. They only ask for numbers: OK writes the main frame's
// request fields (m_nReqWidth, m_nReqHeight, m_nReqAnchor) and the command resizes afterwards.
#pragma once
#include <QDialog>
#include <array>

#include "document/document_host.h"
#include "panels/dialog_builder.h"

class CDornDoc;
class CMainFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class CShadeIconButton;

// Resource ids of the two dialogs and their controls.
inline constexpr int IDD_IMAGE_SIZE = 1014;
inline constexpr int IDD_CANVAS_SIZE = 3368;
inline constexpr int IDC_SIZE_WIDTH = 2015;
inline constexpr int IDC_SIZE_HEIGHT = 2019;
inline constexpr int IDC_SIZE_WIDTH_PCT = 2022;
inline constexpr int IDC_SIZE_HEIGHT_PCT = 2023;
inline constexpr int IDC_SIZE_WIDTH_SPIN = 1176;
inline constexpr int IDC_SIZE_HEIGHT_SPIN = 1175;
inline constexpr int IDC_SIZE_WIDTH_PCT_SPIN = 1177;
inline constexpr int IDC_SIZE_HEIGHT_PCT_SPIN = 1178;
inline constexpr int IDC_IMAGE_SIZE_OK = 5130;
inline constexpr int IDC_IMAGE_SIZE_CANCEL = 5131;
inline constexpr int IDC_IMAGE_SIZE_RATIO = 5132;
inline constexpr int IDC_IMAGE_SIZE_RATIO_LABEL = 5133;
inline constexpr int IDC_SIZE_STATIC = 5000;
inline constexpr int IDC_CANVAS_SIZE_OK = 5271;
inline constexpr int IDC_CANVAS_SIZE_CANCEL = 5272;
inline constexpr int IDC_CANVAS_ANCHOR_FIRST = 5273;  // anchors 0..8, row by row
inline constexpr int IDC_CANVAS_CURRENT_SIZE = 3010;

// Runs the image-size or canvas-size dialog (by request.dialog) modally through the frame's UI
// services; kIdOk when it was accepted, else kIdCancel.
int RunSizeDialog(CMainFrame& frame, CDornDoc& doc, DocumentDialogRequest& request);

class CDlg_ImageSize : public QDialog {
    Q_OBJECT
  public:
    explicit CDlg_ImageSize(CMainFrame* frame, QWidget* parent = nullptr);

    int W0 = 0, H0 = 0;  // the canvas size, set before OnInitDialog
    int newW = 0, newH = 0;
    int pctW = 100, pctH = 100;
    std::uint8_t bLockRatio = 1;

    // Builds the controls and starts from W0 x H0.
    void OnInitDialog();
    // Width, height and both per cents back to the starting size.
    void Reset();
    void OnWidthChanged();
    void OnHeightChanged();
    void OnWidthPercentChanged();
    void OnHeightPercentChanged();
    // A spin notification of one of the four spins; delta 0 or less counts up.
    void OnSpin(int spinId, int delta);
    void OnRatioButton();
    void OnOK();

    QLineEdit* Edit(int id) const;
    QPushButton* Button(int id) const;
    std::vector<QWidget*> Controls(int id) const { return m_controls.controls(id); }
    QLabel* RatioLabel() const;

  private:
    void WriteInt(int id, int value);
    int ReadInt(int id) const;

    CMainFrame* m_pFrame;
    dlg::ControlSet m_controls;
};

class CDlg_CanvasSize : public QDialog {
    Q_OBJECT
  public:
    explicit CDlg_CanvasSize(CMainFrame* frame, QWidget* parent = nullptr);

    int W0 = 0, H0 = 0;  // the canvas size, set before OnInitDialog
    int nAnchor = 4;     // row-major 3 x 3, 0 top left, 4 centre
    int newW = 0, newH = 0;

    void OnInitDialog();
    void OnWidthChanged();
    // Delta 0 or less counts up; never below the current size.
    void OnSpin(int spinId, int delta);
    void OnAnchor(int index);
    void OnOK();

    QLineEdit* Edit(int id) const;
    QPushButton* Button(int id) const;
    CShadeIconButton* AnchorButton(int index) const;
    std::vector<QWidget*> Controls(int id) const { return m_controls.controls(id); }
    QLabel* SizeLabel() const;

  private:
    void WriteInt(int id, int value);
    int ReadInt(int id) const;
    void ShowAnchor();

    CMainFrame* m_pFrame;
    dlg::ControlSet m_controls;
};
