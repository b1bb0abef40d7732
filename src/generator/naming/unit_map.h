#pragma once
// Which unit declares the classes no unit made here declares: the units of
// the bridge, by the package table or as the user's copy of them says
// (--bridge), and the user's own (`--map PREFIX=UNIT`). A unit that refers to
// such a class uses that unit and declares nothing for it.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class TBridgeUnits;

struct TUnitMapEntry {
  // Of the dotted class name: a package ("android.", ending in ".") takes
  // every class in it and below; anything else names one class.
  std::u16string Prefix;
  std::u16string Unit;
  bool operator==(const TUnitMapEntry&) const = default;
};

// A class a unit of the map declares, and the name it has there: "J" + Base
// (empty: the class's simple name, "$" as "_").
struct TMappedClass {
  std::u16string_view Unit;
  std::u16string_view Base;
};

class TUnitMap {
 public:
  // The bridge's package table only.
  TUnitMap() = default;
  // The user's entries first, the longest matching prefix winning (an entry
  // that names a unit of the user's copy of the bridge takes only the
  // classes that unit declares); then the classes the copy declares, when it
  // was read; then the bridge's table, but for its units that were read
  // (they declare what they were read to declare; the java unit still takes
  // the java.* classes, which no other unit can).
  explicit TUnitMap(std::vector<TUnitMapEntry> entries, std::shared_ptr<const TBridgeUnits> bridge = nullptr);

  // The unit that declares the class of this internal name (`dotted_name` is
  // its dotted name), and its name there; none when nothing takes it. The
  // views live as long as the map.
  std::optional<TMappedClass> Find(std::u16string_view internal_name, std::u16string_view dotted_name) const;
  std::optional<TMappedClass> Find(std::u16string_view internal_name) const;

  // What the user's copy of the bridge declares; nullptr when it was not read.
  const TBridgeUnits* BridgeUnits() const { return bridge_.get(); }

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
  std::shared_ptr<const TBridgeUnits> bridge_;
};

}  // namespace quillon
