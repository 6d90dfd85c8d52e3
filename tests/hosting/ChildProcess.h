#pragma once

// Runs a program of the build as a child process and waits for it, for a bounded time.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hosting {

// Sets an environment variable of this process, and so of the children it starts from then on.
void SetEnvironment(const std::string& name, const std::string& value);

// The child's exit code (POSIX: 128 + the signal when a signal ended it), or nothing when it could not be
// started or had not ended within `timeout`; a child that is still running then is killed and reaped.
std::optional<int> RunChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            std::chrono::milliseconds timeout);

}  // namespace hosting
