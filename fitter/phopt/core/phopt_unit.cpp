#include "phopt_unit.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdb_atom_netlist.h"
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lutmask.h"
#include "cfg.h"
#include "fio_file_system.h"
#include "msg_format.h"
#include "ktl_tokenizer_sys.h"
#include "lblk_lab.h"
#include "mem_initializer.h"
#include "msg_internal_error.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_anno.h"
#include "phopt_ctree.h"
#include "phopt_design.h"
#include "phopt_dump.h"
#include "phopt_msg.h"
#include "phopt_phase.h"
#include "phopt_tdb_api.h"
#include "tdb_netlist.h"

bool PHOPT_UNIT::s_is_enabled = false;
std::vector<std::string> PHOPT_UNIT::s_script_errors;

namespace {

PHOPT_UNIT* s_unit_tester = nullptr;

// Runs of the timed commands ("dup_undup", "reg_chain") in this process; the first prints 1.
int phopt_unit_cpu_msg_cnt = 0;

// The interpreter of the exported entry, created with the host's ALE tables on first use.
PHOPT_UNIT* unit_tester();

PHOPT_STRATEGY_TYPE standalone_strategy() {
  const std::string stgy = cfg_get_value("phopt_stgy");
  if (stgy == "phopt_pre_apl") return PHOPT_STRATEGY_PRE_APL_BLE;
  if (stgy == "phopt_apl_ble") return PHOPT_STRATEGY_POST_APL_BLE;
  return PHOPT_STRATEGY_POST_QUENCH;
}

}  // namespace

PHOPT_UNIT::PHOPT_UNIT(PHOPT_STRATEGY* strategy, std::string* script)
    : PHOPT_ALGORITHM_BASE(strategy, all_domains(), "Unit Tester") {
  if (s_is_enabled) MSG_INTERNAL_ERROR::report("!s_is_enabled", "PHOPT", __FILE__, __LINE__);
  s_is_enabled = true;
  PHOPT_ANNO::set_unplaced_at_origin(true);
  m_standalone = strategy == nullptr;
  if (script) m_script = *script;
  if (PHOPT_DESIGN::Get()) m_tdb_api = PHOPT_DESIGN::Get()->get_tdb_api();
}

// Host design choice: a standalone interpreter creates the design model and the netlist editor
// when it first interprets a line (not in its constructor), so an interpreter can exist before the
// host's timing netlist does; when they already exist it works on them and leaves them to their
// owner.
void PHOPT_UNIT::ensure_model() {
  if (m_standalone) {
    if (!PHOPT_DESIGN::Get()) {
      PHOPT_DESIGN::Init(standalone_strategy());
      m_owns_design = true;
    }
    if (!PHOPT_AMU::Get()) {
      m_amu_upkeep = std::make_unique<PHOPT_AMU_DESIGN_UPKEEP>(PHOPT_DESIGN::Get());
      PHOPT_AMU::Init(true, m_amu_upkeep.get());
      m_owns_amu = true;
    }
  }
  m_tdb_api = PHOPT_DESIGN::Get() ? PHOPT_DESIGN::Get()->get_tdb_api() : nullptr;
}

PHOPT_UNIT::~PHOPT_UNIT() {
  if (!s_is_enabled) MSG_INTERNAL_ERROR::report("s_is_enabled", "PHOPT", __FILE__, __LINE__);
  s_is_enabled = false;
  PHOPT_ANNO::set_unplaced_at_origin(false);
  // Host design choice: a held marker is freed before the editor goes, so ending a standalone
  // interpreter with a marker held keeps the recorded edits instead of stopping in the editor's
  // check that no change tracking is active.
  if (m_marker && PHOPT_AMU::Get()) {
    PHOPT_AMU::Get()->ctree()->free_marker(m_marker);
    m_marker = nullptr;
  }
  // The editor refers to the design model: it goes first.
  if (m_owns_amu && PHOPT_AMU::Get()) PHOPT_AMU::Delete();
  m_amu_upkeep.reset();
  if (m_owns_design && PHOPT_DESIGN::Get()) PHOPT_DESIGN::Delete();
}

