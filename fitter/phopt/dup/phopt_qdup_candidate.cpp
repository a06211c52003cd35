/*
 * Keeps the record of what early high-fanout duplication decided for each driver and which copies
 * came from it, then turns that into debug lines and report rows. A root is pushed first, may be
 * given a user requirement, and is then accepted or refused; copies are logged after that. The
 * state map says whether a root already sits in the ordered or the refused list, and report walks
 * both lists once undecided roots are dismissed. Questions about a copy are answered from its
 * root's record.
 */
#include "phopt_qdup_candidate.h"

#include <algorithm>

#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "fitcc_env.h"
#include "msg_format.h"
#include "phopt_assert.h"
#include "phopt_msg.h"
#include "rdb_dup_texts.h"
#include "rdb_report.h"

using CANDIDATE = PHOPT_QDUP_CANDIDATE_MANAGER::PHOPT_QDUP_CANDIDATE;

// ---------------------------------------------------------------- one record

CANDIDATE::PHOPT_QDUP_CANDIDATE() {
  PHOPT_INTERNAL_ERROR(
      "Candidates should never be default-constructed! This happens if you call m_candidate_map[oterm] without "
      "checking it exists");
}

CANDIDATE::PHOPT_QDUP_CANDIDATE(CDB_ATOM_OTERM* oterm, const std::string& reason) : m_oterm(oterm), m_reason(reason) {
  PHOPT_ASSERT(m_oterm != nullptr);
}

void CANDIDATE::set_rejected_reason(const char* reason) {
  PHOPT_ASSERT(m_oterm != nullptr);
  if (m_dups_created == 1 && m_rejected_reason == nullptr) m_rejected_reason = reason;
}

void CANDIDATE::set_user_dup_constraint(int n) {
  PHOPT_ASSERT(m_oterm != nullptr);
  if (n > m_user_dup_constraint) m_user_dup_constraint = n;
}

void CANDIDATE::add_child(CDB_ATOM_OTERM* child) {
  PHOPT_ASSERT(m_oterm != nullptr);
  if (m_children.insert(PHOPT_QDUP_CANDIDATE_MANAGER::key_of(child)).second) m_child_oterms.push_back(child);
  ++m_dups_created;
}

bool CANDIDATE::should_report() const {
  if (!m_oterm || !m_oterm->get_my_node()) return false;
  // A record with none of these is undecided, or accepted with no copy made, and report gives it a
  // refusal reason before listing it. A requirement of 1 is reported even without copies, since
  // the driver alone meets it.
  return m_rejected_reason != nullptr || m_dups_created >= 2 || m_user_dup_constraint > 0;
}

void CANDIDATE::report(RDB_TABLE_OBJECT* table) const {
  const std::string name = m_oterm->get_my_node()->get_name();
  // Fanouts are read at report time, so they show the loads as the pass left them. A driver with
  // 10 loads and copies with 6 and 8 give a total of 24 and, with m_dups_created at 3, an average
  // of 8.00. That count starts at 1, so the division never meets zero.
  size_t total = m_oterm->get_fanout_count(CDB_TRAVERSE::LOCAL);
  for (const CDB_ATOM_OTERM* child : m_child_oterms) total += child->get_fanout_count(CDB_TRAVERSE::LOCAL);
  std::string status = RDB_DUP_STATUS_ACCEPTED;
  if (m_rejected_reason) status = msg_format("%s: %s", RDB_DUP_STATUS_REJECTED, m_rejected_reason);
  const std::string dups = std::to_string(m_dups_created);
  const std::string average = msg_format("%.2f", static_cast<float>(total) / static_cast<float>(m_dups_created));
  phopt_msg_debug(
      "QDUP: Candidate oterm %s was considered for \"%s\", status=\"%s\", total_fanout=%d, num_dups=%s, "
      "average_fanout=%s",
      name.c_str(), m_reason.c_str(), status.c_str(), static_cast<int>(total), dups.c_str(), average.c_str());
  if (table) table->add_row(rdb_create_row({name, m_reason, status, std::to_string(total), dups, average}));
}

// ---------------------------------------------------------------- the manager

PHOPT_QDUP_CANDIDATE_MANAGER::PHOPT_QDUP_CANDIDATE_MANAGER()
    : m_create_table(cfg_is_on("phopt_qdup_create_rpt_table", true)) {}

PHOPT_QDUP_CANDIDATE_MANAGER::KEY PHOPT_QDUP_CANDIDATE_MANAGER::key_of(const CDB_ATOM_OTERM* oterm) {
  const CDB_ATOM_NODE* atom = oterm->get_my_node();
  // An oterm without an atom gets the largest unsigned id, so its key sorts after those of real
  // atoms.
  return KEY(atom ? atom->get_id() : ~0u, static_cast<int>(oterm->get_port_type()), oterm->get_port_index());
}

