/*
 * Evaluates the cell for each combination of its connected inputs, then prints a .names cover for
 * each named output from the stored results. Evaluation finishes before printing starts, so a
 * false return leaves the stream untouched.
 */
#include "blif_arith_cell.h"

#include "cdb_arith_cell.h"

bool blif_write_arith_cell(const CDB_ATOM_NODE* cell, const std::vector<BLIF_ARITH_INPUT>& inputs,
                           const std::vector<std::string>& outputs, std::ostream& text) {
  std::vector<int> used;  // positions (0..7) of the connected inputs
  for (int k = 0; k < static_cast<int>(inputs.size()); ++k)
    if (!inputs[k].net.empty()) used.push_back(k);
  // Truth tables over the connected inputs, minterm m: bit i is the net value of used[i].
  const unsigned rows = 1u << used.size();
  std::vector<CDB_ARITH_VALUES> table(rows);
  for (unsigned m = 0; m < rows; ++m) {
    unsigned levels = 0;
    for (size_t i = 0; i < used.size(); ++i) {
      bool bit = (m >> i) & 1u;
      // Cover rows are in net values, so an inverting terminal flips the bit only for the
      // evaluation.
      if (inputs[used[i]].inverted) bit = !bit;
      if (bit) levels |= 1u << used[i];
    }
    // Bits 0 to 5 are A..F, 6 carry in, 7 share in; unconnected positions stay 0.
    if (!cdb_arith_cell_eval(cell, levels & 63u, (levels >> 6) & 1u, (levels >> 7) & 1u, &table[m])) return false;
  }
  for (size_t o = 0; o < outputs.size() && o < 3; ++o) {
    if (outputs[o].empty()) continue;
    text << ".names";
    for (int k : used) text << ' ' << inputs[k].net;
    text << ' ' << outputs[o] << "\n";
    for (unsigned m = 0; m < rows; ++m) {
      const CDB_ARITH_VALUES& v = table[m];
      if (!(o == 0 ? v.sum : o == 1 ? v.carry_out : v.share_out)) continue;
      for (size_t i = 0; i < used.size(); ++i) text << (((m >> i) & 1u) ? '1' : '0');
      text << (used.empty() ? "1\n" : " 1\n");
    }
  }
  return true;
}
