#pragma once
// Names of the temporary files the program makes beside the files it saves:
// ".quillon-<process>-<serial>.tmp", the process being the one that made the
// file, so that a later run can tell leftovers of a run that no longer lives
// from the files of one still at work.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::platform {

// A name no other file of this process has had: this process's number and
// the next serial number.
std::string NextTemporaryFileName();

// The name made of that process and serial number.
std::string TemporaryFileName(unsigned long process, std::uint64_t serial);

// The process that made a file of that name; nothing when the name is not
// exactly such a name (numbers from 1, in decimal without leading zeros, a
// process number of at most 32 bits, a serial number of at most 64).
std::optional<unsigned long> ProcessOfTemporaryFile(std::u16string_view name);

}  // namespace quillon::platform
