/*
 * Rewrites RAM gates of a netlist in four independent passes: dropping byte enables that all carry
 * one signal, merging byte enables into legal widths, reducing a dual-port RAM whose port B does
 * not write, and splitting a RAM into one per byte. Each pass collects the gates first, skips
 * those that do not qualify, builds replacements through rebuild and then corrects the connections
 * that differ. The old gate stays in the netlist with its inputs, which can therefore still be
 * read after rebuild, but its loads move away. The result tells whether a gate was replaced.
 */
#include "algs_ram_opt.h"

#include <vector>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_ram.h"
#include "sutil_ram_checkers.h"
#include "sutil_sgate_util.h"

namespace {

// Port types of one RAM port by role, so that ports A and B can be handled by the same code
// through an index.
struct PORT_TYPES {
  DB_INPUT_PORT_TYPE data, we, be, waddr, wclk, wclr, raddr, rclk, rce, rclr;
  DB_OUTPUT_PORT_TYPE out;
};

// Index 0 is port A and 1 is port B. The rows are filled by position, so they must follow the
// field order of PORT_TYPES.
const PORT_TYPES kPorts[2] = {
    {DB_IN_DATAIN, DB_IN_WE_A, DB_IN_BYTEENA_A, DB_IN_WADDR_A, DB_IN_WCLK_A, DB_IN_WCLR_A, DB_IN_RADDR_A,
     DB_IN_RCLK_A, DB_IN_RCE_A, DB_IN_RCLR_A, DB_OUT_DATAOUT},
    {DB_IN_DATAIN_B, DB_IN_WE_B, DB_IN_BYTEENA_B, DB_IN_WADDR_B, DB_IN_WCLK_B, DB_IN_WCLR_B, DB_IN_RADDR_B,
     DB_IN_RCLK_B, DB_IN_RCE_B, DB_IN_RCLR_B, DB_OUT_DATAOUT_B}};

// The RAM gates with loads, in node order (collected first: the steps add gates).
std::vector<CDB_SGATE_RAM_BASE*> ram_gates(CDB_SGATE_NETLIST* netlist) {
  std::vector<CDB_SGATE_RAM_BASE*> out;
  for (CDB_SGATE_NODE_ITERATOR it = netlist->get_node_iterator(); it; ++it) {
    const CDB_SGATE_TYPE t = (*it)->get_sgate_type();
    // A gate that a pass has replaced has no loads left, so this test also keeps it from being
    // processed again.
    if ((t == CDB_SGATE_SYNCHRONOUS_RAM_ENUM || t == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM) && (*it)->has_fanout())
      out.push_back(static_cast<CDB_SGATE_RAM_BASE*>(*it));
  }
  return out;
}

// Same source read with the same inversion, or the same constant.
bool same_signal(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b) {
  // Missing or unconnected inputs never match, not even with themselves.
  if (a == nullptr || b == nullptr || !cdb_iterm_is_connected(a) || !cdb_iterm_is_connected(b)) return false;
  if (a->get_source() != b->get_source()) return false;
  return a->is_inverted() == b->is_inverted();
}

int byte_enables(const CDB_SGATE_RAM_BASE* ram, int port) {
  return port == 0 ? ram->get_byte_enable_width_a() : ram->get_byte_enable_width_b();
}

int write_width(const CDB_SGATE_RAM_BASE* ram, int port) {
  return port == 0 ? ram->get_write_data_width_a() : ram->get_write_data_width_b();
}

// The lanes of the port's byte enables carry one signal in groups of `k` neighbours.
bool lanes_share_in_groups(const CDB_SGATE_RAM_BASE* ram, int port, int k) {
  // Each lane is compared with the first of its group, (i / k) * k: with 4 lanes and k = 2, lane 1
  // with lane 0 and lane 3 with lane 2. The first lane is compared with itself, which still
  // requires it to be connected.
  const int n = byte_enables(ram, port);
  if (k <= 0 || n % k != 0) return false;
  for (int i = 0; i < n; ++i)
    if (!same_signal(ram->get_iterm_by_type(kPorts[port].be, i), ram->get_iterm_by_type(kPorts[port].be, (i / k) * k)))
      return false;
  return true;
}

// A new gate of the old one's kind with `sizes` and its attributes, every input connected like the
// old gate's input of the same type and index (an input the old gate lacks is tied to 0), and the
// old gate's outputs' loads moved to the same outputs of the new one. `text` names the new gate.
CDB_SGATE_RAM_BASE* rebuild(CDB_SGATE_NETLIST* netlist, CDB_SGATE_RAM_BASE* old, const CDB_SGATE_RAM_SIZES& sizes,
                            const std::string& text, bool take_outputs = true) {
  CDB_SGATE_RAM_BASE* fresh =
      old->get_sgate_type() == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM
          ? static_cast<CDB_SGATE_RAM_BASE*>(new CDB_SGATE_ASYNCHRONOUS_RAM(text, sizes))
          : static_cast<CDB_SGATE_RAM_BASE*>(new CDB_SGATE_SYNCHRONOUS_RAM(text, sizes));
  netlist->add_node(fresh, true);
  fresh->set_instance_name(old->get_instance_name());
  fresh->set_flags(old->get_flags());
  fresh->set_actual_read_depth(old->get_actual_read_depth());
  fresh->set_actual_write_depth(old->get_actual_write_depth());
  fresh->set_maximum_depth(old->get_maximum_depth());
  fresh->set_mif_file(old->get_mif_file());
  for (int k = 0; k < 4; ++k) fresh->set_rdw_behavior(k, old->get_rdw_behavior(k));
  fresh->set_ram_block_type(old->get_ram_block_type());
  fresh->set_clear_content(old->get_clear_content());
  fresh->set_force_to_zero(old->get_force_to_zero());
  if (old->get_sgate_type() == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM)
    static_cast<CDB_SGATE_ASYNCHRONOUS_RAM*>(fresh)->set_write_control(
        static_cast<CDB_SGATE_ASYNCHRONOUS_RAM*>(old)->get_write_control());
  // The loop runs over the new gate's inputs, so those that smaller sizes have removed are simply
  // not carried over. Callers must redo the inputs whose index or meaning has changed.
  for (CDB_SGATE_ITERM* in : fresh->get_iterms()) {
    const CDB_SGATE_ITERM* from = old->get_iterm_by_type(in->get_port_type(), in->get_index());
    if (from != nullptr)
      sutil_copy_fanin(from, in);
    else
      in->set_gnd();
  }
  // With take_outputs false the loads stay on the old gate, for callers that move them to outputs
  // of another type or index.
  if (take_outputs)
    for (CDB_SGATE_OTERM* out : fresh->get_oterms())
      if (CDB_SGATE_OTERM* from = old->get_oterm_by_type(out->get_port_type(), out->get_index())) out->adopt_fanouts(from);
  return fresh;
}

// `to` takes the AND of the write enable `we` and the byte enable `be` (the write enable alone when
// the byte enable is tied to 1, 0 when it is tied to 0).
void and_into(CDB_SGATE_NETLIST* netlist, const CDB_SGATE_NODE* name_node, const CDB_SGATE_ITERM* we,
              const CDB_SGATE_ITERM* be, CDB_SGATE_ITERM* to) {
  if (be->is_vcc()) {
    sutil_copy_fanin(we, to);
    return;
  }
  if (be->is_gnd()) {
    to->set_gnd();
    return;
  }
  CDB_SGATE_COMB* gate = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND);
  netlist->add_node(gate, true);
  sutil_create_synthesized_name(gate, name_node, "and");
  sutil_copy_fanin(we, gate->create_input_term(DB_IN_DATAIN, 0));
  sutil_copy_fanin(be, gate->create_input_term(DB_IN_DATAIN, 1));
  to->connect(gate->get_oterm(0));
  // The input may still carry the inversion of the write enable that rebuild connected to it,
  // which would negate the AND.
  to->clear_invert();
}

}  // namespace

