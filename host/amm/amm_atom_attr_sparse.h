// Per-atom attribute maps: one value of type T for some atoms, under a name. A map registers with
// the atom-modification manager and observes the utility it is given, so an atom's entry is erased
// while the host deletes the atom; no entry outlives its atom.
//
// Storage: the host's light hash keyed by the atom's address, never dereferenced, so get and dump of an atom
// already deleted answer "not set" without reading it. Entries are erased on deletion, so an atom
// created later at the same address starts without a value. Nothing iterates the map, so its order
// never shows.
#pragma once

#include <climits>
#include <ostream>
#include <type_traits>

#include "amm_atom_mod_manager.h"
#include "amm_atom_mod_utility.h"
#include "amm_callback_interface.h"
#include "cdb_atom_node.h"
#include "gen_attr.h"
#include "ktl_hash_lite_sys.h"

// Value of a newly inserted entry and dump text of a present value. Integral and enum values dump
// as decimal numbers (bool as 0 or 1); a value type may specialise this.
template <typename T>
struct AMM_ATTR_VALUE_TRAITS {
  static T initial() { return T{}; }
  static void dump(std::ostream& os, const T& v) {
    if constexpr (std::is_enum_v<T>)
      os << static_cast<long long>(v);
    else if constexpr (std::is_same_v<T, bool>)
      os << (v ? 1 : 0);
    else
      os << v;
    os << '\n';
  }
};

template <typename T>
class AMM_ATOM_ATTR : public GEN_ATTR<CDB_ATOM_NODE>, public AMM_CALLBACK_INTERFACE {
 public:
  AMM_ATOM_ATTR(const char* name, AMM_ATOM_MOD_UTILITY* utility) : GEN_ATTR<CDB_ATOM_NODE>(name), m_utility(utility) {}
  ~AMM_ATOM_ATTR() noexcept(false) override = default;

  virtual bool get(const CDB_ATOM_NODE* atom, T* out) const = 0;
  virtual void set(const CDB_ATOM_NODE* atom, const T& value) = 0;
  virtual void erase(const CDB_ATOM_NODE* atom) = 0;
  // Reached through either base while the host deletes the atom.
  void delete_atom_callback(CDB_ATOM_NODE* atom) override { erase(atom); }

  // "<name> : <value>" and a line end, or "<name> : NA" when the atom has no value.
  void dump(std::ostream& os, const CDB_ATOM_NODE* atom) const override {
    os << m_name << " : ";
    T v{};
    if (get(atom, &v))
      AMM_ATTR_VALUE_TRAITS<T>::dump(os, v);
    else
      os << "NA\n";
  }

  AMM_ATOM_MOD_UTILITY* get_utility() const { return m_utility; }

 protected:
  AMM_ATOM_MOD_UTILITY* m_utility;  // not owned
};

template <typename T>
class AMM_ATOM_ATTR_SPARSE : public AMM_ATOM_ATTR<T> {
 public:
  AMM_ATOM_ATTR_SPARSE(const char* name, AMM_ATOM_MOD_UTILITY* utility) : AMM_ATOM_ATTR<T>(name, utility) {
    AMM_ATOM_MOD_MANAGER::get(false)->register_attribute(this);
    if (utility) utility->attach_observer(this, AMM_ATOM_MOD_UTILITY::ATOM_CALLBACKS);
  }
  ~AMM_ATOM_ATTR_SPARSE() noexcept(false) override {
    AMM_ATOM_MOD_MANAGER::get(false)->unregister_attribute(this);
    // A utility destroyed first has already dropped itself from this observer's managers.
    if (this->m_utility && this->m_active_callback_mgrs.count(this->m_utility))
      this->m_utility->detach_observer(this, AMM_ATOM_MOD_UTILITY::ATOM_CALLBACKS);
  }

  int get_type() const override { return 0; }
  bool get(const CDB_ATOM_NODE* atom, T* out) const override {
    if (m_values.empty() || !atom) return false;
    auto it = m_values.find(atom);
    if (!it) return false;
    if (out) *out = it->m_value;
    return true;
  }
  void set(const CDB_ATOM_NODE* atom, const T& value) override {
    m_values.set(atom, value);
  }
  void erase(const CDB_ATOM_NODE* atom) override {
    if (!m_values.empty() && atom) m_values.erase(atom);
  }
  size_t size() const { return m_values.size(); }

 private:
  // The host's light hash: nodes from a pool, erased nodes reused from the free list, growth past
  // four fifths of the buckets. Keyed by the atom's address, never walked (so order cannot leak).
  KTL_HASH_LITE<const CDB_ATOM_NODE*, T> m_values;
};
