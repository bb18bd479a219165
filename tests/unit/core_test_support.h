#pragma once
// Small fixtures shared by the core's unit tests.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/random.h"
#include "saver/saver_state.h"

namespace flurvane::testing {

// A saver state with its own random source and a black surface of the given
// size; nothing is loaded or activated.
struct SaverFixture {
    SaverFixture(std::int32_t width = 800, std::int32_t height = 600)
        : pixels(static_cast<std::size_t>(width) * height * 4, 0),
          state(std::make_unique<SaverState>(random)) {
        state->Resize(pixels.data(), width, height, width * 4);
    }

    bool AllBlack() const {
        for (std::uint8_t b : pixels)
            if (b != 0) return false;
        return true;
    }

    Random random;
    std::vector<std::uint8_t> pixels;
    std::unique_ptr<SaverState> state;
};

}  // namespace flurvane::testing
