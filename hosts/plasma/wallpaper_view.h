#pragma once
// The wallpaper item: one saver drawn into one Qt Quick item, the desktop's
// or the lock screen's background on one screen.
//
// The item owns its driver (SaverRun), the surface memory in device pixels
// (the item's size times the window's device pixel ratio, so the frame is
// shown 1:1 at any scale) and the picture the scene graph shows. Each frame
// copies only the rectangles that changed into that picture and marks only
// their bounds dirty, so only those rows are uploaded to the texture. Frames
// follow the scene graph's: after each frame the window shows, the core's
// pacer says whether the next may be drawn now or when; while the window is
// not exposed or the item not visible, nothing is drawn and no timer runs.
// Until the shared speed measurement is done the item is black.

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>

#include <memory>
#include <optional>

#include "base/random.h"
#include "pixel_buffer.h"
#include "posix_clocks.h"
#include "saver/frame_pacer.h"
#include "saver/saver_run.h"

namespace flurvane::plasma {

class WallpaperView : public QQuickPaintedItem, private FramePresenter {
    Q_OBJECT
    // Frames drawn by this item's current saver, for tests and diagnostics.
    Q_PROPERTY(qint64 framesDrawn READ FramesDrawn NOTIFY framesDrawnChanged)
    // True once the saver runs (the speed is measured and a surface exists).
    Q_PROPERTY(bool running READ IsRunning NOTIFY runningChanged)
    // The frames a second it draws: 60, or the battery rule's rate.
    Q_PROPERTY(int framesPerSecond READ FramesPerSecond NOTIFY rateChanged)
public:
    explicit WallpaperView(QQuickItem* parent = nullptr);
    ~WallpaperView() override;

    void paint(QPainter* painter) override;

    qint64 FramesDrawn() const { return run_ ? run_->FramesDrawn() : 0; }
    bool IsRunning() const { return run_ != nullptr; }
    int FramesPerSecond() const;

signals:
    void framesDrawnChanged();
    void runningChanged();
    void rateChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Present(const FrameChanges& changes) override;
    // Whether frames may be drawn now: a window shown and exposed, the item
    // visible with a size, the held frame not reached.
    bool Active() const;
    // The next step of the frame loop: draw when the pacer's slot has come,
    // else wait for it on the timer; stop when not active.
    void Tick();
    void OnTimer();
    // The surface and picture for the current device size, when it changed.
    void FollowSize();
    // A new saver on the current surface, from the shared steps and the
    // settings the file holds now (at the start and after each change).
    void StartSaver();
    void Blacken();
    // The driver's and the pacer's rate from the battery rule.
    void FollowRate();
    void WatchWindow(QQuickWindow* window);

    Random random_;
    std::unique_ptr<SaverRun> run_;
    PixelBuffer pixels_;
    QImage picture_;  // what is shown, top-down, opaque
    QSize deviceSize_;
    PosixPacerClock clock_;
    std::optional<FramePacer> pacer_;
    int pacerRate_ = kFramesPerSecond;
    QTimer timer_;
    QPointer<QQuickWindow> watched_;
    std::uint32_t stream_ = 0;
    bool waitingForSwap_ = false;
};

}  // namespace flurvane::plasma
