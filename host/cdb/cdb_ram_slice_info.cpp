/*
 * Keeps slice records in one process-wide map, apart from the atoms they describe. Both family
 * views write through set_info, and cdb_get_ram_slice_info reads by output alone, so a record set
 * through either view is found the same way.
 */
#include "cdb_ram_slice_info.h"

#include <map>
#include <mutex>
#include <tuple>

#include "cdb_atom_node.h"
#include "host_test.h"
#include "msg_internal_error.h"

namespace {

using SLICE_KEY = std::tuple<unsigned, int, int>;

std::map<SLICE_KEY, CDB_RAM_SLICE_INFO>& store() {
  static std::map<SLICE_KEY, CDB_RAM_SLICE_INFO> s_store;
  static std::once_flag hook;
  // Registered once, on first use, so that repeated calls do not pile up hooks; a reset then
  // empties the map.
  std::call_once(hook, [] { host_test::add_reset_hook([] { store().clear(); }); });
  return s_store;
}

void set_info(CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm, const CDB_RAM_SLICE_INFO& info) {
  if (!atom || !atom->is_lutram() || !oterm || oterm->get_my_node() != atom)
    MSG_INTERNAL_ERROR::report("LUT-RAM output of the viewed atom", "CDB", "cdb_ram_slice_info.cpp", __LINE__);
  // A second call for the same output replaces the earlier record.
  store()[SLICE_KEY(atom->get_id(), oterm->get_port_type(), oterm->get_port_index())] = info;
}

}  // namespace

void CDB_ATOM_OSSEL_LUTRAM::set_slice_info(const CDB_ATOM_OTERM* oterm, const CDB_RAM_SLICE_INFO& info) {
  set_info(m_atom, oterm, info);
}

void CDB_ATOM_VARNAK_LUTRAM::set_slice_info(const CDB_ATOM_OTERM* oterm, const CDB_RAM_SLICE_INFO& info) {
  set_info(m_atom, oterm, info);
}

bool cdb_get_ram_slice_info(const CDB_ATOM_OTERM* oterm, CDB_RAM_SLICE_INFO* info) {
  if (!oterm) return false;
  const CDB_ATOM_NODE* atom = oterm->get_my_node();
  auto it = store().find(SLICE_KEY(atom->get_id(), oterm->get_port_type(), oterm->get_port_index()));
  if (it == store().end()) return false;
  // A null info turns the call into a test for existence; on a false return info is left
  // unwritten.
  if (info) *info = it->second;
  return true;
}
