/*
 * Tracks, per window, the outputs it is on and whether it covers them. Enter, leave and state
 * events change only the pending half of a window's record; Done copies that half into the one
 * Covered reads. Closed and OutputGone act at once, without waiting for a Done.
 */
#include "covered_outputs.h"

#include <algorithm>

namespace flurvane::wayland {

// Gives the window's record, adding an empty one for an id not seen before, so events need no
// earlier announcement of the window. The reference holds only until windows_ next changes size.
CoveredOutputs::Window& CoveredOutputs::Find(Id window) {
    for (Window& w : windows_)
        if (w.Name == window) return w;
    windows_.push_back(Window{window, {}, {}, false, false});
    return windows_.back();
}

void CoveredOutputs::OutputEnter(Id window, Id output) {
    Window& w = Find(window);
    if (std::find(w.PendingOutputs.begin(), w.PendingOutputs.end(), output) == w.PendingOutputs.end())
        w.PendingOutputs.push_back(output);
}

void CoveredOutputs::OutputLeave(Id window, Id output) {
    Window& w = Find(window);
    w.PendingOutputs.erase(std::remove(w.PendingOutputs.begin(), w.PendingOutputs.end(), output),
                           w.PendingOutputs.end());
}

void CoveredOutputs::State(Id window, std::span<const std::uint32_t> states) {
    bool large = false;
    bool minimized = false;
    for (const std::uint32_t s : states) {
        if (s == kMaximized || s == kFullscreen) large = true;
        if (s == kMinimized) minimized = true;
    }
    Find(window).PendingCovers = large && !minimized;
}

void CoveredOutputs::Done(Id window) {
    Window& w = Find(window);
    // Copied, not moved: later enters and leaves are changes to this list, so the pending one must
    // stay whole.
    w.Outputs = w.PendingOutputs;
    w.Covers = w.PendingCovers;
}

void CoveredOutputs::Closed(Id window) {
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.Name == window; }),
                   windows_.end());
}

void CoveredOutputs::OutputGone(Id output) {
    for (Window& w : windows_) {
        for (auto* list : {&w.Outputs, &w.PendingOutputs})
            list->erase(std::remove(list->begin(), list->end(), output), list->end());
    }
}

bool CoveredOutputs::Covered(Id output) const {
    for (const Window& w : windows_)
        if (w.Covers && std::find(w.Outputs.begin(), w.Outputs.end(), output) != w.Outputs.end()) return true;
    return false;
}

}  // namespace flurvane::wayland