// ---- REMOVE_BYTE_ENABLE ----

ALGS_RAM_OPT_REMOVE_BYTE_ENABLE::ALGS_RAM_OPT_REMOVE_BYTE_ENABLE()
    : ALGS_RAM_OPT_BASE("REMOVE_BYTE_ENABLE", "Remove byte enable signals if they are not needed",
                        "This optimization analyzes a RAM and if the byte enable signals of the RAM all come from the "
                        "same source,the common BE source will be 'anded' together with the current WE source to form "
                        "a new WE source") {}

bool ALGS_RAM_OPT_REMOVE_BYTE_ENABLE::run(CDB_SGATE_NETLIST* netlist) {
  bool changed = false;
  for (CDB_SGATE_RAM_BASE* ram : ram_gates(netlist)) {
    CDB_SGATE_RAM_SIZES sizes = ram->get_sizes();
    bool removed[2] = {false, false};
    for (int p = 0; p < (ram->has_port_b() ? 2 : 1); ++p) {
      const int n = byte_enables(ram, p);
      // With k equal to the lane count, all lanes must carry one signal. Each port is decided by
      // itself, so one may lose its byte enables while the other keeps them.
      if (n == 0 || !lanes_share_in_groups(ram, p, n)) continue;
      removed[p] = true;
      (p == 0 ? sizes.byte_enable_width_a : sizes.byte_enable_width_b) = 0;
    }
    if (!removed[0] && !removed[1]) continue;
    CDB_SGATE_RAM_BASE* fresh = rebuild(netlist, ram, sizes, ram->get_name());
    // Lane 0 stands for all lanes, and is read from the old gate because the new one has no byte
    // enables on this port. Without the AND, writes with the byte enables off would go through.
    for (int p = 0; p < 2; ++p)
      if (removed[p])
        and_into(netlist, ram, ram->get_iterm_by_type(kPorts[p].we), ram->get_iterm_by_type(kPorts[p].be, 0),
                 fresh->get_iterm_by_type(kPorts[p].we));
    changed = true;
  }
  return changed;
}