bool PHOPT_QDUP_CANDIDATE_MANAGER::push_candidate(CDB_ATOM_OTERM* oterm, const std::string& reason) {
  PHOPT_ASSERT(oterm != nullptr);
  // try_emplace builds a record just when the key is absent, so a driver met again in a later
  // round keeps its first reason, decision and copies.
  return m_candidate_map.try_emplace(key_of(oterm), oterm, reason).second;
}

CDB_ATOM_OTERM* PHOPT_QDUP_CANDIDATE_MANAGER::get_parent_of_oterm(CDB_ATOM_OTERM* oterm) const {
  PHOPT_ASSERT(oterm != nullptr);
  // Every copy links straight to a root it was logged under, so the walk is short; the bound
  // keeps a damaged map from looping.
  for (size_t steps = 0; steps <= m_parent_map.size(); ++steps) {
    auto it = m_parent_map.find(key_of(oterm));
    if (it == m_parent_map.end()) return oterm;
    oterm = it->second;
  }
  return oterm;
}

const CANDIDATE* PHOPT_QDUP_CANDIDATE_MANAGER::find(CDB_ATOM_OTERM* oterm) const {
  auto it = m_candidate_map.find(key_of(oterm));
  return it == m_candidate_map.end() ? nullptr : &it->second;
}

const CANDIDATE* PHOPT_QDUP_CANDIDATE_MANAGER::root_record(CDB_ATOM_OTERM* oterm) const {
  PHOPT_ASSERT(oterm != nullptr);
  // Getters that go through here answer for a copy with its root's numbers, whereas find and
  // set_user_dup_constraint look up the oterm's own key.
  return find(get_parent_of_oterm(oterm));
}

bool PHOPT_QDUP_CANDIDATE_MANAGER::set_user_dup_constraint(CDB_ATOM_OTERM* oterm, int n) {
  PHOPT_ASSERT(oterm != nullptr);
  auto it = m_candidate_map.find(key_of(oterm));
  if (it == m_candidate_map.end()) return false;
  it->second.set_user_dup_constraint(n);
  return true;
}

int PHOPT_QDUP_CANDIDATE_MANAGER::get_user_dup_constraint(CDB_ATOM_OTERM* oterm) const {
  const CANDIDATE* c = root_record(oterm);
  return c ? c->get_user_dup_constraint() : 0;
}

int PHOPT_QDUP_CANDIDATE_MANAGER::get_num_dups_created(CDB_ATOM_OTERM* oterm) const {
  const CANDIDATE* c = root_record(oterm);
  return c ? c->get_num_dups_created() : 0;
}

bool PHOPT_QDUP_CANDIDATE_MANAGER::is_user_dup_child(CDB_ATOM_OTERM* oterm) const {
  const CANDIDATE* c = root_record(oterm);
  // Both numbers include the driver itself: above 1 means at least one copy was made, and a
  // requirement that the driver alone could not meet.
  return c && c->get_num_dups_created() > 1 && c->get_user_dup_constraint() > 1;
}

// Creates the state entry that log_duplication insists on, so a root not yet decided must pass
// here before its first copy is logged. Set the user requirement earlier still, because a repeated
// call returns at the existing entry. A requirement of 1 is listed at once; with 0 or 3, the entry
// stays false until a copy is logged or report dismisses the root.
bool PHOPT_QDUP_CANDIDATE_MANAGER::set_candidate_accepted(CDB_ATOM_OTERM* oterm) {
  PHOPT_ASSERT(oterm != nullptr);
  const KEY key = key_of(oterm);
  if (!m_candidate_map.count(key)) return false;
  if (m_candidate_is_ordered_map.count(key)) return true;
  if (get_user_dup_constraint(oterm) == 1) {
    m_ordered.push_back(oterm);
    m_candidate_is_ordered_map[key] = true;
  } else {
    m_candidate_is_ordered_map[key] = false;
  }
  return true;
}

