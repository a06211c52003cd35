/*
 * Keeps one process-wide list of hierarchy paths treated as formal-verification blackboxes and the
 * managers that record hints about inferred memories, and passes two run flags on to the gate
 * netlist. The list and the managers are function-local statics built on first use. Marking a
 * blackbox or fetching a manager also registers one reset hook, which empties them and switches
 * the managers off. A manager has to be switched on before hints are handed over, as nothing is
 * recorded until then.
 */
#include <algorithm>
#include <mutex>

#include "cdb_sgate_netlist.h"

#include "host_test.h"
#include "sfv_blackbox.h"
#include "sfv_hint_managers.h"
#include "sfv_run_state.h"

namespace {

// Each access to paths holds the lock. The list has no duplicates and keeps the order of marking.
struct BLACKBOXES {
  std::mutex lock;
  std::vector<std::string> paths;
};

BLACKBOXES& blackboxes() {
  static BLACKBOXES b;
  return b;
}

// The two run flags are not cleared here; the netlist's own reset hook does that.
void reset_sfv() {
  SFV_BLACKBOX_DECISION::clear();
  SYNTH::SFV::MUX2RAM_FV_HINT_MANAGER::get_instance()->reset();
  SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance()->reset();
  SYNTH::SFV::SHIFT_REGISTER_FV_HINT_MANAGER::get_instance()->reset();
}

// Registers the reset hook once, the first time any service of this module is used.
void ensure_hook() {
  // The initializer of a local static runs once, even with concurrent callers, so the hook is not
  // added twice.
  static const bool s_registered = [] {
    host_test::add_reset_hook(&reset_sfv);
    return true;
  }();
  (void)s_registered;
}

// True when path is ancestor or the hierarchy itself ("a|b" lies in "a").
bool lies_in(const std::string& path, const std::string& ancestor) {
  // A prefix match alone is not enough: "a|bc" starts with "a|b", but the next character is 'c',
  // not '|', so it lies outside.
  if (path.compare(0, ancestor.size(), ancestor) != 0) return false;
  return path.size() == ancestor.size() || path[ancestor.size()] == '|';
}

}  // namespace

bool formal_verification_is_on() { return CDB_SGATE_NETLIST::formal_verification_is_on(); }
void sfv_set_formal_verification(bool on) { CDB_SGATE_NETLIST::set_formal_verification_on(on); }
void sfv_set_synthesis_running_in_parallel(bool on) { cdb_sgate_set_synthesis_running_in_parallel(on); }

void SFV_BLACKBOX_DECISION::mark(const std::string& hierarchy_path) {
  ensure_hook();
  BLACKBOXES& b = blackboxes();
  std::lock_guard<std::mutex> g(b.lock);
  if (std::find(b.paths.begin(), b.paths.end(), hierarchy_path) == b.paths.end())
    b.paths.push_back(hierarchy_path);
}

bool SFV_BLACKBOX_DECISION::is_blackbox(const std::string& hierarchy_path, std::string* blackbox_path) {
  BLACKBOXES& b = blackboxes();
  std::lock_guard<std::mutex> g(b.lock);
  // The shortest match is the outermost blackbox: with "a" and "a|b" marked, "a|b|c" gives "a".
  const std::string* best = nullptr;
  for (const std::string& p : b.paths)
    if (lies_in(hierarchy_path, p) && (!best || p.size() < best->size())) best = &p;
  // Copied while the lock is held, because best points into the shared list. Without a match the
  // caller's string is left as it was.
  if (best && blackbox_path) *blackbox_path = *best;
  return best != nullptr;
}

