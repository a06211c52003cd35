/*
 * Answers both interconnect queries with one device-table lookup keyed by cell type and port usage
 * at each end, then has CSU::delay_quad_ps fill the caller's four delays from that single number.
 */
#include "tdb_table_delay_model.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "csu_table_timing_model.h"
#include "dev_device.h"

namespace {
int table_delay(const CDB_ATOM_NODE* driver, int driver_usage, const CDB_ATOM_NODE* load, int load_usage) {
  DEV_DEVICE* d = DMGR_UTILITY::get_current_device();
  CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES> table;
  // Without a current device the family is 0, just as a null driver or load enters the key as type
  // 0.
  table.init(d ? d->get_family() : 0, 0, false, false, false);
  return table.get_ic_delay(CSU_IC_KEY{driver ? driver->get_type() : 0, driver_usage, load ? load->get_type() : 0, load_usage});
}
}  // namespace

void TDB_TABLE_DELAY_MODEL::interconnect(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load, int delays[4]) const {
  CSU::delay_quad_ps(table_delay(driver, DB_MAX_OUTPUT_PORT_TYPE, load, DB_MAX_INPUT_PORT_TYPE), delays);
}

void TDB_TABLE_DELAY_MODEL::interconnect_to(const CDB_ATOM_NODE* driver, const CDB_ATOM_ITERM* load,
                                            int delays[4]) const {
  const CDB_ATOM_OTERM* src = load->get_source(CDB_TRAVERSE::HIERARCHICAL);
  // A terminal with no source uses the same generic output usage as interconnect; load itself must
  // not be null.
  const int driver_usage = src ? static_cast<int>(src->get_any_usage_as()) : DB_MAX_OUTPUT_PORT_TYPE;
  CSU::delay_quad_ps(table_delay(driver, driver_usage, load->get_my_node(), load->get_any_usage_as()), delays);
}