bool PHOPT_UNIT::Run() {
  if (m_script.empty()) return true;
  ensure_model();
  if (run_file(m_script) < 0) {
    s_script_errors.push_back(m_script + (FIO_FILE_SYSTEM::is_directory(m_script.c_str())
                                              ? ": is a directory, not a unit script"
                                              : ": cannot open the unit script"));
    return true;
  }
  if (PHOPT_DESIGN::Get()) PHOPT_DESIGN::Get()->get_tdb_api()->show_fmax("Phopt-Post");
  return true;
}

int PHOPT_UNIT::run_file(const std::string& path) {
  s_script_errors.clear();
  // A directory opens for reading on some systems but holds no lines: it is no script.
  if (FIO_FILE_SYSTEM::is_directory(path.c_str())) return -1;
  FILE_PTR f(FIO_FILE_SYSTEM::fopen(path.c_str(), "r"));
  if (!f) return -1;
  // The position is cleared however the reading ends (a command may throw an internal error).
  struct WHERE_RESET {
    std::string& where;
    ~WHERE_RESET() { where.clear(); }
  } reset{m_where};
  // A command line holds at most kMaxLine characters; a longer one is refused whole rather than
  // read as several commands. A NUL byte (a binary file, /dev/zero) or a line that does not end
  // within kMaxSkip bytes ends the reading: such a source may never end.
  constexpr size_t kMaxLine = 1023;
  constexpr size_t kMaxSkip = size_t(1) << 20;
  std::string text;
  int line = 0;
  int refused = 0;
  int c = 0;
  while (c != EOF) {
    text.clear();
    size_t length = 0;
    bool binary = false;
    for (c = std::getc(f.get()); c != EOF && c != '\n' && !binary && length <= kMaxSkip; c = std::getc(f.get())) {
      binary = c == '\0';
      if (++length <= kMaxLine) text.push_back(static_cast<char>(c));
    }
    if (c == EOF && length == 0) break;
    m_where = msg_format("%s:%d: ", path.c_str(), ++line);
    ++refused;
    if (binary) {
      refuse("NUL byte: not a text file; reading stopped\n");
      break;
    }
    if (length > kMaxSkip) {
      refuse("No line end within %zu bytes; reading stopped\n", kMaxSkip);
      break;
    }
    if (length > kMaxLine) {
      refuse("Line longer than %zu characters\n", kMaxLine);
      continue;
    }
    --refused;
    const size_t errors = s_script_errors.size();
    run_cmd(text);
    if (s_script_errors.size() != errors) ++refused;
  }
  if (std::ferror(f.get())) {
    m_where = msg_format("%s:%d: ", path.c_str(), line);
    refuse("Read error; reading stopped\n");
    ++refused;
  }
  return refused;
}

void PHOPT_UNIT::refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = msg_vformat(format, args);
  va_end(args);
  phopt_msg_debug("%s%s", m_where.c_str(), text.c_str());
  if (m_where.empty()) return;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  s_script_errors.push_back(m_where + text);
}

int PHOPT_UNIT::count_timed_run() { return ++phopt_unit_cpu_msg_cnt; }

// ---- token readers ----

const std::string* PHOPT_UNIT::nextToken() {
  if (m_token_idx >= m_tokens.size()) return nullptr;
  return &m_tokens[m_token_idx++];
}

