// The text entry dialog: a multi-line text with face, size, style, effects, width ratio, line spacing,
// alignment and colour, and a live preview. The document's text command runs it and reads it back.
#pragma once
#include <QDialog>
#include <string>

#include "document/dorndoc.h"
#include "panels/dialog_builder.h"

class CMainFrame;
class CShadeIconButton;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;

inline constexpr int IDD_TEXT_INPUT = 1083;
inline constexpr int IDC_TEXT_EDIT = 1242;
inline constexpr int IDC_FONT_FACE_COMBO = 1211;
inline constexpr int IDC_FONT_SIZE_COMBO = 1232;
inline constexpr int IDC_FONT_STYLE_COMBO = 1235;
inline constexpr int IDC_WIDTH_RATIO_COMBO = 1209;
inline constexpr int IDC_LINE_SPACING_COMBO = 4106;
inline constexpr int IDC_STRIKEOUT_CHECK = 1160;
inline constexpr int IDC_UNDERLINE_CHECK = 1171;
inline constexpr int IDC_TEXT_STATIC = 5000;
inline constexpr int IDC_ALIGN_LEFT = 5630;
inline constexpr int IDC_ALIGN_CENTRE = 5632;
inline constexpr int IDC_ALIGN_RIGHT = 5631;
inline constexpr int IDI_TOOL_MOVE = 2546;

class CDlg_TextInput : public QDialog {
    Q_OBJECT
  public:
    static constexpr int IDC_TEXT_OK = 5135;
    static constexpr int IDC_TEXT_CANCEL = 5136;
    // The dialog's client size: 389 x 193 dialog units.
    static constexpr int kWidth = dlg::DialogUnitsToPixelsX(389), kHeight = dlg::DialogUnitsToPixelsY(193);
    static constexpr QRect kSwatch{530, 110, 30, 30};     // (530, 110)-(560, 140)
    static constexpr QRect kPreview{380, 105, 130, 120};  // (380, 105)-(510, 225)
    static constexpr QRect kPreviewText{381, 106, 128, 118};

    explicit CDlg_TextInput(CMainFrame* frame, QWidget* parent = nullptr);

    // Set by the caller before OnInitDialog: the text ("\r\n" or "\n" between lines) and colour.
    void SetText(std::u16string_view text);
    COLORREF m_clrText = 0;

    // The exchanged fields, as the controls hold them after the last change.
    std::u16string m_szText;  // "\r\n" between lines, at most 699 units
    int m_nTextLength = 0;
    QString m_strSize, m_strFace, m_strStyle, m_strLineSpacing, m_strWidthRatio;
    int m_bStrikeOut = 0, m_bUnderline = 0;
    int m_nAlign = 0;

    void OnInitDialog();
    void OnTextChanged();
    void OnSizeEdited(const QString& text);
    void OnAlign(int align);
    void OnSwatchClick();
    void OnOK();
    // Reads the controls into the fields.
    void UpdateData();
    FontSpec PreviewFont() const;

    QPlainTextEdit* TextEdit() const;
    QComboBox* Combo(int id) const;
    QCheckBox* Check(int id) const;
    CShadeIconButton* Button(int id) const;
    std::vector<QWidget*> Controls(int id) const { return m_controls.controls(id); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void FillCombo(int id, const QStringList& entries);
    void ShowAlignment();

    CMainFrame* m_pFrame;
    dlg::ControlSet m_controls;
    QString m_strEditText;  // the edit's accepted text ("\n" between lines)
    bool m_bInit = false;
};

// The document's text dialog: fills the request from the dialog after OK.
bool RunTextDialog(CMainFrame& frame, CDornDoc& doc, CDornDoc::TextDialogRequest& request);
// Sets and clears the document's text and calendar dialog hooks.
void InstallTextDialogs(CMainFrame& frame);
void RemoveTextDialogs();
