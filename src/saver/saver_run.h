#pragma once
// The one way a host runs the saver.
//
// A host owns the window (or the output, or the file) and the pixel memory;
// the driver owns the saver state and runs it in the order the saver needs:
//
//   ExitRules rules(services, runMode);     // one set per process, shared
//   SaverRun run(random, &rules);           // null rules: input is not ours
//   run.Resize(pixels, width, height, rowBytes);
//   run.Start(settings, ticks, options);    // measures the speed, builds the saver
//   while (run.Running()) {
//       // the host's events: run.MouseDown(), run.MouseMove(x, y),
//       // run.Resize(...), run.CloseRequest()
//       run.Frame(presenter);               // draw, wait, present, erase
//   }
//   run.End();
//
// Phase() says where the run is (idle, running, held, ended); hosts read it
// instead of keeping flags of their own.
//
// Several drivers may run side by side in one process (one per output), each
// with its own random source and surface: one calibration serves them all
// (StartTimeSteps once, then Start with the steps it gives to every driver),
// and one set of exit rules ends them all at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/environment.h"
#include "base/random.h"
#include "base/tick_clock.h"
#include "render/rasterizer_fast.h"
#include "render/surface.h"
#include "saver/exit_rules.h"
#include "saver/frame_changes.h"
#include "saver/frame_pacer.h"
#include "saver/time_step.h"
#include "settings/settings.h"

namespace flurvane {

struct SaverState;

// The host's part of a frame: show the surface on the screen, sending at
// least the rectangles of `changes.Send()`. It runs after the frame is drawn
// and before it is erased, so the host must be done with the pixel memory
// when it returns. It returns false when nothing of the frame reached the
// screen (no buffer free to take it): the driver then keeps repairing from
// the frame that is still shown.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    virtual bool Present(const FrameChanges& changes) = 0;
};

struct SaverRunOptions {
    // The drawing path asked for (a row of RasterRows(): the offscreen
    // renderer's --raster, or the host's reading of the environment). Null:
    // the driver reads the environment itself (RasterFromEnvironment), and
    // leaves any complaint for the host (SaverRun::RasterComplaint).
    const RasterRow* Raster = nullptr;
    // Where those variables are read; null: the process environment.
    const Environment* Env = nullptr;
    // The clock Frame() paces by; null: Frame() never waits (the host paces,
    // or nothing needs pacing).
    PacerClock* Pacer = nullptr;
    // The frames shown a second: a divisor of 60 (IsFrameRate). Each shown
    // frame stands for 60 / FramesPerSecond steps of the simulation, which
    // steps as at 60 and draws only the last of them, so a frame shown at a
    // given time is the one 60 frames a second show then. Another value
    // counts as 60.
    int FramesPerSecond = kFramesPerSecond;
    // Test aids, for comparing a screen with the offscreen renderer: a fixed
    // time step that Start(settings, ticks, options) takes in place of the
    // measurement (no random draws for it), and the frame after which
    // Frame() draws and presents nothing more, so that frame stays on the
    // screen.
    std::optional<float> FixedTimeStep = std::nullopt;
    std::optional<std::int64_t> HoldFrame = std::nullopt;
};

// The steps of the simulation a second, whatever the frames shown: the
// pacer's full rate.
inline constexpr int kStepsPerSecond = kFramesPerSecond;
// A rate --fps takes: a divisor of 60 (60, 30, 20, 15, 12, 10, 6, 5, 4, 3, 2, 1).
constexpr bool IsFrameRate(int fps) { return fps >= 1 && fps <= kStepsPerSecond && kStepsPerSecond % fps == 0; }

// The drawing path the options choose, resolved to a row this processor
// runs: the options' row, else the environment's. It says nothing: a
// complaint about FLURVANE_RASTER comes back for the host to say.
RasterChoice ChooseRaster(const SaverRunOptions& options);

// The machine-speed measurement every saver window starts with: the
// calibration, then the time step taken into the range the saver runs with.
TimeSteps MeasureTimeSteps(Random& random, TickCounter& ticks);

// The time steps a saver starts with, for its options: the fixed step when
// the options give one (its lags derived, no random draws, no clock read),
// else MeasureTimeSteps on `ticks`. A host with several screens calls it
// once and starts every driver with what it gives; Start(settings, ticks,
// options) goes through it too. Null `ticks` (a host without a clock) with
// no fixed step gives the steps of a measurement of zero: kMinimumTimeStep.
TimeSteps StartTimeSteps(const SaverRunOptions& options, Random& random, TickCounter* ticks);

// Where a run is. Only the driver changes it; hosts read it.
enum class RunPhase {
    Idle,     // not started yet
    Running,  // drawing, presenting and erasing a frame at each Frame()
    Held,     // the test aid's hold frame is on the screen: Frame() draws and presents nothing more
    Ended,    // by input (on any driver sharing the exit rules), a close request or End()
};

