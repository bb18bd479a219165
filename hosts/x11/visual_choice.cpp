#include "visual_choice.h"

namespace flurvane::x11 {
namespace {

// Higher is better; 0 for a visual that cannot be used.
int Rank(const VisualCandidate& v) {
    if (!v.IsTrueColor || v.Depth < kMinimumVisualDepth) return 0;
    if (v.Default) return 1000;
    if (v.Depth == 24) return 500;
    if (v.Depth <= 30) return 100 + v.Depth;
    return 1;
}

}  // namespace

int ChooseVisual(std::span<const VisualCandidate> visuals) {
    int best = -1, bestRank = 0;
    for (std::size_t i = 0; i < visuals.size(); ++i) {
        const int rank = Rank(visuals[i]);
        if (rank > bestRank) {
            best = static_cast<int>(i);
            bestRank = rank;
        }
    }
    return best;
}

}  // namespace flurvane::x11
