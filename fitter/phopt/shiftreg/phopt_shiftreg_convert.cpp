// Conversion of a group of equal-length register chains into LUT-RAM columns: one data column per
// chain plus 2n counter columns whose contents step the read address by one and keep the write
// address D ahead, so no counter logic is built outside the memory. Long chains are cut into
// equal subchains first. Nothing is edited before every refusal has been checked, the MIF file
// written included; the edits are not undoable.
#include <cmath>
#include <string>

#include "a2c_interface.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lutmask.h"
#include "cdb_ram_slice_info.h"
#include "cut_ram_util.h"
#include "dev_family_info.h"
#include "fio_path.h"
#include "ksym.h"
#include "kcu_chip_entry.h"
#include "khd_root.h"
#include "ktl_bool_vector_sys.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_host_info.h"
#include "phopt_msg.h"
#include "phopt_shiftreg.h"
#include "phopt_shiftreg_mif.h"
#include "phopt_tdb_api.h"
#include "phopt_u2b2_update.h"
#include "tdc_atom_netlist_taint_manager.h"
#include "tdc_incr.h"
#include "u2b2_director.h"

namespace {

bool taint_mode() {
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  return tdb && tdb->is_taint_mode();
}

// The old connection is removed first, so the load ends up with driver as its sole source.
void connect_driver(PHOPT_AMU* amu, CDB_ATOM_ITERM* load, CDB_ATOM_OTERM* driver) {
  amu->disconnect_iterm(load);
  PHOPT_AMU_CONNECTION conn;
  conn.set(driver);
  conn.set_load(load);
  amu->connect_iterm(&conn);
}

void tie(PHOPT_AMU* amu, CDB_ATOM_ITERM* load, bool vcc) {
  amu->disconnect_iterm(load);
  PHOPT_AMU_CONNECTION conn;
  conn.vcc = vcc;
  conn.gnd = !vcc;
  conn.set_load(load);
  amu->connect_iterm(&conn);
}

void toggle_inversion(CDB_ATOM_ITERM* iterm) {
  iterm->check_is_modifiable_or_die_header();
  iterm->set_inverted(!iterm->is_inverted());
}

}  // namespace

// Takes all chains to be as long as the first. One register per chain stays in front of the
// memory, so up to 33 registers give a depth of at most 32, which five address bits cover; longer
// chains are cut until each piece meets that bound.
void PHOPT_SHIFTREG::replace_dff_chains(std::vector<PHOPT_DFF_CHAIN>& chains, int x, int y) {
  if (chains.empty()) return;
  const int length = chains.front().length;
  if (length <= 33) {
    replace_dff_chains_internal(chains, x, y);
    return;
  }
  // Rounds up to the fewest pieces of at most 33 registers, then centres them on the chain. A
  // length of 102 gives k = 4, s = 25 and a remainder of 2, so o = 1: one register stays in front
  // of the first piece and one behind the last.
  const int k = (length - 1) / 33 + 1;
  const int s = length / k;
  const int o = (length % k) / 2;
  debug("Replace a chain of length %d by %d subchains of length %d\n", length, k, s);
  std::vector<PHOPT_DFF_CHAIN> parts;
  for (const PHOPT_DFF_CHAIN& c : chains) {
    CDB_ATOM_NODE* a = walk_forward(c.first, o);
    for (int j = 0; j < k; ++j) {
      debug("Subchain %d out of %d\n", j, k);
      CDB_ATOM_NODE* b = walk_forward(a, s - 1);
      if (!is_live_chain_end(b)) {
        debug("We already removed this chain. Skip it\n");
        continue;
      }
      parts.push_back({s, a, b});
      a = get_next_dff(b);
    }
  }
  replace_dff_chains_internal(parts, x, y);
}

