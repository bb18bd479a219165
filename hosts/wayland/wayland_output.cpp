#include "wayland_output.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "error_line.h"
#include "fractional-scale-client.h"
#include "viewporter-client.h"
#include "wayland_saver.h"
#include "xdg-output-client.h"

namespace flurvane::wayland {
namespace {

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
void XdgOutputDone(void* data, zxdg_output_v1*) { Self(data)->TellRole(); }
void XdgOutputName(void* data, zxdg_output_v1*, const char* name) { Self(data)->OnOutputName(name); }
void XdgOutputDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {LogicalPosition, LogicalSize, XdgOutputDone, XdgOutputName,
                                                    XdgOutputDescription};

void PreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale120) {
    Self(data)->OnPreferredScale(scale120);
}
const wp_fractional_scale_v1_listener kFractionalListener = {PreferredScale};

void FrameDone(void* data, wl_callback* callback, std::uint32_t) { Self(data)->OnFrameDone(callback); }
const wl_callback_listener kFrameListener = {FrameDone};

}  // namespace

SaverOutput::SaverOutput(WaylandSaver& program, std::uint32_t globalName, wl_output* output,
                         std::uint32_t version, std::uint32_t stream)
    : program_(program),
      global_{globalName, version},
      output_(output),
      schedule_(program.Clock(), program.Launch().Options.FramesPerSecond),
      random_(Random::Stream(stream)),
      run_(random_, &program.Rules()) {
    wl_output_add_listener(output_, &kOutputListener, this);
    WatchLayout();
    // Before version 2 there is no done event: the output is as it will be.
    if (global_.Version < 2) CreateSurface();
}

SaverOutput::~SaverOutput() {
    run_.Resize(nullptr, 0, 0, 0);
    run_.End();
    if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
    buffers_.Destroy();
    if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    role_.reset();
    if (surface_ != nullptr) wl_surface_destroy(surface_);
    if (xdgOutput_ != nullptr) zxdg_output_v1_destroy(xdgOutput_);
    if (global_.Version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output_);
    else
        wl_output_destroy(output_);
}

void SaverOutput::OnRoleCloseRequest() { program_.CloseRequest(); }

void SaverOutput::WatchLayout() {
    if (xdgOutput_ != nullptr || program_.Globals().OutputManager == nullptr) return;
    xdgOutput_ = zxdg_output_manager_v1_get_xdg_output(program_.Globals().OutputManager, output_);
    zxdg_output_v1_add_listener(xdgOutput_, &kXdgOutputListener, this);
}

void SaverOutput::OnOutputGeometry(std::int32_t x, std::int32_t y) {
    if (described_.LogicalPosition) return;
    described_.LayoutX = x;
    described_.LayoutY = y;
}

void SaverOutput::OnOutputMode(std::uint32_t flags, std::int32_t width, std::int32_t height) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    described_.ModeWidth = width;
    described_.ModeHeight = height;
}

void SaverOutput::OnLogicalPosition(std::int32_t x, std::int32_t y) {
    described_.LogicalPosition = true;
    described_.LayoutX = x;
    described_.LayoutY = y;
}

void SaverOutput::OnLogicalSize(std::int32_t width, std::int32_t height) {
    described_.LogicalWidth = width;
    described_.LogicalHeight = height;
}

void SaverOutput::OnOutputDone() {
    const bool rescale = scale_.TakePending();
    if (surface_ == nullptr) {
        CreateSurface();
        return;
    }
    // What xdg-output said after the surface was made (its name, say).
    TellRole();
    if (configured_.Width > 0 && configured_.Height > 0 && rescale) {
        // A new integer scale: the same surface in a new number of pixels.
        OnRoleConfigure(configured_.Width, configured_.Height);
    }
}

void SaverOutput::TellRole() {
    if (role_ != nullptr) role_->ForOutput(described_.Name, described_.LogicalWidth, described_.LogicalHeight);
}

void SaverOutput::OnPreferredScale(std::uint32_t scale120) {
    if (!scale_.SetPreferred(scale120)) return;
    if (configured_.Width > 0 && configured_.Height > 0) OnRoleConfigure(configured_.Width, configured_.Height);
}

double SaverOutput::UnitScale() const {
    if (scale_.Fractional(true)) return scale_.PreferredScale();
    // Without a fractional scale (sway 1.7) the mode's pixels per logical
    // unit, in 120ths as a fractional scale would be: 1280 pixels over 853
    // units is 1.5, where wl_output.scale says 2.
    const int mode = std::max(described_.ModeWidth, described_.ModeHeight);
    const int logical = std::max(described_.LogicalWidth, described_.LogicalHeight);
    if (mode > 0 && logical > 0) return std::round(120.0 * mode / logical) / 120.0;
    return scale_.Integer();
}

