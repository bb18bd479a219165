// Hand-edited settings files at their extremes, all the way through: each
// file runs 300 frames in the offscreen renderer (the program a user can run)
// and in a checked frame loop (pool lists, rectangles inside the surface,
// nothing drawn outside them, black after every erase), and gives the frame
// the settings rules call for where they say anything.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/random.h"
#include "frame_checks.h"
#include "memory_file_system.h"
#include "saver/saver_state.h"
#include "saver/time_step.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"

extern char** environ;

namespace flurvane {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 300;
constexpr float kTimeStep = 0.05f;

// A settings file: "[Section]" and the nine keys with these values, in table
// order, each line ended by `lineEnd`. A value of nullopt leaves its key out.
using Values = std::array<std::optional<std::string>, kSettingCount>;

std::string IniText(const Values& values, const std::string& lineEnd = "\r\n",
                    const std::string& header = "[Section]") {
    std::string text = header + lineEnd;
    for (std::size_t i = 0; i < kSettingCount; ++i)
        if (values[i]) text += std::string(kSettingTable[i].Key) + "=" + *values[i] + lineEnd;
    return text;
}

// The defaults with every switch off, so that nothing is re-rolled and the
// levels under test stay what the file says.
Values Steady() { return {"3", "10", "10", "800", "5", "0", "0", "0", "0"}; }

Values With(Values values, std::size_t row, const std::string& value) {
    values[row] = value;
    return values;
}

Values Switches(Values values, const std::string& value) {
    for (std::size_t row = kSizeRandomSetting; row <= kQuantityRandomSetting; ++row) values[row] = value;
    return values;
}

class Folder {
public:
    Folder() {
        char name[] = "/tmp/flurvane-extremes-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        path_ = name;
    }
    ~Folder() { (void)std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The renderer's raw frame for a settings file (none: the defaults), or
// nullopt when it failed.
std::optional<std::string> Render(const Folder& folder, const std::optional<std::string>& ini) {
    static int serial = 0;
    const std::string base = folder.Path() + "/case" + std::to_string(++serial);
    std::vector<std::string> args{FLURVANE_RENDER_EXE, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                  "--time-step", "0.05", "--frames", std::to_string(kFrames), "--raw", base + ".raw"};
    if (ini) {
        std::ofstream(base + ".ini", std::ios::binary) << *ini;
        args.push_back("--settings");
        args.push_back(base + ".ini");
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::ifstream in(base + ".raw", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same file through the store and a frame loop that checks every frame.
// Returns the first broken rule, or empty text, and the loaded settings.
std::string CheckedRun(const std::string& ini, Settings& loaded, std::int32_t& poolSize) {
    MemoryFileSystem files;
    files.Files["/Flurvane.ini"] = ini;
    loaded = Settings{};
    LoadSettings(loaded, files, "/Flurvane.ini");
    checks::GuardedPixels pixels(kWidth, kHeight);
    Random random;
    auto state = std::make_unique<SaverState>(random);
    state->Resize(pixels.Pixels(), kWidth, kHeight, pixels.RowBytes());
    state->Load(loaded, DeriveLags(kTimeStep));
    state->Activate();
    poolSize = state->Pool.PoolSize;
    checks::PoolChecker pool;
    checks::OutsideRectsChecker outside(kWidth, kHeight);
    for (int n = 1; n <= kFrames; ++n) {
        state->Frame();
        const std::string at = " in frame " + std::to_string(n);
        if (const char* why = pool.Check(*state)) return why + at;
        if (const char* why = checks::CheckRects(state->Screen)) return why + at;
        if (!outside.Check(state->Screen)) return "a pixel outside the recorded rectangles" + at;
        state->EraseFrame();
        if (!pixels.AllBlack()) return "the surface not black after the erase" + at;
        if (!pixels.GuardsIntact()) return "a byte beside the surface written" + at;
    }
    return {};
}

bool AllZero(const std::string& frame) { return frame.find_first_not_of('\0') == std::string::npos; }

std::string TenMegabytes(const Values& values) {
    std::string text = "; a big hand-edited file\r\n[Padding]\r\n";
    for (int i = 0; text.size() < 10 * 1024 * 1024; ++i)
        text += "key" + std::to_string(i) + "=" + std::string(100, 'v') + "\r\n";
    return text + IniText(values);
}

TEST(Extremes, HandEditedFilesRunAndGiveWhatTheRulesSay) {
    enum class Expect { Black, NotBlack, SameAs };
    struct Case {
        const char* name;
        std::string ini;
        Expect expect;
        std::optional<std::string> sameAs = std::nullopt;  // the file whose frame it must give; nullopt: defaults
        std::optional<std::int32_t> poolSize = std::nullopt;
    };
    const std::string steady = IniText(Steady());
    const Case cases[] = {
        {"Quantity 1e9: the pool holds its 50000 slots", IniText(With(Steady(), kQuantitySetting, "1e9")),
         Expect::NotBlack, std::nullopt, 50000},
        {"Quantity -5: no spark ever", IniText(With(Steady(), kQuantitySetting, "-5")), Expect::Black, std::nullopt, 0},
        {"Size 3e38: discs at their largest", IniText(With(Steady(), kSizeSetting, "3e38")), Expect::NotBlack},
        {"Size -3e38: discs at their smallest, as size 0",
         IniText(With(Steady(), kSizeSetting, "-3e38")), Expect::SameAs, IniText(With(Steady(), kSizeSetting, "0"))},
        {"Size 0", IniText(With(Steady(), kSizeSetting, "0")), Expect::NotBlack},
        // Launched about 1e37 pixels a frame fast, every spark starts far off
        // the surface (up to half a step ahead of its emitter) and is never seen.
        {"Explosion and Scatter 3e38: every spark thrown off the surface at once",
         IniText(With(With(Steady(), kExplosionSetting, "3e38"), kScatterSetting, "3e38")), Expect::Black},
        {"Span -32768: a span change every frame", IniText(With(Steady(), kSpanSetting, "-32768")),
         Expect::NotBlack},
        // 300 frames of 0.05 make 15 span units: neither span has ended.
        {"Span 32767: no span change, as with span 20", IniText(With(Steady(), kSpanSetting, "32767")),
         Expect::SameAs, IniText(With(Steady(), kSpanSetting, "20"))},
        {"every switch 2: off, as 0", IniText(Switches(Steady(), "2")), Expect::SameAs, steady},
        {"every switch -1: off, as 0", IniText(Switches(Steady(), "-1")), Expect::SameAs, steady},
        {"every switch 1: all re-rolled", IniText(Switches(Steady(), "1")), Expect::NotBlack},
        {"255 digits: read whole", IniText(With(Steady(), kSizeSetting, std::string(254, '0') + "7")),
         Expect::SameAs, IniText(With(Steady(), kSizeSetting, "7"))},
        {"256 digits: only the first 255 bytes count",
         IniText(With(Steady(), kSizeSetting, std::string(255, '0') + "7")), Expect::SameAs,
         IniText(With(Steady(), kSizeSetting, "0"))},
        {"255 nines for Quantity: does not fit, stays 0",
         IniText(With(Steady(), kQuantitySetting, std::string(255, '9'))), Expect::Black, std::nullopt, 0},
        {"only a UTF-8 byte-order mark: the defaults", "\xEF\xBB\xBF", Expect::SameAs, std::nullopt},
        {"the section twice: the first counts",
         IniText(With(Steady(), kSizeSetting, "1")) + IniText(With(Steady(), kSizeSetting, "9")), Expect::SameAs,
         IniText(With(Steady(), kSizeSetting, "1"))},
        {"the section name in another case", IniText(Steady(), "\r\n", "[sECTION]"), Expect::SameAs, steady},
        {"a key whose double-byte character differs only in a letter-like trail byte is another key",
         [] {
             // "飛散度" with its trail byte 0x55 ("U") as 0x75 ("u"): another
             // character, so Scatter is missing and takes its default of 10.
             std::string text = IniText(With(Steady(), kScatterSetting, "50"));
             return text.replace(text.find("\x94\xF2\x8E\x55"), 4, "\x94\xF2\x8E\x75");
         }(),
         Expect::SameAs, steady},
        {"LF line ends", IniText(Steady(), "\n"), Expect::SameAs, steady},
        {"a file of 10 MB", TenMegabytes(Steady()), Expect::SameAs, steady},
    };

    Folder folder;
    const std::optional<std::string> defaults = Render(folder, std::nullopt);
    ASSERT_TRUE(defaults);
    ASSERT_EQ(defaults->size(), static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (const Case& c : cases) {
        Settings loaded;
        std::int32_t poolSize = -1;
        EXPECT_EQ(CheckedRun(c.ini, loaded, poolSize), "") << c.name;
        if (c.poolSize) {
            EXPECT_EQ(poolSize, *c.poolSize) << c.name;
        }

        const std::optional<std::string> frame = Render(folder, c.ini);
        ASSERT_TRUE(frame) << c.name << ": the renderer failed";
        ASSERT_EQ(frame->size(), defaults->size()) << c.name;
        switch (c.expect) {
            case Expect::Black:
                EXPECT_TRUE(AllZero(*frame)) << c.name;
                break;
            case Expect::NotBlack:
                EXPECT_FALSE(AllZero(*frame)) << c.name;
                break;
            case Expect::SameAs: {
                const std::optional<std::string> other = c.sameAs ? Render(folder, *c.sameAs) : defaults;
                ASSERT_TRUE(other) << c.name;
                EXPECT_TRUE(*frame == *other) << c.name << ": the frame differs";
                EXPECT_FALSE(AllZero(*frame)) << c.name;
                break;
            }
        }
    }
}

}  // namespace
}  // namespace flurvane
