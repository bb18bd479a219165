// The Linux program's start on a display, with fake back ends: which back
// end a name or the table's order picks, the one line when none answers,
// and the single-instance decision for every mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linux_start.h"

namespace flurvane {
namespace {

// Each test describes a fake display in a World and passes it to Start, which copies it into the
// global g_world, fills a LinuxLaunch and calls StartOnDisplay with the two fake table entries and
// a map for the environment. The connect functions and FakeSession read their answers from g_world
// and append each request to its call list, so a test can compare the exact sequence along with
// the status and the captured stderr. What the Outcome does not carry, the monitor mode and
// settings path, is read from g_world before the next Start replaces it. The last test leaves all
// this aside and calls a session directly.
class MapEnvironment final : public Environment {
public:
    explicit MapEnvironment(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    // A name mapped to an empty string yields "", not null, so a test can tell a variable that is
    // set but empty from one that is unset. The pointer refers into values_ and lasts only as long
    // as this object.
    const char* Find(const char* name) const override {
        const auto it = values_.find(name);
        return it == values_.end() ? nullptr : it->second.c_str();
    }

private:
    std::map<std::string, std::string> values_;
};

// What the fakes saw, and how they answer. Connect is a plain function
// pointer, so the fakes keep their state here.
struct World {
    // With both false, as in World{}, neither back end connects.
    bool firstAnswers = false, secondAnswers = false;
    InstanceVerdict verdict = InstanceVerdict::Free;
    bool lockHeld = false;  // the lock's instance is held whatever `verdict` says
    std::vector<std::string> calls;  // "<backend>:<what>"
    std::string monitors;            // the monitor mode the run saw
    std::string launchSeen;          // the saver's launch record: its settings file
};
// Start assigns the whole struct, so the calls and seen values of one start never leak into the
// next.
World g_world;

World Answering(bool first, bool second, InstanceVerdict verdict = InstanceVerdict::Free) {
    World world;
    world.firstAnswers = first;
    world.secondAnswers = second;
    world.verdict = verdict;
    return world;
}

class FakeSession final : public DisplaySession {
public:
    explicit FakeSession(std::string name) : name_(std::move(name)) {}
    InstanceClaim Claim(const InstanceRule& rule) override {
        // Logged before the verdict is chosen, so a refused claim shows in the calls too. A taking
        // rule named "flurvane" on the first back end gives "first:claim flurvane take"; one that
        // only checks ends in "look".
        g_world.calls.push_back(name_ + ":claim " + std::string(rule.Name) + (rule.Take ? " take" : " look"));
        if (g_world.lockHeld && rule.Name == kLockInstance) return {InstanceVerdict::Held, {}};
        // The reason goes out with whatever verdict is set, even Free. Tests that expect empty
        // stderr for a free instance therefore also prove that the text is printed only when the
        // guard is missing.
        return {g_world.verdict, "the lock file is a directory"};
    }
    // The monitor mode and the launch record come from the session, not from the arguments, so
    // they must have been set on it before this call.
    int RunSaver(const Settings&, bool runMode, const SaverRunOptions&) override {
        g_world.calls.push_back(name_ + (runMode ? ":saver run" : ":saver click"));
        g_world.monitors = std::string(MonitorModeWord(Monitors()));
        g_world.launchSeen = Launch().IniPath;
        return 0;
    }
    int RunPreview(unsigned long window) override {
        g_world.calls.push_back(name_ + ":preview " + std::to_string(window));
        return 0;
    }
    void PrepareDialog() override { g_world.calls.push_back(name_ + ":prepare dialog"); }
    // A role other than Lock is logged as wallpaper. The Saver role does not come this way: its
    // starts are expected to end in RunSaver.
    int RunRole(LinuxRole role, const Settings&, const SaverRunOptions&, bool daemonize) override {
        g_world.calls.push_back(name_ + (role == LinuxRole::Lock ? ":lock" : ":wallpaper") +
                                (daemonize ? " daemonize" : ""));
        g_world.monitors = std::string(MonitorModeWord(Monitors()));
        return 0;
    }

private:
    std::string name_;
};

// Null stands for a display that cannot be reached; the reason then comes from the function beside
// it in the table. Connecting leaves no entry in the calls.
std::unique_ptr<DisplaySession> ConnectFirst() {
    return g_world.firstAnswers ? std::make_unique<FakeSession>("first") : nullptr;
}
std::unique_ptr<DisplaySession> ConnectSecond() {
    return g_world.secondAnswers ? std::make_unique<FakeSession>("second") : nullptr;
}
std::string FirstUnreachable() { return "FIRST_DISPLAY is not set"; }
std::string SecondUnreachable() { return "SECOND_DISPLAY ':9' cannot be opened"; }

// The order matters: when both answer and no name is given, the first entry wins. The error texts
// are built from these fields, as in "no first display: FIRST_DISPLAY is not set".
const DisplayBackend kFakes[] = {
    {"first", "first display", &ConnectFirst, &FirstUnreachable},
    {"second", "second display", &ConnectSecond, &SecondUnreachable},
};

int DialogRunner(int, char**, const Settings&, const std::string&) {
    g_world.calls.push_back("dialog ran");
    // A status that no other path here returns, so a 7 from Start proves the dialog's own result
    // was passed through.
    return 7;
}

struct Outcome {
    int status;
    std::string stderrText;
    std::vector<std::string> calls;
};

// The role, daemonize flag, mode, run mode, preview window and dialog runner set here override
// those in `base`. Only its other fields, such as IniPath, Decision.LoadSettings and
// Options.Monitors, reach the launch as the caller set them.
Outcome Start(const World& world, LaunchMode mode, std::map<std::string, std::string> env = {},
              unsigned long previewWindow = 0, LinuxRole role = LinuxRole::Saver, bool daemonize = false,
              const LinuxLaunch& base = {}) {
    g_world = world;
    LinuxLaunch launch = base;
    launch.Options.Role = role;
    launch.Options.Daemonize = daemonize;
    launch.Decision.Mode = mode;
    launch.Decision.RunMode = mode == LaunchMode::Saver;
    launch.PreviewWindow = previewWindow;
    launch.RunDialog = &DialogRunner;
    testing::internal::CaptureStderr();
    const int status = StartOnDisplay(launch, kFakes, MapEnvironment(std::move(env)));
    // The calls are copied, so an Outcome stays valid after a later Start.
    return {status, testing::internal::GetCapturedStderr(), g_world.calls};
}

using Calls = std::vector<std::string>;

TEST(LinuxStart, TheTableIsWalkedInOrderAndANamedBackEndNeverFallsBack) {
    const World both = Answering(true, true);
    EXPECT_EQ(Start(both, LaunchMode::Saver).calls,
              (Calls{"first:claim flurvane take", "first:claim lock look", "first:saver run"}));
    // The session runs with the launch record, the options among it.
    LinuxLaunch record;
    record.IniPath = "/nowhere/flurvane.ini";
    Start(both, LaunchMode::Saver, {}, 0, LinuxRole::Saver, false, record);
    EXPECT_EQ(g_world.launchSeen, "/nowhere/flurvane.ini");
    const World onlySecond = Answering(false, true);
    EXPECT_EQ(Start(onlySecond, LaunchMode::Saver).calls,
              (Calls{"second:claim flurvane take", "second:claim lock look", "second:saver run"}));
    // Both back ends would answer here, so only the name can explain why the second is used.
    EXPECT_EQ(Start(both, LaunchMode::Saver, {{"FLURVANE_BACKEND", "second"}}).calls,
              (Calls{"second:claim flurvane take", "second:claim lock look", "second:saver run"}));
    // Empty is unset.
    EXPECT_EQ(Start(both, LaunchMode::Saver, {{"FLURVANE_BACKEND", ""}}).calls.at(0), "first:claim flurvane take");

    // Named and unreachable: one line naming it, status 1, the other back
    // end (which would answer) untouched.
    const Outcome named = Start(onlySecond, LaunchMode::Saver, {{"FLURVANE_BACKEND", "first"}});
    EXPECT_EQ(named.status, 1);
    // Empty calls show that no session was asked for anything. A connection attempt would not show
    // here, since the connect functions log nothing.
    EXPECT_TRUE(named.calls.empty());
    EXPECT_EQ(named.stderrText, "flurvane: FLURVANE_BACKEND=first: no first display: FIRST_DISPLAY is not set\n");

    const Outcome unknown = Start(both, LaunchMode::Saver, {{"FLURVANE_BACKEND", "gdi"}});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.calls.empty());
    EXPECT_EQ(unknown.stderrText, "flurvane: FLURVANE_BACKEND='gdi' names no display back end (first, second)\n");

