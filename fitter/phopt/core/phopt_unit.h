// The unit-command interpreter: a small line-oriented command language over the optimiser's
// machinery (design model, netlist editor, change tree, timing facade) for exercising single
// operations on a live design and watching the result on the module debug channel. It runs as a
// pass of a strategy whose "phopt_run_unit_script" is set, or standalone through the exported
// phopt_unit_run_cmd. At most one interpreter exists at a time; IsEnabled() is true while one does.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "phopt_algorithm_base.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class PHOPT_AMU_UPKEEP;
struct PHOPT_AMU_CONNECTION;
class PHOPT_CTREE_MARKER;
class PHOPT_TDB_API;
class TDB_NODE;

class PHOPT_UNIT : public PHOPT_ALGORITHM_BASE {
 public:
  // The script path is copied; null means none. A second interpreter while one exists is the
  // internal error "!s_is_enabled". Without a strategy the interpreter is standalone: its first
  // line creates the design model and the netlist editor when they do not exist yet (it owns and
  // deletes only what it made).
  PHOPT_UNIT(PHOPT_STRATEGY* strategy, std::string* script);
  ~PHOPT_UNIT() override;
  int type() const override { return PHOPT_ALGO_UNIT; }

  // Bounds of script arguments: repeat counts of the timed commands, the LAB database size, and
  // coordinates (as in placement files).
  static constexpr int kMaxRepeat = 100000;
  static constexpr int kMaxLabs = 1000000;
  static constexpr float kMaxCoordinate = 1e7f;
  // Executes the script file line by line; always true.
  bool Run() override;
  // Interprets one command line.
  void run_cmd(const std::string& line);

  // Runs a script file line by line as Run does, without the closing frequency report: -1 when
  // the file cannot be opened, else the number of refused command lines.
  int run_file(const std::string& path);
  // The refusals of the last script run of any interpreter, "file:line: message" each (a phase's
  // script that cannot be opened adds "file: cannot open the unit script"); kept after the
  // interpreter is gone, so the host can read those of a phase's script after the phase.
  static const std::vector<std::string>& get_script_errors() { return s_script_errors; }

  static bool IsEnabled() { return s_is_enabled; }
  const std::string& get_script() const { return m_script; }
  bool has_marker() const { return m_marker != nullptr; }

  // Helpers of the commands.
  // Counts one run of a timed command; the number to print (1 for the first of the process).
  static int count_timed_run();
  void undup(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to);
  void get_atom_name_map(std::map<std::string, CDB_ATOM_NODE*>& map);
  // True when driving `load` from `source` would close a combinational loop: the source's timing
  // node is reachable from the load's over the timing arcs.
  bool closes_loop(CDB_ATOM_OTERM* source, CDB_ATOM_ITERM* load) const;

 private:
  struct FILE_CLOSER {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  // A file of a command or script, closed however the reading ends.
  using FILE_PTR = std::unique_ptr<FILE, FILE_CLOSER>;

  // A command's refusal: printed on the module channel (after the script position in a script)
  // and, in a script, kept with that position.
  void refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Token readers: each consumes the word at m_token_idx (also when its conversion fails); with
  // no word left they return false or null and leave the index alone.
  const std::string* nextToken();
  // A whole word as a base-10 int, with range check.
  static bool parse_int(const std::string& word, int* value);
  bool nextTokenInt(int& value);
  bool nextTokenFloat(float& value);
  bool nextTokenLong(unsigned long& value);
  // An optional count: a missing word keeps `value`; a malformed one or one above `max_value` is false.
  bool nextTokenCount(int& value, int max_value);
  TDB_NODE* nextTokenNode();
  CDB_ATOM_ITERM* nextTokenIterm();
  CDB_ATOM_OTERM* nextTokenOterm();
  CDB_ATOM_NODE* nextTokenAtom();
  TDB_NODE* find_node(const std::string& name) const;
  CDB_ATOM_NODE* find_atom(const std::string& name) const;

  // Commands (each reads its own words).
  void ensure_model();
  void undup_cmd(bool report);
  void connect();
  void disconnect();
  void annotate_ic_delays();
  void marker();
  void check_legal_lab();
  void set_loc();
  void anno_ff();
  void load_fdi();
  void dump_locs();
  void load_locs();
  void set_lutmask();
  void show_graph();
  void pre_report();
  void post_report();
  void check_ble_placement_cmd();
  // Duplication commands (phopt_unit_dup_commands.cpp).
  void run_dup_cmd(bool bdup);
  void run_rdup_cmd();
  void dup_one_cmd(bool report);
  void dup_undup_cmd();
  // The mode word of "run_rdup", "dup_one" and "tim_dup": 1 "only_dup", 2 "only_move", else 0.
  int read_mode_word();
  void reg_chain();
  void create_lab_database();
  void add_atom_to_lab();
  void add_atom_to_lab_loc();
  void run_khd_test();
  void run_hfs_rdup();

  // Inserts a register named "dude" behind output (next to its driver), taking every load of the
  // output; null, changing nothing, for an unplaced driver or an output without loads.
  CDB_ATOM_OTERM* add_reg(CDB_ATOM_OTERM* output);
  // The first LAB whose location, truncated to integers, is (x, y); -1 when none.
  int find_lab_at_loc(int x, int y) const;
  // Adds the atom to the LAB at the optional ALE and fragment words (-1 each by default).
  void place_in_lab(CDB_ATOM_NODE* atom, int lab);
  // The load side of a connection made by a unit command: no input port type, index 0.
  static void fill_load_side(PHOPT_AMU_CONNECTION& conn, CDB_ATOM_ITERM* load);
  void resyn_one();
  void roll_one();
  void run_resyn();
  // A full retiming pass over all domains with its statistics, framed by atom counts, the endpoint
  // depth histogram and the frequency reports.
  void run_retime();

  std::vector<std::string> m_tokens;
  uint32_t m_token_idx = 0;
  std::string m_script;
  PHOPT_TDB_API* m_tdb_api = nullptr;
  PHOPT_CTREE_MARKER* m_marker = nullptr;
  // Script position of the line being interpreted (empty name outside a script), for messages.
  std::string m_where;
  bool m_standalone = false;
  // What a standalone interpreter created and so deletes.
  bool m_owns_design = false;
  bool m_owns_amu = false;
  std::unique_ptr<PHOPT_AMU_UPKEEP> m_amu_upkeep;

  static bool s_is_enabled;
  static std::vector<std::string> s_script_errors;
};

// The host's entry: one command line per call. The first call creates a standalone interpreter;
// "placer_postlude" deletes it.
void phopt_unit_run_cmd(const char* line);

extern "C" {
// For host programs: runs the script file through the interpreter of phopt_unit_run_cmd (created
// as by that entry when there is none). Returns -1 when the file cannot be opened, else the number
// of refused command lines; phopt_unit_script_error(i) is the i-th refusal of the last script run
// (also of a phase's script) as "file:line: message" (null past the last one), valid until the next
// script run.
int phopt_unit_run_script(const char* path);
const char* phopt_unit_script_error(int i);
}
