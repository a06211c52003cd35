/*
 * Answers two preparatory questions about a netlist by walking its registers and by attaching an
 * empty information object where none exists. The critical clocks are one process-wide list
 * without a lock; its pointers are only compared, not followed, and both functions that use the
 * list first make sure its reset hook is registered.
 */
#include "sutil_sr_services.h"

#include <memory>
#include <vector>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"
#include "host_test.h"

namespace {

std::vector<const CDB_SGATE_OTERM*>& critical_clocks() {
  static std::vector<const CDB_SGATE_OTERM*> s_clocks;
  return s_clocks;
}

void reset_critical_clocks() { critical_clocks().clear(); }

void register_reset() {
  static const bool s_registered = [] {
    host_test::add_reset_hook(&reset_critical_clocks);
    return true;
  }();
  (void)s_registered;
}

}  // namespace

void sutil_add_critical_clock(const CDB_SGATE_OTERM* clock) {
  register_reset();
  critical_clocks().push_back(clock);
}

bool sutil_find_critical_oterms_for_crit_clock_assignment(CMP_FACADE*, CDB_SGATE_NETLIST* netlist,
                                                          std::set<CDB_SGATE_OTERM*>* critical, bool) {
  register_reset();
  if (!netlist || !critical || critical_clocks().empty()) return false;
  bool added = false;
  for (CDB_SGATE_NODE* node : netlist->get_nodes()) {
    if (!sutil_is_a_dff(node) || node->get_oterm_count() == 0) continue;
    const CDB_SGATE_ITERM* clock_input = node->get_ordered_input_term(1);
    const CDB_SGATE_OTERM* clock = clock_input ? clock_input->get_source() : nullptr;
    if (!clock) continue;
    // The insert stands left of `||` so that it runs even when `added` is already true. An output
    // that was in the set before does not count as added.
    for (const CDB_SGATE_OTERM* c : critical_clocks())
      if (c == clock) added = critical->insert(node->get_oterm(0)).second || added;
  }
  return added;
}

void sutil_ssc_build_comp_reg_info(CMP_FACADE*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST* netlist, bool, bool) {
  // Information already present is kept, so a repeated call does not wipe constraints stored in
  // it.
  if (netlist && !netlist->get_compatible_registers())
    netlist->set_compatible_registers(std::make_unique<CDB_SGATE_COMPATIBLE_REGISTERS>());
}
