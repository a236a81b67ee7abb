// The splash shown for a moment at start, the About box and their pictures (our own drawings).
#pragma once
#include <QDialog>
#include <QImage>

class QLabel;
class QTimer;

class CDlg_Splash : public QDialog {
    Q_OBJECT
  public:
    explicit CDlg_Splash(QWidget* parent = nullptr);
    int m_nDisplayMs = 700;
    // Timer 1 ran out: the splash ends with OK.
    void OnTimer();
    QTimer* Timer() const { return m_pTimer; }

  protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer* m_pTimer;
    QImage m_picture;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    CAboutDlg(int versionCode, const QFont& labelFont, QWidget* parent = nullptr);
    QLabel* VersionLabel() const { return m_pVersion; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* m_pVersion;
    QImage m_picture;
};

// Pictures 2109 (splash) and 1131 (About), drawn by the program.
QImage MakeSplashPicture();
QImage MakeAboutPicture();
