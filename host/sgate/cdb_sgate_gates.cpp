/*
 * Builds the plain gates with the terminals their kind needs from the start. Inputs whose number
 * or use varies are left to the creator, while registers and multiplexers can fill their fixed
 * slots through create_standard_inputs.
 */
#include "cdb_sgate_gates.h"

CDB_SGATE_BUFFER::CDB_SGATE_BUFFER(HDB_INSTANCE_NAME* name, int buffer_type, std::string text)
    : CDB_SGATE_NODE(CDB_SGATE_BUFFER_ENUM, name, std::move(text)), m_buffer_type(buffer_type) {
  create_input_term(DB_IN_DATAIN, 0);
  create_output_term(DB_OUT_DATAOUT, 0);
}

CDB_SGATE_COMB::CDB_SGATE_COMB(HDB_INSTANCE_NAME* name, CDB_COMB_TYPE comb_type, bool, std::string text)
    : CDB_SGATE_NODE(CDB_SGATE_COMB_ENUM, name, std::move(text)), m_comb_type(comb_type) {
  create_output_term(DB_OUT_DATAOUT, 0);
}

CDB_SGATE_IO::CDB_SGATE_IO(HDB_INSTANCE_NAME* name, int io_type, std::string pin_name)
    : CDB_SGATE_NODE(CDB_SGATE_IO_ENUM, name, std::move(pin_name)), m_io_type(io_type) {
  // Type 0 drives the netlist and so gets an output; any other type gets an input.
  if (io_type == 0)
    create_output_term(DB_OUT_DATAOUT, 0);
  else
    create_input_term(DB_IN_DATAIN, 0);
}

CDB_SGATE_DFF::CDB_SGATE_DFF(HDB_INSTANCE_NAME* name, bool, std::string text)
    : CDB_SGATE_NODE(CDB_SGATE_DFF_ENUM, name, std::move(text)) {
  create_output_term(DB_OUT_DATAOUT, 0);
}

void CDB_SGATE_DFF::create_standard_inputs() {
  static const DB_INPUT_PORT_TYPE types[9] = {DB_IN_DATAIN, DB_IN_CLK,  DB_IN_ACLR, DB_IN_APRESET,    DB_IN_ENA,
                                              DB_IN_SYNC_CTRL_GATE, DB_IN_SCLR, DB_IN_SSET, DB_IN_RESERVED_33};
  for (int slot = 0; slot < 9; ++slot) {
    // A slot already filled is skipped along with its tie-off, so existing connections survive and
    // a second call changes nothing.
    if (get_ordered_input_term(slot) != nullptr) continue;
    CDB_SGATE_ITERM* it = create_input_term(types[slot], 0);
    set_ordered_input_term(slot, it);
    // With enable and slot 5 at 1 and the clears, preset and set at 0, the register simply loads
    // data on each clock. Slots 0 and 1 match neither branch and stay unconnected.
    if (slot == 4 || slot == 5)
      it->set_vcc();
    else if (slot >= 2)
      it->set_gnd();
  }
}

CDB_SGATE_LATCH::CDB_SGATE_LATCH(HDB_INSTANCE_NAME* name, std::string text)
    : CDB_SGATE_NODE(CDB_SGATE_LATCH_ENUM, name, std::move(text)) {
  create_output_term(DB_OUT_DATAOUT, 0);
}

CDB_SGATE_MUX::CDB_SGATE_MUX(HDB_INSTANCE_NAME* name, std::string text)
    : CDB_SGATE_NODE(CDB_SGATE_MUX_ENUM, name, std::move(text)) {
  create_output_term(DB_OUT_DATAOUT, 0);
}

void CDB_SGATE_MUX::create_standard_inputs() {
  static const DB_INPUT_PORT_TYPE types[3] = {DB_IN_MUX_DATA0, DB_IN_MUX_DATA1, DB_IN_MUX_SEL};
  // Only missing slots are made, so inputs set earlier are kept.
  for (int slot = 0; slot < 3; ++slot)
    if (get_ordered_input_term(slot) == nullptr) set_ordered_input_term(slot, create_input_term(types[slot], 0));
}
