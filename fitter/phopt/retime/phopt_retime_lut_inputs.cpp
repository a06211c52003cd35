// The retiming pass's view of one LUT's inputs for the power-up checks of a move.
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "phopt_assert.h"
#include "phopt_retime.h"

// Every entry is reset first, so a data input that is absent or undriven keeps the default state
// of MASK_INPUT. The carry and share states are written only for an unconnected or tied pin, so
// the caller must set them before the call.
void PHOPT_RETIME::GetLUTInputs(const CDB_ATOM_NODE* lut, MASK_INPUT* inputs, PIN_STATE* carry, PIN_STATE* share,
                                LUT_MODE* mode) {
  for (int i = 0; i < PHOPT_RTM_LUT_INPUTS; ++i) inputs[i] = MASK_INPUT();
  *mode = LUT_MODE_NONE;
  for (CDB_ATOM_ITERM* iterm : lut->iterms()) {
    const int port = iterm->get_port_type();
    if (port == DB_CIN || port == DB_SHARE_IN) {
      PIN_STATE* ptr = port == DB_CIN ? carry : share;
      if (!iterm->is_connected()) {
        if (ptr) *ptr = DONT_CARE;
        continue;
      }
      // A null pointer is accepted only while the pin is unconnected.
      PHOPT_ASSERT(ptr != nullptr);
      if (iterm->is_logical_vcc()) *ptr = VCC;
      else if (iterm->is_logical_gnd()) *ptr = GND;
      // A driven carry or share input carries the previous cell's result: its state stays.
      if (*mode == LUT_MODE_NONE)
        *mode = lut->test_bit(CDB_ATOM_BITS_SHARED_ARITH) ? LUT_MODE_SHARED_ARITHMETIC : LUT_MODE_ARITHMETIC;
      continue;
    }
    const size_t i = static_cast<size_t>(port - DB_DATAA);
    const size_t size = PHOPT_RTM_LUT_INPUTS;
    if (!(port >= DB_DATAA && i < size)) PHOPT_INTERNAL_ERROR("i < inputs.size()");
    inputs[i].iterm = iterm;
    inputs[i].driver = iterm->get_source(CDB_TRAVERSE::LOCAL);
    if (inputs[i].driver) inputs[i].state = MUTABLE;
  }
  // The extended bit counts only when no carry or share input is connected.
  if (*mode == LUT_MODE_NONE)
    *mode = lut->test_bit(CDB_ATOM_BITS_EXTENDED_LUT) ? LUT_MODE_EXTENDED : LUT_MODE_NORMAL;
}

// Passes when the mask holds 0 in the row the inputs select: for row 5, mask 0x20 fails and 0x1F
// passes.
bool PHOPT_RETIME::NormalModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs) {
  static const int order[] = {0, 1, 2, 3, 4, 5};
  const unsigned row = PHOPT_RTM_DEVICE::RowOf(inputs, order, 6);
  return ((mask >> row) & 1u) == 0;
}
