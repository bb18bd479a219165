/*
 * Takes a parsed launch to a running mode on one display session and returns the process's exit
 * status. StartOnDisplay drives it: Connect gives the session, InstanceFor the rule to claim,
 * RefusalLine the words for a refused claim, and the settings are read only after that. The
 * session has to come first because the claim is made through it. It stays in a local of
 * StartOnDisplay, so it outlasts whatever mode or dialog runs on it. A missing display or a role
 * the session cannot run ends with 1, a refused start with 0.
 */
#include "linux_start.h"

#include <cstdio>
#include <cstring>

#include "error_line.h"
#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "test_aids.h"

namespace flurvane {
namespace {

std::string BackendNames(std::span<const DisplayBackend> backends) {
    std::string names;
    for (const DisplayBackend& backend : backends) {
        if (!names.empty()) names += ", ";
        names += backend.Name;
    }
    return names;
}

// Step 1: the session, or the status to end with (the line already said).
struct Connection {
    std::unique_ptr<DisplaySession> Session;
    int Status = 1;
};

// A non-empty variable ends the search at the back end it names, whether or not that one connects.
// Unset and empty are the same: the table is tried in order.
Connection Connect(std::span<const DisplayBackend> backends, const Environment& env) {
    const char* named = env.Find(kBackendVariable);
    if (named != nullptr && *named != '\0') {
        for (const DisplayBackend& backend : backends) {
            if (backend.Name != named) continue;
            // Only the session is given, so Status keeps its default of 1 and a failed connection
            // ends the process with it.
            Connection connection{backend.Connect()};
            if (connection.Session == nullptr)
                SayError(std::string(kBackendVariable) + "=" + named + ": no " +
                        std::string(backend.Kind) + ": " + backend.Unreachable());
            return connection;
        }
        SayError(std::string(kBackendVariable) + "='" + named + "' names no display back end (" +
                BackendNames(backends) + ")");
        return {};
    }
    // Collected instead of printed at once, so a back end that fails before a later one connects
    // puts no line out here. Two failures read "no display: A and B".
    std::string reasons;
    for (const DisplayBackend& backend : backends) {
        if (auto session = backend.Connect()) return {std::move(session)};
        reasons += (reasons.empty() ? "" : " and ") + backend.Unreachable();
    }
    SayError("no display: " + (reasons.empty() ? std::string("built without a display back end") : reasons));
    return {};
}

const char* ModeWords(LaunchMode mode) {
    switch (mode) {
    case LaunchMode::Saver:
        return "the saver";
    case LaunchMode::Settings:
        return "the settings dialog";
    case LaunchMode::Preview:
        return "the preview";
    case LaunchMode::PasswordChange:
        return "the password change";
    case LaunchMode::End:
        break;
    }
    // Reached for End, and for a value outside the enumeration, so RefusalLine is never handed a
    // null pointer to append.
    return "this command line";
}

}  // namespace

InstanceRule InstanceFor(LaunchMode mode) {
    const bool takes = mode == LaunchMode::Saver || mode == LaunchMode::Settings;
    return {kMainInstance, takes};
}

InstanceRule InstanceFor(LinuxRole role, LaunchMode mode) {
    switch (role) {
    case LinuxRole::Lock:
        return {kLockInstance, true};
    case LinuxRole::Wallpaper:
        return {kWallpaperInstance, true};
    case LinuxRole::Saver:
        break;
    }
    return InstanceFor(mode);
}

std::string RefusalLine(LinuxRole role, LaunchMode mode) {
    switch (role) {
    case LinuxRole::Lock:
        return "not starting the lock screen: a Flurvane lock screen already locks this display";
    case LinuxRole::Wallpaper:
        return "not starting the wallpaper: a Flurvane wallpaper already runs on this display";
    case LinuxRole::Saver:
        break;
    }
    return RefusalLine(mode);
}

// StartOnDisplay calls this only for roles other than Saver, so whatever is not Lock here is the
// wallpaper.
int DisplaySession::RunRole(LinuxRole role, const Settings&, const SaverRunOptions&, bool) {
    SayError(role == LinuxRole::Lock ? "--lock needs a Wayland compositor with ext-session-lock-v1 (on X11, "
                                      "lock with XScreenSaver or xsecurelock, which run flurvane-xss)"
                                    : "--wallpaper needs a Wayland compositor with the layer shell here");
    return 1;
}

std::string RefusalLine(LaunchMode mode) {
    return std::string("not starting ") + ModeWords(mode) +
           ": a Flurvane saver or settings dialog already runs on this display";
}

int StartOnDisplay(const LinuxLaunch& launch, std::span<const DisplayBackend> backends, const Environment& env) {
    Connection connection = Connect(backends, env);
    if (connection.Session == nullptr) return connection.Status;
    DisplaySession& session = *connection.Session;
    session.SetLaunch(launch);
    const LaunchDecision& decision = launch.Decision;
    const LinuxRole role = launch.Options.Role;

    const InstanceClaim claim = session.Claim(InstanceFor(role, decision.Mode));
    // A lock never takes a file's word for "locked": it asks the compositor,
    // which refuses a second lock (one line, status 1). The file only keeps
    // savers from starting while a lock of ours holds the session.
    if (claim.Verdict == InstanceVerdict::Held && role != LinuxRole::Lock) {
        SayError(RefusalLine(role, decision.Mode));
        return 0;
    }
    // A saver started while a lock of ours holds the session (swayidle's
    // timeout again) would be hidden under it.
    if (role == LinuxRole::Saver && decision.Mode == LaunchMode::Saver &&
        session.Claim({kLockInstance, false}).Verdict == InstanceVerdict::Held) {
        SayError("not starting the saver: a Flurvane lock screen locks this display");
        return 0;
    }
    // Looked at after both refusals, so a refused start prints its one line and not this one as
    // well.
    if (claim.Verdict == InstanceVerdict::Unguarded)
        SayError(claim.Why + "; going on without the single-instance guard");

    // The preview leaves before the settings, monitor mode and run options below are made, so none
    // of them reach it from here. A window of 0 stands for none given.
    if (decision.Mode == LaunchMode::Preview) {
        if (launch.PreviewWindow != 0) return session.RunPreview(launch.PreviewWindow);
        SayError("no preview: the command line names no window (want /p WINDOW, decimal or 0x hexadecimal)");
        return 0;
    }

    Settings settings{};
    MonitorMode monitors = kDefaultMonitorMode;
    PosixFileSystem files;
    if (decision.LoadSettings) LoadSettings(settings, monitors, files, launch.IniPath);
    // --output NAME asks for that output animated alone: primary, unless
    // --monitors says otherwise.
    if (!launch.Options.Output.empty()) monitors = MonitorMode::Primary;
    // The command line has the last word. With --output alone, the file's mode gives way to
    // Primary; with --monitors too, that value replaces both. This comes before any run call, so
    // the session knows its monitors by then.
    session.UseMonitors(launch.Options.Monitors.value_or(monitors));

    SaverRunOptions options = TestAidOptions();
    options.FramesPerSecond = launch.Options.Fps;
    // The other roles leave here whatever their mode, so the switch below serves the saver role
    // only.
    if (role != LinuxRole::Saver) return session.RunRole(role, settings, options, launch.Options.Daemonize);
    switch (decision.Mode) {
    case LaunchMode::Saver:
        return session.RunSaver(settings, decision.RunMode, options);
    case LaunchMode::Settings:
        // main sets this pointer only in a build with the Qt dialog; when it is null the start
        // ends with 0.
        if (launch.RunDialog == nullptr) return 0;
        session.PrepareDialog();
        return launch.RunDialog(launch.Argc, launch.Argv, settings, launch.IniPath);
    case LaunchMode::PasswordChange:  // no 95/98 password services here
    case LaunchMode::Preview:
    case LaunchMode::End:
        break;
    }
    return 0;
}

}  // namespace flurvane