// ---- REARRANGE_BYTE_ENABLE ----

ALGS_RAM_OPT_REARRANGE_BYTE_ENABLE::ALGS_RAM_OPT_REARRANGE_BYTE_ENABLE(DEV_FAMILY_ENUM family, bool)
    : ALGS_RAM_OPT_BASE("REARRANGE_BYTE_ENABLE", "Re-arrange byte enables",
                        "This optimzation will take illegal byte enable widths and attempt to reconfigure themto make "
                        "them legal if the byte enable signals have common sources"),
      m_family(family) {}

bool ALGS_RAM_OPT_REARRANGE_BYTE_ENABLE::run(CDB_SGATE_NETLIST* netlist) {
  bool changed = false;
  for (CDB_SGATE_RAM_BASE* ram : ram_gates(netlist)) {
    const SUTIL_RAM_LEGALITY_CHECKER checker(m_family, ram->get_ram_block_type());
    CDB_SGATE_RAM_SIZES sizes = ram->get_sizes();
    int group[2] = {1, 1};
    for (int p = 0; p < (ram->has_port_b() ? 2 : 1); ++p) {
      const int n = byte_enables(ram, p), width = write_width(ram, p);
      if (n < 2 || width % n != 0 || checker.byte_enable_is_legal(width, n, width / n)) continue;
      // The fewest neighbours that share one signal and give legal lanes.
      for (int k = 2; k <= n; ++k) {
        // Trying small groups first keeps the most lanes. For 32 data bits with 8 lanes of 4, k =
        // 2 is tested as 4 lanes of 8 bits, then k = 4 as 2 lanes of 16, then k = 8 as one lane of
        // 32.
        if (n % k != 0 || !lanes_share_in_groups(ram, p, k)) continue;
        if (!checker.byte_enable_is_legal(width, n / k, width / (n / k))) continue;
        group[p] = k;
        (p == 0 ? sizes.byte_enable_width_a : sizes.byte_enable_width_b) = n / k;
        break;
      }
    }
    if (group[0] == 1 && group[1] == 1) continue;
    CDB_SGATE_RAM_BASE* fresh = rebuild(netlist, ram, sizes, ram->get_name());
    for (int p = 0; p < 2; ++p) {
      if (group[p] == 1) continue;
      const int lanes = p == 0 ? sizes.byte_enable_width_a : sizes.byte_enable_width_b;
      // rebuild connected new lane i to old lane i, which no longer fits once lanes are merged:
      // with groups of 2, new lane 1 must take old lane 2.
      for (int i = 0; i < lanes; ++i)
        sutil_copy_fanin(ram->get_iterm_by_type(kPorts[p].be, i * group[p]), fresh->get_iterm_by_type(kPorts[p].be, i));
    }
    changed = true;
  }
  return changed;
}

