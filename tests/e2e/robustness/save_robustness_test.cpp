// Saves that survive being killed, and saves that cannot be written.
//
// A child process saves the nine values in a loop, alternating between two
// sets, and is sent SIGKILL at random moments: every time the file must hold
// the old text or the new one, whole. A save that cannot be written must
// report it and leave the folder exactly as it was.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "memory_file_system.h"
#include "posix_file_system.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"

namespace flurvane {
namespace {

class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/flurvane-robustness-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        path_ = name;
    }
    ~TempFolder() { (void)std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every entry of a folder, recursively: name to bytes ("<dir>" for folders).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            entries[name] = "<dir>";
            for (const auto& [sub, bytes] : Snapshot(path)) entries[name + "/" + sub] = bytes;
        } else {
            entries[name] = ReadFile(path) + "<mode " + std::to_string(st.st_mode & 07777) + ">";
        }
    }
    closedir(dir);
    return entries;
}

std::array<std::string, kSettingCount> Texts(const std::array<std::int16_t, kSettingCount>& values) {
    std::array<std::string, kSettingCount> texts;
    for (std::size_t i = 0; i < kSettingCount; ++i) texts[i] = WrittenValueText(values[i]);
    return texts;
}

const auto kOldTexts = Texts({3, 10, 10, 800, 5, 1, 1, 1, 1});
const auto kNewTexts = Texts({10, 100, 0, 1000, 20, 0, 2, 0, 2});

// An INI file with the nine keys among other sections and comments, padded
// so that writing it takes long enough for kills to land inside a write.
std::string PaddedIniText() {
    std::string text = "; settings\r\n[Other]\r\nkeep=this line\r\n\r\n[Section]\r\n";
    text = ApplySettingTexts(text, kOldTexts);
    text += "\r\n[Padding]\r\n";
    for (int i = 0; text.size() < 256 * 1024; ++i) text += "line" + std::to_string(i) + "=" + std::string(60, 'x') + "\r\n";
    return text;
}

int TemporaryFilesIn(const std::string& folder, const std::string& name) {
    int count = 0;
    for (const auto& [entry, bytes] : Snapshot(folder))
        if (entry != name && entry.rfind(name + ".tmp", 0) == 0) ++count;
    return count;
}

TEST(SaveRobustness, EveryKillLeavesTheOldFileOrTheNewOneWhole) {
    TempFolder folder;
    const std::string path = folder.Path() + "/Flurvane.ini";
    const std::string oldText = PaddedIniText();
    const std::string newText = ApplySettingTexts(oldText, kNewTexts);
    ASSERT_EQ(ApplySettingTexts(newText, kOldTexts), oldText);  // saving back gives the old text exactly
    ASSERT_NE(newText, oldText);
    WriteFile(path, oldText);

    // How long one save takes here, to spread the kills over a few saves.
    PosixFileSystem files;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(SaveSettingsCommit(files, path, i % 2 ? kOldTexts : kNewTexts));
    const auto perSave = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0) / 4;
    ASSERT_EQ(ReadFile(path), oldText);

    std::mt19937 rng(20261220);
    std::uniform_int_distribution<long long> delay(0, 3 * perSave.count() + 200);
    int sawOld = 0, sawNew = 0;
    constexpr int kKills = 150;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PosixFileSystem childFiles;
            for (unsigned n = 0;; ++n) (void)SaveSettingsCommit(childFiles, path, n % 2 ? kOldTexts : kNewTexts);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const std::string now = ReadFile(path);
        if (now == oldText) {
            ++sawOld;
        } else if (now == newText) {
            ++sawNew;
        } else {
            FAIL() << "after kill " << kill << " the file holds " << now.size() << " bytes, neither the old "
                   << oldText.size() << " nor the new " << newText.size();
        }
    }
    // Kills landed before and after completed saves, not always at one point.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    // Whatever else the kills left beside the file is a temporary, never a
    // second settings file.
    const auto entries = Snapshot(folder.Path());
    EXPECT_EQ(static_cast<int>(entries.size()), 1 + TemporaryFilesIn(folder.Path(), "Flurvane.ini"));
    std::printf("kills: %d (old file %d, new file %d); temporaries left by kills: %d; one save %lld us\n", kKills,
                sawOld, sawNew, TemporaryFilesIn(folder.Path(), "Flurvane.ini"),
                static_cast<long long>(perSave.count()));
}

