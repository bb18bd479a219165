#include "shared_start.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>

#include <cstring>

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
    WatchFile();
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Reload(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Reload(); });
    Measure();
}

void SharedStart::Measure() {
    if (options_.FixedTimeStep) {
        Random unused;
        steps_ = StartTimeSteps(options_, unused, nullptr);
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
                emit stepsReady();
            },
            Qt::QueuedConnection);
    }).detach();
}

void SharedStart::WatchFile() {
    if (iniPath_.empty()) return;
    const QString path = QString::fromStdString(iniPath_);
    // The file is replaced by a rename on every save, which ends a watch on
    // the file itself; the folder's watch sees the new one arrive.
    const QString folder = QFileInfo(path).absolutePath();
    if (!watcher_.directories().contains(folder) && QFileInfo::exists(folder)) watcher_.addPath(folder);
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

void SharedStart::SayOnce(const char* key, const QString& line) {
    const QString name = QString::fromLatin1(key);
    if (said_.contains(name)) return;
    said_.append(name);
    qWarning().noquote() << "flurvane wallpaper:" << line;
}

}  // namespace flurvane::plasma
