/*
 * Builds the delay graph inside a registered multiply-add block and later ties the block's input
 * terminals to it. build_internal makes the points and keepers of each unit, chains them with
 * edges whose delays are sums of the model's arcs, and ends in the output nodes its caller
 * supplies. connect_input must run after it, because it finds those points and keepers again by
 * name within the atom's cell. The name suffixes and the tests for a stage in use must therefore
 * agree between build_internal, keepers and connect_input.
 */
#include "tdb_mac_timing.h"

#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cut_mac_function.h"
#include "cut_mac_unified_util.h"
#include "tdb_netlist_cell.h"

namespace {

using ARC = TDB_DELAY_MODEL::MAC_ARC;

// Four delays in the order set_4_delays takes. A fresh one is all zero, used for edges that only
// pass a signal on.
struct QUAD {
  int d[4] = {0, 0, 0, 0};
};

QUAD arc(const TDB_DELAY_MODEL& m, const CDB_ATOM_NODE* mac, ARC a) {
  QUAD q;
  m.mac_arc_4(mac, a, q.d);
  return q;
}

QUAD operator+(QUAD a, const QUAD& b) {
  for (int i = 0; i < 4; ++i) a.d[i] += b.d[i];
  return a;
}

// The unit whose operand the port is; -1 for none.
int unit_of_operand(int port) {
  for (int u = 0; u < CUT_MAC_FUNCTION::UNIT_COUNT; ++u) {
    const CUT_MAC_UNIT& k = CUT_MAC_FUNCTION::unit(u);
    if (port == k.a || port == k.b || port == k.c) return u;
  }
  return -1;
}

int unit_of_output(int port) {
  for (int u = 0; u < CUT_MAC_FUNCTION::UNIT_COUNT; ++u)
    if (port == CUT_MAC_FUNCTION::unit(u).out) return u;
  return -1;
}

// Looks in the block's cell for the name form build_internal writes. No cell and no match both
// give TDB_INVALID_ID, which connect_input also reads as the sign that a data input has no
// register.
uint32_t find_internal(const TDB_NETLIST& nl, const CDB_ATOM_NODE* mac, const std::string& suffix) {
  const TDB_NETLIST_CELL* cell = nl.get_cell_from_atom_id(mac->get_id());
  if (!cell) return TDB_INVALID_ID;
  const std::string name = mac->get_name() + "|" + suffix;
  for (uint32_t id : cell->get_internal_nodes())
    if (nl.get_node(id) && nl.node_name_is(id, name)) return id;
  return TDB_INVALID_ID;
}

void edge(TDB_NETLIST& nl, uint32_t src, uint32_t dst, uint32_t kind, int port, const QUAD& q) {
  // Skipping a missing end lets callers pass the result of find_internal untested; create_edge
  // itself insists on live nodes.
  if (src == TDB_INVALID_ID || dst == TDB_INVALID_ID) return;
  nl.set_4_delays(nl.create_edge(src, dst, kind, port)->get_id(), q.d);
}

// Every keeper of the block with its stage, by the name build_internal gives it.
struct KEEPER {
  std::string name;
  CUT_MAC_STAGE stage;
};

// Repeats the stage tests of build_internal to give each keeper's clock and clear along with its
// name. Changing a condition or a suffix here without the same change there leaves keepers without
// their control edges.
std::vector<KEEPER> keepers(const CDB_ATOM_NODE* mac) {
  std::vector<KEEPER> out;
  for (int u = 0; u < CUT_MAC_FUNCTION::UNIT_COUNT; ++u) {
    const CUT_MAC_UNIT& k = CUT_MAC_FUNCTION::unit(u);
    for (int p : {k.a, k.b, k.c}) {
      const CUT_MAC_STAGE s = CUT_MAC_FUNCTION::input_stage(mac, p);
      if (s.clock && CUT_MAC_FUNCTION::input_width(mac, p) > 0) out.push_back({"in" + std::to_string(p) + "_reg", s});
    }
    for (int st = 1; st <= 2; ++st) {
      const CUT_MAC_STAGE s = CUT_MAC_FUNCTION::pipeline_stage(mac, st);
      if (s.clock) out.push_back({"s" + std::to_string(st) + "_" + std::to_string(u), s});
    }
    const CUT_MAC_STAGE s = CUT_MAC_FUNCTION::output_stage(mac, k.out);
    if (s.clock) out.push_back({"out" + std::to_string(k.out) + "_reg", s});
  }
  return out;
}

}  // namespace

