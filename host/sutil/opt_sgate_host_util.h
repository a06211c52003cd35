// Host helpers the inference passes call on the gate netlist (opt_ helpers of the host), the name
// manager's ids and the netlist dump.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"

class BASEX_ELABORATE_INFO;
class CMP_FACADE;

// A register the inference may use: a register that is not preserved.
bool opt_dff_can_be_used_to_infer(const CDB_SGATE_NODE* node);
bool opt_is_marked_as_ram(const CDB_SGATE_NODE* ram);
// `oterm` drives the data input (slot 0) of the register `node`.
bool opt_oterm_feeds_d_input(const CDB_SGATE_OTERM* oterm, const CDB_SGATE_NODE* node);
// Some output of the vector (nulls skipped) has a load.
bool opt_is_vec_connected(const std::vector<CDB_SGATE_OTERM*>& oterms);
bool opt_is_io(const CDB_SGATE_NODE* node);
// After the loads of `oterm` moved away: finds the logic that now only fed it (the gates
// sutil_kill_orphaned_gates would delete, nothing is deleted) and appends its registers to `dffs`
// in id order, each once.
void opt_isolate_orphaned_gates_and_record_dffs(CDB_SGATE_OTERM* oterm, std::vector<CDB_SGATE_NODE*>* dffs);
// Marks the registers orphaned (sweep removes them once unloaded).
void opt_mark_orphaned_dffs(const std::vector<CDB_SGATE_NODE*>& dffs);
// Every character other than letters, digits and '_' becomes '_'.
std::string opt_replace_string_punctuation(const std::string& text);
// Names register i "<base>[i]" under `containing` (made unique with a "~<n>" suffix when taken).
void opt_process_bypass_dff_name(HDB_INSTANCE_NAME* containing, const std::string& base,
                                 const std::vector<CDB_SGATE_NODE*>& registers, BASEX_ELABORATE_INFO* elab,
                                 CMP_FACADE* facade, bool single_hierarchy);

class HDB_NAME_MGR {
 public:
  // Stable per instance name (its creation number in its name table).
  static unsigned get_iname_id(const HDB_INSTANCE_NAME* name) { return name != nullptr ? name->get_id() : ~0u; }
};
bool sutil_is_iname_id_in_set(unsigned id, const std::set<unsigned>& ids);

// Dumps the netlist as text under `name` (one line a gate: id, kind, name, inputs with their
// sources); kept by the host and readable through rtl_sgate_netlist_dump.
void rtl_dump_sgate_netlist(const CDB_SGATE_NETLIST* netlist, const char* name);
std::string rtl_sgate_netlist_dump(const std::string& name);
