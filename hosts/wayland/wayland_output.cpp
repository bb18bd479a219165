#include "wayland_output.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "fractional-scale-client.h"
#include "viewporter-client.h"
#include "wayland_saver.h"
#include "wlr-layer-shell-client.h"
#include "xdg-output-client.h"
#include "xdg-shell-client.h"

namespace flurvane::wayland {
namespace {

// Frames follow a grid of 60 slots a second, so a faster output does not
// make the animation faster. A frame callback a little early for its slot
// (the compositor's clock is not ours) still takes it.
constexpr std::int64_t kFramePeriod = 1'000'000'000 / 60;
constexpr std::int64_t kEarlyAllowance = kFramePeriod / 4;

SaverOutput* Self(void* data) { return static_cast<SaverOutput*>(data); }

void OutputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                    std::int32_t, const char*, const char*, std::int32_t) {
    Self(data)->OnOutputGeometry(x, y);
}
void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                std::int32_t) {
    Self(data)->OnOutputMode(flags, width, height);
}
void OutputDone(void* data, wl_output*) { Self(data)->OnOutputDone(); }
void OutputScale(void* data, wl_output*, std::int32_t factor) { Self(data)->OnOutputScale(factor); }
void OutputName(void* data, wl_output*, const char* name) { Self(data)->OnOutputName(name); }
void OutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale, OutputName,
                                            OutputDescription};

void LogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    Self(data)->OnLogicalPosition(x, y);
}
void LogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    Self(data)->OnLogicalSize(width, height);
}
void XdgOutputDone(void*, zxdg_output_v1*) {}
void XdgOutputName(void* data, zxdg_output_v1*, const char* name) { Self(data)->OnOutputName(name); }
void XdgOutputDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {LogicalPosition, LogicalSize, XdgOutputDone, XdgOutputName,
                                                    XdgOutputDescription};

void LayerConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                    std::uint32_t height) {
    Self(data)->OnLayerConfigure(serial, width, height);
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) { Self(data)->OnLayerClosed(); }
const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

void XdgSurfaceConfigure(void* data, xdg_surface*, std::uint32_t serial) { Self(data)->OnXdgConfigure(serial); }
const xdg_surface_listener kXdgSurfaceListener = {XdgSurfaceConfigure};

void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
    Self(data)->OnToplevelConfigure(width, height);
}
void ToplevelClose(void* data, xdg_toplevel*) { Self(data)->RequestClose(); }
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

void PreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale120) {
    Self(data)->OnPreferredScale(scale120);
}
const wp_fractional_scale_v1_listener kFractionalListener = {PreferredScale};

void FrameDone(void* data, wl_callback* callback, std::uint32_t) { Self(data)->OnFrameDone(callback); }
const wl_callback_listener kFrameListener = {FrameDone};

void BufferRelease(void* data, wl_buffer* buffer) { Self(data)->OnBufferRelease(buffer); }
const wl_buffer_listener kBufferListener = {BufferRelease};

}  // namespace

SaverOutput::SaverOutput(WaylandSaver& program, std::uint32_t globalName, wl_output* output,
                         std::uint32_t version, std::uint32_t stream)
    : program_(program),
      globalName_(globalName),
      output_(output),
      outputVersion_(version),
      random_(Random::Stream(stream)),
      run_(random_, &program.Rules()) {
    wl_output_add_listener(output_, &kOutputListener, this);
    WatchLayout();
    // Before version 2 there is no done event: the output is as it will be.
    if (outputVersion_ < 2) CreateSurface();
}

SaverOutput::~SaverOutput() {
    run_.Resize(nullptr, 0, 0, 0);
    if (started_) run_.End();
    if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
    DestroyBuffers();
    if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    if (layerSurface_ != nullptr) zwlr_layer_surface_v1_destroy(layerSurface_);
    if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_ != nullptr) xdg_surface_destroy(xdgSurface_);
    if (surface_ != nullptr) wl_surface_destroy(surface_);
    if (xdgOutput_ != nullptr) zxdg_output_v1_destroy(xdgOutput_);
    if (outputVersion_ >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output_);
    else
        wl_output_destroy(output_);
}

