// Inspection helpers of the design model: one atom with its terminals and timing node ids, one LAB
// or every LAB (slot listings), the LAB and interconnect-delay text dumps, the retimed-register name
// tests, and the design model's register-control listing and atom-netlist dump.
#include "phopt_dump.h"

#include "phopt_ofile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "cdb_atom_dump.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lutmask.h"
#include "dbs_translator.h"
#include "fio_file_system.h"
#include "msg_format.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_msg.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"

namespace {
// Files written by this process, per kind; the first carries the number 1.
int s_phopt_debug_dump_labs_cnt = 0;
int s_phopt_debug_dump_ic_delay_cnt = 0;

// The blank after "(FF)" pads it to the width of "(LUT)".
const char* slot_kind_text(const CDB_ATOM_NODE* atom) {
  if (atom->is_lcell_comb()) return "(LUT)";
  if (atom->is_ff()) return "(FF) ";
  return DBS_TRANSLATOR::get_debug_string_name(atom->get_basic_type());
}

// The kind without brackets, since the atom header adds its own.
const char* atom_kind_text(const CDB_ATOM_NODE* atom) {
  if (atom->is_lcell_comb()) return "LUT";
  if (atom->is_ff()) return "FF";
  return DBS_TRANSLATOR::get_debug_string_name(atom->get_basic_type());
}

// The driver's atom id, -1 without one.
int source_id(const CDB_ATOM_ITERM* iterm) {
  const CDB_ATOM_OTERM* src = iterm->get_source();
  return src ? static_cast<int>(src->get_my_node()->get_id()) : -1;
}

// As source_id, but an undriven input tied to logic 1 shows -2 and one tied to logic 0 -3.
int source_id_with_ties(const CDB_ATOM_ITERM* iterm) {
  // A driver takes precedence over a tie, so the negative codes show up for undriven inputs only.
  if (iterm->get_source()) return source_id(iterm);
  if (iterm->is_logical_vcc()) return -2;
  if (iterm->is_logical_gnd()) return -3;
  return -1;
}

// The lines of a slot listing, without line ends.
std::vector<std::string> slot_lines(const std::vector<CDB_ATOM_NODE*>& slots) {
  // The text is built here and not printed, so that the debug listing and the LAB dump file share
  // one format.
  std::vector<std::string> out;
  for (size_t s = 0; s < slots.size(); ++s) {
    const CDB_ATOM_NODE* atom = slots[s];
    const int slot = static_cast<int>(s);
    if (!atom) {
      out.push_back(msg_format("SLOT %-2d : EMPTY", slot));
      continue;
    }
    out.push_back(msg_format("SLOT %-2d : Atom %d %s", slot, static_cast<int>(atom->get_id()), slot_kind_text(atom)));
    out.push_back(msg_format("  Atom %s", PHOPT_DESIGN::get_name(atom).c_str()));
    // A filled slot takes two lines plus one per input, and an undriven input shows -1 whether or
    // not it is tied, unlike in phopt_show_atom.
    for (const CDB_ATOM_ITERM* i : atom->iterms())
      out.push_back(msg_format("    %s  src: %d", i->get_wysiwyg_port_name().c_str(), source_id(i)));
  }
  return out;
}

// "LAB: ..." of a LAB with a location; false (and no text) for one without.
bool lab_line(const PHOPT_LABMGR_INTERFACE& mgr, int lab, std::string* text) {
  float fx = 0.0f, fy = 0.0f;
  // Both coordinates are rounded to the nearest cell, so 11.5 shows as 12. The text carries its
  // own line end, unlike the lines of slot_lines, which is why the dump writes the two
  // differently.
  if (!mgr.get_lab_location(lab, &fx, &fy)) return false;
  *text = msg_format("LAB: %d  LOC: %d %d  MODIFIABLE: %d\n", lab, static_cast<int>(fx + 0.5f),
                     static_cast<int>(fy + 0.5f), mgr.is_lab_modifiable(lab) ? 1 : 0);
  return true;
}

// The LAB manager of the design model's placement facade, or null after the matching debug line.
PHOPT_LABMGR_INTERFACE* lab_mgr_or_say_why() {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  // The facade is checked before the manager is asked for, so the debug line names the first thing
  // that is absent.
  if (!design || !design->get_placer_facade()) {
    phopt_msg_debug("No facade");
    return nullptr;
  }
  PHOPT_LABMGR_INTERFACE* mgr = design->get_lab_mgr();
  if (!mgr) phopt_msg_debug("No lab_mgr");
  return mgr;
}

// The timing cell of the atom in the host accessories' timing netlist, or null.
const TDB_NETLIST_CELL* timing_cell(const CDB_ATOM_NODE* atom, const TDB_NETLIST** tdb) {
  *tdb = tdc_get_accessories()->get_tdb_netlist();
  // The netlist is handed back as well because the caller needs it to resolve the cell's node ids.
  // A cell that is not null implies a netlist that is not null.
  return *tdb ? (*tdb)->get_cell_from_atom_id(atom->get_id()) : nullptr;
}

bool name_contains_nocase(const CDB_ATOM_NODE* atom, const char* text) {
  std::string name = PHOPT_DESIGN::get_name(atom);
  // Only the name is folded to upper case, so the text searched for must be given in upper case or
  // it cannot match its letters. The unsigned char parameter matters: std::toupper is undefined
  // for negative char values.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  return name.find(text) != std::string::npos;
}

CDB_ATOM_NODE* atom_by_id_or_say_not_found(unsigned id) {
  CDB_ATOM_NODE* atom = phopt_get_atom_by_id(id);
  if (!atom) phopt_msg_debug("Not Found");
  return atom;
}
}  // namespace

