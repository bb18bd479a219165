#pragma once
// Writing the renderer's output file, so that a failure is always seen and
// never costs the user a file.

#include <span>
#include <string>

namespace flurvane::render {

// Writes `bytes` to `path`. Every write, the flush to disk and the close are
// checked; on failure the result is false and `reason` says why.
//
// - A path that is missing or a regular file (a link to one is followed) is
//   replaced in one step: the bytes go to a new file beside it, which is
//   then renamed over it, so the path holds the old file or the new one,
//   whole, and a failure leaves no partial file. An existing file keeps its
//   permissions.
// - Anything else that exists there (a device, a FIFO) is written to as it
//   is and never removed or replaced.
bool WriteOutputFile(const std::string& path, std::span<const unsigned char> bytes, std::string& reason);

}  // namespace flurvane::render