void SaverOutput::RequestClose() { program_.CloseRequest(); }

void SaverOutput::WatchLayout() {
    if (xdgOutput_ != nullptr || program_.Shared().OutputManager == nullptr) return;
    xdgOutput_ = zxdg_output_manager_v1_get_xdg_output(program_.Shared().OutputManager, output_);
    zxdg_output_v1_add_listener(xdgOutput_, &kXdgOutputListener, this);
}

void SaverOutput::OnOutputGeometry(std::int32_t x, std::int32_t y) {
    if (logicalPosition_) return;
    layoutX_ = x;
    layoutY_ = y;
}

void SaverOutput::OnOutputMode(std::uint32_t flags, std::int32_t width, std::int32_t height) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    modeWidth_ = width;
    modeHeight_ = height;
}

void SaverOutput::OnLogicalPosition(std::int32_t x, std::int32_t y) {
    logicalPosition_ = true;
    layoutX_ = x;
    layoutY_ = y;
}

void SaverOutput::OnLogicalSize(std::int32_t width, std::int32_t height) {
    logicalWidth_ = width;
    logicalHeight_ = height;
}

void SaverOutput::OnOutputDone() {
    scale_ = std::max(pendingScale_, 1);
    if (surface_ == nullptr) {
        CreateSurface();
    } else if (configuredWidth_ > 0 && configuredHeight_ > 0 && scale120_ == 0 && scale_ != appliedScale_) {
        // A new integer scale: the same surface in a new number of pixels.
        Configure(configuredWidth_, configuredHeight_);
    }
}

void SaverOutput::OnPreferredScale(std::uint32_t scale120) {
    if (scale120 == 0 || scale120 == scale120_) return;
    scale120_ = scale120;
    if (configuredWidth_ > 0 && configuredHeight_ > 0) Configure(configuredWidth_, configuredHeight_);
}

