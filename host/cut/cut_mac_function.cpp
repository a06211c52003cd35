/*
 * Reads a MAC atom's settings and terminals and presents them as two multiply-add units with
 * optional register stages. A caller should first get an empty unmodelled_reason, since the other
 * queries do not repeat its checks. It then takes a stage from the atom and passes that stage back
 * to find its clock, enable and clear terminals.
 */
#include "cut_mac_function.h"

#include <algorithm>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cut_mac_unified_util.h"

namespace {
// An input without a source that is tied to ground does not count as used, so it cannot make the
// atom unmodelled; one tied to another level does.
bool used(const CDB_ATOM_ITERM* t) { return t->is_connected() && (t->get_source() || !t->is_logical_gnd()); }

CUT_MAC_STAGE stage_of(const CDB_ATOM_NODE* mac, int clock, int clear) {
  CUT_MAC_STAGE s;
  s.clock = clock;
  s.clear = clear;
  s.async_clear = CUT_MAC_UNIFIED_UTIL().get_clear_type(mac) == 2;
  return s;
}
}  // namespace

const CUT_MAC_UNIT& CUT_MAC_FUNCTION::unit(int u) {
  static const CUT_MAC_UNIT s_units[UNIT_COUNT] = {{408, 409, 3043, 363}, {410, 411, 3364, 364}};
  return s_units[u];
}

std::string CUT_MAC_FUNCTION::unmodelled_reason(const CDB_ATOM_NODE* mac) {
  static const int s_pipelines[] = {183, 169, 184, 170};
  for (int id : s_pipelines) {
    int v = 0;
    if (mac->get_enum_data(id, &v) && v != 0) return "accumulator and load-constant pipelines are not modelled";
  }
  const CUT_MAC_UNIFIED_UTIL util;
  if (util.is_chainout_adder_used(mac) || util.is_chainout_accum_used(mac)) return "the chainout is not modelled";
  for (const CDB_ATOM_ITERM* t : mac->iterms()) {
    const int p = t->get_port_type();
    bool known = p == DB_CLOCK || p == DB_ENA || p == DB_CLR;
    for (int u = 0; u < UNIT_COUNT; ++u) known = known || p == unit(u).a || p == unit(u).b || p == unit(u).c;
    if (!known && used(t)) return "input port " + std::to_string(p) + " is not modelled";
  }
  for (const CDB_ATOM_OTERM* o : mac->oterms())
    if (o->get_port_type() != unit(0).out && o->get_port_type() != unit(1).out && o->has_fanout())
      return "output port " + std::to_string(o->get_port_type()) + " is not modelled";
  return {};
}

int CUT_MAC_FUNCTION::input_width(const CDB_ATOM_NODE* mac, int port) {
  // Gaps count towards the width: terminals at indexes 0 and 3 alone give 4.
  int w = 0;
  for (const CDB_ATOM_ITERM* t : mac->iterms())
    if (t->get_port_type() == port) w = std::max(w, t->get_port_index() + 1);
  return w;
}

int CUT_MAC_FUNCTION::output_width(const CDB_ATOM_NODE* mac, int port) {
  int w = 0;
  for (const CDB_ATOM_OTERM* o : mac->oterms())
    if (o->get_port_type() == port) w = std::max(w, o->get_port_index() + 1);
  return w;
}

CUT_MAC_STAGE CUT_MAC_FUNCTION::input_stage(const CDB_ATOM_NODE* mac, int port) {
  return stage_of(mac, CUT_MAC_UNIFIED_UTIL().get_input_port_clock(mac, port, 0), 0);
}

CUT_MAC_STAGE CUT_MAC_FUNCTION::pipeline_stage(const CDB_ATOM_NODE* mac, int stage) {
  // Port 408 stands for the whole atom here: its pipeline clocks are used for both units, although
  // the second one does not read that port.
  return stage_of(mac, CUT_MAC_UNIFIED_UTIL().get_input_port_clock(mac, 408, stage), 1);
}

CUT_MAC_STAGE CUT_MAC_FUNCTION::output_stage(const CDB_ATOM_NODE* mac, int port) {
  return stage_of(mac, CUT_MAC_UNIFIED_UTIL().get_output_port_clock(mac, port), 1);
}

const CDB_ATOM_ITERM* CUT_MAC_FUNCTION::clock_of(const CDB_ATOM_NODE* mac, const CUT_MAC_STAGE& s) {
  // Stage clocks count from 1 and terminals from 0, so clock 2 reads terminal 1. The test keeps an
  // unregistered stage, clock 0, from wrapping to index 65535.
  return s.clock > 0 ? mac->get_input_term_by_type(DB_CLOCK, static_cast<unsigned short>(s.clock - 1)) : nullptr;
}

const CDB_ATOM_ITERM* CUT_MAC_FUNCTION::enable_of(const CDB_ATOM_NODE* mac, const CUT_MAC_STAGE& s) {
  return s.clock > 0 ? mac->get_input_term_by_type(DB_ENA, static_cast<unsigned short>(s.clock - 1)) : nullptr;
}

const CDB_ATOM_ITERM* CUT_MAC_FUNCTION::clear_of(const CDB_ATOM_NODE* mac, const CUT_MAC_STAGE& s) {
  // The clear index already counts from 0, so nothing is subtracted; the clock is tested only to
  // tell whether the stage is registered.
  return s.clock > 0 ? mac->get_input_term_by_type(DB_CLR, static_cast<unsigned short>(s.clear)) : nullptr;
}