    // None answers: one line with every back end's reason.
    const Outcome none = Start(World{}, LaunchMode::Settings);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.stderrText,
              "flurvane: no display: FIRST_DISPLAY is not set and SECOND_DISPLAY ':9' cannot be opened\n");
}

TEST(LinuxStart, EveryModeAsksForTheInstanceFirstAndARefusalIsOneLineAndStatusZero) {
    struct Case {
        LaunchMode mode;
        unsigned long window;
        Calls free;           // what runs when the instance is free
        const char* refused;  // the refusal's words
    };
    // The saver and the dialog take the instance, while the preview and the password change only
    // look. Only the saver then looks at the lock's instance as well. The password change makes no
    // further call on the session.
    const Case cases[] = {
        {LaunchMode::Saver, 0, {"first:claim flurvane take", "first:claim lock look", "first:saver run"}, "the saver"},
        {LaunchMode::Settings, 0, {"first:claim flurvane take", "first:prepare dialog", "dialog ran"},
         "the settings dialog"},
        {LaunchMode::Preview, 42, {"first:claim flurvane look", "first:preview 42"}, "the preview"},
        {LaunchMode::PasswordChange, 0, {"first:claim flurvane look"}, "the password change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.refused));
        const Outcome free = Start(Answering(true, false, InstanceVerdict::Free), c.mode, {}, c.window);
        EXPECT_EQ(free.calls, c.free);
        EXPECT_EQ(free.stderrText, "");
        EXPECT_EQ(free.status, c.mode == LaunchMode::Settings ? 7 : 0);

        const Outcome held = Start(Answering(true, false, InstanceVerdict::Held), c.mode, {}, c.window);
        EXPECT_EQ(held.status, 0);
        // The first claim is the only call: a held instance stops the saver before it even looks
        // at the lock's.
        EXPECT_EQ(held.calls, Calls{c.free.front()});
        EXPECT_EQ(held.stderrText, "flurvane: not starting " + std::string(c.refused) +
                                       ": a Flurvane saver or settings dialog already runs on this display\n");
    }
}

TEST(LinuxStart, AnUnguardedInstanceSaysSoAndGoesOnAndAPreviewWithoutAWindowSaysWhy) {
    const Outcome unguarded = Start(Answering(true, false, InstanceVerdict::Unguarded), LaunchMode::Saver);
    EXPECT_EQ(unguarded.calls, (Calls{"first:claim flurvane take", "first:claim lock look", "first:saver run"}));
    EXPECT_EQ(unguarded.stderrText,
              "flurvane: the lock file is a directory; going on without the single-instance guard\n");

    const Outcome noWindow = Start(Answering(true, false), LaunchMode::Preview, {}, 0);
    EXPECT_EQ(noWindow.status, 0);
    // The claim still comes first; window 0 is turned down after it, before RunPreview is reached.
    EXPECT_EQ(noWindow.calls, Calls{"first:claim flurvane look"});
    EXPECT_NE(noWindow.stderrText.find("names no window"), std::string::npos) << noWindow.stderrText;
    EXPECT_EQ(std::count(noWindow.stderrText.begin(), noWindow.stderrText.end(), '\n'), 1);
}

TEST(LinuxStart, TheLockAndTheWallpaperTakeInstancesOfTheirOwn) {
    struct Case {
        LinuxRole role;
        bool daemonize;
        Calls free;
        const char* refusal;  // null: a held instance refuses nothing
    };
    const Case cases[] = {
        // A lock never trusts the file: it runs and asks the compositor,
        // which refuses a second lock.
        {LinuxRole::Lock, false, {"first:claim lock take", "first:lock"}, nullptr},
        {LinuxRole::Lock, true, {"first:claim lock take", "first:lock daemonize"}, nullptr},
        {LinuxRole::Wallpaper, false, {"first:claim wallpaper take", "first:wallpaper"},
         "flurvane: not starting the wallpaper: a Flurvane wallpaper already runs on this display\n"},
    };
    for (const Case& c : cases) {
        const Outcome free = Start(Answering(true, false), LaunchMode::Saver, {}, 0, c.role, c.daemonize);
        EXPECT_EQ(free.calls, c.free);
        EXPECT_EQ(free.status, 0);
        const Outcome held =
            Start(Answering(true, false, InstanceVerdict::Held), LaunchMode::Saver, {}, 0, c.role, c.daemonize);
        EXPECT_EQ(held.status, 0);
        // With a null refusal the full sequence must run although the claim was answered Held;
        // otherwise only the claim itself may appear.
        EXPECT_EQ(held.calls, c.refusal != nullptr ? Calls{c.free.front()} : c.free);
        EXPECT_EQ(held.stderrText, c.refusal != nullptr ? c.refusal : "");
    }
}

TEST(LinuxStart, TheRunsSeeTheFilesMonitorModeOrTheCommandLines) {
    const std::string ini = ::testing::TempDir() + "linux-start-monitors.ini";
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // Start reads it.
    std::ofstream(ini, std::ios::binary) << "[Display]\r\nMonitors=primary\r\n";
    const struct {
        const char* name;
        std::string iniPath;
        std::optional<MonitorMode> option;
        LinuxRole role;
        const char* seen;
    } cases[] = {
        {"no file: the default", ini + ".missing", std::nullopt, LinuxRole::Saver, "each"},
        {"the file's", ini, std::nullopt, LinuxRole::Saver, "primary"},
        {"--monitors over the file's", ini, MonitorMode::Span, LinuxRole::Saver, "span"},
        {"the wallpaper too", ini, std::nullopt, LinuxRole::Wallpaper, "primary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinuxLaunch base;
        base.Decision.LoadSettings = true;
        base.IniPath = c.iniPath;
        base.Options.Monitors = c.option;
        Start(Answering(true, false), LaunchMode::Saver, {}, 0, c.role, false, base);
        // EXPECT rather than ASSERT, so a failing case does not leave the test before the file is
        // removed below.
        EXPECT_EQ(g_world.monitors, c.seen);
    }
    std::remove(ini.c_str());
}

TEST(LinuxStart, ASaverStartedWhileOurLockHoldsTheSessionRefuses) {
    World world = Answering(true, false);
    // The verdict stays Free, so taking "flurvane" succeeds and only the look at "lock" is
    // answered Held. That is why two claims are logged and no run follows.
    world.lockHeld = true;
    const Outcome saver = Start(world, LaunchMode::Saver);
    EXPECT_EQ(saver.status, 0);
    EXPECT_EQ(saver.calls, (Calls{"first:claim flurvane take", "first:claim lock look"}));
    EXPECT_EQ(saver.stderrText, "flurvane: not starting the saver: a Flurvane lock screen locks this display\n");
    // The dialog is no saver: it still opens.
    EXPECT_EQ(Start(world, LaunchMode::Settings).status, 7);
}

TEST(LinuxStart, ADisplayWithoutTheRolesSaysSoInOneLine) {
    // A session that keeps the default: as X11 does for --lock.
    class Plain final : public DisplaySession {
    public:
        // RunRole is left out on purpose: the call below must reach the base class's version. The
        // other overrides only make the class complete.
        InstanceClaim Claim(const InstanceRule&) override { return {}; }
        int RunSaver(const Settings&, bool, const SaverRunOptions&) override { return 0; }
        int RunPreview(unsigned long) override { return 0; }
    } plain;
    testing::internal::CaptureStderr();
    EXPECT_EQ(plain.RunRole(LinuxRole::Lock, Settings{}, SaverRunOptions{}, false), 1);
    const std::string line = testing::internal::GetCapturedStderr();
    // Only the protocol's name and the single line break are checked, so the rest of the wording
    // may change freely.
    EXPECT_NE(line.find("ext-session-lock-v1"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

}  // namespace
}  // namespace flurvane