// Number tokens must be whole numbers in range: "12x" or "1e99" is a bad argument, not 12 or a
// wrapped value.
bool PHOPT_UNIT::parse_int(const std::string& word, int* value) {
  if (word.empty() || word.size() > 64) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0' || end == word.c_str() || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

bool PHOPT_UNIT::nextTokenInt(int& value) {
  const std::string* t = nextToken();
  return t && parse_int(*t, &value);
}

bool PHOPT_UNIT::nextTokenFloat(float& value) {
  const std::string* t = nextToken();
  if (!t || t->empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(t->c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
  value = static_cast<float>(v);
  return true;
}

bool PHOPT_UNIT::nextTokenLong(unsigned long& value) {
  const std::string* t = nextToken();
  if (!t || t->empty() || (*t)[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(t->c_str(), &end, 0);
  if (*end != '\0' || errno == ERANGE) return false;
  value = v;
  return true;
}

bool PHOPT_UNIT::nextTokenCount(int& value, int max_value) {
  if (m_token_idx >= m_tokens.size()) return true;
  int v = 0;
  if (!nextTokenInt(v) || v > max_value) return false;
  value = v;
  return true;
}

TDB_NODE* PHOPT_UNIT::nextTokenNode() {
  const std::string* t = nextToken();
  return t ? find_node(*t) : nullptr;
}

namespace {
// An atom deleted under a held marker stays in the netlist, parked for an undo: commands do not
// see it.
bool is_parked(const CDB_ATOM_NODE* atom) { return !atom || (PHOPT_AMU::Get() && PHOPT_AMU::Get()->is_deleted(atom)); }
}  // namespace

CDB_ATOM_ITERM* PHOPT_UNIT::nextTokenIterm() {
  TDB_NODE* node = nextTokenNode();
  CDB_ATOM_ITERM* iterm = node ? node->get_iterm() : nullptr;
  return iterm && !is_parked(iterm->get_my_node()) ? iterm : nullptr;
}

CDB_ATOM_OTERM* PHOPT_UNIT::nextTokenOterm() {
  TDB_NODE* node = nextTokenNode();
  CDB_ATOM_OTERM* oterm = node ? node->get_oterm() : nullptr;
  return oterm && !is_parked(oterm->get_my_node()) ? oterm : nullptr;
}

CDB_ATOM_NODE* PHOPT_UNIT::nextTokenAtom() {
  const std::string* t = nextToken();
  return t ? find_atom(*t) : nullptr;
}

TDB_NODE* PHOPT_UNIT::find_node(const std::string& name) const {
  TDB_NETLIST* tdb = m_tdb_api ? m_tdb_api->get_tdb_netlist() : nullptr;
  if (!tdb) return nullptr;
  for (uint32_t id = 0; id < tdb->get_node_count(); ++id) {
    TDB_NODE* node = tdb->get_node(id);
    if (node && node->get_string_name() == name) return node;
  }
  return nullptr;
}

CDB_ATOM_NODE* PHOPT_UNIT::find_atom(const std::string& name) const {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!design || !design->get_atom_netlist()) return nullptr;
  for (CDB_ATOM_NODE* atom : design->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (!is_parked(atom) && atom->get_instance_name().get_short_hpath() == name) return atom;
  return nullptr;
}

void PHOPT_UNIT::get_atom_name_map(std::map<std::string, CDB_ATOM_NODE*>& map) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!design || !design->get_atom_netlist()) return;
  for (CDB_ATOM_NODE* atom : design->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (!is_parked(atom)) map.emplace(atom->get_instance_name().get_short_hpath(), atom);  // the first of a name stays
}

// ---- the exported entry ----

namespace {
PHOPT_UNIT* unit_tester() {
  if (!s_unit_tester) {
    LBLK_ALE::initialize();
    s_unit_tester = new (MEM_ALLOC_ZERO_TAG()) PHOPT_UNIT(nullptr, nullptr);
  }
  return s_unit_tester;
}
}  // namespace

void phopt_unit_run_cmd(const char* line) {
  const std::string text = line ? line : "";
  if (text == "placer_postlude") {
    delete s_unit_tester;
    s_unit_tester = nullptr;
    return;
  }
  unit_tester()->run_cmd(text);
}

int phopt_unit_run_script(const char* path) { return unit_tester()->run_file(path ? path : ""); }

const char* phopt_unit_script_error(int i) {
  if (i < 0) return nullptr;
  const std::vector<std::string>& errors = PHOPT_UNIT::get_script_errors();
  return static_cast<size_t>(i) < errors.size() ? errors[static_cast<size_t>(i)].c_str() : nullptr;
}