void phopt_show_lab_slots(const std::vector<CDB_ATOM_NODE*>& slots) {
  for (const std::string& line : slot_lines(slots)) phopt_msg_debug("%s", line.c_str());
}

// The pattern must hold exactly one int conversion. The name is taken as a reference to an array
// so that sizeof gives its full size; it is filled in even when null is returned.
FILE* phopt_open_numbered_dump(const char* pattern, int* counter, char (&name)[128]) {
  char wanted[128];
  // The counter moves on before the file is opened, so a failed attempt uses up its number.
  std::snprintf(wanted, sizeof wanted, pattern, ++*counter);
  // The numbered name splits into stem and extension for the never-overwrite sequence.
  std::string stem = wanted, ext;
  // Splitting at the last dot turns "dump_labs_1.txt" into the stem "dump_labs_1" and the
  // extension "txt". The extension has to be copied before the stem is cut; without a dot it stays
  // empty.
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos) {
    ext = stem.substr(dot + 1);
    stem.resize(dot);
  }
  std::string chosen;
  FILE* file = PHOPT_OFILE::open_unique(stem.c_str(), ext.c_str(), &chosen);
  // The name finally chosen can differ from the numbered one, so it is the one reported. If none
  // was chosen the wanted name is used, which gives the failure message something to show.
  std::snprintf(name, sizeof name, "%s", chosen.empty() ? wanted : chosen.c_str());
  if (!file) phopt_msg_debug("Could not create file %s", name);
  return file;
}

void phopt_close_numbered_dump(FILE* file, const char* name) {
  // Buffered output may fail as late as the close, so success is announced after fclose confirms
  // it. The file must not be null and is unusable afterwards in either case.
  if (std::fclose(file) == 0) phopt_msg_debug("Wrote file %s", name);
}

void phopt_show_atom_header(const CDB_ATOM_NODE* atom) {
  int x = -1, y = -1;
  // Both coordinates are reset together, so a failed lookup cannot show half a location. The
  // header leaves its brace open, and the caller prints the closing one.
  if (!PHOPT_DESIGN::Get() || !atom->get_eplace_location(&x, &y)) x = y = -1;
  phopt_msg_debug("Atom: %d  (%s)  %s [%d, %d] {", static_cast<int>(atom->get_id()), atom_kind_text(atom),
                  atom->get_name().c_str(), x, y);
}

void phopt_show_atom(CDB_ATOM_NODE* atom) {
  if (!atom) return;
  phopt_show_atom_header(atom);
  const TDB_NETLIST* tdb = nullptr;
  // The cell is looked up once and reused for all terminals; the atom is still listed without one,
  // with node ids of -1.
  const TDB_NETLIST_CELL* cell = timing_cell(atom, &tdb);
  // The timing node of each terminal of the atom's cell (none without cell or netlist).
  auto node_of = [&](const std::vector<uint32_t>& ids, auto match) {
    // This test also protects tdb, which may be null when there is no cell.
    if (!cell) return -1;
    for (uint32_t id : ids) {
      const TDB_NODE* n = tdb->get_node(id);
      if (n && match(n)) return static_cast<int>(id);
    }
    return -1;
  };
  phopt_msg_debug("  Iterms {");
  for (const CDB_ATOM_ITERM* i : atom->iterms()) {
    // The node is found by comparing terminal pointers over the cell's input nodes. The empty
    // vector keeps the cell from being dereferenced when it is null.
    const int node = node_of(cell ? cell->get_input_nodes() : std::vector<uint32_t>{},
                             [i](const TDB_NODE* n) { return n->get_iterm() == i; });
    phopt_msg_debug("    %s  src: %d tdb_node_id: %d", i->get_wysiwyg_port_name().c_str(), source_id_with_ties(i), node);
  }
  phopt_msg_debug("  }");
  phopt_msg_debug("  Oterms {");
  for (const CDB_ATOM_OTERM* o : atom->oterms()) {
    const int node = node_of(cell ? cell->get_output_nodes() : std::vector<uint32_t>{},
                             [o](const TDB_NODE* n) { return n->get_oterm() == o; });
    phopt_msg_debug("    %s  num_fanout: %d tdb_node_id: %d", o->get_wysiwyg_port_name().c_str(),
                    static_cast<int>(o->get_fanout_count(CDB_TRAVERSE::LOCAL)), node);
  }
  phopt_msg_debug("  }");
  phopt_msg_debug("}");
}

