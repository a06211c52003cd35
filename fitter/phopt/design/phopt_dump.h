// Inspection and dump entries for a developer in a debugger and for the unit interpreter's dump
// commands. They keep fixed names and plain arguments so that they can be called by name. Printed
// lines go to the module debug channel (shown only when it is on); files are written whatever the
// channel's state, into the current directory, named after the dump kind with a per-kind counter
// that starts at 1 in each process and is never reset.
#pragma once

#include <cstdio>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class TDB_NODE;
struct TDC_INCR_WNS_DOMAIN;

// ---- atoms, terminals and LABs (phopt_dump.cpp) ----
// "Atom: <id>  (<kind>)  <name> [x, y] {", the inputs with source ids (-3 tied to 0, -2 tied to 1,
// -1 open) and timing node ids, the outputs with load counts and timing node ids.
void phopt_show_atom(CDB_ATOM_NODE* atom);
void phopt_show_atom_by_id(unsigned id);
// The header of phopt_show_atom, then each output's loads across hierarchy levels.
void phopt_show_atom_fanout(CDB_ATOM_NODE* atom);
void phopt_show_atom_fanout_by_id(unsigned id);
// The terminal names need the design model; without one nothing is printed.
void phopt_show_oterm_name(CDB_ATOM_OTERM* oterm);
void phopt_show_iterm_name(CDB_ATOM_ITERM* iterm);
void phopt_show_lutmask(CDB_ATOM_NODE* atom);
void phopt_show_lab_by_id(int lab);
// "dump_labs_<n>.txt": one line per LAB with a location, with the slots of modifiable LABs on request.
void phopt_dump_labs(bool with_slots);
// "phopt_dump_ic_delay_<n>.txt": every timing edge between two atom terminals with its delays.
void phopt_dump_ic_delays();
// Registers whose name marks them as made by retiming ("~RTM", or also "~RTINV"), in any case.
bool phopt_ff_was_retimed(CDB_ATOM_NODE* atom);
bool phopt_atom_was_retimed(CDB_ATOM_NODE* atom);

// The atom header line shared by the atom and atom-timing views.
void phopt_show_atom_header(const CDB_ATOM_NODE* atom);
// Creates the file named by the pattern with the counter's next value in the current directory,
// never overwriting a file or following a link: when that name is taken, the next free one of
// "<stem>_0.<ext>", "<stem>_1.<ext>", ... (name gets the one used). Null, after the debug line
// "Could not create file <name>", when it cannot be created. The close announces "Wrote file
// <name>" only for a file written whole.
FILE* phopt_open_numbered_dump(const char* pattern, int* counter, char (&name)[128]);
void phopt_close_numbered_dump(FILE* file, const char* name);

// ---- timing (phopt_timing_dump.cpp) ----
unsigned phopt_get_atom_id(CDB_ATOM_NODE* atom);
// The host's chip database entry through its chain (framework instance, facade, compiler entry,
// database entries, chip entry); null when a step is missing.
CDB_CHIP_DB_ENTRY* phopt_get_chip_db();
// The chip entry's atom netlist, or null.
CDB_ATOM_NETLIST* phopt_get_atom_netlist();
CDB_ATOM_NODE* phopt_get_atom_by_id(unsigned id);
TDB_NODE* phopt_get_tdb_node_by_id(int id);
void phopt_dump_atom_netlist(const char* path);
// "phopt_dump_tdb_graph_<n>.txt": every valid edge with its delays and end nodes.
void phopt_dump_tdb_graph();
// "phopt_dump_clock_skews_<n>.txt": every clock edge of every register clock node.
void phopt_dump_clock_skews();
void phopt_show_atom_timing(CDB_ATOM_NODE* atom);
void phopt_show_atom_timing_by_id(unsigned id);
void phopt_show_flop_clock_skew(CDB_ATOM_NODE* atom);
void phopt_show_netlist_clock_skew(TDC_INCR_WNS_DOMAIN* domain);