void SaverOutput::CreateSurface() {
    const Globals& g = program_.Shared();
    if (g.Compositor == nullptr || g.Shm == nullptr || (g.LayerShell == nullptr && g.WmBase == nullptr)) return;
    surface_ = wl_compositor_create_surface(g.Compositor);
    if (g.FractionalScale != nullptr && g.Viewporter != nullptr) {
        viewport_ = wp_viewporter_get_viewport(g.Viewporter, surface_);
        fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(g.FractionalScale, surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &kFractionalListener, this);
    }
    if (g.LayerShell != nullptr) {
        layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(g.LayerShell, surface_, output_,
                                                              ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "flurvane");
        zwlr_layer_surface_v1_set_size(layerSurface_, 0, 0);
        zwlr_layer_surface_v1_set_anchor(
            layerSurface_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                               ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // -1: not moved aside for panels' zones, so it covers them too.
        zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface_,
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
        zwlr_layer_surface_v1_add_listener(layerSurface_, &kLayerListener, this);
    } else {
        xdgSurface_ = xdg_wm_base_get_xdg_surface(g.WmBase, surface_);
        xdg_surface_add_listener(xdgSurface_, &kXdgSurfaceListener, this);
        toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
        xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
        xdg_toplevel_set_title(toplevel_, "Flurvane_Main");
        xdg_toplevel_set_app_id(toplevel_, "flurvane");
        xdg_toplevel_set_fullscreen(toplevel_, output_);
    }
    // The first commit carries no buffer; the compositor answers with a
    // configure giving the size.
    wl_surface_commit(surface_);
}

void SaverOutput::OnLayerConfigure(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(layerSurface_, serial);
    Configure(static_cast<int>(std::min<std::uint32_t>(width, INT_MAX)),
              static_cast<int>(std::min<std::uint32_t>(height, INT_MAX)));
}

void SaverOutput::OnToplevelConfigure(std::int32_t width, std::int32_t height) {
    pendingWidth_ = width;
    pendingHeight_ = height;
}

void SaverOutput::OnXdgConfigure(std::uint32_t serial) {
    xdg_surface_ack_configure(xdgSurface_, serial);
    Configure(pendingWidth_, pendingHeight_);
}

void SaverOutput::Configure(int width, int height) {
    ApplySize(width, height);
    // The acknowledged configure and any new buffer take effect here.
    wl_surface_commit(surface_);
    if (!started_) {
        // The surface is on its way to the screen, black: now the saver,
        // whose first start measures the machine's speed.
        wl_display_flush(program_.Display());
        run_.Start(program_.Launch().Config, program_.Steps(random_), program_.Launch().Options);
        started_ = true;
    }
}

void SaverOutput::ApplySize(int width, int height) {
    // A size of 0 leaves it to us: the whole output.
    if (width <= 0 || height <= 0) {
        if (logicalWidth_ > 0 && logicalHeight_ > 0) {
            width = logicalWidth_;
            height = logicalHeight_;
        } else {
            width = modeWidth_ / scale_;
            height = modeHeight_ / scale_;
        }
    }
    if (width <= 0 || height <= 0) return;
    configuredWidth_ = width;
    configuredHeight_ = height;

    // The buffer in the output's own pixels: the integer scale through the
    // buffer scale, a fractional one through the viewport.
    int pixelWidth, pixelHeight;
    if (scale120_ != 0 && viewport_ != nullptr) {
        pixelWidth = static_cast<int>((static_cast<std::int64_t>(width) * scale120_ + 60) / 120);
        pixelHeight = static_cast<int>((static_cast<std::int64_t>(height) * scale120_ + 60) / 120);
        if (appliedScale_ != 1 && program_.Shared().CompositorVersion >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
            wl_surface_set_buffer_scale(surface_, 1);
        appliedScale_ = 1;
        wp_viewport_set_destination(viewport_, width, height);
    } else {
        const int scale =
            program_.Shared().CompositorVersion >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION ? scale_ : 1;
        pixelWidth = width * scale;
        pixelHeight = height * scale;
        if (scale != appliedScale_ && scale > 1) wl_surface_set_buffer_scale(surface_, scale);
        if (scale != appliedScale_ && scale == 1 && appliedScale_ > 1) wl_surface_set_buffer_scale(surface_, 1);
        appliedScale_ = scale;
    }

    if (pixelWidth != pixelWidth_ || pixelHeight != pixelHeight_ || buffers_[0] == nullptr) {
        // The saver lets go of its old surface before the memory goes.
        run_.Resize(nullptr, 0, 0, 0);
        if (MakeBuffers(pixelWidth, pixelHeight)) {
            tiles_.Reset(pixelWidth, pixelHeight);
            run_.Resize(surfaceMemory_.Data(), pixelWidth, pixelHeight, pixelWidth * 4);
            CommitBlack();
        }
    }
}

bool SaverOutput::MakeBuffers(int width, int height) {
    DestroyBuffers();
    const auto stride = static_cast<std::size_t>(width) * 4;
    const std::size_t one = stride * static_cast<std::size_t>(height);
    const std::size_t total = one * BufferTiles::kBuffers;
    // A pool's size is a signed 32-bit number on the wire.
    if (width <= 0 || height <= 0 || total > static_cast<std::size_t>(INT32_MAX)) return false;

    const int fd = memfd_create("flurvane-frame", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(total)) != 0) {
        close(fd);
        return false;
    }
    void* memory = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    FillOpaqueBlack(static_cast<std::uint8_t*>(memory), total);
    surfaceMemory_ = PixelBuffer(one);
    if (surfaceMemory_.Empty()) {
        munmap(memory, total);
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(program_.Shared().Shm, fd, static_cast<std::int32_t>(total));
    for (int b = 0; b < BufferTiles::kBuffers; ++b) {
        buffers_[b] = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(one * b), width, height,
                                                static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(buffers_[b], &kBufferListener, this);
        busy_[b] = false;
    }
    wl_shm_pool_destroy(pool);
    close(fd);
    bufferMemory_ = memory;
    bufferBytes_ = total;
    pixelWidth_ = width;
    pixelHeight_ = height;
    return true;
}

void SaverOutput::DestroyBuffers() {
    for (auto& buffer : buffers_) {
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        buffer = nullptr;
    }
    busy_ = {};
    if (bufferMemory_ != nullptr) munmap(bufferMemory_, bufferBytes_);
    bufferMemory_ = nullptr;
    bufferBytes_ = 0;
    surfaceMemory_ = PixelBuffer();
    pixelWidth_ = pixelHeight_ = 0;
}

void SaverOutput::CommitBlack() {
    // New buffers are black: show one at once, whole, before any frame.
    wl_surface_attach(surface_, buffers_[0], 0, 0);
    busy_[0] = true;
    Damage(PixelRect{0, 0, pixelWidth_, pixelHeight_});
    RequestFrame();
}

void SaverOutput::Damage(const PixelRect& r) {
    if (program_.Shared().CompositorVersion >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(surface_, r.X, r.Y, r.Width, r.Height);
        return;
    }
    // Older compositors take surface units: rounded outwards.
    const int s = std::max(appliedScale_, 1);
    wl_surface_damage(surface_, r.X / s, r.Y / s, (r.X + r.Width + s - 1) / s - r.X / s,
                      (r.Y + r.Height + s - 1) / s - r.Y / s);
}

void SaverOutput::RequestFrame() {
    if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &kFrameListener, this);
}

void SaverOutput::OnFrameDone(wl_callback* callback) {
    wl_callback_destroy(callback);
    if (callback == frameCallback_) frameCallback_ = nullptr;
}

void SaverOutput::OnBufferRelease(wl_buffer* buffer) {
    for (int b = 0; b < BufferTiles::kBuffers; ++b)
        if (buffers_[b] == buffer) busy_[b] = false;
}

int SaverOutput::FreeBuffer() const {
    for (int b = 0; b < BufferTiles::kBuffers; ++b)
        if (buffers_[b] != nullptr && !busy_[b]) return b;
    return -1;
}

std::int64_t SaverOutput::NextFrameTime() const {
    if (!started_ || closed_ || held_ || frameCallback_ != nullptr || FreeBuffer() < 0) return INT64_MAX;
    return gridStarted_ ? nextFrame_ - kEarlyAllowance : 0;
}

void SaverOutput::DrawFrameIfDue(std::int64_t now) {
    if (NextFrameTime() > now || !run_.Running()) return;
    presented_ = false;
    run_.Frame(*this);
    // A driver that presents nothing more holds its last frame on screen:
    // this output needs no further frames.
    if (!presented_) held_ = true;
    if (!gridStarted_) {
        gridStarted_ = true;
        gridOrigin_ = now;
        nextFrame_ = now + kFramePeriod;
    } else {
        // The slot after the one this frame took; missed slots are skipped.
        const std::int64_t slot = (now + kEarlyAllowance - gridOrigin_) / kFramePeriod + 1;
        nextFrame_ = gridOrigin_ + slot * kFramePeriod;
    }
}

void SaverOutput::Present(const FrameChanges& changes) {
    presented_ = true;
    const int b = FreeBuffer();
    if (b < 0 || surface_ == nullptr) return;
    auto* pixels = static_cast<std::uint8_t*>(bufferMemory_) +
                   static_cast<std::size_t>(b) * static_cast<std::size_t>(pixelWidth_) * pixelHeight_ * 4;
    const auto damage = tiles_.Present(b, changes, pixels, pixelWidth_ * 4);
    if (damage.empty()) return;  // nothing of this size to show (the surface is detached)
    wl_surface_attach(surface_, buffers_[b], 0, 0);
    busy_[b] = true;
    for (const PixelRect& r : damage) Damage(r);
    RequestFrame();
    wl_surface_commit(surface_);
}

}  // namespace flurvane::wayland