void phopt_show_atom_by_id(unsigned id) {
  if (CDB_ATOM_NODE* atom = atom_by_id_or_say_not_found(id)) phopt_show_atom(atom);
}

void phopt_show_atom_fanout(CDB_ATOM_NODE* atom) {
  if (!atom) return;
  phopt_show_atom_header(atom);
  phopt_msg_debug("  Oterms {");
  for (const CDB_ATOM_OTERM* o : atom->oterms()) {
    phopt_msg_debug("    %s  num_fanout: %d {", o->get_wysiwyg_port_name().c_str(),
                    static_cast<int>(o->get_fanout_count(CDB_TRAVERSE::LOCAL)));
    // The loads are walked hierarchically while the count above is local, so the number of lines
    // listed need not equal num_fanout.
    for (const CDB_ATOM_ITERM* load : o->fanout(CDB_TRAVERSE::HIERARCHICAL))
      phopt_msg_debug("      %d (%s)", static_cast<int>(load->get_my_node()->get_id()),
                      load->get_wysiwyg_port_name().c_str());
    phopt_msg_debug("    }");
  }
  phopt_msg_debug("  }");
  phopt_msg_debug("}");
}

void phopt_show_atom_fanout_by_id(unsigned id) {
  if (CDB_ATOM_NODE* atom = atom_by_id_or_say_not_found(id)) phopt_show_atom_fanout(atom);
}

void phopt_show_oterm_name(CDB_ATOM_OTERM* oterm) {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  // The name is obtained through the design model, so without a model nothing is printed.
  if (oterm && design) phopt_msg_debug("oterm name: %s\n", design->get_name(oterm).c_str());
}

void phopt_show_iterm_name(CDB_ATOM_ITERM* iterm) {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (iterm && design) phopt_msg_debug("iterm name: %s\n", design->get_name(iterm).c_str());
}

void phopt_show_lutmask(CDB_ATOM_NODE* atom) {
  if (!atom) return;
  // The mask is expanded to the largest number of inputs, so the text has the same length for LUTs
  // of different sizes.
  phopt_msg_debug("LUTMASK: %s",
                  CDB_LUTMASK::get_string_value(atom->get_lutmask(), CDB_LUTMASK::max_num_inputs).c_str());
}

void phopt_show_lab_by_id(int lab) {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!design || !design->get_placer_facade()) {
    phopt_msg_debug("No facade");
    return;
  }
  const PHOPT_LABMGR_INTERFACE* mgr = design->get_lab_mgr();
  std::string text;
  // A missing manager or a LAB without a location ends the call with no message.
  if (!mgr || !lab_line(*mgr, lab, &text)) return;
  phopt_msg_debug("%s", text.c_str());
  // A LAB that cannot be modified shows just its header line; phopt_dump_labs applies the same
  // rule to its slot listings.
  if (!mgr->is_lab_modifiable(lab)) return;
  std::vector<CDB_ATOM_NODE*> slots;
  mgr->get_lab_slots(lab, &slots);
  phopt_show_lab_slots(slots);
}

void phopt_dump_labs(bool with_slots) {
  const PHOPT_LABMGR_INTERFACE* mgr = lab_mgr_or_say_why();
  if (!mgr) return;
  char name[128];
  // A null file does not end the dump, because the loop below has a fallback for it.
  FILE* file = phopt_open_numbered_dump("dump_labs_%d.txt", &s_phopt_debug_dump_labs_cnt, name);
  for (int lab = 0; lab < mgr->num_labs(); ++lab) {
    std::string text;
    // LABs without a location are left out of the dump, so the ids listed can have gaps.
    if (!lab_line(*mgr, lab, &text)) continue;
    std::vector<std::string> slots;
    if (with_slots && mgr->is_lab_modifiable(lab)) {
      std::vector<CDB_ATOM_NODE*> atoms;
      mgr->get_lab_slots(lab, &atoms);
      slots = slot_lines(atoms);
    }
    // Without a file the lines go to the debug channel.
    if (!file) {
      phopt_msg_debug("%s", text.c_str());
      for (const std::string& line : slots) phopt_msg_debug("%s", line.c_str());
      continue;
    }
    std::fputs(text.c_str(), file);
    for (const std::string& line : slots) std::fprintf(file, "%s\n", line.c_str());
  }
  // Only a file actually written is announced.
  if (file) phopt_close_numbered_dump(file, name);
}

