// Formal-verification hint managers: what synthesis tells the formal-verification flow about the
// memories it inferred. The managers only record the hints, in the order they were handed over,
// for the flow (and tests) to read. Each manager starts disabled; host_test::reset() empties and
// disables them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hdb_sgate_instance_name.h"

class CDB_SGATE_NODE;

namespace SYNTH::SFV {

// A RAM recognised from multiplexers: the registers of one data bit in word order, per call, and
// the name of the memory component it became.
class MUX2RAM_FV_HINT {
 public:
  explicit MUX2RAM_FV_HINT(const CDB_SGATE_NODE* mux) : m_mux(mux) {}
  const CDB_SGATE_NODE* get_mux() const { return m_mux; }
  void add_ram_bit_candidate_ffs_in_order(const std::vector<CDB_SGATE_NODE*>& regs) {
    m_bit_ffs.emplace_back(regs.begin(), regs.end());
  }
  const std::vector<std::vector<const CDB_SGATE_NODE*>>& get_bit_ffs() const { return m_bit_ffs; }
  void set_ram_name(const std::string& name) { m_ram_name = name; }
  // The component's instance name, kept as its hierarchy path.
  void set_ram_name(const HDB_INSTANCE_NAME* name) { m_ram_name = name != nullptr ? name->get_hierarchy_path() : ""; }
  const std::string& get_ram_name() const { return m_ram_name; }
  void set_valid(bool valid) { m_valid = valid; }
  bool is_valid() const { return m_valid; }

 private:
  const CDB_SGATE_NODE* m_mux;
  std::vector<std::vector<const CDB_SGATE_NODE*>> m_bit_ffs;
  std::string m_ram_name;
  bool m_valid = false;
};

// Hints are held per multiplexer node (looked up by identity, kept in creation order).
class MUX2RAM_FV_HINT_MANAGER {
 public:
  static MUX2RAM_FV_HINT_MANAGER* get_instance();
  bool is_enabled() const { return m_enabled; }
  void set_enabled(bool on) { m_enabled = on; }
  // The node's hint; with create set a missing one is made. Null when the manager is disabled, or
  // when there is none and create is clear.
  std::shared_ptr<MUX2RAM_FV_HINT> get_hint(const CDB_SGATE_NODE* node, bool create);
  bool has_hint(const CDB_SGATE_NODE* node) const;
  void remove_hint(const CDB_SGATE_NODE* node);
  // Gives up the caller's handle; the manager keeps its own.
  void release_hint(std::shared_ptr<MUX2RAM_FV_HINT>& hint) { hint.reset(); }
  std::vector<std::shared_ptr<MUX2RAM_FV_HINT>> get_hints() const;
  void reset();

 private:
  bool m_enabled = false;
  std::vector<std::shared_ptr<MUX2RAM_FV_HINT>> m_hints;
};

// The bypass registers of a RAM's pass-through logic, named, with their kinds.
class RAM_BYPASS_FF_HINT {
 public:
  enum BYPASS_FF_TYPE { WRITE_DATA = 0, READ_ADDRESS = 1, WRITE_ADDRESS = 2, WRITE_ENABLE = 3 };
  void set_ram_name(const std::string& name) { m_ram_name = name; }
  const std::string& get_ram_name() const { return m_ram_name; }
  void add_bypass_ff(const std::string& name, BYPASS_FF_TYPE type) { m_ffs.emplace_back(name, type); }
  const std::vector<std::pair<std::string, BYPASS_FF_TYPE>>& get_bypass_ffs() const { return m_ffs; }

 private:
  std::string m_ram_name;
  std::vector<std::pair<std::string, BYPASS_FF_TYPE>> m_ffs;
};

class RAM_BYPASS_FF_HINT_MANAGER {
 public:
  // A handle on the process's manager.
  static std::shared_ptr<RAM_BYPASS_FF_HINT_MANAGER> get_instance();
  bool collects_hints() const { return m_collects; }
  void set_collects_hints(bool on) { m_collects = on; }
  // Recorded only while the manager collects hints.
  void add_hint(std::shared_ptr<RAM_BYPASS_FF_HINT> hint);
  const std::vector<std::shared_ptr<RAM_BYPASS_FF_HINT>>& get_hints() const { return m_hints; }
  void reset();

 private:
  bool m_collects = false;
  std::vector<std::shared_ptr<RAM_BYPASS_FF_HINT>> m_hints;
};

// A shift-register component: its short hierarchical path and the paths of the registers it
// replaced (per bit, per tap, the first register of each tap output).
class SHIFT_REGISTER_FV_HINT {
 public:
  explicit SHIFT_REGISTER_FV_HINT(std::string component_path) : m_path(std::move(component_path)) {}
  const std::string& get_component_path() const { return m_path; }
  void add_register(const std::string& path) { m_registers.push_back(path); }
  const std::vector<std::string>& get_registers() const { return m_registers; }

 private:
  std::string m_path;
  std::vector<std::string> m_registers;
};

class SHIFT_REGISTER_FV_HINT_MANAGER {
 public:
  static SHIFT_REGISTER_FV_HINT_MANAGER* get_instance();
  bool is_active() const { return m_active; }
  void set_active(bool on) { m_active = on; }
  // Recorded only while the manager is active.
  void add_hint(std::shared_ptr<SHIFT_REGISTER_FV_HINT> hint);
  const std::vector<std::shared_ptr<SHIFT_REGISTER_FV_HINT>>& get_hints() const { return m_hints; }
  void reset();

 private:
  bool m_active = false;
  std::vector<std::shared_ptr<SHIFT_REGISTER_FV_HINT>> m_hints;
};

}  // namespace SYNTH::SFV