bool TDB_MAC_TIMING::is_staged(const CDB_ATOM_NODE* mac) {
  const CUT_MAC_UNIFIED_UTIL u;
  // Each query gives a clock number, with zero for unregistered, and the first non-zero one
  // settles the answer.
  if (u.get_input_port_clock(mac, 408, 1) || u.get_input_port_clock(mac, 408, 2)) return true;
  for (int p : CUT_MAC_UNIFIED_UTIL::input_ports())
    if (u.get_input_port_clock(mac, p, 0)) return true;
  for (int p : CUT_MAC_UNIFIED_UTIL::output_ports())
    if (u.get_output_port_clock(mac, p)) return true;
  return false;
}

bool TDB_MAC_TIMING::has_stages(const TDB_NETLIST& nl, uint32_t atom_id) {
  const TDB_NETLIST_CELL* cell = nl.get_cell_from_atom_id(atom_id);
  return cell && !cell->get_internal_nodes().empty();
}

void TDB_MAC_TIMING::build_internal(TDB_NETLIST& nl, const CDB_ATOM_NODE* mac, const TDB_DELAY_MODEL& delays,
                                    const std::function<TDB_NODE*(const CDB_ATOM_OTERM*)>& output_node) {
  const uint32_t id = mac->get_id();
  // The keeper flag has to be given at creation, because set_node_flag_bits refuses to change it
  // later.
  auto node = [&](const std::string& suffix, bool keeper) {
    return nl.create_node(keeper ? TDB_NODE_FLAG_KEEPER : 0, mac->get_name() + "|" + suffix, id, TDB_NETLIST::CELL_INTERNAL)->get_id();
  };
  const QUAD tco = arc(delays, mac, TDB_DELAY_MODEL::MAC_CLOCK_TO_OUTPUT);
  const QUAD setup = arc(delays, mac, TDB_DELAY_MODEL::MAC_SETUP);
  const QUAD product = arc(delays, mac, TDB_DELAY_MODEL::MAC_PRODUCT);
  const QUAD zero;
  std::vector<uint32_t> last(CUT_MAC_FUNCTION::UNIT_COUNT);
  for (int u = 0; u < CUT_MAC_FUNCTION::UNIT_COUNT; ++u) {
    const CUT_MAC_UNIT& k = CUT_MAC_FUNCTION::unit(u);
    const std::string us = std::to_string(u);
    const uint32_t x = node("x" + us, false);
    for (int p : {k.a, k.b, k.c}) {
      // Without a keeper here, connect_input finds no in<P>_reg and runs the input straight to x
      // with the product delay.
      if (!CUT_MAC_FUNCTION::input_stage(mac, p).clock || CUT_MAC_FUNCTION::input_width(mac, p) == 0) continue;
      edge(nl, node("in" + std::to_string(p) + "_reg", true), x, TDB_EDGE_FANIN_TYPE_DATA, DB_CLOCK, tco + product);
    }
    // One pipeline step: a plain arc, or setup into the stage's keeper and clock-to-output out of it.
    auto step = [&](uint32_t from, bool registered, const std::string& keeper, const QUAD& d, const std::string& to) {
      const uint32_t next = node(to, false);
      // For a delay d of 700, a setup of 50 and a clock-to-output of 100, a registered step gives
      // an edge of 50 into the keeper and one of 800 out of it; an unregistered step gives a
      // single edge of 700.
      if (registered) {
        const uint32_t kp = node(keeper, true);
        edge(nl, from, kp, TDB_EDGE_FANIN_TYPE_DATA, DB_DATAIN, setup);
        edge(nl, kp, next, TDB_EDGE_FANIN_TYPE_DATA, DB_CLOCK, tco + d);
      } else {
        edge(nl, from, next, TDB_EDGE_FANIN_TYPE_DATA, DB_DATAIN, d);
      }
      return next;
    };
    const uint32_t y = step(x, CUT_MAC_FUNCTION::pipeline_stage(mac, 1).clock != 0, "s1_" + us,
                            arc(delays, mac, TDB_DELAY_MODEL::MAC_PIPELINE), "y" + us);
    const uint32_t z = step(y, CUT_MAC_FUNCTION::pipeline_stage(mac, 2).clock != 0, "s2_" + us,
                            arc(delays, mac, TDB_DELAY_MODEL::MAC_OUTPUT), "z" + us);
    last[u] = z;
    uint32_t out_reg = TDB_INVALID_ID;
    if (CUT_MAC_FUNCTION::output_stage(mac, k.out).clock) {
      out_reg = node("out" + std::to_string(k.out) + "_reg", true);
      edge(nl, z, out_reg, TDB_EDGE_FANIN_TYPE_DATA, DB_DATAIN, setup);
    }
    for (const CDB_ATOM_OTERM* o : mac->oterms()) {
      if (o->get_port_type() != k.out) continue;
      TDB_NODE* out = output_node(o);
      if (!out) continue;
      if (out_reg != TDB_INVALID_ID)
        edge(nl, out_reg, out->get_id(), TDB_EDGE_FANIN_TYPE_DATA, DB_CLOCK, tco);
      else
        edge(nl, z, out->get_id(), TDB_EDGE_FANIN_TYPE_DATA, DB_DATAIN, zero);
    }
  }
  for (const CDB_ATOM_OTERM* o : mac->oterms()) {
    // The unit loop has already linked these outputs, and linking them again would double their
    // edges.
    if (unit_of_output(o->get_port_type()) >= 0) continue;
    if (TDB_NODE* out = output_node(o))
      for (uint32_t z : last) edge(nl, z, out->get_id(), TDB_EDGE_FANIN_TYPE_DATA, DB_DATAIN, zero);
  }
}

