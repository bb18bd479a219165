#include "wallpaper_view.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>
#include <cstring>
#include <limits>

#include "frame_copy.h"
#include "shared_start.h"

namespace flurvane::plasma {

// The item's starts and sizes, for QT_LOGGING_RULES="flurvane.wallpaper.debug=true".
Q_LOGGING_CATEGORY(lcWallpaper, "flurvane.wallpaper", QtWarningMsg)

namespace {

// Surfaces beyond this many pixels a side are not made (no screen has one).
constexpr int kLargestSide = 16384;
constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
// When a frame is waiting to be shown, the repaint is asked for again after
// this long, should the window show no frame; no new frame is drawn before.
constexpr int kSwapPatienceMs = 100;

}  // namespace

WallpaperView::WallpaperView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setFlag(ItemHasContents, true);
    // Black until the first frame, opaque, and never filtered: the picture
    // has exactly the item's device pixels.
    setRenderTarget(QQuickPaintedItem::Image);
    setOpaquePainting(true);
    setFillColor(Qt::black);
    setAntialiasing(false);
    setSmooth(false);
    setMipmap(false);

    SharedStart& shared = SharedStart::Instance();
    stream_ = shared.NextStream();
    pacer_.emplace(clock_, pacerRate_);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &WallpaperView::OnTimer);
    connect(&shared, &SharedStart::stepsReady, this, [this] {
        StartSaver();
        Tick();
    });
    connect(&shared, &SharedStart::settingsChanged, this, [this] {
        StartSaver();
        Tick();
    });
    connect(&shared, &SharedStart::rateChanged, this, [this] {
        FollowRate();
        Tick();
    });
    connect(this, &QQuickItem::visibleChanged, this, &WallpaperView::Tick);
}

WallpaperView::~WallpaperView() {
    qCDebug(lcWallpaper) << "item" << stream_ << "ends after" << FramesDrawn() << "frames";
    timer_.stop();
    if (watched_) watched_->removeEventFilter(this);
    if (run_) run_->End();
    run_.reset();
}

void WallpaperView::WatchWindow(QQuickWindow* window) {
    if (watched_ == window) return;
    if (watched_) {
        watched_->removeEventFilter(this);
        disconnect(watched_, nullptr, this, nullptr);
    }
    watched_ = window;
    if (window == nullptr) return;
    window->installEventFilter(this);
    // The scene graph showed a frame (signalled on its render thread): the
    // next may be drawn when the pacer's slot comes.
    connect(window, &QQuickWindow::frameSwapped, this, [this] { if (!timer_.isActive() || waitingForSwap_) Tick(); },
            Qt::QueuedConnection);
    connect(window, &QWindow::visibleChanged, this, &WallpaperView::Tick, Qt::QueuedConnection);
    // Another screen may have another scale.
    connect(window, &QWindow::screenChanged, this, &WallpaperView::Tick, Qt::QueuedConnection);
}

void WallpaperView::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemSceneChange) {
        WatchWindow(value.window);
        QMetaObject::invokeMethod(this, &WallpaperView::Tick, Qt::QueuedConnection);
    }
    QQuickPaintedItem::itemChange(change, value);
}

bool WallpaperView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ScreenChangeInternal:
            QMetaObject::invokeMethod(this, &WallpaperView::Tick, Qt::QueuedConnection);
            break;
        default: break;
    }
    return QQuickPaintedItem::eventFilter(watched, event);
}

void WallpaperView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) QMetaObject::invokeMethod(this, &WallpaperView::Tick, Qt::QueuedConnection);
}

bool WallpaperView::Active() const {
    QQuickWindow* w = window();
    if (w == nullptr || !w->isVisible() || !w->isExposed() || !isVisible()) return false;
    if (width() <= 0 || height() <= 0) return false;
    // The battery rule's "still": the frame shown stays.
    if (SharedStart::Instance().FramesPerSecond() <= 0) return false;
    const auto& hold = SharedStart::Instance().Options().HoldFrame;
    return !(hold && run_ && run_->FramesDrawn() >= *hold);
}

void WallpaperView::Blacken() {
    if (!pixels_.Empty()) std::memset(pixels_.Data(), 0, pixels_.Size());
    if (!picture_.isNull()) picture_.fill(Qt::black);
    update();
}

void WallpaperView::FollowSize() {
    const qreal ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
    const double w = std::round(width() * ratio);
    const double h = std::round(height() * ratio);
    const QSize size(w >= 1 && w <= kLargestSide ? static_cast<int>(w) : 0,
                     h >= 1 && h <= kLargestSide ? static_cast<int>(h) : 0);
    if (size == deviceSize_) return;
    qCDebug(lcWallpaper) << "item" << stream_ << "device size" << size << "ratio" << ratio << "frames drawn"
                         << FramesDrawn();
    deviceSize_ = size;
    pixels_ = PixelBuffer();
    picture_ = QImage();
    if (!size.isEmpty()) {
        setTextureSize(size);
        pixels_ = PixelBuffer(static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4);
        if (!pixels_.Empty()) picture_ = QImage(size, QImage::Format_RGB32);
        if (!picture_.isNull()) picture_.setDevicePixelRatio(ratio);
        if (pixels_.Empty() || picture_.isNull()) {
            SharedStart::Instance().SayOnce(
                "memory", QStringLiteral("no memory for a %1x%2 picture; the background stays black")
                              .arg(size.width())
                              .arg(size.height()));
            pixels_ = PixelBuffer();
            picture_ = QImage();
        }
    }
    Blacken();
    if (!run_) return;
    if (picture_.isNull()) {
        run_->Resize(nullptr, 0, 0, 0);
    } else {
        run_->Resize(pixels_.Data(), size.width(), size.height(), size.width() * 4);
    }
}

