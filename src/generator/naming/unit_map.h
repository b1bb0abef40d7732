#pragma once
// Which unit declares the classes no unit made here declares: the units of
// the bridge, by the package table, and the user's own (`--map PREFIX=UNIT`).
// A unit that refers to such a class uses that unit and declares nothing for
// it.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct TUnitMapEntry {
  // Of the dotted class name: a package ("android.", ending in ".") takes
  // every class in it and below; anything else names one class.
  std::u16string Prefix;
  std::u16string Unit;
  bool operator==(const TUnitMapEntry&) const = default;
};

class TUnitMap {
 public:
  // The bridge's package table only.
  TUnitMap() = default;
  // The user's entries first, the longest matching prefix winning; then the
  // bridge's table.
  explicit TUnitMap(std::vector<TUnitMapEntry> entries);

  // The unit that declares the class of this dotted name; none when no entry
  // and no row takes it.
  std::optional<std::u16string_view> UnitOf(std::u16string_view dotted_name) const;

  // The map of a run without --map.
  static const TUnitMap& Bridge();

  // The user's entries that have taken no class so far, in the order they
  // were given: most likely a mistake the user wants to hear of.
  std::vector<TUnitMapEntry> Unmatched() const;

 private:
  std::vector<TUnitMapEntry> entries_;  // longest prefix first
  std::vector<std::size_t> given_at_;   // each entry's place on the command line
  // Which entries took a class, shared by the copies of a run's map and set
  // from any thread.
  std::shared_ptr<std::vector<std::atomic<bool>>> hits_;
};

}  // namespace quillon
