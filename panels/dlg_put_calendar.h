// The calendar dialog: a year and month shown as a text grid, with face, size, style and colour; its OK
// renders the month into a new layer of the active document.
#pragma once
#include <QDate>
#include <QDialog>
#include <functional>
#include <string>

#include "panels/dialog_builder.h"
#include "panels/month_text.h"
#include "platform/core/text_rasterizer.h"

class CDornDoc;
class CMainFrame;
class CShadeIconButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

inline constexpr int IDD_PUT_CALENDAR = 3397;
inline constexpr int IDC_CAL_YEAR_EDIT = 3343;
inline constexpr int IDC_CAL_YEAR_SPIN = 3351;
inline constexpr int IDC_CAL_MONTH_EDIT = 3347;
inline constexpr int IDC_CAL_MONTH_SPIN = 3354;
inline constexpr int IDC_CAL_PREVIEW = 1153;
inline constexpr int IDC_CAL_OK = 5321;
inline constexpr int IDC_CAL_CANCEL = 5322;

// What OK hands CDornDoc::BuildCalendarLayer, in its order.
struct CalendarLayerArgs {
    int year = 0, month = 0, first = 0, days = 0, layer = 0, x = 0, y = 0;
    FontSpec font;
    std::u16string monthText;
    int existing = 0;
    COLORREF colour = 0;
    int height = 0;
};

class CDlg_PutCalendar : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kWidth = 520, kHeight = 190;
    static constexpr QRect kSwatch{353, 120, 20, 20};  // (353, 120)-(373, 140)

    // Today's date; tests replace it.
    static inline std::function<QDate()> s_today = [] { return QDate::currentDate(); };

    explicit CDlg_PutCalendar(CMainFrame* frame, QWidget* parent = nullptr);

    // The exchanged fields.
    QString m_strYear, m_strMonth, m_strSize = QStringLiteral("12"), m_strFace,
                                   m_strStyle = QStringLiteral("Regular");
    COLORREF m_clrText = 0;
    MonthText m_month;  // the grid shown, with the weekday of the 1st and the day count

    // Renders the calendar; by default CDornDoc::BuildCalendarLayer. Tests watch the arguments here.
    std::function<void(CDornDoc&, const CalendarLayerArgs&)> m_build;

    void OnInitDialog();
    void UpdateData();
    // Rebuilds the grid from the year and month texts and shows it.
    void BuildMonthText();
    // Spin notification: delta 0 or less counts up. The year never goes below 1; the month wraps.
    void OnSpin(int spinId, int delta);
    void OnSwatchClick();
    void OnOK();
    void OnCancel();
    FontSpec CalendarFont() const;
    int FontHeight() const;

    QLineEdit* Edit(int id) const;
    QComboBox* Combo(int id) const;
    QPlainTextEdit* Preview() const;
    CShadeIconButton* Button(int id) const;
    std::vector<QWidget*> Controls(int id) const { return m_controls.controls(id); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void reject() override;

  private:
    CMainFrame* m_pFrame;
    dlg::ControlSet m_controls;
    bool m_bInit = false;
};

// Runs the calendar dialog for the document's command; true when OK built the calendar.
bool RunCalendarDialog(CMainFrame& frame, CDornDoc& doc);
