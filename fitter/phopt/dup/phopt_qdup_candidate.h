// The duplication candidate manager of early high-fanout duplication: one record per root driver
// the pass considered (why, accepted or refused and why, the user's duplicate requirement, the
// copies made), the copy-to-root links, and at the end of the pass the rows of the host's
// duplication report table in a fixed order (first the roots that were duplicated or needed no
// copy, in the order they got there; then the refused ones in refusal order; then the dismissed
// ones), with one debug line per record.
//
// Records are keyed by the driver's atom id and output port (never by address), so every walk of
// the records is in atom id order and the same on every run.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class CDB_ATOM_OTERM;
class RDB_TABLE_OBJECT;

class PHOPT_QDUP_CANDIDATE_MANAGER {
 public:
  using KEY = std::tuple<unsigned, int, int>;  // atom id, port type, port index

  class PHOPT_QDUP_CANDIDATE {
   public:
    // Never used: reaching it means a lookup made a record for a missing key.
    PHOPT_QDUP_CANDIDATE();
    PHOPT_QDUP_CANDIDATE(CDB_ATOM_OTERM* oterm, const std::string& reason);

    CDB_ATOM_OTERM* get_oterm() const { return m_oterm; }
    const std::string& get_reason() const { return m_reason; }
    const char* get_rejected_reason() const { return m_rejected_reason; }
    // Only while no copy was logged and no reason is set yet.
    void set_rejected_reason(const char* reason);
    void clear_rejected_reason() { m_rejected_reason = nullptr; }
    // Keeps the largest requirement given.
    void set_user_dup_constraint(int n);
    int get_user_dup_constraint() const { return m_user_dup_constraint; }
    int get_num_dups_created() const { return m_dups_created; }
    void add_child(CDB_ATOM_OTERM* child);
    bool should_report() const;
    // The debug line, and one row in the table when given.
    void report(RDB_TABLE_OBJECT* table) const;

   private:
    CDB_ATOM_OTERM* m_oterm = nullptr;
    std::string m_reason;
    const char* m_rejected_reason = nullptr;
    int m_user_dup_constraint = 0;
    int m_dups_created = 1;  // the driver itself
    std::set<KEY> m_children;
    std::vector<CDB_ATOM_OTERM*> m_child_oterms;  // in logging order
  };

  PHOPT_QDUP_CANDIDATE_MANAGER();

  // False (nothing changed) when the oterm already has a record.
  bool push_candidate(CDB_ATOM_OTERM* oterm, const std::string& reason);
  // The root a copy was made from (through copies of copies); the oterm itself when it is no copy.
  CDB_ATOM_OTERM* get_parent_of_oterm(CDB_ATOM_OTERM* oterm) const;
  bool set_user_dup_constraint(CDB_ATOM_OTERM* oterm, int n);
  int get_user_dup_constraint(CDB_ATOM_OTERM* oterm) const;
  int get_num_dups_created(CDB_ATOM_OTERM* oterm) const;
  // The root of the oterm's family has copies and a user requirement above 1.
  bool is_user_dup_child(CDB_ATOM_OTERM* oterm) const;
  bool set_candidate_accepted(CDB_ATOM_OTERM* oterm);
  bool set_candidate_rejected(CDB_ATOM_OTERM* oterm, const char* reason);
  bool log_duplication(CDB_ATOM_OTERM* parent, CDB_ATOM_OTERM* child);
  // Dismisses the undecided roots, then writes the table (with "phopt_qdup_create_rpt_table" on and
  // anything to list) into the fitter report's current folder and prints every record's line.
  void report();

  // The record of the oterm itself; null when it has none.
  const PHOPT_QDUP_CANDIDATE* find(CDB_ATOM_OTERM* oterm) const;

  static KEY key_of(const CDB_ATOM_OTERM* oterm);

 private:
  const PHOPT_QDUP_CANDIDATE* root_record(CDB_ATOM_OTERM* oterm) const;

  std::map<KEY, PHOPT_QDUP_CANDIDATE> m_candidate_map;
  std::map<KEY, CDB_ATOM_OTERM*> m_parent_map;  // copy -> the oterm it was made from
  std::vector<CDB_ATOM_OTERM*> m_ordered;
  std::vector<CDB_ATOM_OTERM*> m_refused;
  // Absent: neither accepted nor refused; false: accepted, in no list yet; true: in a list.
  std::map<KEY, bool> m_candidate_is_ordered_map;
  bool m_create_table;
};
