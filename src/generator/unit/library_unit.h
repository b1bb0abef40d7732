#pragma once
// One unit for a whole input (a class file, or every class of an archive):
// classes are added one by one as they are parsed, only what the unit needs
// of each is kept, and the text is built at the end. Per class the unit holds
// the same interfaces, binding class and constants as the class's own unit,
// under names that are unique in the unit (see TLibraryNames).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "generator/members/class_digest.h"
#include "generator/naming/library_names.h"
#include "generator/unit/unit_assembler.h"

namespace quillon {

class TJavaFileClass;
class TUnitMap;

class TLibraryUnit {
 public:
  explicit TLibraryUnit(std::u16string unit_name);

  // Which units declare the classes the unit refers to but does not hold
  // (the bridge's table, --map entries); the bridge's table alone without
  // one. The map must outlive the unit.
  void SetUnitMap(const TUnitMap* map) { map_ = map; }
  // Lines written as a comment after the unit line.
  void SetNote(std::vector<std::u16string> lines) { note_ = std::move(lines); }
  // The names an earlier unit of this name gave its classes (internal name
  // -> base): each class keeps its name where it can (see TLibraryNames).
  void SetEarlierNames(TBaseNames names) { earlier_names_ = std::move(names); }
  // Classes from outside the input that the unit declares without members
  // though none of its own classes refers to them: classes the units of a
  // set share.
  void DeclareOutside(std::vector<std::u16string> classes) { declared_outside_ = std::move(classes); }

  // The classes `names` declares live in the unit `unit` (made from another
  // input): this unit uses that one for them, under the names it gives them,
  // instead of declaring them again. The first unit named for a class wins.
  // Where a name of that unit stands for another class too, the unit's
  // references to its class are written qualified with its name.
  void UseUnit(std::u16string unit, std::shared_ptr<const TLibraryNames> names);

  // Adds a parsed class. module-info and package-info classes add nothing; a
  // class whose name is no Pascal name is refused as BuildUnitText refuses it
  // (and nothing of it is kept). Of two classes of one internal name the
  // later stays.
  void Add(const TJavaFileClass& AJavaClass);
  // The same in two steps, so that the first can run on any thread: Digest
  // (what Add keeps of a class, constants spelled with "."), then AddDigest. Digests
  // added in the same order give the same unit.
  static std::optional<TClassDigest> Digest(const TJavaFileClass& AJavaClass);
  // True when the digest replaces an earlier class of its name. Raises
  // EOutOfMemory when the unit's digests would pass kMaxLibraryUnitChars
  // (and keeps nothing of the class).
  bool AddDigest(std::optional<TClassDigest> ADigest);

  // Moves every class of this unit into `target`, as AddDigest would add
  // them (a class of a name it holds already replaces that one); `moved` is
  // told each class's internal name and whether it replaced one. Raises as
  // AddDigest does. This unit holds no class afterwards.
  void MoveClassesTo(TLibraryUnit& target, const std::function<void(const std::u16string&, bool)>& moved);
  // The names this unit gives the classes it declares: what another unit
  // that uses this one needs. Writes nothing.
  TLibraryNames Names() const;
  // The classes of the input: public ones, and the others that were added
  // (whether or not the unit declares them).
  std::vector<std::u16string> InputClasses() const;
  // The classes the unit's public classes refer to (by their public members,
  // and as their parents) that its input does not hold, in ordinal order.
  std::vector<std::u16string> ReferencedClasses() const;

  // The text of the unit in the bytes it is saved in (the ANSI code page),
  // every line ended by CR LF; the classes' pieces are built on up to
  // `threads` threads (the text is the same).
  // `outside`, when given, gets the number of classes the unit declares
  // without members because they come from outside its input.
  std::string BuildText(unsigned threads = 1, std::size_t* outside = nullptr) const;

  // The same text for writing part by part, as often as needed, without
  // ever holding it whole. The classes' pieces are built here, and what the
  // unit kept of each class is given up as soon as its pieces are made, so
  // that the classes and the text are not held at once: the unit holds no
  // class afterwards.
  class TText {
   public:
    void Write(const TUnitTextSink& sink) const;
    // Classes declared without their members because their own unit would
    // pass its cap (kMaxUnitChars), in the unit's order.
    const std::vector<std::u16string>& WithoutMembers() const { return without_members_; }
    // Classes from outside the input declared without members, in order.
    const std::vector<std::u16string>& FromOutside() const { return from_outside_; }

   private:
    friend class TLibraryUnit;
    std::u16string unit_name_;
    std::vector<std::u16string> note_;
    std::vector<TClassPieces> pieces_;
    std::vector<std::u16string> from_outside_;
    std::vector<std::u16string> without_members_;
  };
  TText TakeText(unsigned threads = 1, std::size_t* outside = nullptr);

 private:
  struct TPlan;
  TPlan MakePlan() const;
  // Fills `text` with the pieces of every class in the unit's order and the
  // classes declared without members because they come from outside the
  // input. With `give_up`, each class of it is emptied once its pieces are
  // made.
  void BuildParts(TText& text, unsigned threads, std::size_t* outside,
                  std::map<std::u16string, TClassDigest>* give_up) const;

  std::u16string unit_name_;
  const TUnitMap* map_ = nullptr;
  std::vector<std::u16string> note_;
  TBaseNames earlier_names_;
  std::vector<std::u16string> declared_outside_;
  std::size_t kept_chars_ = 0;  // what the digests hold
  std::map<std::u16string, TClassDigest> public_classes_;  // ordinal order of internal names
  std::set<std::u16string> other_classes_;                 // non-public: declared only when referred to
  // Shared: a unit of an --each set is used by many.
  std::vector<std::pair<std::u16string, std::shared_ptr<const TLibraryNames>>> used_units_;
};

}  // namespace quillon