// A file layer that fails every replacement, as a full disk would.
class FailingReplace final : public SettingsFileSystem {
public:
    FileReadResult ReadWhole(const std::string& path, std::string& bytes) override { return real.ReadWhole(path, bytes); }
    bool ReplaceWhole(const std::string&, std::string_view) override { return false; }
    bool CanCreateFileIn(const std::string& folder) override { return real.CanCreateFileIn(folder); }
    PosixFileSystem real;
};

// Runs `save` in a child process (so that limits set there stay there) and
// returns what it reported.
bool SaveInChild(const std::function<void()>& limit, const std::function<bool()>& save) {
    const pid_t child = fork();
    if (child == 0) {
        limit();
        _exit(save() ? 10 : 20);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return true;  // a crash is no clean failure
    return WEXITSTATUS(status) == 10;
}

TEST(SaveRobustness, SaveThatCannotBeWrittenReportsItAndChangesNothing) {
    struct Case {
        const char* name;
        // Prepares the folder and returns the settings path to save to.
        std::function<std::string(const std::string& folder)> prepare;
        std::function<bool(const std::string& path)> save;
    };
    const std::string oldText = PaddedIniText();
    const Case cases[] = {
        {"the file layer fails the replacement",
         [&](const std::string& f) {
             WriteFile(f + "/Flurvane.ini", oldText);
             return f + "/Flurvane.ini";
         },
         [](const std::string& path) {
             FailingReplace files;
             return SaveSettingsCommit(files, path, kNewTexts);
         }},
        {"the disk takes no more bytes (file size limit)",
         [&](const std::string& f) {
             WriteFile(f + "/Flurvane.ini", oldText);
             return f + "/Flurvane.ini";
         },
         [](const std::string& path) {
             return SaveInChild(
                 [] {
                     signal(SIGXFSZ, SIG_IGN);
                     const rlimit small{4096, 4096};
                     setrlimit(RLIMIT_FSIZE, &small);
                 },
                 [&] {
                     PosixFileSystem files;
                     return SaveSettingsCommit(files, path, kNewTexts);
                 });
         }},
        {"the path lies under a regular file",
         [&](const std::string& f) {
             WriteFile(f + "/plain", oldText);
             return f + "/plain/Flurvane.ini";
         },
         [](const std::string& path) {
             PosixFileSystem files;
             return SaveSettingsCommit(files, path, kNewTexts);
         }},
        {"the path is a folder, not a file",
         [&](const std::string& f) {
             mkdir((f + "/Flurvane.ini").c_str(), 0700);
             WriteFile(f + "/Flurvane.ini/inside", oldText);
             return f + "/Flurvane.ini";
         },
         [](const std::string& path) {
             PosixFileSystem files;
             return SaveSettingsCommit(files, path, kNewTexts);
         }},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = c.prepare(folder.Path());
        const auto before = Snapshot(folder.Path());
        EXPECT_FALSE(c.save(path)) << c.name;
        EXPECT_EQ(Snapshot(folder.Path()), before) << c.name;
    }
}

// The same limit that fails the padded file lets a small one through, so the
// failure above is the limit's and not the save's.
TEST(SaveRobustness, FileSizeLimitFailsOnlyWhatExceedsIt) {
    TempFolder folder;
    const std::string path = folder.Path() + "/Flurvane.ini";
    WriteFile(path, ApplySettingTexts("", kOldTexts));
    EXPECT_TRUE(SaveInChild(
        [] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit small{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &small);
        },
        [&] {
            PosixFileSystem files;
            return SaveSettingsCommit(files, path, kNewTexts);
        }));
    EXPECT_EQ(ReadFile(path), ApplySettingTexts("", kNewTexts));
}

}  // namespace
}  // namespace flurvane
