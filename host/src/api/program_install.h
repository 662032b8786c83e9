#pragma once
// Replacing the installed program so that a crash or power loss at any moment leaves a
// working one: the new file is written beside it and synced, the old one is kept as
// "<program>.old", and a rename swaps them. The new program removes "<program>.old" once it
// has started (finish_program_install).

#include <expected>
#include <filesystem>
#include <string>

namespace orvane::host {

std::expected<void, std::string> install_program(const std::filesystem::path& package,
                                                 const std::filesystem::path& program);

// The previous program kept by the last install, once the new one runs.
std::filesystem::path previous_program(const std::filesystem::path& program);
void finish_program_install(const std::filesystem::path& program);

}  // namespace orvane::host
