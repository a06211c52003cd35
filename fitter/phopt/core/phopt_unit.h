// The unit-command interpreter: a small line-oriented command language over the optimiser's
// machinery (design model, netlist editor, change tree, timing facade) for exercising single
// operations on a live design and watching the result on the module debug channel. It runs as a
// pass of a strategy whose "phopt_run_unit_script" is set, or standalone through the exported
// phopt_unit_run_cmd. At most one interpreter exists at a time; IsEnabled() is true while one does.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "phopt_algorithm_base.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class PHOPT_AMU_UPKEEP;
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
  // Executes the script file line by line; always true.
  bool Run() override;
  // Interprets one command line.
  void run_cmd(const std::string& line);

  static bool IsEnabled() { return s_is_enabled; }
  const std::string& get_script() const { return m_script; }
  bool has_marker() const { return m_marker != nullptr; }

  // Helpers of the commands.
  void undup(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to);
  void get_atom_name_map(std::map<std::string, CDB_ATOM_NODE*>& map);

 private:
  // Token readers: each consumes the word at m_token_idx (also when its conversion fails); with
  // no word left they return false or null and leave the index alone.
  const std::string* nextToken();
  bool nextTokenInt(int& value);
  bool nextTokenFloat(float& value);
  bool nextTokenLong(unsigned long& value);
  TDB_NODE* nextTokenNode();
  CDB_ATOM_ITERM* nextTokenIterm();
  CDB_ATOM_OTERM* nextTokenOterm();
  CDB_ATOM_NODE* nextTokenAtom();
  TDB_NODE* find_node(const std::string& name) const;
  CDB_ATOM_NODE* find_atom(const std::string& name) const;

  // Commands (each reads its own words).
  void ensure_model();
  void not_available(const char* command);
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
  void resyn_one();
  void run_resyn();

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
};

// The host's entry: one command line per call. The first call creates a standalone interpreter;
// "placer_postlude" deletes it.
void phopt_unit_run_cmd(const char* line);
