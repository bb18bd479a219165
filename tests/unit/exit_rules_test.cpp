/*
 * Feeds pointer events and close requests to the exit rules and checks two things: whether the
 * saver ends, and which system calls that causes, in what order. Each test builds a rig, sets the
 * fake's answers before the event that needs them, then compares the whole call log, so an extra,
 * missing or reordered call fails. The log keeps growing for the life of a rig, so later
 * expectations include the earlier calls.
 */
#include "saver/exit_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace flurvane {
namespace {

// Records every service call in order, as one short word each.
class FakeServices : public SaverServices {
public:
    // Inverted by AsksPasswordOnLeaving: true means no password is asked, so tests of the password
    // path set it to false.
    bool nt = true;
    PasswordVerdict verdict = PasswordVerdict::Accepted;
    std::vector<std::string> calls;
    // Mirrors the Win32 cursor display counter, where the cursor is visible at 0 or above and
    // hidden below.
    int cursorCounter = 0;

    bool AsksPasswordOnLeaving() override { return !nt; }
    void ShowCursor(bool show) override {
        cursorCounter += show ? 1 : -1;
        calls.push_back(show ? "show" : "hide");
    }
    void SetSaverRunning(bool noneRunning) override {
        calls.push_back(noneRunning ? "saver-off" : "saver-on");
    }
    void SetScreenSaveActive() override { calls.push_back("active"); }
    PasswordVerdict VerifyPassword() override {
        calls.push_back("password");
        return verdict;
    }
};

// The rules work on this rig's own fake, so a test can still change its answers after
// construction. The fake is declared first because members are built in declaration order and the
// rules' constructor takes it.
struct Rig {
    FakeServices services;
    ExitRules rules;
    explicit Rig(bool runMode) : rules(services, runMode) {}
};

TEST(ExitRules, MovementEndsOnlyWhenBothCoordinatesDifferFromTheFirst) {
    struct Case {
        float x, y;
        bool ends;
    };
    // Reference (100, 100) is recorded by the first movement.
    const Case cases[] = {
        {150, 100, false}, {100, 300, false}, {100, 100, false},
        {100.5f, 100, false}, {101, 101, true}, {-3, 7, true},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, since rules that have ended would answer true to every later
        // movement.
        Rig rig(true);
        EXPECT_FALSE(rig.rules.MouseMove(100, 100)) << "first movement only records";
        EXPECT_TRUE(rig.services.calls.empty());
        // No minimum distance applies: (101, 101) ends it, while (100, 300) does not because x
        // still equals the reference.
        EXPECT_EQ(rig.rules.MouseMove(c.x, c.y), c.ends) << c.x << "," << c.y;
        EXPECT_EQ(rig.rules.Ended(), c.ends);
    }
}

TEST(ExitRules, ReferenceIsNotUpdatedByLaterMovements) {
    Rig rig(true);
    rig.rules.MouseMove(10, 10);
    // A long walk along x = 10 and then along y = 10 never ends it, though
    // each step differs from the previous position in both coordinates.
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(rig.rules.MouseMove(10, static_cast<float>(i)));
    // The first step jumps from (10, 49) to (0, 10), so a reference that followed the pointer
    // would end here; against (10, 10) y is unchanged.
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(rig.rules.MouseMove(static_cast<float>(i), 10));
    EXPECT_TRUE(rig.rules.MouseMove(11, 11));
}

TEST(ExitRules, RunModeOnNtEndsAndRestoresTheSystemInOrder) {
    Rig rig(true);
    EXPECT_TRUE(rig.rules.MouseDown());
    EXPECT_EQ(rig.services.calls, (std::vector<std::string>{"saver-off", "show", "active"}));
    EXPECT_TRUE(rig.rules.Ended());
}

TEST(ExitRules, EmptyCommandLineIgnoresMovementAndEndsOnClickWithoutTouchingTheCursor) {
    Rig rig(false);
    rig.services.nt = false;  // no password check either, even on 95/98
    EXPECT_FALSE(rig.rules.MouseMove(1, 1));
    EXPECT_FALSE(rig.rules.MouseMove(500, 700));
    // Outside run mode a movement isn't even recorded as the reference.
    EXPECT_FALSE(rig.rules.LastMouse().Seen);
    EXPECT_FALSE(rig.rules.Ended());
    EXPECT_TRUE(rig.rules.MouseDown());
    EXPECT_EQ(rig.services.calls, (std::vector<std::string>{"active"}));
    EXPECT_TRUE(rig.rules.Ended());
}

TEST(ExitRules, RefusedPasswordKeepsTheSaverAndRearmsTheReference) {
    Rig rig(true);
    rig.services.nt = false;
    rig.services.verdict = PasswordVerdict::Refused;
    // Set directly rather than through ShowCursor, so the log starts empty.
    rig.services.cursorCounter = -1;  // hidden once at start
    rig.rules.MouseMove(100, 100);
    EXPECT_FALSE(rig.rules.MouseMove(200, 200));
    // The cursor is shown for the password and hidden again on refusal, taking the counter from -1
    // to 0 and back.
    EXPECT_EQ(rig.services.calls, (std::vector<std::string>{"show", "password", "hide"}));
    EXPECT_EQ(rig.services.cursorCounter, -1);
    EXPECT_FALSE(rig.rules.Ended());
    // The next movement only records a new reference.
    EXPECT_FALSE(rig.rules.MouseMove(300, 300));
    EXPECT_TRUE(rig.rules.LastMouse().Seen);
    EXPECT_EQ(rig.rules.LastMouse().X, 300);
    EXPECT_EQ(rig.services.calls.size(), 3u);
    // A click after a refusal asks again; this time it is accepted.
    rig.services.verdict = PasswordVerdict::Accepted;
    EXPECT_TRUE(rig.rules.MouseDown());
    // An accepted password is not followed by a hide, so the ending's own show raises the counter
    // a second time.
    EXPECT_EQ(rig.services.calls,
              (std::vector<std::string>{"show", "password", "hide", "show", "password",
                                        "saver-off", "show", "active"}));
    EXPECT_EQ(rig.services.cursorCounter, 1);  // shown twice after one hide
}

// An unavailable check counts as accepted; otherwise the user could not leave the saver.
TEST(ExitRules, MissingPasswordServiceEndsTheSaver) {
    Rig rig(true);
    rig.services.nt = false;
    rig.services.verdict = PasswordVerdict::Unavailable;
    EXPECT_TRUE(rig.rules.MouseDown());
    EXPECT_EQ(rig.services.calls,
              (std::vector<std::string>{"show", "password", "saver-off", "show", "active"}));
    EXPECT_TRUE(rig.rules.Ended());
}

TEST(ExitRules, EventsAfterTheEndChangeNothing) {
    Rig rig(true);
    ASSERT_TRUE(rig.rules.MouseDown());
    // A copy, so calls added by the later events would show up as a difference.
    const auto calls = rig.services.calls;
    EXPECT_TRUE(rig.rules.MouseDown());
    EXPECT_TRUE(rig.rules.MouseMove(5, 5));
    EXPECT_EQ(rig.services.calls, calls);
}

TEST(ExitRules, CloseRequestEndsWithoutPasswordAndLeavesTheCursorVisible) {
    struct Case {
        bool runMode;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, {"saver-off", "show", "active"}},
        {false, {"active"}},
    };
    for (const Case& c : cases) {
        Rig rig(c.runMode);
        rig.services.nt = false;  // a password is never asked for a close
        rig.services.verdict = PasswordVerdict::Refused;
        // Starts hidden only in run mode, where the close adds one show; both cases therefore
        // finish at 0.
        rig.services.cursorCounter = c.runMode ? -1 : 0;
        rig.rules.CloseRequest();
        EXPECT_TRUE(rig.rules.Ended());
        EXPECT_EQ(rig.services.calls, c.calls) << c.runMode;
        EXPECT_EQ(rig.services.cursorCounter, 0) << c.runMode;
        // A close after the end, or an end after the close, changes nothing.
        rig.rules.CloseRequest();
        // True because the saver has already ended: the refusing password service is not
        // consulted.
        EXPECT_TRUE(rig.rules.MouseDown());
        EXPECT_EQ(rig.services.calls, c.calls) << c.runMode;
    }
}

}  // namespace
}  // namespace flurvane
