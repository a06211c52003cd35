// Observer plumbing of the host's callback interfaces. A callback manager owns numbered callback
// lists (vectors of observers); attaching an observer to list k appends it there and counts the
// list in the observer's map of active managers. An observer removes itself from every list when it
// is destroyed, so no host list ever holds a dead observer.
#pragma once

#include <algorithm>
#include <map>
#include <vector>

#include "msg_internal_error.h"

namespace KTL {

class CALLBACK_MGR_BASE;

class OBSERVER_BASE {
 public:
  OBSERVER_BASE() = default;
  OBSERVER_BASE(const OBSERVER_BASE&) = delete;
  OBSERVER_BASE& operator=(const OBSERVER_BASE&) = delete;
  virtual ~OBSERVER_BASE() noexcept(false);

  // Manager -> number of its callback lists that hold this observer.
  std::map<CALLBACK_MGR_BASE*, int> m_active_callback_mgrs;
};

class CALLBACK_MGR_BASE {
 public:
  explicit CALLBACK_MGR_BASE(int list_count) : m_lists(static_cast<size_t>(list_count)) {}
  CALLBACK_MGR_BASE(const CALLBACK_MGR_BASE&) = delete;
  CALLBACK_MGR_BASE& operator=(const CALLBACK_MGR_BASE&) = delete;
  virtual ~CALLBACK_MGR_BASE() {
    // Observers that outlive the manager forget it.
    for (auto& list : m_lists)
      for (OBSERVER_BASE* o : list) o->m_active_callback_mgrs.erase(this);
  }

  int get_list_count() const { return static_cast<int>(m_lists.size()); }
  const std::vector<OBSERVER_BASE*>& get_list(int k) const { return m_lists[static_cast<size_t>(k)]; }

  // Appends the observer to list k (once); true when it was added.
  bool attach(OBSERVER_BASE* o, int k) {
    auto& list = m_lists.at(static_cast<size_t>(k));
    if (std::find(list.begin(), list.end(), o) != list.end()) return false;
    list.push_back(o);
    ++o->m_active_callback_mgrs[this];
    return true;
  }

  // Removes the observer from list k; true when it was there.
  bool detach(OBSERVER_BASE* o, int k) {
    auto& list = m_lists.at(static_cast<size_t>(k));
    auto it = std::find(list.begin(), list.end(), o);
    if (it == list.end()) return false;
    list.erase(it);
    forget_one(o);
    return true;
  }

  bool is_attached(const OBSERVER_BASE* o, int k) const {
    const auto& list = m_lists.at(static_cast<size_t>(k));
    return std::find(list.begin(), list.end(), o) != list.end();
  }

  // A copy of list k, so callbacks may attach or detach while the caller iterates.
  std::vector<OBSERVER_BASE*> snapshot(int k) const { return m_lists.at(static_cast<size_t>(k)); }

 private:
  friend class OBSERVER_BASE;

  void forget_one(OBSERVER_BASE* o) {
    auto i = o->m_active_callback_mgrs.find(this);
    if (i == o->m_active_callback_mgrs.end())
      MSG_INTERNAL_ERROR::report("i != m_active_callback_mgrs.end()", "PHOPT", "ktl_callback_sys.h", __LINE__);
    if (--i->second == 0) o->m_active_callback_mgrs.erase(i);
  }

  // Removes the observer from every list; used by the observer's destructor.
  void remove_everywhere(OBSERVER_BASE* o) {
    for (auto& list : m_lists) {
      auto it = std::find(list.begin(), list.end(), o);
      if (it == list.end()) continue;
      list.erase(it);
      forget_one(o);
    }
  }

  std::vector<std::vector<OBSERVER_BASE*>> m_lists;
};

inline OBSERVER_BASE::~OBSERVER_BASE() noexcept(false) {
  while (!m_active_callback_mgrs.empty()) {
    CALLBACK_MGR_BASE* mgr = m_active_callback_mgrs.begin()->first;
    size_t before = m_active_callback_mgrs.size();
    mgr->remove_everywhere(this);
    // A manager that claimed this observer but held it in no list is a broken invariant.
    if (m_active_callback_mgrs.size() == before && m_active_callback_mgrs.count(mgr))
      MSG_INTERNAL_ERROR::report("m_active_callback_mgrs.empty()", "PHOPT", "ktl_callback_sys.h", __LINE__);
  }
}

}  // namespace KTL