bool SaverOutput::TakeSpanPart(int pixelWidth, int pixelHeight) {
    if (surface_ == nullptr || configured_.Width <= 0 || configured_.Height <= 0) return false;
    const CompositorGlobals& g = program_.Globals();
    if (viewport_ == nullptr && g.Viewporter != nullptr) viewport_ = wp_viewporter_get_viewport(g.Viewporter, surface_);
    if (viewport_ == nullptr) return false;
    // The part's pixels at buffer scale 1, stretched (or not) by the
    // viewport over the surface: one scaling, the compositor's.
    if (scale_.ResetToOne()) wl_surface_set_buffer_scale(surface_, 1);
    wp_viewport_set_destination(viewport_, configured_.Width, configured_.Height);
    if (pixelWidth != buffers_.Width() || pixelHeight != buffers_.Height() || !buffers_.Made()) {
        if (const char* why = buffers_.Make(g.Shm, pixelWidth, pixelHeight)) {
            CoverBlack(pixelWidth, pixelHeight, why);
            return false;
        }
        overlay_.Turns.Reset();
        CommitBlack();
    }
    wl_surface_commit(surface_);
    return true;
}

void SaverOutput::Animate() {
    if (part_ != OutputPart::Black) return;
    part_ = OutputPart::Own;
    random_ = Random::Stream(0);
    // Its buffers are of its own pixels, the driver's surface already in
    // them (black); a configure still to come starts it there.
    if (configured_.Width > 0 && configured_.Height > 0 && run_.Phase() == RunPhase::Idle)
        run_.Start(program_.Launch().Config, program_.Steps(random_), program_.Launch().Options);
}

bool SaverOutput::ReadyForSpanFrame() const {
    return surface_ != nullptr && !closed_ && frameCallback_ == nullptr && buffers_.Made() && buffers_.HasFree();
}

void SaverOutput::CreateSurface() {
    const CompositorGlobals& g = program_.Globals();
    if (!g.CanShow()) return;
    surface_ = wl_compositor_create_surface(g.Compositor);
    if (g.FractionalScale != nullptr && g.Viewporter != nullptr) {
        viewport_ = wp_viewporter_get_viewport(g.Viewporter, surface_);
        fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(g.FractionalScale, surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &kFractionalListener, this);
    }
    role_ = program_.Role().MakeSurfaceRole(surface_, output_, *this);
    if (role_ == nullptr) {
        // No role to give it yet (the lock not asked for): the next done
        // event tries again.
        DestroySurface();
        return;
    }
    TellRole();
    // The first commit carries no buffer; the compositor answers with a
    // configure giving the size.
    if (role_->CommitsFirst()) wl_surface_commit(surface_);
}

void SaverOutput::DestroySurface() {
    if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    if (surface_ != nullptr) wl_surface_destroy(surface_);
    fractional_ = nullptr;
    viewport_ = nullptr;
    surface_ = nullptr;
}

void SaverOutput::OnRoleConfigure(int width, int height) {
    if (!part_) {
        part_ = program_.PartFor(*this);
        // monitors=primary: the one animated output draws the default
        // sequence, as a single output does, whichever it is.
        if (*part_ == OutputPart::Own && program_.Launch().Monitors == MonitorMode::Primary) random_ = Random::Stream(0);
    }
    if (*part_ == OutputPart::Span) {
        // The span lays its parts out again with this size and scale, and
        // gives this output its buffers.
        if (width > 0 && height > 0) {
            configured_.Width = width;
            configured_.Height = height;
        }
        wl_surface_commit(surface_);
        program_.SpanChanged();
        return;
    }
    ApplySize(width, height);
    // The acknowledged configure and any new buffer take effect here.
    wl_surface_commit(surface_);
    // A black output shows its black buffer and starts no saver.
    if (*part_ == OutputPart::Black) return;
    if (run_.Phase() == RunPhase::Idle) {
        // The surface is on its way to the screen, black: now the saver,
        // whose first start measures the machine's speed; once the role lets
        // it (the lock: once the compositor has said `locked`, which the
        // measurement would otherwise keep waiting).
        startWanted_ = true;
        StartIfWanted();
    }
}

