/*
 * Translates port and basic type codes into the names used for cells and their ports. Listed codes
 * give string literals, which stay valid for good; an unlisted port code is formatted into a
 * per-thread buffer that both port functions share.
 */
#include "cdb_atom_types.h"

#include <cstdio>

namespace {
// The next unlisted port code named on the same thread overwrites this text, so copy a name before
// asking for another. The longest result, "OUT" with an 11-character int and the terminator, takes
// 15 bytes.
thread_local char s_name_buf[32];
}

const char* cdb_input_port_name(DB_INPUT_PORT_TYPE port) {
  switch (port) {
    case DB_DATAIN: return "DATAIN";
    case DB_CIN: return "CIN";
    // The N suffix matches the clear being active low, as is_port_active_high reports.
    case DB_CLR: return "CLRN";
    case DB_CLOCK: return "CLK";
    case DB_ENA: return "ENA";
    case DB_DATAA: return "DATAA";
    case DB_DATAB: return "DATAB";
    case DB_DATAC: return "DATAC";
    case DB_DATAD: return "DATAD";
    case DB_DATAE: return "DATAE";
    case DB_DATAF: return "DATAF";
    case DB_DATAG: return "DATAG";
    case DB_DATAH: return "DATAH";
    case DB_FF_DATA: return "D";
    case DB_OE: return "OE";
    case DB_SCLR: return "SCLR";
    case DB_SDATA: return "ASDATA";
    case DB_SLOAD: return "SLOAD";
    case DB_LUTRAM_CLK0: return "CLK0";
    case DB_LUTRAM_CLK1: return "CLK1";
    case DB_LUTRAM_ENA0: return "ENA0";
    case DB_LUTRAM_ENA1: return "ENA1";
    // LUT-RAM writes go through port A names and reads through port B, in step with PORTBDATAOUT
    // among the outputs.
    case DB_LUTRAM_DATA_IN: return "PORTADATAIN";
    case DB_LUTRAM_WADDR: return "PORTAADDR";
    case DB_LUTRAM_RADDR: return "PORTBADDR";
    case DB_LUTRAM_WRITE_ENABLE: return "PORTAWE";
    case DB_SHARE_IN: return "SHAREIN";
    default: break;
  }
  // Keeps the number visible: an unlisted code 900 would give "IN900".
  std::snprintf(s_name_buf, sizeof s_name_buf, "IN%d", static_cast<int>(port));
  return s_name_buf;
}

const char* cdb_output_port_name(DB_OUTPUT_PORT_TYPE port) {
  switch (port) {
    case DB_COUT: return "COUT";
    case DB_DATAOUT: return "DATAOUT";
    case DB_SUM_OUT: return "SUMOUT";
    case DB_COMB_OUT: return "COMBOUT";
    case DB_REGOUT: return "Q";
    case DB_LUTRAM_OUT: return "PORTBDATAOUT";
    case DB_SHARE_OUT: return "SHAREOUT";
    default: break;
  }
  std::snprintf(s_name_buf, sizeof s_name_buf, "OUT%d", static_cast<int>(port));
  return s_name_buf;
}

const char* cdb_basic_type_name(CDB_ATOM_BASIC_TYPE type) {
  switch (type) {
    case CDB_BASIC_INPUT_PIN: return "INPUT_PIN";
    case CDB_BASIC_OUTPUT_PIN: return "OUTPUT_PIN";
    case CDB_BASIC_MAC: return "MAC";
    case CDB_BASIC_RAM: return "RAM";
    case CDB_BASIC_BLACK_BOX: return "BLACK_BOX";
    case CDB_BASIC_FF: return "FF";
    case CDB_BASIC_LCELL_COMB: return "LCELL_COMB";
    case CDB_BASIC_LUTRAM: return "LUTRAM";
    case CDB_BASIC_BOUNDARY: return "BOUNDARY";
    // Unlike the port functions, drops the number, so the result is a literal in every case and
    // can be kept.
    default: return "NONE";
  }
}