// ---- CONVERT_TDP_TO_SDP ----

ALGS_RAM_OPT_CONVERT_TDP_TO_SDP::ALGS_RAM_OPT_CONVERT_TDP_TO_SDP()
    : ALGS_RAM_OPT_BASE("CONVERT_TDP_TO_SDP", "Convert TDP RAM to SDP",
                        "This optimization will shrink TDP RAMs to SDP if possible") {}

bool ALGS_RAM_OPT_CONVERT_TDP_TO_SDP::run(CDB_SGATE_NETLIST* netlist) {
  bool changed = false;
  for (CDB_SGATE_RAM_BASE* ram : ram_gates(netlist)) {
    if (!ram->is_true_dual_port() || !ram->has_port_b()) continue;
    auto read = [&](DB_OUTPUT_PORT_TYPE type, int width) {
      for (int i = 0; i < width; ++i)
        if (const CDB_SGATE_OTERM* out = ram->get_oterm_by_type(type, i); out != nullptr && out->has_fanout()) return true;
      return false;
    };
    const CDB_SGATE_ITERM* we_b = ram->get_iterm_by_type(DB_IN_WE_B);
    // An absent or grounded write enable counts as no writes; any other source is taken as
    // writing, and the gate is then left as it is.
    const bool b_writes = we_b != nullptr && !we_b->is_gnd();
    if (b_writes) continue;
    const bool a_read = read(DB_OUT_DATAOUT, ram->get_read_data_width_a());
    const bool b_read = read(DB_OUT_DATAOUT_B, ram->get_read_data_width_b());
    const bool b_like_a = ram->get_read_data_width_b() == ram->get_read_data_width_a() &&
                          ram->get_read_address_width_b() == ram->get_read_address_width_a();
    // The new gate has one read side with port A's sizes. Port B's reads can take it over only
    // when port A is not read and both ports have the same read data and address widths. When port
    // B is not read, its widths do not matter.
    if (b_read && (a_read || !b_like_a)) continue;
    CDB_SGATE_RAM_SIZES sizes = ram->get_sizes();
    sizes.read_address_width_b = sizes.write_address_width_b = sizes.read_data_width_b = sizes.write_data_width_b = 0;
    sizes.byte_enable_width_b = 0;
    // rebuild moves outputs by type, so it can do this only when the reads stay on port A.
    CDB_SGATE_RAM_BASE* fresh = rebuild(netlist, ram, sizes, ram->get_name(), !b_read);
    fresh->set_flags(static_cast<uint8_t>(ram->get_flags() & ~CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT));
    if (b_read) {
      // Port A writes, and its read side is port B's.
      const PORT_TYPES& a = kPorts[0];
      const PORT_TYPES& b = kPorts[1];
      // rebuild gave the read side port A's signals; these copies replace address, clock, enable
      // and clear with port B's. The write side of port A stays as connected.
      for (int i = 0; i < ram->get_read_address_width_b(); ++i)
        sutil_copy_fanin(ram->get_iterm_by_type(b.raddr, i), fresh->get_iterm_by_type(a.raddr, i));
      sutil_copy_fanin(ram->get_iterm_by_type(b.rclk), fresh->get_iterm_by_type(a.rclk));
      sutil_copy_fanin(ram->get_iterm_by_type(b.rce), fresh->get_iterm_by_type(a.rce));
      sutil_copy_fanin(ram->get_iterm_by_type(b.rclr), fresh->get_iterm_by_type(a.rclr));
      for (int i = 0; i < ram->get_read_data_width_b(); ++i)
        fresh->get_oterm_by_type(a.out, i)->adopt_fanouts(ram->get_oterm_by_type(b.out, i));
      fresh->set_rdw_behavior(0, ram->get_rdw_behavior(3));
    }
    changed = true;
  }
  return changed;
}