void phopt_dump_ic_delays() {
  char name[128];
  FILE* file = phopt_open_numbered_dump("phopt_dump_ic_delay_%d.txt", &s_phopt_debug_dump_ic_delay_cnt, name);
  // Unlike the LAB dump there is no fallback to the debug channel.
  if (!file) return;
  // Without a timing netlist the file is still closed and announced, but it is empty.
  if (const TDB_NETLIST* tdb = tdc_get_accessories()->get_tdb_netlist()) {
    for (uint32_t id = 0; id < tdb->get_edge_count(); ++id) {
      const TDB_EDGE* edge = tdb->get_edge(id);
      // Edge ids may have gaps, so a null edge is skipped and does not end the walk.
      if (!edge) continue;
      const TDB_NODE* src = edge->get_src_node();
      const TDB_NODE* dst = edge->get_dst_node();
      const CDB_ATOM_OTERM* o = src ? src->get_oterm() : nullptr;
      const CDB_ATOM_ITERM* i = dst ? dst->get_iterm() : nullptr;
      // An edge is listed when it leads from an atom output to an atom input, which is what makes
      // it an interconnect edge; an edge lacking either terminal is passed over.
      if (!o || !i) continue;
      int d[4];
      edge->get_4_delays(d);
      // The delays are picked by their index constants, so the columns stay max rise, max fall,
      // min rise, min fall whatever the array order. Each terminal is shown as atom id, port usage
      // and port index.
      std::fprintf(file, "EDGE: %-5d delay: [%5d %5d %5d %5d] (%u/%u:%u -> %u/%u:%u)\n", static_cast<int>(id),
                   d[TDB_MAX_RISE], d[TDB_MAX_FALL], d[TDB_MIN_RISE], d[TDB_MIN_FALL], o->get_my_node()->get_id(),
                   static_cast<unsigned>(o->get_any_usage_as()), static_cast<unsigned>(o->get_port_index()),
                   i->get_my_node()->get_id(), static_cast<unsigned>(i->get_any_usage_as()),
                   static_cast<unsigned>(i->get_port_index()));
    }
  }
  phopt_close_numbered_dump(file, name);
}

bool phopt_ff_was_retimed(CDB_ATOM_NODE* atom) {
  // The marker may stand anywhere in the name and in any letter case. A null atom or one that is
  // not a register gives false.
  return atom && atom->is_ff() && name_contains_nocase(atom, "~RTM");
}

bool phopt_atom_was_retimed(CDB_ATOM_NODE* atom) {
  // The second search is needed because "~RTINV" does not contain "~RTM". As above, atoms other
  // than registers give false.
  return atom && atom->is_ff() && (name_contains_nocase(atom, "~RTM") || name_contains_nocase(atom, "~RTINV"));
}

void PHOPT_DESIGN::show_tbff(int lab) {
  if (!m_lab_mgr) return;
  if (!m_lab_mgr->is_lab_modifiable(lab)) {
    phopt_msg_debug("Lab %d not modifiable", lab);
    return;
  }
  // The atom id of the driver of the register's input of that port type, -1 when absent.
  auto driver_id = [](const CDB_ATOM_NODE* ff, DB_INPUT_PORT_TYPE port) {
    // An absent input and an undriven one both give -1, so the listing does not tell them apart.
    const CDB_ATOM_ITERM* i = ff->get_input_term_by_type(port);
    return i ? source_id(i) : -1;
  };
  std::vector<CDB_ATOM_NODE*> slots;
  m_lab_mgr->get_lab_slots(lab, &slots);
  for (const CDB_ATOM_NODE* atom : slots) {
    if (!atom || !atom->is_ff()) continue;
    const int clk = driver_id(atom, DB_CLOCK);
    // Registers without a clock driver are left out altogether, while a missing clear or clock
    // enable is shown as -1.
    if (clk == -1) continue;
    phopt_msg_debug("  FF: %-8d  CLR: %-8d CLK: %-8d  CLKEN: %-8d  Pulse: %d", static_cast<int>(atom->get_id()),
                    driver_id(atom, DB_CLR), clk, driver_id(atom, DB_ENA), get_pulse_width(atom));
  }
}

void PHOPT_DESIGN::DumpAtomNetlist(const char* file) {
  phopt_msg_debug("Dumping atom netlist to file - %s", file);
  // The debug line above appears even if there is no atom netlist, in which case the dump function
  // is not called.
  if (m_atom_netlist) cdb_dump_atom_netlist(file, *m_atom_netlist, true);
}
