/*
 * Orders items so that each comes after those it depends on. The visit lambda groups items into
 * strongly connected components with Tarjan's method. Kahn's method then orders those groups over
 * the edges between them, and a set of ready groups breaks ties by lowest item.
 */
#include "frontend/dependency_order.h"

#include <algorithm>
#include <functional>

namespace quillon {

std::vector<std::vector<std::size_t>> DependencyOrder(const std::vector<std::set<std::size_t>>& depends) {
  const std::size_t n = depends.size();
  // Tarjan's strongly connected components, iteratively ordered below.
  std::vector<int> index(n, -1), low(n, 0);
  std::vector<bool> on_stack(n, false);
  std::vector<std::size_t> stack;
  std::vector<std::size_t> component(n, 0);
  std::vector<std::vector<std::size_t>> components;
  int counter = 0;
  std::function<void(std::size_t)> visit = [&](std::size_t v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    on_stack[v] = true;
    for (std::size_t w : depends[v]) {
      if (index[w] < 0) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (on_stack[w]) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    // A root is an item whose low link still equals its own index; its group is everything above
    // it on the stack, down to the item itself.
    if (low[v] != index[v]) return;
    std::vector<std::size_t> group;
    for (;;) {
      const std::size_t w = stack.back();
      stack.pop_back();
      on_stack[w] = false;
      component[w] = components.size();
      group.push_back(w);
      if (w == v) break;
    }
    // Sorted so that front() is the group's lowest item, which is the key of the ready set.
    std::sort(group.begin(), group.end());
    components.push_back(std::move(group));
  };
  for (std::size_t v = 0; v < n; ++v)
    if (index[v] < 0) visit(v);
  // Kahn's order over the groups, the ready group with the first archive first.
  const std::size_t groups = components.size();
  std::vector<std::set<std::size_t>> needs(groups);
  std::vector<std::set<std::size_t>> needed_by(groups);
  for (std::size_t v = 0; v < n; ++v)
    for (std::size_t w : depends[v])
      if (component[v] != component[w]) {
        needs[component[v]].insert(component[w]);
        needed_by[component[w]].insert(component[v]);
      }
  // The pairs sort by lowest item first; when groups {2,3} and {0} are both ready, {0} comes out
  // first.
  std::set<std::pair<std::size_t, std::size_t>> ready;  // (first archive, group)
  for (std::size_t g = 0; g < groups; ++g)
    if (needs[g].empty()) ready.emplace(components[g].front(), g);
  std::vector<std::vector<std::size_t>> order;
  while (!ready.empty()) {
    const std::size_t g = ready.begin()->second;
    ready.erase(ready.begin());
    order.push_back(components[g]);
    for (std::size_t h : needed_by[g]) {
      needs[h].erase(g);
      if (needs[h].empty()) ready.emplace(components[h].front(), h);
    }
  }
  return order;
}

}  // namespace quillon
