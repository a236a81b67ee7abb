// The Open dialog's preview window for native and PSD files: the picture is decoded before the window
// runs and painted at every paint; the caption gives its size. It closes on a click, or by its timer
// when the user's option asks for it.
#pragma once
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>

class CMainFrame;
class QFrame;

inline constexpr int IDD_PREVIEW = 4003;
inline constexpr int IDC_PREVIEW_PLACEHOLDER = 3999;
inline constexpr int kPreviewAutoCloseMs = 1200;

// Where a w x h PSD picture goes in a placeholder of pw x ph: the largest proportional size inside it,
// at its top-left corner.
QSize FitPsdPreview(int w, int h, int pw, int ph);

class CDlg_PreView : public QDialog {
    Q_OBJECT
  public:
    explicit CDlg_PreView(CMainFrame* frame, QWidget* parent = nullptr);

    bool m_bNative = false;
    bool m_bPsd = false;
    int m_nFileVersion = 0;
    QString m_strPath;

    // Places the window, decodes the picture the flags ask for, and starts the timer when the option
    // is on.
    void OnInitDialog();
    // The timer or a click: closes as OK.
    void OnTimer();

    QTimer& Timer() { return m_timer; }
    const QImage& Picture() const { return m_picture; }
    // Where the picture is drawn (client pixels).
    QRect PictureRect() const { return QRect(m_at, m_picture.size()); }
    QFrame* Placeholder() const { return m_pPlaceholder; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void DecodeNative();
    void DecodePsd();

    CMainFrame* m_pFrame;
    QFrame* m_pPlaceholder = nullptr;
    QImage m_picture;
    QPoint m_at;
    QTimer m_timer;
};

// The preview as the program's Open dialogs show it (the hook for SetFilePreviewHook).
void RunFilePreview(const QString& path, bool native);
