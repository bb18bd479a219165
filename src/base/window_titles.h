#pragma once
// The titles of the program's windows, in UTF-8. The single-instance test of
// every host looks for the saver window and the settings dialog by these
// titles, so they are defined here once; Win32 hosts widen them.

namespace flurvane {

// The full-screen saver window.
inline constexpr const char* kSaverTitle = "Flurvane_Main";
// The settings dialog.
inline constexpr const char* kDialogTitle = "Flurvane\xe3\x81\xae\xe8\xa8\xad\xe5\xae\x9a";  // "Flurvaneの設定"
// The preview window drawn inside the control panel's host window.
inline constexpr const char* kPreviewTitle = "Preview Window";

}  // namespace flurvane
