#include "shared_start.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>

#include <cstring>

#include <algorithm>
#include <climits>
#include <thread>

#include "posix_clocks.h"
#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "test_aids.h"

namespace flurvane::plasma {

bool SameSettings(const Settings& a, const Settings& b) {
    for (const SettingInfo& row : kSettingTable) {
        if (row.FloatField != nullptr) {
            // Bit for bit: a NaN read from the file is the same NaN.
            if (std::memcmp(&(a.*row.FloatField), &(b.*row.FloatField), sizeof(float)) != 0) return false;
        } else if (row.Int32Field != nullptr) {
            if (a.*row.Int32Field != b.*row.Int32Field) return false;
        } else if (row.Int16Field != nullptr) {
            if (a.*row.Int16Field != b.*row.Int16Field) return false;
        }
    }
    return true;
}

SharedStart& SharedStart::Instance() {
    static SharedStart* const instance = new SharedStart();
    return *instance;
}

SharedStart::SharedStart() {
    // The aids as every Linux saver reads them: with kwin's environment in
    // the greeter, with the session's in plasmashell.
    options_ = TestAidOptions();
    PosixFileSystem files;
    // The file the installed `flurvane` loads and its dialog saves.
    iniPath_ = PosixIniPath(FLURVANE_INSTALLED_BINDIR, files);
    LoadSettings(settings_, files, iniPath_);
    if (IsFrameRate(options_.FramesPerSecond)) rate_ = options_.FramesPerSecond;
    WatchFile();
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Reload(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Reload(); });
    Measure();
}

void SharedStart::Measure() {
    if (options_.FixedTimeStep) {
        Random unused;
        steps_ = StartTimeSteps(options_, unused, nullptr);
        WatchPower();
        return;
    }
    // About 200 ms of the tick counter; the result comes back to the GUI
    // thread as a queued call. The thread touches nothing but its own
    // values and this never-destroyed object's queue.
    std::thread([this] {
        Random random;
        PosixTickCounter ticks;
        const TimeSteps steps = MeasureTimeSteps(random, ticks);
        QMetaObject::invokeMethod(
            this,
            [this, steps] {
                steps_ = steps;
                WatchPower();
                emit stepsReady();
            },
            Qt::QueuedConnection);
    }).detach();
}

void SharedStart::WatchFile() {
    if (iniPath_.empty()) return;
    const QString path = QString::fromStdString(iniPath_);
    // The file is replaced by a rename on every save, which ends a watch on
    // the file itself; the folder's watch sees the new one arrive. A folder
    // not made yet (no save so far) is waited for from its nearest folder
    // that exists.
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder) return;
        folder = parent;
    }
    if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
    if (!watcher_.files().contains(path) && QFileInfo::exists(path)) watcher_.addPath(path);
}

void SharedStart::Reload() {
    WatchFile();
    PosixFileSystem files;
    Settings loaded{};
    LoadSettings(loaded, files, iniPath_);
    if (SameSettings(loaded, settings_)) return;
    settings_ = loaded;
    emit settingsChanged();
}

// The battery rule of every Linux saver, with its default (half the rate on
// battery or in the power-saver profile), once the first saver can start:
// UPower's and power-profiles-daemon's state on the system bus, followed
// through the bus connection's descriptor and deadline in Qt's own loop.
void SharedStart::WatchPower() {
#ifdef FLURVANE_HAVE_POWER
    if (powerNotifier_ || !power_.Open()) return;
    powerNotifier_ = std::make_unique<QSocketNotifier>(power_.Fd(), QSocketNotifier::Read);
    connect(powerNotifier_.get(), &QSocketNotifier::activated, this, [this] { FollowPower(); });
    powerTimer_.setSingleShot(true);
    connect(&powerTimer_, &QTimer::timeout, this, [this] { FollowPower(); });
    FollowPower();
#endif
}

#ifdef FLURVANE_HAVE_POWER
void SharedStart::FollowPower() {
    power_.Dispatch();
    const int fps = IsFrameRate(options_.FramesPerSecond) ? options_.FramesPerSecond : kFramesPerSecond;
    const int rate = RateForPower(BatteryRule::Half, power_.State(), fps);
    if (!power_.IsOpen()) {
        powerNotifier_->setEnabled(false);
        powerTimer_.stop();
    } else {
        PosixPacerClock clock;
        const std::int64_t deadline = power_.Deadline();
        if (deadline == INT64_MAX) {
            powerTimer_.stop();
        } else {
            const std::int64_t wait = std::max<std::int64_t>(0, deadline - clock.NowNanoseconds());
            powerTimer_.start(static_cast<int>(std::min<std::int64_t>(wait / 1'000'000 + 1, 60'000)));
        }
    }
    if (rate == rate_) return;
    rate_ = rate;
    emit rateChanged();
}
#endif

void SharedStart::SayOnce(const char* key, const QString& line) {
    const QString name = QString::fromLatin1(key);
    if (said_.contains(name)) return;
    said_.append(name);
    qWarning().noquote() << "flurvane wallpaper:" << line;
}

}  // namespace flurvane::plasma
