// What the lpm_rom conversion and the ROM block candidate share: the table that maps the main
// slice's address bits onto each slice's own address inputs, the MIF content of a multiplexer ROM
// and its file, the hand-over of the slices' loads to the new component, the messages about a
// new ROM component, and the synchronous memory component in ROM mode.
#pragma once

#include <list>
#include <string>

#include "opt_rom_potential_candidate.h"

class BASEX_ELABORATE_INFO;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;
class CMP_FACADE;
class MIF_CONTENT;
class MSG_POST;
class RTL_FAMILY_INFO;

// Fills every slice's m_address_mapping_vec: for each main address bit, the position of the same
// address signal in the slice's actual address vector, or -1.
void opt_rom_create_mapping_table(OPT_ROM_SLICE_VEC* group);

// The MIF content of a multiplexer ROM (after the mapping table): word a, bit s is the constant of
// slice s's multiplexer at the data index the mapping table gives for a.
void opt_rom_fill_mif_content(const OPT_ROM_SLICE_VEC* group, MIF_CONTENT* content);

// Makes the mapping table, names the MIF file after the hierarchy's source component with the
// count and netlist id, and writes it into the project's MIF folder. *file_name receives the name
// relative to the project directory. False, with a debug line, when the file cannot be written.
bool opt_rom_write_mif_file(OPT_ROM_SLICE_VEC* group, CDB_SGATE_HIERARCHY* hierarchy, int count, int netlist_id,
                            std::string* file_name);

// Moves the loads of each slice's old output (its register output when `from_registers`, else its
// data output) to bit j of the component's output port, then reports and marks the absorbed
// registers ("ROM" rows of the packed-registers report).
void opt_rom_move_outputs_to_component(BASEX_ELABORATE_INFO* elab, CMP_FACADE* facade, OPT_ROM_SLICE_VEC* group,
                                       bool from_registers, CDB_SGATE_COMPONENT* component, const char* port);

// The component's name for messages: its instance's full path from the root of the facade's name
// space, else the hierarchy's path, "|" and the component's name.
std::string opt_rom_component_path(CDB_SGATE_COMPONENT* component, CMP_FACADE* facade,
                                   CDB_SGATE_HIERARCHY* hierarchy);
// The info that a ROM component was inferred (276032 for lpm_rom, else 276031) with its
// parameters, appended to the host's list (posted at once when there is no list).
void opt_rom_add_inferred_info(bool lpm_rom, CDB_SGATE_COMPONENT* component, CMP_FACADE* facade,
                               CDB_SGATE_HIERARCHY* hierarchy, std::list<MSG_POST*>* msg_list);
// Posts the power-up warning 276028 for a new ROM component.
void opt_rom_issue_changed_functionality_warning(CDB_SGATE_COMPONENT* component, CMP_FACADE* facade,
                                                 CDB_SGATE_HIERARCHY* hierarchy);

// The "RAM_BLOCK_TYPE" text of a block-type code: 0 "AUTO", 1 "VASK", 2 "DROBE", 3 "KORBAN", 5 the
// caller's text for LUT memory, 6 "FENNIK", 7 "JASPEK", 8 "HOLMET", 9 "GARLO"; the logic code (4)
// and codes past the catalogue are the internal error "unrecognized ram block type".
const char* opt_rom_block_type_text(int code, const char* lutram_text);

// Where a new ROM component goes and who hears of it.
struct OPT_ROM_CONVERSION_CONTEXT {
  BASEX_ELABORATE_INFO* elab;
  CMP_FACADE* facade;
  CDB_SGATE_NETLIST* netlist;
  RTL_FAMILY_INFO* family_info;
  CDB_SGATE_HIERARCHY* hierarchy;
  std::list<MSG_POST*>* messages;
};

// The synchronous memory component in ROM mode for a group whose main slice has address registers,
// with the block type and MIF file already settled: the component (the second synchronous kind on
// families with only that one), the power-up warning unless the output registers moved to the
// address side, the mode, geometry, output-register, block-type and MIF parameters, the address,
// clock and clock-enable ports, the slices' loads moved to "q_a" and the inferred info.
CDB_SGATE_COMPONENT* opt_rom_create_orvsyncram(const OPT_ROM_CONVERSION_CONTEXT& context, OPT_ROM_SLICE_VEC* group,
                                               const char* block_type, const std::string& mif_file);
