#pragma once
// One output and its saver: the wl_output, the surface that covers it (a
// layer surface or a full-screen xdg_toplevel), two shared-memory buffers,
// the saver's own surface memory and its driver.

#include <wayland-client.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/random.h"
#include "buffer_tiles.h"
#include "pixel_buffer.h"
#include "saver/saver_run.h"

struct zwlr_layer_surface_v1;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_output_v1;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace flurvane::wayland {

class WaylandSaver;

class SaverOutput final : private FramePresenter {
public:
    // Takes the bound wl_output; `stream` picks the saver's random stream
    // (0 is the default sequence).
    SaverOutput(WaylandSaver& program, std::uint32_t globalName, wl_output* output, std::uint32_t version,
                std::uint32_t stream);
    ~SaverOutput() override;
    SaverOutput(const SaverOutput&) = delete;
    SaverOutput& operator=(const SaverOutput&) = delete;

    std::uint32_t GlobalName() const { return globalName_; }
    wl_surface* Surface() const { return surface_; }
    int Scale() const { return scale_; }
    // The compositor will not show this output's surface any more (its
    // layer surface was closed): the program drops it.
    bool Closed() const { return closed_; }

    // Surface-local coordinates to the compositor's layout, so that a move
    // from one output to another compares positions as on one X screen.
    float LayoutX(wl_fixed_t x) const { return static_cast<float>(layoutX_ + wl_fixed_to_double(x)); }
    float LayoutY(wl_fixed_t y) const { return static_cast<float>(layoutY_ + wl_fixed_to_double(y)); }

    // The driver, once the saver has started (null before).
    SaverRun* Run() { return started_ ? &run_ : nullptr; }

    // Frame pacing: the time (CLOCK_MONOTONIC nanoseconds) from which a
    // frame may be drawn, or INT64_MAX while none can be (no surface yet,
    // the compositor has not asked for one, no buffer free, the frame held).
    std::int64_t NextFrameTime() const;
    // Draws, presents and erases one frame when one is due at `now`.
    void DrawFrameIfDue(std::int64_t now);

    // Listener entry points (public for the C callbacks).
    void OnOutputScale(std::int32_t factor) { pendingScale_ = factor; }
    void OnOutputGeometry(std::int32_t x, std::int32_t y);
    void OnOutputMode(std::uint32_t flags, std::int32_t width, std::int32_t height);
    void OnOutputDone();
    void OnOutputName(const char* name) { name_ = name; }
    void OnLogicalPosition(std::int32_t x, std::int32_t y);
    void OnLogicalSize(std::int32_t width, std::int32_t height);
    void OnLayerConfigure(std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    void OnLayerClosed() { closed_ = true; }
    void OnToplevelConfigure(std::int32_t width, std::int32_t height);
    void OnXdgConfigure(std::uint32_t serial);
    void OnPreferredScale(std::uint32_t scale120);
    void OnFrameDone(wl_callback* callback);
    void OnBufferRelease(wl_buffer* buffer);
    void RequestClose();
    // Asks the xdg-output manager, once there is one, where the output lies.
    void WatchLayout();

private:
    void CreateSurface();
    // The surface's size in surface-local units is known (a configure): the
    // buffers, the saver's surface and, at the first one, the saver itself.
    void Configure(int width, int height);
    void ApplySize(int width, int height);
    void Damage(const PixelRect& rect);
    bool MakeBuffers(int width, int height);
    void DestroyBuffers();
    void CommitBlack();
    void RequestFrame();
    int FreeBuffer() const;
    void Present(const FrameChanges& changes) override;

    WaylandSaver& program_;
    std::uint32_t globalName_;
    wl_output* output_;
    std::uint32_t outputVersion_;
    zxdg_output_v1* xdgOutput_ = nullptr;
    std::string name_;
    int scale_ = 1;
    int pendingScale_ = 1;
    std::uint32_t scale120_ = 0;  // the fractional scale, 0 when none was offered
    double layoutX_ = 0, layoutY_ = 0;
    bool logicalPosition_ = false;  // from xdg-output, which outranks wl_output's geometry
    int modeWidth_ = 0, modeHeight_ = 0;
    int logicalWidth_ = 0, logicalHeight_ = 0;

    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wp_fractional_scale_v1* fractional_ = nullptr;
    int configuredWidth_ = 0, configuredHeight_ = 0;  // surface-local
    int pendingWidth_ = 0, pendingHeight_ = 0;        // from the toplevel's configure
    int appliedScale_ = 0;
    bool closed_ = false;

    // The picture: the saver's own surface and the buffers the compositor reads.
    PixelBuffer surfaceMemory_;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    void* bufferMemory_ = nullptr;
    std::size_t bufferBytes_ = 0;
    std::array<wl_buffer*, BufferTiles::kBuffers> buffers_{};
    std::array<bool, BufferTiles::kBuffers> busy_{};
    BufferTiles tiles_;
    wl_callback* frameCallback_ = nullptr;

    Random random_;
    SaverRun run_;
    bool started_ = false;
    bool held_ = false;       // the driver presents nothing more (the held frame)
    bool presented_ = false;  // the driver called Present in this frame
    bool gridStarted_ = false;
    std::int64_t gridOrigin_ = 0;
    std::int64_t nextFrame_ = 0;
};

}  // namespace flurvane::wayland
