// Formal-verification handling of shift registers: with formal verification on, a merged group may
// become a shift-register component only inside a black box. The object finds or creates the two
// report tables for one create_shift_registers call, decides per group, and reports the groups left
// as registers (a warning and a row, once per instance in the run) and those black-boxed.
#pragma once

#include <list>

class CDB_SGATE_HIERARCHY;
class CMP_FACADE;
class INFER_RUN_RECORD;
class OPT_SHIFT_REG_POTENTIAL_CANDIDATE;
class RDB_FOLDER_OBJECT;
class RDB_REPORT;
class RDB_TABLE_OBJECT;

class OPT_FV_STUFF_FOR_SR_RA {
 public:
  // `run` holds the instances the run has already warned about.
  OPT_FV_STUFF_FOR_SR_RA(CMP_FACADE* facade, INFER_RUN_RECORD* run) : m_facade(facade), m_run(run) {}
  OPT_FV_STUFF_FOR_SR_RA(const OPT_FV_STUFF_FOR_SR_RA&) = delete;
  OPT_FV_STUFF_FOR_SR_RA& operator=(const OPT_FV_STUFF_FOR_SR_RA&) = delete;

  void initialize();
  // True when the group may be inferred.
  bool check_and_report_sr(OPT_SHIFT_REG_POTENTIAL_CANDIDATE* main, std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>& bits,
                           CDB_SGATE_HIERARCHY* hierarchy);
  // Removes the tables that stayed empty.
  void clean_up();

 private:
  RDB_REPORT* m_report = nullptr;
  RDB_FOLDER_OBJECT* m_current_folder = nullptr;
  RDB_FOLDER_OBJECT* m_results_folder = nullptr;
  RDB_TABLE_OBJECT* m_no_sr_inf_table = nullptr;
  RDB_TABLE_OBJECT* m_sr_as_bb_table = nullptr;
  CMP_FACADE* m_facade = nullptr;
  INFER_RUN_RECORD* m_run = nullptr;
};
