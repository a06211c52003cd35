// The write logic of a LUT-RAM atom retimed before recognition (setting "opt_retime_lumtab_inputs"):
// a write-address or data input driven by combinational logic over registers of one clock gets
// that logic in front of one new register instead, so the atom's input is registered; an input
// that reads a register inverted gets the inversion pushed through the register.
#include "cdb_sgate_wysiwyg.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_ram_inference.h"
#include "opt_ram_potential_candidate.h"
#include "rtl_sgate_util.h"
#include "sutil_sgate_util.h"

bool OPT_RAM_INFERENCE::retime_lumtab_write_logic_if_necessary(CDB_SGATE_WYSIWYG_LUTRAM* lutram) {
  // A record without a source gate, for its register checks.
  OPT_RAM_POTENTIAL_CANDIDATE checks(static_cast<CDB_SGATE_OPERATOR*>(nullptr), ACF_RAMSTYLE_AUTO);
  RAM_SECONDARY_SIGNALS group;
  bool changed = false;
  const std::vector<CDB_SGATE_ITERM*> inputs = lutram->get_iterms();
  for (CDB_SGATE_ITERM* in : inputs) {
    if (in->get_port_type() != DB_IN_WADDR_A && in->get_port_type() != DB_IN_DATAIN) continue;
    CDB_SGATE_NODE* source = rtl_get_iterm_source(in);
    if (source == nullptr) continue;
    if (source->get_sgate_type() == CDB_SGATE_COMB_ENUM) {
      bool all = true;
      for (CDB_SGATE_ITERM* gate_in : source->get_iterms()) {
        if (gate_in->is_vcc_or_gnd()) continue;
        CDB_SGATE_NODE* driver = rtl_get_iterm_source(gate_in);
        if (driver == nullptr) INFER_INTERNAL_ERROR("source_node != NULL");
        const bool ok = sutil_is_a_dff(driver) ? checks.find_common_dff_signals(driver, &group)
                                               : checks.lumtab_input_fed_by_dff_comb_network(driver, &group);
        if (!ok) {
          all = false;
          break;
        }
      }
      // A register with a clear would clear to another value behind the logic.
      if (!all || group.m_clock == nullptr || group.m_clear != nullptr) continue;
      OPT_RAM_POTENTIAL_CANDIDATE::retime_lumtab_input(in, source, &group, m_netlist);
      changed = true;
    } else if (sutil_is_a_dff(source) && in->is_inverted()) {
      if (sutil_not_gate_push(static_cast<CDB_SGATE_DFF*>(source))) changed = true;
    }
  }
  if (m_verbose && changed) infer_msg_debug("LUT-RAM atom %s: write logic retimed", lutram->get_string_hpath().c_str());
  return changed;
}
