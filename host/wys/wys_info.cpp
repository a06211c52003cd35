/*
 * Answers questions about cell types from one constant table that pairs each type with its name,
 * port map and default-value flag. The public methods share one linear lookup, and each has its
 * own fallback for an unlisted type, so supporting a new type takes a port array and a table row.
 * The version and family arguments are not read.
 */
#include "wys_info.h"

#include <iterator>

#include "cdb_atom_types.h"

namespace {

struct CELL {
  int type;
  const char* name;
  const CDB_WYSIWYG_PORT_MAP* map;
  // Number of entries in map; the pointer alone no longer carries the array's length.
  int size;
  bool explicit_defaults;
};

// With only a type given, the port is one bit wide and defaults to 0. in(DB_OE, 1, 1) sets bit 0
// of the defaults, so get_default_value(0) is true for that port.
constexpr CDB_WYSIWYG_PORT_MAP in(int t, unsigned short w = 1, uint64_t d = 0) { return {t, 0, w, 0, d}; }
constexpr CDB_WYSIWYG_PORT_MAP out(int t, unsigned short w = 1, unsigned char f = 0) { return {t, 1, w, f, 0}; }

const CDB_WYSIWYG_PORT_MAP k_lcell[] = {in(DB_DATAA), in(DB_DATAB), in(DB_DATAC), in(DB_DATAD),
                                        in(DB_DATAE), in(DB_DATAF), in(DB_CIN),   in(DB_SHARE_IN),
                                        out(DB_COMB_OUT), out(DB_SUM_OUT), out(DB_COUT), out(DB_SHARE_OUT)};
const CDB_WYSIWYG_PORT_MAP k_ff[] = {in(DB_CLOCK), in(DB_FF_DATA), in(DB_ENA), in(DB_CLR), in(DB_SCLR),
                                     in(DB_SDATA), in(52),         in(53),     out(DB_REGOUT)};
const CDB_WYSIWYG_PORT_MAP k_lutram[] = {in(DB_DATAA), in(DB_DATAB), in(DB_DATAC), in(DB_DATAD),
                                         in(DB_DATAE), in(DB_DATAF), in(DB_LUTRAM_DATA_IN), in(DB_CLOCK),
                                         in(52),       out(DB_LUTRAM_OUT)};
const CDB_WYSIWYG_PORT_MAP k_input_pin[] = {in(54), out(DB_DATAOUT)};
const CDB_WYSIWYG_PORT_MAP k_output_pin[] = {in(DB_DATAIN), in(DB_OE, 1, 1), in(54)};
// Blocks: 36-bit data buses. The DSP block's inputs are a 3-bit coefficient select (400) and a
// scan input (401), its outputs a 36-bit bus, a 4-bit result (500) and a hidden scan output (501).
const CDB_WYSIWYG_PORT_MAP k_ram[] = {in(DB_DATAIN, 36), in(DB_CLOCK), in(3), in(51), in(52), out(DB_DATAOUT, 36)};
const CDB_WYSIWYG_PORT_MAP k_mac[] = {in(400, 3), in(401), in(DB_CLOCK), in(3),  in(51), in(52),
                                      in(53),     in(54),  out(DB_DATAOUT, 36), out(500, 4), out(501, 1, 0x40)};

// Each size must be taken from the same array as the map beside it, since it is the only bound a
// reader of the map gets. The arrays have static storage, so the returned pointers stay valid.
const CELL k_cells[] = {
    {CDB_BASIC_LCELL_COMB, "lcell_comb", k_lcell, static_cast<int>(std::size(k_lcell)), false},
    {CDB_BASIC_FF, "ff", k_ff, static_cast<int>(std::size(k_ff)), false},
    {CDB_BASIC_LUTRAM, "lutram", k_lutram, static_cast<int>(std::size(k_lutram)), false},
    {CDB_BASIC_INPUT_PIN, "input_pin", k_input_pin, static_cast<int>(std::size(k_input_pin)), true},
    {CDB_BASIC_OUTPUT_PIN, "output_pin", k_output_pin, static_cast<int>(std::size(k_output_pin)), true},
    {CDB_BASIC_RAM, "ram", k_ram, static_cast<int>(std::size(k_ram)), false},
    {CDB_BASIC_MAC, "mac", k_mac, static_cast<int>(std::size(k_mac)), false},
};

const CELL* find(int type) {
  for (const CELL& c : k_cells)
    if (c.type == type) return &c;
  return nullptr;
}

}  // namespace

const CDB_WYSIWYG_PORT_MAP* WYS_INFO::get_port_map(int type, int) {
  const CELL* c = find(type);
  return c ? c->map : nullptr;
}

int WYS_INFO::get_port_map_size(int type, int) {
  const CELL* c = find(type);
  return c ? c->size : 0;
}

// An unlisted type gets a placeholder name rather than null, so the result can be printed
// directly.
const char* WYS_INFO::get_wysiwyg_string_name(int type, int) {
  const CELL* c = find(type);
  return c ? c->name : "unknown_cell";
}

bool WYS_INFO::has_explicit_default_values(int type, int) {
  const CELL* c = find(type);
  return c && c->explicit_defaults;
}
