// Abstract change record of the change tree. Each tracked netlist edit is remembered by one record
// that can take the edit back and apply it again. The destructor runs exactly once, in whatever state
// the record is in when the tree lets it go (applied at commit, undone at discard), and finishes the
// work that had to wait until the edit was final.
#pragma once

#include <utility>

#include "phopt_ctree_load_places.h"

class PHOPT_CTREE_CHANGE {
 public:
  PHOPT_CTREE_CHANGE() = default;
  // May report internal errors of the workers it calls, so it is allowed to throw.
  virtual ~PHOPT_CTREE_CHANGE() noexcept(false) {}
  PHOPT_CTREE_CHANGE(const PHOPT_CTREE_CHANGE&) = delete;
  PHOPT_CTREE_CHANGE& operator=(const PHOPT_CTREE_CHANGE&) = delete;

  virtual void undo() = 0;
  virtual void redo() = 0;
  // One line describing the change on the module debug channel.
  virtual void show() = 0;

  // Undoes the change and gives the loads it took off their drivers their old places in the
  // drivers' fanout lists.
  void take_back() {
    undo();
    m_load_places.restore();
  }
  // The places of the loads the change took off, noted before the change was made.
  void keep_load_places(PHOPT_CTREE_LOAD_PLACES places) { m_load_places = std::move(places); }

 private:
  PHOPT_CTREE_LOAD_PLACES m_load_places;
};
