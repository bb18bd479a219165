#include "zoom_outline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace flurvane::qt {

namespace {

constexpr int kEdgeThickness = 2;

}  // namespace

ZoomOutline::ZoomOutline() {
    for (auto& edge : edges_) {
        edge = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                                                      Qt::X11BypassWindowManagerHint |
                                                      Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        edge->setAttribute(Qt::WA_ShowWithoutActivating);
        edge->setAttribute(Qt::WA_TransparentForMouseEvents);
        edge->setAutoFillBackground(true);
        QPalette palette = edge->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 128));
        edge->setPalette(palette);
    }
}

ZoomOutline::~ZoomOutline() = default;

void ZoomOutline::Place(const ScreenRect& rect) {
    const int left = std::min(rect.Left, rect.Right);
    const int top = std::min(rect.Top, rect.Bottom);
    // A zero-size rectangle still shows as a small square.
    const int w = std::max(std::abs(rect.Right - rect.Left), kEdgeThickness);
    const int h = std::max(std::abs(rect.Bottom - rect.Top), kEdgeThickness);
    edges_[0]->setGeometry(left, top, w, kEdgeThickness);                            // top
    edges_[1]->setGeometry(left, top + h - kEdgeThickness, w, kEdgeThickness);       // bottom
    edges_[2]->setGeometry(left, top, kEdgeThickness, h);                            // left
    edges_[3]->setGeometry(left + w - kEdgeThickness, top, kEdgeThickness, h);       // right
}

void ZoomOutline::Run(const std::vector<ScreenRect>& sequence) {
    // Wayland lets no client place a window, nor keep one out of the window
    // manager's hands: there is no zoom there (the dialog runs natively on
    // Wayland only when no Xwayland display is at hand).
    if (sequence.empty() || QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    QElapsedTimer clock;
    clock.start();
    const auto frames = static_cast<qint64>(sequence.size());
    for (qint64 i = 0; i < frames; ++i) {
        Place(sequence[static_cast<std::size_t>(i)]);
        for (auto& edge : edges_) edge->show();
        // Only drawing: input waits until the dialog is up or gone.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const qint64 due = (i + 1) * kZoomDurationMs / frames;
        const qint64 wait = due - clock.elapsed();
        if (wait > 0) QThread::msleep(static_cast<unsigned long>(wait));
    }
    for (auto& edge : edges_) edge->hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace flurvane::qt
