#pragma once
// The order in which units that use one another are written: each after the
// units it uses, and units that use each other in a cycle together.

#include <cstddef>
#include <set>
#include <vector>

namespace quillon {

// `depends[i]` holds the items item i depends on. Gives the groups of items
// that depend on each other (strongly connected components; an item alone is
// a group of one), each group's items ascending, each group after the groups
// it depends on; of the groups ready at once, the one with the lowest item
// comes first.
std::vector<std::vector<std::size_t>> DependencyOrder(const std::vector<std::set<std::size_t>>& depends);

}  // namespace quillon