// ---- SLICE_RAMS ----

ALGS_RAM_OPT_SLICE_RAMS::ALGS_RAM_OPT_SLICE_RAMS(DEV_FAMILY_ENUM family, bool)
    : ALGS_RAM_OPT_BASE("SLICE_RAMS", "Slice RAMs with illegal byte widths into smaller ones",
                        "This optimization takes a RAM whose byte enables give byte widths the memory blocks cannot "
                        "use and makes one RAM of each byte, written when the write enable and that byte's enable "
                        "are both on; reads and writes of the other bytes are unchanged"),
      m_family(family) {}

bool ALGS_RAM_OPT_SLICE_RAMS::run(CDB_SGATE_NETLIST* netlist) {
  bool changed = false;
  for (CDB_SGATE_RAM_BASE* ram : ram_gates(netlist)) {
    const int n = ram->get_byte_enable_width_a(), width = ram->get_write_data_width_a();
    // One geometry and no initial content (a slice would need a file of its own).
    if (ram->has_port_b() || n < 2 || width % n != 0 || ram->get_read_data_width_a() != width ||
        ram->get_read_address_width_a() != ram->get_write_address_width_a() || ram->get_mif_file() != nullptr)
      continue;
    const SUTIL_RAM_LEGALITY_CHECKER checker(m_family, ram->get_ram_block_type());
    if (checker.byte_enable_is_legal(width, n, width / n)) continue;
    // Each slice keeps the full address range but only one lane of data. With 20 bits and 4 lanes,
    // lane is 5 and slice 2 holds bits 10 to 14.
    const int lane = width / n;
    CDB_SGATE_RAM_SIZES sizes = ram->get_sizes();
    sizes.read_data_width_a = sizes.write_data_width_a = lane;
    sizes.byte_enable_width_a = 0;
    for (int k = 0; k < n; ++k) {
      // rebuild gives every slice the same address, clock and control inputs. Data inputs and
      // outputs are redone below, since bit i of slice k is bit k * lane + i of the old gate,
      // which matches rebuild's own mapping only for slice 0.
      CDB_SGATE_RAM_BASE* slice = rebuild(netlist, ram, sizes, ram->get_name() + "_slice" + std::to_string(k), false);
      for (int i = 0; i < lane; ++i) {
        sutil_copy_fanin(ram->get_iterm_by_type(DB_IN_DATAIN, k * lane + i), slice->get_iterm_by_type(DB_IN_DATAIN, i));
        slice->get_oterm_by_type(DB_OUT_DATAOUT, i)->adopt_fanouts(ram->get_oterm_by_type(DB_OUT_DATAOUT, k * lane + i));
      }
      // The slice has no byte enable of its own, so lane k's enable has to gate its write enable;
      // otherwise a write to one byte would overwrite the others.
      and_into(netlist, ram, ram->get_iterm_by_type(DB_IN_WE_A), ram->get_iterm_by_type(DB_IN_BYTEENA_A, k),
               slice->get_iterm_by_type(DB_IN_WE_A));
    }
    changed = true;
  }
  return changed;
}
