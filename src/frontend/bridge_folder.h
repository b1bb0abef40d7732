#pragma once
// The user's copy of the bridge (--bridge FOLDER): its units, the .pas files
// directly in the folder, read for the Java class each of their interfaces
// stands for. The folder is only read. A file that is no unit of the bridge
// (no unit line, not text, too large, a unit of another name) is passed over
// with a line that says why.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class TBridgeUnits;

// A unit file larger than this is passed over: the largest unit of the
// bridge is a few MiB.
inline constexpr std::int64_t kMaxBridgeFileBytes = std::int64_t{64} << 20;
// What the whole folder may declare: far beyond the bridge's few thousand
// classes, and few enough to hold.
inline constexpr std::size_t kMaxBridgeClasses = std::size_t{1} << 18;
inline constexpr std::size_t kMaxBridgeChars = std::size_t{16} << 20;

struct TBridgeFolder {
  // Nullptr when no unit of the folder tags an interface: the run places
  // classes as it does without the folder.
  std::shared_ptr<const TBridgeUnits> Units;
  // Lines for standard error: the files passed over, and why.
  std::vector<std::u16string> Notes;
};

// Reads the folder's units. `AProblem` gets the one line that refuses the
// folder when it cannot be listed (nothing of it is read then).
TBridgeFolder ReadBridgeFolder(std::u16string_view AFolder, std::u16string& AProblem);

}  // namespace quillon