bool PHOPT_QDUP_CANDIDATE_MANAGER::set_candidate_rejected(CDB_ATOM_OTERM* oterm, const char* reason) {
  PHOPT_ASSERT(oterm != nullptr);
  const KEY key = key_of(oterm);
  auto it = m_candidate_map.find(key);
  if (it == m_candidate_map.end()) return false;
  if (it->second.get_num_dups_created() >= 2) return true;
  // A root already listed with the duplicated ones (a requirement of one copy met) keeps its
  // status: a later round that refuses it does not undo what was decided.
  auto state = m_candidate_is_ordered_map.find(key);
  // The state is true for refused roots as well, so membership in m_ordered has to be checked to
  // tell the two apart.
  if (state != m_candidate_is_ordered_map.end() && state->second &&
      std::find(m_ordered.begin(), m_ordered.end(), oterm) != m_ordered.end())
    return true;
  it->second.set_rejected_reason(reason);
  if (!m_candidate_is_ordered_map.count(key)) {
    m_refused.push_back(oterm);
    m_candidate_is_ordered_map[key] = true;
  }
  return true;
}

bool PHOPT_QDUP_CANDIDATE_MANAGER::log_duplication(CDB_ATOM_OTERM* parent, CDB_ATOM_OTERM* child) {
  PHOPT_ASSERT(parent != nullptr);
  PHOPT_ASSERT(child != nullptr);
  CDB_ATOM_OTERM* root = get_parent_of_oterm(parent);
  const KEY key = key_of(root);
  auto it = m_candidate_map.find(key);
  if (it == m_candidate_map.end()) return false;
  auto state = m_candidate_is_ordered_map.find(key);
  if (state == m_candidate_is_ordered_map.end()) PHOPT_INTERNAL_ERROR("m_candidate_is_ordered_map.exists(parent)");
  // A root refused in an earlier call and duplicated now: the copy is what the design holds, so
  // the record is shown as duplicated (its refusal is dropped) and listed with the duplicated roots.
  if (it->second.get_rejected_reason() != nullptr) {
    it->second.clear_rejected_reason();
    m_refused.erase(std::remove(m_refused.begin(), m_refused.end(), root), m_refused.end());
    // Back to false so that the next block appends the root to m_ordered; left true, the root
    // would be in neither list.
    state->second = false;
  }
  if (!state->second) {
    m_ordered.push_back(root);
    state->second = true;
  }
  // If A is copied to B and then B to C, both B and C point to A, and A's count goes from 1 to 3.
  m_parent_map[key_of(child)] = root;
  it->second.add_child(child);
  return true;
}

void PHOPT_QDUP_CANDIDATE_MANAGER::report() {
  // Dismissal sweep, in atom id order.
  for (auto& [key, record] : m_candidate_map) {
    CDB_ATOM_OTERM* oterm = record.get_oterm();
    if (get_parent_of_oterm(oterm) != oterm) continue;
    auto state = m_candidate_is_ordered_map.find(key);
    if (state != m_candidate_is_ordered_map.end() && state->second) {
      if (!record.should_report()) {
        phopt_msg_debug("QDUP: CRITICAL WARNING: Following ordered candidate is non-reportable:");
        record.report(nullptr);
        phopt_msg_debug("\n");
      }
      continue;
    }
    // Catches roots that were pushed but never decided and accepted roots that got no copy.
    // Appending them here, after the refusals of the pass, puts them last in the table, and the
    // true state keeps another sweep from listing them twice.
    if (record.get_num_dups_created() == 1 && record.get_rejected_reason() == nullptr) {
      record.set_rejected_reason(RDB_DUP_REJECTED_DISMISSED);
      m_refused.push_back(oterm);
      m_candidate_is_ordered_map[key] = true;
    }
  }

  RDB_TABLE_OBJECT* table = nullptr;
  if (m_create_table && (!m_ordered.empty() || !m_refused.empty())) {
    table = rdb_create_table(RDB_FITTER_DUPLICATION_TABLE_NAME);
    PHOPT_ASSERT(table != nullptr);
    table->set_creator_module("FIT");
    table->add_row(rdb_create_row({RDB_REC_NODE_NAME, RDB_DUP_CANDIDATE_REASON_HDR, RDB_DUP_STATUS_HDR,
                                   RDB_TOTAL_FANOUT, RDB_DUP_NUMBER_OF_DUPLICATES_HDR,
                                   RDB_DUP_AVERAGE_DUPLICATE_FANOUT_HDR}));
  }
  for (const std::vector<CDB_ATOM_OTERM*>* list : {&m_ordered, &m_refused}) {
    for (CDB_ATOM_OTERM* oterm : *list) {
      const CANDIDATE* record = find(oterm);
      if (!record || !record->should_report()) PHOPT_INTERNAL_ERROR("candidate_it->second.should_report()");
      record->report(table);
    }
  }
  if (table) {
    RDB_FOLDER_OBJECT* folder = FITAPI_FITCC::get_ptr_to_fitcc_env()->get_cmp()->get_report()->get_current_folder();
    folder->prepare_table(RDB_FITTER_DUPLICATION_TABLE_NAME);
    folder->add_table(table);
  }
}
