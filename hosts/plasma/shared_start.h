#pragma once
// What every wallpaper item of one process shares: the test aids read once,
// the machine-speed measurement made once on a thread of its own (never on
// the GUI thread: plasmashell and the lock screen go on while it runs), the
// settings file with its watch, and the battery rule's rate.

#include <QFileSystemWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#ifdef FLURVANE_HAVE_POWER
#include "power_state.h"
#endif

#include "saver/saver_run.h"
#include "settings/settings.h"

namespace flurvane::plasma {

class SharedStart final : public QObject {
    Q_OBJECT
public:
    // The one instance, made on first use on the GUI thread. It is never
    // destroyed: the measuring thread may still post its result while the
    // process ends.
    static SharedStart& Instance();

    // The driver options of the test aids (the fixed step, the held frame).
    const SaverRunOptions& Options() const { return options_; }
    // The time steps, once measured (at once with a fixed step).
    const std::optional<TimeSteps>& Steps() const { return steps_; }
    // The settings as the file holds them now.
    const Settings& CurrentSettings() const { return settings_; }
    const std::string& IniPath() const { return iniPath_; }
    // A stream of the random source for each item made in this process:
    // the first item draws the sequence every saver draws.
    std::uint32_t NextStream() { return streams_++; }
    // The frames a second to draw now: 60, or what the battery rule gives
    // (at most 30 on battery or in the power-saver profile; 0 draws nothing).
    int FramesPerSecond() const { return rate_; }
    // Says `line` once per process in the journal (plasmashell's and the
    // greeter's stderr), for a failure that leaves an item black.
    void SayOnce(const char* key, const QString& line);

signals:
    void stepsReady();
    void settingsChanged();
    void rateChanged();

private:
    SharedStart();
    void Measure();
    void WatchFile();
    void Reload();
    void WatchPower();

    SaverRunOptions options_;
    std::optional<TimeSteps> steps_;
    Settings settings_;
    std::string iniPath_;
    QFileSystemWatcher watcher_;
    std::uint32_t streams_ = 0;
    QStringList said_;
    int rate_ = kFramesPerSecond;
#ifdef FLURVANE_HAVE_POWER
    void FollowPower();
    PowerWatch power_;
    std::unique_ptr<QSocketNotifier> powerNotifier_;
    QTimer powerTimer_;
#endif
};

// The nine values are the same.
bool SameSettings(const Settings& a, const Settings& b);

}  // namespace flurvane::plasma
