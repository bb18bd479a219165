#pragma once
// One output and its saver: the wl_output and what it says of itself, the
// surface that covers it with the program's surface role, its buffers
// (shm_buffers.h), the pacing by frame callbacks, and the saver's driver.

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/random.h"
#include "frame_gate.h"
#include "output_scale.h"
#include "saver/saver_run.h"
#include "lock/prompt_overlay.h"
#include "shm_buffers.h"
#include "surface_role.h"

struct zxdg_output_v1;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace flurvane::wayland {

class WaylandSaver;

// What an output says of itself: wl_output's events, and xdg-output's where
// the compositor has it (the scales are OutputScale's).
struct OutputDescription {
    std::string Name;
    double LayoutX = 0, LayoutY = 0;
    bool LogicalPosition = false;  // from xdg-output, which outranks wl_output's geometry
    int ModeWidth = 0, ModeHeight = 0;
    int LogicalWidth = 0, LogicalHeight = 0;
};

// What an output shows: its own saver, black (monitors=primary, not the
// primary), or its part of the one saver spanning every output
// (monitors=span, wayland_span.h).
enum class OutputPart { Own, Black, Span };

class SaverOutput final : private FramePresenter, private RoleEvents {
public:
    // Takes the bound wl_output; `stream` picks the saver's random stream
    // (0 is the default sequence).
    SaverOutput(WaylandSaver& program, std::uint32_t globalName, wl_output* output, std::uint32_t version,
                std::uint32_t stream);
    ~SaverOutput() override;
    SaverOutput(const SaverOutput&) = delete;
    SaverOutput& operator=(const SaverOutput&) = delete;

    std::uint32_t GlobalName() const { return global_.Name; }
    wl_surface* Surface() const { return surface_; }
    // The compositor will not show this output's surface any more (its
    // layer surface was closed): the program drops it.
    bool Closed() const { return closed_; }

    // Surface-local coordinates to the compositor's layout, so that a move
    // from one output to another compares positions as on one X screen.
    float LayoutX(wl_fixed_t x) const { return static_cast<float>(described_.LayoutX + wl_fixed_to_double(x)); }
    float LayoutY(wl_fixed_t y) const { return static_cast<float>(described_.LayoutY + wl_fixed_to_double(y)); }

    // The driver, once the saver has started (null before, and always for
    // a black output or a span's part).
    SaverRun* DriverIfStarted() { return run_.Phase() != RunPhase::Idle ? &run_ : nullptr; }

    // What it shows, decided at its first configure (Own until then).
    OutputPart Part() const { return part_.value_or(OutputPart::Own); }
    // Its surface was made and the compositor has not configured it yet.
    bool AwaitingFirstConfigure() const { return surface_ != nullptr && !part_; }
    const OutputDescription& Described() const { return described_; }
    // The size its role was configured to, in surface units (0 before).
    int ConfiguredWidth() const { return configured_.Width; }
    int ConfiguredHeight() const { return configured_.Height; }
    // The output's pixels per surface unit (its fractional or integer scale).
    double UnitScale() const;
    // A span's part: buffers of `pixelWidth` x `pixelHeight` span pixels,
    // shown over the whole surface through the viewport (scaled once by the
    // compositor, not at all at the span's scale). False when the output
    // cannot take them (no viewport, no memory).
    bool TakeSpanPart(int pixelWidth, int pixelHeight);
    // A span's frame may be presented here now: the surface is shown, its
    // last frame callback came and a buffer is free.
    bool ReadyForSpanFrame() const;
    // A maximized or full-screen window covers the output (the wallpaper's rule).
    bool Covered() const;
    // A black output becomes the animated one (monitors=primary, the
    // primary gone): its saver starts on the default stream.
    void Animate();
    // Presents a span's part (changes in the part's own pixels); false when
    // no buffer was free.
    bool PresentPart(const FrameChanges& changes) { return Present(changes); }

