/*
 * Tabulates the cell's outputs over 256 input rows, then adds a multiplexer over constants for
 * each used output, with sel picking the row.
 */
#include "sim_arith_cell.h"

#include "cdb_arith_cell.h"

bool sim_add_arith_cell(SIM_CIRCUIT& circuit, const CDB_ATOM_NODE* cell, const std::vector<SIM_REF>& sel, int sum,
                        int carry_out, int share_out, std::string* error) {
  std::vector<SIM_REF> sums, carries, shares;
  for (unsigned row = 0; row < 256; ++row) {
    CDB_ARITH_VALUES v;
    // Row bits follow the order of sel: row 65 (64 + 1) means A and carry in are 1.
    if (!cdb_arith_cell_eval(cell, row & 63u, (row >> 6) & 1u, (row >> 7) & 1u, &v)) {
      *error = "shared arithmetic has no model in this family";
      // The circuit is still unchanged here, since multiplexers are added only after the full
      // table.
      return false;
    }
    auto level = [](bool b) { return SIM_REF{b ? SIM_CIRCUIT::NET_VCC : SIM_CIRCUIT::NET_GND, false}; };
    sums.push_back(level(v.sum));
    carries.push_back(level(v.carry_out));
    shares.push_back(level(v.share_out));
  }
  if (sum >= 0) circuit.add_muxn(sel, sums, sum);
  if (carry_out >= 0) circuit.add_muxn(sel, carries, carry_out);
  if (share_out >= 0) circuit.add_muxn(sel, shares, share_out);
  return true;
}