void SaverOutput::StartIfWanted() {
    if (!startWanted_ || run_.Phase() != RunPhase::Idle || !program_.Role().StartsSavers()) return;
    startWanted_ = false;
    wl_display_flush(program_.Display());
    run_.Start(program_.Launch().Config, program_.Steps(random_), program_.Launch().Options);
}

void SaverOutput::ApplySize(int width, int height) {
    // A size of 0 leaves it to us: the whole output.
    if (width <= 0 || height <= 0) {
        if (described_.LogicalWidth > 0 && described_.LogicalHeight > 0) {
            width = described_.LogicalWidth;
            height = described_.LogicalHeight;
        } else {
            width = described_.ModeWidth / scale_.Integer();
            height = described_.ModeHeight / scale_.Integer();
        }
    }
    if (width <= 0 || height <= 0) return;
    configured_.Width = width;
    configured_.Height = height;
    const OutputScale::Buffer size = PixelSize(width, height);
    if (buffers_.FailedAt(size.Width, size.Height)) {
        // Not tried again at a size that failed; the black pixel follows the surface.
        if (buffers_.HasBlackPixel()) wp_viewport_set_destination(viewport_, width, height);
        return;
    }
    if (size.Width != buffers_.Width() || size.Height != buffers_.Height() || !buffers_.Made())
        MakeBuffers(size.Width, size.Height);
}

OutputScale::Buffer SaverOutput::PixelSize(int width, int height) {
    // The buffers in the output's own pixels: the integer scale through the
    // buffer scale, a fractional one through the viewport.
    const bool bufferScale = program_.Globals().CompositorVersion >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION;
    const OutputScale::Buffer size = scale_.Apply(width, height, viewport_ != nullptr, bufferScale);
    if (size.SetBufferScale != 0) wl_surface_set_buffer_scale(surface_, size.SetBufferScale);
    if (size.Fractional) wp_viewport_set_destination(viewport_, width, height);
    return size;
}

void SaverOutput::MakeBuffers(int pixelWidth, int pixelHeight) {
    // The saver lets go of its old surface before the memory goes.
    run_.Resize(nullptr, 0, 0, 0);
    const bool wasBlack = buffers_.HasBlackPixel();
    if (const char* why = buffers_.Make(program_.Globals().Shm, pixelWidth, pixelHeight)) {
        CoverBlack(pixelWidth, pixelHeight, why);
        return;
    }
    overlay_.Turns.Reset();
    // The black pixel went: back to the buffer's own size, unless a
    // fractional scale sets it.
    if (wasBlack && viewport_ != nullptr && !scale_.Fractional(true)) wp_viewport_set_destination(viewport_, -1, -1);
    run_.Resize(buffers_.SurfacePixels(), pixelWidth, pixelHeight, pixelWidth * 4);
    CommitBlack();
}

void SaverOutput::CoverBlack(int pixelWidth, int pixelHeight, const char* why) {
    const char* name = described_.Name.empty() ? "(unnamed)" : described_.Name.c_str();
    const CompositorGlobals& g = program_.Globals();
    if (viewport_ == nullptr && g.Viewporter != nullptr)
        viewport_ = wp_viewporter_get_viewport(g.Viewporter, surface_);
    wl_buffer* black = viewport_ != nullptr ? buffers_.BlackPixel(g.Shm) : nullptr;
    if (black == nullptr) {
        SayError(std::string("output ") + name + " (" + std::to_string(pixelWidth) + "x" + std::to_string(pixelHeight) +
                 " pixels) is not covered: no frame buffers (" + why + ")" +
                 (viewport_ == nullptr ? ", and no wp_viewporter to stretch a black one" : ""));
        return;
    }
    SayError(std::string("output ") + name + " (" + std::to_string(pixelWidth) + "x" + std::to_string(pixelHeight) +
             " pixels) stays black, without sparks: no frame buffers (" + why + ")");
    // One pixel at scale 1, stretched over the whole surface.
    if (scale_.ResetToOne()) wl_surface_set_buffer_scale(surface_, 1);
    wp_viewport_set_destination(viewport_, configured_.Width, configured_.Height);
    wl_surface_attach(surface_, black, 0, 0);
    wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
}

void SaverOutput::CommitBlack() {
    // New pictures are black: show one at once, whole, before any frame.
    wl_surface_attach(surface_, buffers_.TakeBlack(), 0, 0);
    Damage(PixelRect{0, 0, buffers_.Width(), buffers_.Height()});
    RequestFrame();
}