    // Frame pacing, on CLOCK_MONOTONIC nanoseconds: the time from which a
    // frame may be drawn, or INT64_MAX while none can be (the saver not
    // running or its frame held, the compositor has not asked for one, no
    // buffer free); sooner when the keyboard is to be let go (KeyHold).
    std::int64_t NextFrameTime(std::int64_t now) const;
    // Draws, presents and erases one frame when one is due at `now`.
    void DrawFrameIfDue(std::int64_t now);

    // Listener entry points (public for the C callbacks).
    void OnOutputGeometry(std::int32_t x, std::int32_t y);
    void OnOutputMode(std::uint32_t flags, std::int32_t width, std::int32_t height);
    void OnOutputScale(std::int32_t factor) { scale_.SetPending(factor); }
    void OnOutputName(const char* name) { described_.Name = name; }
    void OnOutputDone();
    void OnLogicalPosition(std::int32_t x, std::int32_t y);
    void OnLogicalSize(std::int32_t width, std::int32_t height);
    void OnPreferredScale(std::uint32_t scale120);
    void OnFrameDone(wl_callback* callback);
    // Asks the xdg-output manager, once there is one, where the output lies.
    void WatchLayout();
    // Hands the surface's role what the output has said of itself so far
    // (a window titled for its output follows its name).
    void TellRole();

private:
    void CreateSurface();
    void DestroySurface();
    // When the next frame may be drawn (NextFrameTime without the keys'
    // deadline).
    std::int64_t NextDrawTime(std::int64_t now) const;
    // RoleEvents: the size in surface-local units is known (a configure):
    // the buffers, the saver's surface and, at the first one, the saver.
    void OnRoleConfigure(int width, int height) override;
    void StartIfWanted();
    void OnRoleClosed() override { closed_ = true; }
    void OnRoleCloseRequest() override;
    void ApplySize(int width, int height);
    // The buffers' size for a surface of `width` x `height` units, with the
    // buffer scale or viewport that maps one onto the other set.
    OutputScale::Buffer PixelSize(int width, int height);
    void MakeBuffers(int pixelWidth, int pixelHeight);
    // Buffers of this size cannot be made: the output is covered with one
    // black pixel stretched by a viewport, and does not animate.
    void CoverBlack(int pixelWidth, int pixelHeight, const char* why);
    void Damage(const PixelRect& rect);
    void CommitBlack();
    void RequestFrame();
    bool Present(const FrameChanges& changes) override;

    WaylandSaver& program_;
    // The output's name among the registry's globals, and the version bound.
    struct Global {
        std::uint32_t Name = 0;
        std::uint32_t Version = 0;
    };
    Global global_;
    wl_output* output_;
    zxdg_output_v1* xdgOutput_ = nullptr;
    OutputDescription described_;

    wl_surface* surface_ = nullptr;
    std::unique_ptr<SurfaceRole> role_;
    wp_viewport* viewport_ = nullptr;
    wp_fractional_scale_v1* fractional_ = nullptr;
    OutputScale scale_;
    struct {
        int Width = 0, Height = 0;
    } configured_;  // the size the last configure gave, surface-local
    bool closed_ = false;

    ShmBuffers buffers_;
    // The picture over the frames (the lock's prompt): which one each buffer
    // holds, the generation of the one over the frame last sent, and whether
    // the present under way shows the held frame once more.
    struct OverlayShown {
        lock::OverlayTurns Turns;
        std::uint32_t Generation = 0;
        bool Again = false;
    };
    OverlayShown overlay_;
    wl_callback* frameCallback_ = nullptr;
    FrameSchedule schedule_;
    KeyHold keys_;  // let go while frame callbacks stop coming (hidden)

    Random random_;
    SaverRun run_;  // its phase says whether it started, runs, holds its frame or ended
    std::optional<OutputPart> part_;  // chosen at the first configure
    // A configured surface whose saver waits for the role (StartsSavers).
    bool startWanted_ = false;
};

}  // namespace flurvane::wayland
