// A dialog whose background is a bitmap: repeated from the top-left corner, centred, or stretched over
// the whole client area. Parts of the dialog that paint themselves (a video area) can be left out.
#pragma once
#include <QDialog>
#include <QImage>
#include <QRegion>

class BitmapBackgroundDialog : public QDialog {
    Q_OBJECT
  public:
    enum Mode : int { kTiled = 0, kCentred = 1, kStretched = 2 };

    // `templateId` names the dialog's layout; the dialog starts tiled with no bitmap.
    BitmapBackgroundDialog(int templateId, QWidget* parent = nullptr);

    int TemplateId() const { return m_templateId; }
    // Only the three modes are taken; any other value leaves the mode as it was.
    void SetBackgroundMode(int mode);
    int BackgroundMode() const { return m_mode; }
    // A null image leaves the default background.
    void SetBackgroundBitmap(const QImage& bitmap);
    const QImage& BackgroundBitmap() const { return m_bitmap; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Client-area region the background must not paint over; empty by default.
    virtual QRegion BackgroundExclusion() const { return QRegion(); }

  private:
    int m_templateId;
    int m_mode = kTiled;
    QImage m_bitmap;
};
