/*
 * Draws two pictures in code and shows each as the whole face of a fixed-size dialog. Both
 * pictures come from one painter routine that scales its shapes to the requested size, and each
 * dialog takes its own size from the finished image. The splash closes itself through a
 * single-shot timer started when it is shown, or earlier on a left click; the About box waits for
 * its button or a left click. Every one of these ways out ends in accept(), so the dialog result
 * is the same.
 */
#include "shell/splash_dlg.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include "res/command_ids.h"
#include "shell/version.h"

namespace {

// Positions are fractions of `w` and `h`, so the drawing keeps its layout at other sizes; only the
// 24 pixel right margin and the pen width are fixed.
QImage MakePicture(int w, int h, const QColor& top, const QColor& bottom, const QString& line) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    // A quill: a long feather stroke across the picture.
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath feather;
    // The first curve runs up one edge to the tip and the second returns to the start, which
    // closes the shape for fillPath. At 420 by 260 it starts near (76, 203) and its tip is near
    // (260, 31).
    feather.moveTo(w * 0.18, h * 0.78);
    feather.cubicTo(w * 0.30, h * 0.35, w * 0.50, h * 0.20, w * 0.62, h * 0.12);
    feather.cubicTo(w * 0.55, h * 0.32, w * 0.40, h * 0.55, w * 0.18, h * 0.78);
    p.fillPath(feather, QColor(255, 255, 255, 180));
    p.setPen(QPen(QColor(40, 60, 70), 2));
    p.drawLine(QPointF(w * 0.18, h * 0.78), QPointF(w * 0.60, h * 0.14));
    QFont f(QStringLiteral("NanumGothic"));
    // Integer division: a height of 260 gives 37 pixel letters here and 13 pixel letters for the
    // smaller line below.
    f.setPixelSize(h / 7);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(30, 45, 60));
    p.drawText(QRect(0, static_cast<int>(h * 0.55), w - 24, h / 5), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Quillmere"));
    f.setPixelSize(h / 20);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, static_cast<int>(h * 0.75), w - 24, h / 10), Qt::AlignRight | Qt::AlignVCenter, line);
    return img;
}

}  // namespace

QImage MakeSplashPicture() {
    return MakePicture(420, 260, QColor(200, 240, 220), QColor(120, 180, 200),
                       QStringLiteral("Quillmere 3.7"));
}

QImage MakeAboutPicture() {
    return MakePicture(480, 320, QColor(230, 245, 235), QColor(160, 200, 210),
                       QStringLiteral("Quillmere Applications"));
}

CDlg_Splash::CDlg_Splash(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_pTimer(new QTimer(this)),
      m_picture(MakeSplashPicture()) {
    setFixedSize(m_picture.size());
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &CDlg_Splash::OnTimer);
}

// The time counts from showing, not from construction, so `m_nDisplayMs` can still be changed
// before the dialog is shown.
void CDlg_Splash::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_pTimer->start(m_nDisplayMs);
}

void CDlg_Splash::OnTimer() {
    m_pTimer->stop();
    accept();
}

void CDlg_Splash::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) accept();
}

void CDlg_Splash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}

CAboutDlg::CAboutDlg(int versionCode, const QFont& labelFont, QWidget* parent)
    : QDialog(parent), m_picture(MakeAboutPicture()) {
    setWindowTitle(QString::fromUtf8("'Quillmere'에 관하여"));
    setFixedSize(m_picture.size());
    auto* ok = new QPushButton(QString::fromUtf8("확인"), this);
    ok->setObjectName(QStringLiteral("about_ok_%1").arg(IDC_ABOUT_OK));
    // A QRect made from two points includes both corners, so this button is 60 by 23 pixels, not
    // 59 by 22.
    ok->setGeometry(QRect(QPoint(400, 40), QPoint(459, 62)));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    m_pVersion = new QLabel(QString::fromStdString(VersionLabelText(versionCode)), this);
    m_pVersion->setObjectName(QStringLiteral("version_%1").arg(IDC_VERSION_LABEL));
    m_pVersion->setAlignment(Qt::AlignCenter);
    m_pVersion->setFont(labelFont);
    m_pVersion->setGeometry(QRect(QPoint(370, 288), QPoint(454, 300)));
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) accept();
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}