class SaverRun {
public:
    // `rules` decide when the saver ends on input and do the system's part
    // of the ending; they may be shared by several drivers and must outlive
    // this one. Null: mouse input is ignored (the input belongs to another
    // program) and only CloseRequest() or End() ends the run.
    explicit SaverRun(Random& random, ExitRules* rules = nullptr);
    ~SaverRun();
    SaverRun(const SaverRun&) = delete;
    SaverRun& operator=(const SaverRun&) = delete;

    // Starts the saver once: the working values from the settings and the
    // time steps, the drawing path from the options, then the emitter chain
    // and the spark pool. A second start does nothing.
    //
    // This one measures the machine's speed first (about 200 ms on `ticks`,
    // drawing from the random source) and limits the step to the saver's
    // range.
    void Start(const Settings& settings, TickCounter& ticks, const SaverRunOptions& options = {});
    // This one takes the steps as they are (StartTimeSteps: measured once for
    // several drivers, or a fixed step for a reproducible run). No random
    // draws are made for it.
    void Start(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options = {});

    // A new surface of `width` x `height` pixels, rows of `rowBytes` bytes
    // (at least 4 x width), bottom row first; the memory starts black and
    // stays the host's. Null pixels or an empty size detach the surface:
    // nothing is drawn until the next good resize (the chain moves on). Any
    // time before End(), before or after Start().
    void Resize(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t rowBytes);

    // A new rate of shown frames (a divisor of 60; another value is taken as
    // 60), for the pacer too, from the next frame on.
    void SetFramesPerSecond(int fps);
    int FramesPerSecond() const { return kStepsPerSecond / stepsPerFrame_; }

    // One frame: DrawFrame(), the wait for the pacer's next slot, the
    // present (with what this frame drew and what the last presented frame
    // drew), EraseFrame(). Nothing happens when the run is not running.
    void Frame(FramePresenter& presenter);

    // The hold frame once more (the run is Held and the frame is still on
    // the surface): for a host whose picture over the frame changed. The
    // changes name the hold frame's rectangles; false when there is nothing
    // to show or the present showed nothing.
    bool PresentHeld(FramePresenter& presenter);

    // The two halves of Frame(), for hosts that present on their own
    // schedule (the offscreen renderer keeps the last frame as drawn).
    // DrawFrame() erases a frame that was drawn and not yet erased first.
    // Frames drawn this way are never shown: the next Frame() sends what it
    // draws and what the last presented frame drew.
    void DrawFrame();
    void EraseFrame();

    // Mouse input, in window pixels, passed to the exit rules while the run
    // is running. Each returns true when the saver has ended (the host then
    // leaves without another frame); a refused password keeps it running.
    bool MouseDown();
    bool MouseMove(float x, float y);

    // The system or the user asks the saver to close (a window-manager close,
    // a session ending, a signal): it ends without a password check, with the
    // system told that no saver runs any more.
    void CloseRequest();

    // The run's phase; Ended as soon as the shared exit rules ended, on
    // whichever driver the input came.
    RunPhase Phase() const;
    // Running or Held: from Start() until the saver ends.
    bool Running() const {
        const RunPhase phase = Phase();
        return phase == RunPhase::Running || phase == RunPhase::Held;
    }

    // Ends the run: the surface views are detached (the memory stays the
    // host's). Safe to call more than once; the host frees its memory after.
    void End();

    // Frames drawn so far, and the simulation's steps (as many at 60 frames
    // a second; the hold frame counts steps).
    std::int64_t FramesDrawn() const { return framesDrawn_; }
    std::int64_t StepsTaken() const { return stepsTaken_; }
    // The time steps in force (zero before Start()).
    const TimeSteps& Steps() const { return steps_; }
    // The drawing path in force (a row this processor runs), and why the
    // environment's was passed over when it was (empty otherwise), for the
    // host to say once: the driver prints nothing.
    const RasterRow& Raster() const;
    const std::string& RasterComplaint() const { return rasterComplaint_; }
    // The whole saver state, for tests, the benchmark and the soak tools,
    // which look inside or time its phases; hosts never need it.
    const SaverState& State() const { return *state_; }
    SaverState& State() { return *state_; }

private:
    void StartWith(const Settings& settings, const TimeSteps& steps, const SaverRunOptions& options);
    // Running to Held once the hold frame is drawn.
    void HoldIfDue();

    std::unique_ptr<SaverState> state_;
    ExitRules* rules_;
    std::optional<FramePacer> pacer_;
    TimeSteps steps_;
    RunPhase phase_ = RunPhase::Idle;  // as set here; Phase() adds the shared rules' ending
    bool drawn_ = false;               // a frame was drawn and not yet erased (not a phase: DrawFrame/EraseFrame)
    FrameDamage damage_;  // what the next present must send
    std::optional<std::int64_t> holdFrame_;
    std::int64_t framesDrawn_ = 0;
    std::int64_t stepsTaken_ = 0;
    int stepsPerFrame_ = 1;  // steps of the simulation per shown frame
    std::string rasterComplaint_;
};

}  // namespace flurvane