void TDB_MAC_TIMING::connect_input(TDB_NETLIST& nl, const CDB_ATOM_ITERM* iterm, uint32_t in,
                                   const TDB_DELAY_MODEL& delays) {
  const CDB_ATOM_NODE* mac = iterm->get_my_node();
  const int port = iterm->get_port_type();
  const int index = iterm->get_port_index();
  if (port == DB_CLOCK || port == DB_ENA || port == DB_CLR) {
    for (const KEEPER& k : keepers(mac)) {
      const uint32_t kp = find_internal(nl, mac, k.name);
      // Stage clocks count from 1 because 0 means none, while terminal indexes count from 0: clock
      // terminal 0 serves stages of clock 1. Enables are matched through the clock number too, so
      // enable 1 acts on keepers of clock 2. The clear number is compared with the index directly.
      // Clock and asynchronous clear edges carry no delay.
      if (port == DB_CLOCK && k.stage.clock == index + 1)
        edge(nl, in, kp, TDB_EDGE_FANIN_TYPE_CLOCK, DB_CLOCK, QUAD());
      else if (port == DB_ENA && k.stage.clock == index + 1)
        edge(nl, in, kp, TDB_EDGE_FANIN_TYPE_DATA, DB_ENA, arc(delays, mac, TDB_DELAY_MODEL::MAC_ENABLE_SETUP));
      else if (port == DB_CLR && k.stage.clear == index)
        edge(nl, in, kp, k.stage.async_clear ? TDB_EDGE_FANIN_TYPE_ASYNC : TDB_EDGE_FANIN_TYPE_DATA, DB_CLR,
             k.stage.async_clear ? QUAD() : arc(delays, mac, TDB_DELAY_MODEL::MAC_SYNC_CLEAR_SETUP));
    }
    return;
  }
  const QUAD product = arc(delays, mac, TDB_DELAY_MODEL::MAC_PRODUCT);
  const int u = unit_of_operand(port);
  if (u < 0) {
    for (int k = 0; k < CUT_MAC_FUNCTION::UNIT_COUNT; ++k)
      edge(nl, in, find_internal(nl, mac, "x" + std::to_string(k)), TDB_EDGE_FANIN_TYPE_DATA, port, product);
    return;
  }
  // The keeper exists just when build_internal found the port registered, so its presence chooses
  // between a setup edge and the product delay.
  const uint32_t reg = find_internal(nl, mac, "in" + std::to_string(port) + "_reg");
  if (reg != TDB_INVALID_ID)
    edge(nl, in, reg, TDB_EDGE_FANIN_TYPE_DATA, port, arc(delays, mac, TDB_DELAY_MODEL::MAC_SETUP));
  else
    edge(nl, in, find_internal(nl, mac, "x" + std::to_string(u)), TDB_EDGE_FANIN_TYPE_DATA, port, product);
}
