#pragma once
// What every wallpaper item of one process shares: the test aids read once,
// the machine-speed measurement made once on a thread of its own (never on
// the GUI thread: plasmashell and the lock screen go on while it runs), and
// the settings file with its watch.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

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
    // Says `line` once per process in the journal (plasmashell's and the
    // greeter's stderr), for a failure that leaves an item black.
    void SayOnce(const char* key, const QString& line);

signals:
    void stepsReady();
    void settingsChanged();

private:
    SharedStart();
    void Measure();
    void WatchFile();
    void Reload();

    SaverRunOptions options_;
    std::optional<TimeSteps> steps_;
    Settings settings_;
    std::string iniPath_;
    QFileSystemWatcher watcher_;
    std::uint32_t streams_ = 0;
    QStringList said_;
};

// The nine values are the same.
bool SameSettings(const Settings& a, const Settings& b);

}  // namespace flurvane::plasma