bool sutil_is_hier_formal_verification_blackbox(const HDB_INSTANCE_NAME* instance, HDB_INSTANCE_NAME** bb_name) {
  if (bb_name) *bb_name = nullptr;
  if (instance == nullptr) return false;
  std::string bb;
  if (!SFV_BLACKBOX_DECISION::is_blackbox(instance->get_hierarchy_path(), &bb)) return false;
  // Climbs the parents to the node whose path equals the blackbox's. If none does, bb_name stays
  // null although the result is true.
  if (bb_name)
    for (auto* n = const_cast<HDB_INSTANCE_NAME*>(instance); n != nullptr; n = n->get_parent())
      if (n->get_hierarchy_path() == bb) *bb_name = n;
  return true;
}

std::vector<std::string> SFV_BLACKBOX_DECISION::marked() {
  BLACKBOXES& b = blackboxes();
  std::lock_guard<std::mutex> g(b.lock);
  return b.paths;
}

void SFV_BLACKBOX_DECISION::clear() {
  BLACKBOXES& b = blackboxes();
  std::lock_guard<std::mutex> g(b.lock);
  b.paths.clear();
}

namespace SYNTH::SFV {

MUX2RAM_FV_HINT_MANAGER* MUX2RAM_FV_HINT_MANAGER::get_instance() {
  ensure_hook();
  static MUX2RAM_FV_HINT_MANAGER s_instance;
  return &s_instance;
}

std::shared_ptr<MUX2RAM_FV_HINT> MUX2RAM_FV_HINT_MANAGER::get_hint(const CDB_SGATE_NODE* node,
                                                                   bool create) {
  // While disabled, even an existing hint is withheld, though has_hint and remove_hint still see
  // it.
  if (!m_enabled || !node) return nullptr;
  for (const auto& h : m_hints)
    if (h->get_mux() == node) return h;
  if (!create) return nullptr;
  m_hints.push_back(std::make_shared<MUX2RAM_FV_HINT>(node));
  // Caller and manager share one hint, so what the caller adds later shows up in get_hints.
  return m_hints.back();
}

bool MUX2RAM_FV_HINT_MANAGER::has_hint(const CDB_SGATE_NODE* node) const {
  return std::any_of(m_hints.begin(), m_hints.end(), [node](const auto& h) { return h->get_mux() == node; });
}

void MUX2RAM_FV_HINT_MANAGER::remove_hint(const CDB_SGATE_NODE* node) {
  std::erase_if(m_hints, [node](const auto& h) { return h->get_mux() == node; });
}

std::vector<std::shared_ptr<MUX2RAM_FV_HINT>> MUX2RAM_FV_HINT_MANAGER::get_hints() const { return m_hints; }

void MUX2RAM_FV_HINT_MANAGER::reset() {
  m_enabled = false;
  m_hints.clear();
}

std::shared_ptr<RAM_BYPASS_FF_HINT_MANAGER> RAM_BYPASS_FF_HINT_MANAGER::get_instance() {
  ensure_hook();
  // The static holds its own reference, so the manager outlives the handles that callers drop.
  static std::shared_ptr<RAM_BYPASS_FF_HINT_MANAGER> s_instance = std::make_shared<RAM_BYPASS_FF_HINT_MANAGER>();
  return s_instance;
}

void RAM_BYPASS_FF_HINT_MANAGER::add_hint(std::shared_ptr<RAM_BYPASS_FF_HINT> hint) {
  if (m_collects && hint) m_hints.push_back(std::move(hint));
}

void RAM_BYPASS_FF_HINT_MANAGER::reset() {
  m_collects = false;
  m_hints.clear();
}

SHIFT_REGISTER_FV_HINT_MANAGER* SHIFT_REGISTER_FV_HINT_MANAGER::get_instance() {
  ensure_hook();
  static SHIFT_REGISTER_FV_HINT_MANAGER s_instance;
  return &s_instance;
}

void SHIFT_REGISTER_FV_HINT_MANAGER::add_hint(std::shared_ptr<SHIFT_REGISTER_FV_HINT> hint) {
  if (m_active && hint) m_hints.push_back(std::move(hint));
}

void SHIFT_REGISTER_FV_HINT_MANAGER::reset() {
  m_active = false;
  m_hints.clear();
}

}  // namespace SYNTH::SFV