bool PHOPT_SHIFTREG::replace_dff_chains_internal(std::vector<PHOPT_DFF_CHAIN>& chains, int, int) {
  if (chains.empty()) return false;
  const int width = static_cast<int>(chains.size());
  // The first register of a chain is kept, so a chain of 25 gives depth 24. depth * width is then
  // the number of registers removed, and a depth of 1 is refused because it would leave no address
  // bit.
  const int depth = chains.front().length - 1;
  if (depth * width < m_min_register_num || depth < m_minimum_tap_distance || depth < 2) return false;
  debug("SHIFT-REGISTER CANDIDATE DEPTH=%d\n", depth);

  CDB_ATOM_NODE* ref = chains.front().first;
  if (!ref) return false;
  CDB_ATOM_ITERM* ref_clk = ref->get_input_term_by_type(DB_CLOCK);
  CDB_ATOM_OTERM* clk_src = ref_clk ? ref_clk->get_source(CDB_TRAVERSE::LOCAL) : nullptr;
  CDB_ATOM_ITERM* ref_ena = ref->get_input_term_by_type(DB_ENA);
  CDB_ATOM_OTERM* ena_src = ref_ena && ref_ena->is_connected() ? ref_ena->get_source(CDB_TRAVERSE::LOCAL) : nullptr;
  if (ena_src && (ena_src->get_my_node()->is_black_box() || ena_src->get_my_node()->is_boundary())) {
    phopt_msg_debug("Clock-enable connection across partition boundaries. Skip this shift-register\n");
    return false;
  }
  // Every chain must be placed: the memory goes to the centre of the chain ends.
  for (const PHOPT_DFF_CHAIN& c : chains)
    if (!c.first || !c.last || !c.first->get_eplace_location(nullptr, nullptr) ||
        !c.last->get_eplace_location(nullptr, nullptr)) {
      debug("Unplaced shift-register chain. Skip this shift-register\n");
      return false;
    }
  // The registers each chain gives up: from its last back to (not including) its first.
  std::vector<std::vector<CDB_ATOM_NODE*>> doomed(chains.size());
  // Collected while the chain is still wired, as the walk follows connections that the conversion
  // later breaks. A chain that yields a count other than depth refuses the whole group, not just
  // itself.
  for (size_t c = 0; c < chains.size(); ++c) {
    for (CDB_ATOM_NODE* reg = chains[c].last; reg && reg != chains[c].first; reg = get_previous_dff(reg))
      doomed[c].push_back(reg);
    if (static_cast<int>(doomed[c].size()) != depth) {
      debug("We already removed this chain. Skip it\n");
      return false;
    }
  }

  // Smallest number of bits that can address depth words: 24 gives n = 5 and 32 words, and 32 also
  // gives 5. Three chains of depth 24 then need 3 + 10 = 13 columns.
  const int n = static_cast<int>(std::ceil(std::log2(static_cast<double>(depth))));
  const unsigned words = 1u << n;
  const int columns = width + 2 * n;

  // The contents and their file come first: a file that cannot be written refuses the group.
  const std::string dir = phopt_shiftreg_mif_directory(KHD_ROOT::get()->get_partition_of(ref->get_instance_name()));
  const FIO_PATH mif(dir, "phopt_created_mif_" + std::to_string(m_file_counter) + ".mif");
  std::vector<KTL_BOOL_VECTOR> content(columns);
  for (KTL_BOOL_VECTOR& v : content) v.resize(words, false);
  create_content(columns, depth, n, content);
  std::string error;
  if (dir.empty() || !create_mif_file(mif, columns, depth, n, content, &error)) {
    phopt_msg_debug("Cannot write the memory initialization file %s%s%s. Skip this shift-register\n",
                    mif.fullpath().c_str(), error.empty() ? "" : ": ", error.c_str());
    return false;
  }
  // Advances after a successful write, so a refused file leaves its number free for the next
  // group.
  ++m_file_counter;

  int x = 0, y = 0, min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  find_best_location(chains, x, y, min_x, max_x, min_y, max_y);
  const std::string ref_name = PHOPT_DESIGN::get_name(ref);
  phopt_msg_debug("Inferred shift register of depth %d, width %d (incl. counter %d), clock enable %s. First DFF %s\n",
                  depth, width, columns, ena_src ? "yes" : "no", ref_name.c_str());

  PHOPT_AMU* amu = PHOPT_AMU::Get();
  if (amu->is_tracking_enabled()) PHOPT_INTERNAL_ERROR("!is_tracking_enabled()");
  const bool taint = taint_mode();
  TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr = tdc_get_atom_netlist_taint_manager();
  // In taint mode nothing is recorded here; otherwise the atom id goes both into the set that
  // run_full_u2b2 works on and to the taint manager.
  auto changed = [&](const CDB_ATOM_NODE* atom) {
    if (taint) return;
    m_changed_atoms.insert(atom->get_id());
    taint_mgr->indicate_that_atom_netlist_is_modified(atom->get_id());
  };

  std::vector<CDB_ATOM_NODE*> rams(columns);
  const std::string full = mif.fullpath();
  // All columns exist before any is wired, because each one's address inputs come from the outputs
  // of columns 0 to 2n - 1. The order has to match create_content: with n = 5, columns 0-4 hold
  // the write address, 5-9 the read address, and data starts at 10.
  for (int k = 0; k < columns; ++k) {
    std::string name;
    if (k < n)
      name = "sr_lutram_waddr" + std::to_string(k);
    else if (k < 2 * n)
      name = "sr_lutram_raddr" + std::to_string(k - n);
    else
      name = "sr_lutram_dout" + std::to_string(k - 2 * n);
    rams[k] = amu->create_lumtab_node(n, words, columns, k, ref, name.c_str(), full.c_str(), content[k]);
    amu->set_ble_location(rams[k], x, y);
    changed(rams[k]);
    phopt_msg_debug("Create lumtab %s\n", PHOPT_DESIGN::get_name(rams[k]).c_str());
  }

  const int family = phopt_host_family();
  const int lut_inputs = CUT_LCELL_UTIL::max_lutmask_inputs(family);
  // Constant-zero cell for the write enables of the counter columns, whose contents are the
  // address sequence and must not be overwritten.
  CDB_ATOM_NODE* gnd_cell = amu->create_comb_node(ref, "GND_CELL", CDB_LUTMASK(0, lut_inputs > 0 ? lut_inputs : 6));
  amu->set_ble_location(gnd_cell, x, y);
  CDB_ATOM_OTERM* gnd = gnd_cell->get_output_term_by_type(DB_COMB_OUT);

  CDB_ATOM_OTERM* first_q = ref->get_output_term_by_type(DB_REGOUT);
  for (int k = 0; k < columns; ++k) {
    CDB_ATOM_NODE* ram = rams[k];
    // Both clock ports follow the clock of the first register, with its global signal type and
    // inversion, so the memory works on the same edge as the registers it replaces.
    for (DB_INPUT_PORT_TYPE port : {DB_LUTRAM_CLK0, DB_LUTRAM_CLK1}) {
      CDB_ATOM_ITERM* t = ram->get_or_add_iterm(port);
      connect_driver(amu, t, clk_src);
      t->check_is_modifiable_or_die_header();
      t->set_global_signal_type(ref_clk->get_global_signal_type());
      if (ref_clk->is_inverted()) toggle_inversion(t);
    }
    const bool data_column = k >= 2 * n;
    // Counter columns have no chain of their own and borrow the first one: its output feeds their
    // data input, though their grounded write enable keeps it from being stored.
    const PHOPT_DFF_CHAIN& chain = chains[data_column ? k - 2 * n : 0];
    CDB_ATOM_OTERM* source = data_column ? chain.first->get_output_term_by_type(DB_REGOUT) : first_q;
    CDB_ATOM_ITERM* din = ram->get_or_add_iterm(DB_LUTRAM_DATA_IN);
    amu->disconnect_iterm(din);
    // Here the data input gets a register of its own at the memory's location. An enable or
    // synchronous clear found connected on it is taken off before it is wired.
    if (m_family_45) {
      const std::string ff_name = "sr_portadatain_reg[" + std::to_string(k) + "]";
      CDB_ATOM_NODE* f = amu->create_ff_node(ref, ff_name.c_str());
      for (DB_INPUT_PORT_TYPE port : {DB_ENA, DB_SCLR}) {
        CDB_ATOM_ITERM* t = f->get_input_term_by_type(port);
        if (t && t->is_connected()) amu->disconnect_iterm(t);
      }
      amu->set_ble_location(f, x, y);
      CDB_ATOM_ITERM* fd = f->get_or_add_iterm(DB_FF_DATA);
      connect_driver(amu, fd, source);
      connect_driver(amu, din, f->get_output_term_by_type(DB_REGOUT));
      f->set_phys_impl(static_cast<DEV_PHYS_IMPL_ENUM>(401));
      A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(f, KSYM::use("RETIMER_NO_TOUCH"), KSYM::use("LOCKED"));
      changed(f);
    } else {
      connect_driver(amu, din, source);
    }
    CDB_ATOM_ITERM* we = ram->get_or_add_iterm(DB_LUTRAM_WRITE_ENABLE);
    CDB_ATOM_OTERM* out = ram->get_output_term_by_type(DB_LUTRAM_OUT);
    if (!data_column) {
      connect_driver(amu, we, gnd);
    } else {
      // The readers of the last register now listen to the memory, which must happen before that
      // register is deleted below. For a cut chain they include the first register of the next
      // piece, and that is how the pieces stay joined.
      amu->move_all_loads(chain.last->get_output_term_by_type(DB_REGOUT), out);
      if (!taint)
        for (CDB_ATOM_ITERM* load : out->get_raw_fanout()) taint_mgr->indicate_that_atom_netlist_is_modified(load->get_my_node()->get_id());
      tie(amu, we, true);
    }
    if (ena_src) {
      for (DB_INPUT_PORT_TYPE port : {DB_LUTRAM_ENA0, DB_LUTRAM_ENA1}) {
        CDB_ATOM_ITERM* t = ram->get_or_add_iterm(port);
        connect_driver(amu, t, ena_src);
        if (ref_ena->is_inverted()) toggle_inversion(t);
      }
    }
    // Closes the loop that makes the memory count: each column, the counter columns included, is
    // addressed by the words the counter columns put out. At address 0 with depth 24 these are 1
    // for the read and 24 for the write address.
    for (int i = 0; i < n; ++i) {
      connect_driver(amu, ram->get_or_add_iterm(DB_LUTRAM_WADDR, static_cast<unsigned short>(i)),
                     rams[i]->get_output_term_by_type(DB_LUTRAM_OUT));
      connect_driver(amu, ram->get_or_add_iterm(DB_LUTRAM_RADDR, static_cast<unsigned short>(i)),
                     rams[n + i]->get_output_term_by_type(DB_LUTRAM_OUT));
    }
    const CDB_RAM_SLICE_INFO info(CUT_RAM_UTIL::get_logical_name(ram), CUT_RAM_UTIL::get_mif_filename(ram),
                                  CUT_RAM_UTIL::get_logical_width(ram), CUT_RAM_UTIL::get_logical_depth(ram), 0,
                                  static_cast<int>(words) - 1, CUT_RAM_UTIL::get_first_bit_number(ram), 0, 0,
                                  ram->get_atom_netlist());
    if (family == 25 || family == 45)
      CDB_ATOM_OSSEL_LUTRAM(ram).set_slice_info(out, info);
    else if (family == 47 || family == 15)
      CDB_ATOM_VARNAK_LUTRAM(ram).set_slice_info(out, info);
    else
      PHOPT_INTERNAL_ERROR("Unexpected family");
    phopt_msg_debug("Connect lumtab %s\n", PHOPT_DESIGN::get_name(ram).c_str());
  }

  // Runs after all columns are wired. The output terminal is noted in m_removed while the node
  // still exists. The first register of each chain is not in the list, as it goes on feeding the
  // memory.
  for (const std::vector<CDB_ATOM_NODE*>& regs : doomed)
    for (CDB_ATOM_NODE* reg : regs) {
      m_removed[reg->get_output_term_by_type(DB_REGOUT)] = 1;
      amu->disconnect_iterm(reg->get_input_term_by_type(DB_FF_DATA));
      amu->delete_node(reg);
    }
  ++m_groups_converted;
  return true;
}

void PHOPT_SHIFTREG::run_full_u2b2() { phopt_run_u2b2_for_atoms(m_changed_atoms); }
