// Unit commands over LABs, register chains and the apply engine's test entries: building a LAB
// database, adding atoms to LABs by index or location, inserting register chains, the KHD boundary
// test and the high-fanout register duplication step.
#include <climits>
#include <memory>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "gen_profile_bins.h"
#include "phopt_amu.h"
#include "phopt_amu_connection.h"
#include "phopt_anno.h"
#include "phopt_apply.h"
#include "phopt_design.h"
#include "phopt_hfs.h"
#include "phopt_labmgr_interface.h"
#include "phopt_msg.h"
#include "phopt_tdb_api.h"
#include "phopt_trick_generators.h"
#include "phopt_unit.h"

namespace {

int count_atoms() {
  int n = 0;
  for (CDB_ATOM_NODE* atom : PHOPT_DESIGN::Get()->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    (void)atom;
    ++n;
  }
  return n;
}

PHOPT_LABMGR_INTERFACE* lab_mgr() { return PHOPT_DESIGN::Get()->get_lab_mgr(); }

}  // namespace

// Names the load by its existing terminal. The port fields take the end-of-enumeration value, so
// the terminal alone says where to connect.
void PHOPT_UNIT::fill_load_side(PHOPT_AMU_CONNECTION& conn, CDB_ATOM_ITERM* load) {
  conn.iterm = load;
  conn.inode = load->get_my_node();
  conn.iport = DB_MAX_INPUT_PORT_TYPE;
  conn.m_iport_usage = DB_MAX_INPUT_PORT_TYPE;
  conn.iport_index = 0;
}

// Puts one register between output and its loads and returns the register's output. Null comes
// back, with nothing changed, when the driver has no location or no local load.
CDB_ATOM_OTERM* PHOPT_UNIT::add_reg(CDB_ATOM_OTERM* output) {
  CDB_ATOM_NODE* driver = output->get_my_node();
  if (driver->get_eplace_x() < 0 || driver->get_eplace_y() < 0) return nullptr;
  if (!output->has_fanout(CDB_TRAVERSE::LOCAL)) return nullptr;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  CDB_ATOM_NODE* ff = amu->create_ff_node(driver, "dude");
  CDB_ATOM_OTERM* q = ff->get_output_term_by_type(DB_REGOUT);
  // The loads must leave before the register is connected. Done the other way round, the
  // register's own data input would be among the loads of output and would move to q, so the
  // register would feed itself.
  amu->move_all_loads(output, q);
  PHOPT_AMU_CONNECTION conn;
  conn.set(output);
  fill_load_side(conn, ff->get_input_term_by_type(DB_FF_DATA));
  amu->connect_iterm(&conn, true);
  ff->set_eplace_location(driver->get_eplace_x(), driver->get_eplace_y());
  if (PHOPT_ANNO* anno = m_tdb_api->get_anno()) {
    anno->annotate_input_edge_delays(ff, nullptr, false);
    anno->annotate_output_edge_delays(ff, nullptr, nullptr);
  }
  return q;
}

void PHOPT_UNIT::reg_chain() {
  CDB_ATOM_NODE* atom = nextTokenAtom();
  if (!atom) {
    refuse("Atom not found in reg_chain\n");
    return;
  }
  CDB_ATOM_OTERM* output = PHOPT_DESIGN::single_oterm(atom);
  if (!output) {
    refuse("Oterm not found in reg_chain\n");
    return;
  }
  int n = 1;
  if (!nextTokenCount(n, kMaxRepeat)) {
    refuse("Bad count in reg_chain (at most %d)\n", kMaxRepeat);
    return;
  }
  GEN_PROFILE_BINS::open("PHOPT", "reg_chain", 0x7FFFFEFF);
  const int before = count_atoms();
  // Each round works on the same output, so a new register lands directly behind the atom and in
  // front of the earlier ones: three rounds give atom, third, second, first, loads. When add_reg
  // declines, the two atom counts in the message stay equal.
  for (int i = 0; i < n; ++i) add_reg(output);
  const int cnt = count_timed_run();
  const int after = count_atoms();
  const float seconds = static_cast<float>(GEN_PROFILE_BINS::get_elapsed_time(2, 0));
  GEN_PROFILE_BINS::close("reg_chain");
  phopt_msg_debug("REG_CHAIN TIME %d: %.2f  Atoms: %d -> %d\n", cnt, seconds, before, after);
}