void SaverOutput::Damage(const PixelRect& r) {
    if (program_.Globals().CompositorVersion >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        wl_surface_damage_buffer(surface_, r.X, r.Y, r.Width, r.Height);
        return;
    }
    // Older compositors take surface units.
    const PixelRect units = scale_.ToSurfaceUnits(r);
    wl_surface_damage(surface_, units.X, units.Y, units.Width, units.Height);
}

void SaverOutput::RequestFrame() {
    if (frameCallback_ != nullptr) wl_callback_destroy(frameCallback_);
    frameCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frameCallback_, &kFrameListener, this);
    keys_.Asked(program_.Clock().NowNanoseconds());
}

void SaverOutput::OnFrameDone(wl_callback* callback) {
    wl_callback_destroy(callback);
    if (callback != frameCallback_) return;
    frameCallback_ = nullptr;
    // Shown again (the other client's lock ended): the keys come back.
    if (keys_.Done() && role_ != nullptr && role_->HoldKeys(true)) wl_surface_commit(surface_);
}

bool SaverOutput::Covered() const { return program_.Role().Covers(output_); }

std::int64_t SaverOutput::NextFrameTime(std::int64_t now) const {
    return std::min(keys_.Deadline(), NextDrawTime(now));
}

std::int64_t SaverOutput::NextDrawTime(std::int64_t now) const {
    if (Covered()) return INT64_MAX;
    // No rate (the battery rule's still): the frame shown stays, and only a
    // change of what the role draws over it brings another.
    if (program_.FrameRate() == 0 && run_.FramesDrawn() > 0 &&
        program_.Role().OverlayGeneration() == overlay_.Generation)
        return INT64_MAX;
    // A held frame is shown again when what the role draws over it changed
    // (a key typed on the lock's prompt).
    const bool reshow =
        run_.Phase() == RunPhase::Held && program_.Role().OverlayGeneration() != overlay_.Generation;
    const FrameGate gate{.Running = run_.Phase() == RunPhase::Running || reshow,
                         .Shown = surface_ != nullptr && !closed_,
                         .CallbackPending = frameCallback_ != nullptr,
                         .BufferFree = buffers_.HasFree()};
    return schedule_.Next(gate, now);
}

void SaverOutput::DrawFrameIfDue(std::int64_t now) {
    // No frame callback for a while: hidden, the keys go to whoever shows.
    if (keys_.Release(now) && role_ != nullptr && role_->HoldKeys(false)) wl_surface_commit(surface_);
    StartIfWanted();
    if (NextDrawTime(now) > now) return;
    const int rate = program_.FrameRate();
    if (rate > 0 && rate != run_.FramesPerSecond()) {
        run_.SetFramesPerSecond(rate);
        schedule_.SetFramesPerSecond(rate);
    }
    if (run_.Phase() == RunPhase::Held) {
        overlay_.Again = true;
        run_.PresentHeld(*this);
        overlay_.Again = false;
    } else {
        run_.Frame(*this);
    }
    schedule_.Took(now);
}

bool SaverOutput::Present(const FrameChanges& changes) {
    // A picture over the frames that changed is damaged whole and presented
    // even when no spark changed anything; otherwise its place is damaged
    // only where the frame's changes are.
    std::uint32_t generation = 0;
    const lock::OverlayImage* over = program_.Role().Overlay(scale_.PictureScale(viewport_ != nullptr),
                                                             changes.Width(), changes.Height(), generation);
    PixelRect place;
    PixelRect extra;
    if (over != nullptr) {
        place = lock::OverlayPlace(changes.Width(), changes.Height(), *over);
        extra = overlay_.Turns.Extra(generation, place);
    }
    // The gate let this frame through with a buffer free; none is free only
    // if that changed, and then nothing reaches the screen.
    const std::optional<ShmBuffers::Frame> frame = buffers_.Present(changes, extra, overlay_.Again);
    if (!frame) return false;
    // Nothing changed, or nothing of this size to show (the surface is
    // detached, and the driver starts afresh on the next memory).
    if (frame->Buffer == nullptr) return true;
    wl_surface_attach(surface_, frame->Buffer, 0, 0);
    for (const PixelRect& r : frame->Damage) Damage(r);
    if (over != nullptr) {
        overlay_.Turns.Compose(frame->Index, changes, *over, generation, place, *frame->Copied, frame->Pixels,
                         frame->Stride);
        overlay_.Generation = generation;
    }
    RequestFrame();
    wl_surface_commit(surface_);
    return true;
}

}  // namespace flurvane::wayland
