/*
 * Sets up a ROM slice from a constant-data multiplexer or one data bit of a RAM gate, and answers
 * name and block-type queries from whichever gate the slice holds.
 */
#include "opt_rom_potential_candidate.h"

#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "infer_internal_error.h"

OPT_ROM_POTENTIAL_CANDIDATE::OPT_ROM_POTENTIAL_CANDIDATE(CDB_SGATE_OPERATOR* mux) : m_mux(mux) {
  const CDB_SGATE_OPER_PORT_ENTRY* select = mux->get_port(CDB_OPER_PORT_SELECT);
  const CDB_SGATE_OPER_PORT_ENTRY* data = mux->get_port(CDB_OPER_PORT_DATA);
  m_address_width = select != nullptr ? select->get_width() : 0;
  const long rom_depth = data != nullptr ? data->get_width() : 0;
  // Three select inputs need exactly eight data inputs. A missing data port counts as zero and
  // fails, as even no select inputs call for one.
  if ((1L << m_address_width) != rom_depth) INFER_INTERNAL_ERROR("1 << m_address_width == rom_depth");
}

OPT_ROM_POTENTIAL_CANDIDATE::OPT_ROM_POTENTIAL_CANDIDATE(CDB_SGATE_SYNCHRONOUS_RAM* ram, unsigned bit_index)
    : m_address_width(ram->get_read_address_width_a()),
      m_ram(ram),
      m_bit_index(bit_index),
      m_output_oterm(ram->get_oterm_by_type(DB_OUT_DATAOUT, static_cast<int>(bit_index))) {}

CDB_SGATE_NODE* OPT_ROM_POTENTIAL_CANDIDATE::get_name_node() const {
  if (m_ram != nullptr) return m_ram;
  INFER_ASSERT(has_mux());
  return m_mux;
}

int OPT_ROM_POTENTIAL_CANDIDATE::get_ram_block_type() const {
  if (m_ram != nullptr) return m_ram->get_ram_block_type();
  INFER_ASSERT(has_mux());
  return 0;
}

void OPT_ROM_POTENTIAL_CANDIDATE::set_dff_q_from_oterm_and_data_out_signals(const RAM_SECONDARY_SIGNALS& signals) {
  // The output needs at least one load, and that load must be the register;
  // check_ram_outputs_for_registers proves this for RAM slices.
  m_output_register_q = m_output_oterm->get_fanout(0)->get_my_node()->get_oterm(0);
  m_output_register_signals = signals;
}

void opt_destroy_rom_slice_vec(OPT_ROM_SLICE_VEC* slices) {
  if (slices == nullptr) return;
  for (OPT_ROM_POTENTIAL_CANDIDATE*& slice : *slices) {
    // Frees only the slice; the gates and terminals it points to live on.
    delete slice;
    slice = nullptr;
  }
  delete slices;
}
