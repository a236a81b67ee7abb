// The movie maker's two owner-drawn areas: the preview, which shows the current picture or video frame
// stretched over its rectangle, and the zoom pad, a white box that shows the status text and the zoom
// mark of the selected line.
#pragma once
#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

class Plaxon;

// A picture of the engine as a top-down 32-bit image (palettes expanded); null when it has no pixels.
QImage PlaxonToImage(const Plaxon& picture);

class MoviePreviewWidget : public QWidget {
    Q_OBJECT
  public:
    explicit MoviePreviewWidget(QWidget* parent = nullptr);
    void SetFrame(const QImage& frame);
    void Clear();
    const QImage& Frame() const { return m_frame; }

  signals:
    void frameShown();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_frame;
};

class ZoomPadWidget : public QWidget {
    Q_OBJECT
  public:
    explicit ZoomPadWidget(QWidget* parent = nullptr);
    void SetStatusText(const QString& text);
    const QString& StatusText() const { return m_status; }
    // Where the 10 x 10 mark goes for a pad of the given size; none draws no mark.
    std::function<std::optional<QPoint>(int width, int height)> markAt;
    std::function<void()> clicked;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QString m_status;
};
