#pragma once
// The frame rate the power state allows, from GetSystemPowerStatus's answer:
// on battery, or with the battery saver on, 30 frames a second (the fixed
// `half` rule of the Windows saver); otherwise, and when the line status is
// unknown (255), the full rate.

#include <windows.h>

#include "saver/frame_pacer.h"

namespace flurvane::win32 {

inline constexpr int kSavingFramesPerSecond = 30;

// SYSTEM_POWER_STATUS's fourth byte is SystemStatusFlag in the Windows 10
// SDK and Reserved1 in older headers (mingw-w64's among them): 1 while the
// battery saver is on.
inline int RateForPower(const SYSTEM_POWER_STATUS& status) {
    const bool onBattery = status.ACLineStatus == 0;
    const bool batterySaver = status.Reserved1 == 1;
    return onBattery || batterySaver ? kSavingFramesPerSecond : kFramesPerSecond;
}

// The battery saver's power setting (GUID_POWER_SAVING_STATUS, which the
// mingw-w64 headers lack): its changes come as PBT_POWERSETTINGCHANGE only
// to a window that registered for it, never as PBT_APMPOWERSTATUSCHANGE.
inline constexpr GUID kPowerSavingStatus = {0xe00958c0, 0xc213, 0x4ace, {0xac, 0x77, 0xfe, 0xcc, 0xed, 0x2e, 0xee, 0xa5}};

}  // namespace flurvane::win32