void WallpaperView::StartSaver() {
    SharedStart& shared = SharedStart::Instance();
    if (!shared.Steps()) return;
    if (run_) run_->End();
    run_.reset();
    FollowSize();
    Blacken();
    // A new saver starts the item's stream afresh, as a new saver process
    // would with the new settings.
    random_ = Random::Stream(stream_);
    run_ = std::make_unique<SaverRun>(random_);
    if (!picture_.isNull()) run_->Resize(pixels_.Data(), deviceSize_.width(), deviceSize_.height(), deviceSize_.width() * 4);
    SaverRunOptions options = shared.Options();
    options.Pacer = nullptr;  // the scene graph's frames and this item's pacer set the rate
    run_->Start(shared.CurrentSettings(), *shared.Steps(), options);
    FollowRate();
    qCDebug(lcWallpaper) << "item" << stream_ << "starts a saver at" << deviceSize_ << "time step" << shared.Steps()->TimeStep;
    pacer_->Reset();
    waitingForSwap_ = false;
    emit runningChanged();
}

int WallpaperView::FramesPerSecond() const {
    const int rate = SharedStart::Instance().FramesPerSecond();
    return rate <= 0 ? 0 : pacerRate_;
}

void WallpaperView::FollowRate() {
    const int rate = SharedStart::Instance().FramesPerSecond();
    emit rateChanged();
    if (rate <= 0) return;  // nothing is drawn; the rate stays until power comes back
    if (run_ && run_->FramesPerSecond() != rate) run_->SetFramesPerSecond(rate);
    if (rate != pacerRate_) {
        pacerRate_ = rate;
        pacer_.emplace(clock_, rate);
    }
}

void WallpaperView::OnTimer() {
    // A frame drawn and not yet shown: no new one before the window shows
    // it (a covered window may show none for long). The request is made
    // again, should the scene graph have let it pass.
    if (waitingForSwap_) {
        if (!Active()) {
            waitingForSwap_ = false;
            return;
        }
        update();
        timer_.start(kSwapPatienceMs);
        return;
    }
    Tick();
}

void WallpaperView::Tick() {
    if (!Active()) {
        timer_.stop();
        waitingForSwap_ = false;
        return;
    }
    FollowSize();
    // The steps were there before this item (a fixed step, or a later item).
    if (!run_) StartSaver();
    if (!run_ || !run_->Running()) return;
    const std::int64_t period = 1'000'000'000 / std::max(1, pacerRate_);
    const std::int64_t now = clock_.NowNanoseconds();
    // A frame a little early for its slot still takes it.
    const std::int64_t due = pacer_->NextSlotTime(now) - period / 4;
    if (due > now) {
        timer_.start(static_cast<int>((due - now + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond));
        return;
    }
    pacer_->TakeSlot(now);
    waitingForSwap_ = false;
    run_->Frame(*this);
    emit framesDrawnChanged();
    if (!Active()) {  // the held frame: the last one drawn stays
        timer_.stop();
        return;
    }
    // A frame to show: the next comes after the window shows it. Nothing to
    // show: the next comes by the clock.
    timer_.start(waitingForSwap_ ? kSwapPatienceMs
                                 : static_cast<int>((period + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond));
}

bool WallpaperView::Present(const FrameChanges& changes) {
    if (picture_.isNull()) return false;
    const PictureRows rows{picture_.bits(), picture_.width(), picture_.height(), picture_.bytesPerLine()};
    const PixelRect changed =
        CopyFrameRects(changes.Pixels(), changes.Width(), changes.Height(), changes.RowBytes(), changes.Send(), rows);
    if (changed.Empty()) return true;
    const QRect device(changed.X, changed.Y, changed.Width, changed.Height);
    // The item's own coordinates, widened to whole units so that every
    // changed device pixel is repainted.
    const qreal ratio = deviceSize_.width() > 0 && width() > 0 ? deviceSize_.width() / width() : 1.0;
    update(QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio, device.height() / ratio)
               .toAlignedRect());
    waitingForSwap_ = true;
    return true;
}

void WallpaperView::paint(QPainter* painter) {
    // On the render thread while the GUI thread waits (the scene graph's
    // sync): the picture is not being written. The node has filled the
    // repainted part with black and clipped to it; the picture goes there
    // in device pixels, 1:1.
    if (picture_.isNull()) return;
    // The picture carries the device pixel ratio, so at the item's origin in
    // item units it covers the item with one picture pixel per device pixel,
    // whether the painter draws into a texture of the device size (the
    // default scene graph) or into a device-pixel buffer (the software one).
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPointF(0, 0), picture_);
    painter->restore();
}

}  // namespace flurvane::plasma