void PHOPT_UNIT::create_lab_database() {
  int n = 0;
  // Accepts 1 to kMaxLabs. Without a LAB manager the command ends with no message.
  if (!nextTokenInt(n) || n <= 0 || n > kMaxLabs) {
    refuse("Bad size in create_lab_database\n");
    return;
  }
  if (PHOPT_LABMGR_INTERFACE* mgr = lab_mgr()) mgr->create_lab_database(n);
}

// Reads the ale and frag words that follow those the caller has consumed. The manager is used
// without a null test: both callers get here only when there is one, add_atom_to_lab by its own
// test and add_atom_to_lab_loc because find_lab_at_loc gives -1 otherwise.
void PHOPT_UNIT::place_in_lab(CDB_ATOM_NODE* atom, int lab) {
  int ale = -1, frag = -1;
  if (!nextTokenCount(ale, INT_MAX) || !nextTokenCount(frag, INT_MAX)) {
    refuse("Bad ale,frag in %s\n", m_tokens.empty() ? "" : m_tokens[0].c_str());
    return;
  }
  lab_mgr()->add_atom_to_lab(atom, lab, ale, frag);
}

void PHOPT_UNIT::add_atom_to_lab() {
  CDB_ATOM_NODE* atom = nextTokenAtom();
  if (!atom) {
    refuse("Atom not found in add_atom_to_lab\n");
    return;
  }
  int lab = -1;
  if (!nextTokenInt(lab) || lab < 0 || !lab_mgr()) {
    refuse("Bad lab_id in add_atom_to_lab\n");
    return;
  }
  place_in_lab(atom, lab);
}

void PHOPT_UNIT::add_atom_to_lab_loc() {
  CDB_ATOM_NODE* atom = nextTokenAtom();
  if (!atom) {
    refuse("Atom not found in add_atom_to_lab_loc\n");
    return;
  }
  int x = 0, y = 0;
  if (!nextTokenInt(x) || !nextTokenInt(y)) {
    refuse("Bad x,y in add_atom_to_lab_loc\n");
    return;
  }
  const int lab = find_lab_at_loc(x, y);
  if (lab < 0) {
    refuse("Lab not found at x,y in add_atom_to_lab_loc\n");
    return;
  }
  place_in_lab(atom, lab);
}

// Compares after cutting off the fraction, so a LAB at 12.5, 7.0 answers to 12 7. The lowest index
// wins when several LABs match; -1 stands for no match or no manager.
int PHOPT_UNIT::find_lab_at_loc(int x, int y) const {
  const PHOPT_LABMGR_INTERFACE* mgr = lab_mgr();
  if (!mgr) return -1;
  for (int lab = 0; lab < mgr->num_labs(); ++lab) {
    float lx = 0, ly = 0;
    if (mgr->get_lab_location(lab, &lx, &ly) && static_cast<int>(lx) == x && static_cast<int>(ly) == y) return lab;
  }
  return -1;
}

void PHOPT_UNIT::run_khd_test() {
  const std::string* kind = nextToken();
  if (!kind) return;
  const std::string* flag = nextToken();
  const bool all = flag && *flag == "all";
  m_tdb_api->full_update_timing(true);
  std::unique_ptr<PHOPT_SOLN_GENERATOR> gen;
  // Mode 1 is what read_mode_word gives for "only_dup". An unknown kind leaves gen null, and the
  // command ends with just the timing update done.
  if (*kind == "dup") gen = std::make_unique<PHOPT_MDUP>(1, true);
  else if (*kind == "resyn") gen = std::make_unique<PHOPT_RES>(-1, false);
  else if (*kind == "roll") gen = std::make_unique<PHOPT_ROLLER>();
  if (!gen) return;
  PHOPT_APPLY engine;
  engine.apply_khd_test(gen.get(), all);
}

void PHOPT_UNIT::run_hfs_rdup() {
  PHOPT_DESIGN::Get()->load_clusters(PHOPT_STRATEGY_POST_CLUSTER);
  m_tdb_api->full_update_timing(true);
  m_tdb_api->show_fmax_crit_path("Before early rdup");
  // The PHOPT_HFS object is a temporary, so it is destroyed before the second critical path is
  // shown.
  PHOPT_HFS(get_strategy()).run_hfs_rdup(true);
  m_tdb_api->show_fmax_crit_path("After early rdup");
}
