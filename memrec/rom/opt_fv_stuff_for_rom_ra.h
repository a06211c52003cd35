// ROM handling under formal verification: a ROM may become a memory component only inside a
// formal-verification black box. Elsewhere it stays logic, the user is warned once per instance and
// the ROM is listed among the suggested ROM instances; ROMs inside black boxes are listed in a
// second table. One object serves one run of the ROM driver.
#pragma once

#include <vector>

#include "opt_rom_potential_candidate.h"

class INFER_RUN_RECORD;
class CDB_SGATE_HIERARCHY;
class CMP_FACADE;
class RDB_FOLDER_OBJECT;
class RDB_REPORT;
class RDB_TABLE_OBJECT;

class OPT_FV_STUFF_FOR_ROM_RA {
 public:
  // `run` holds the instances the run has already warned about.
  OPT_FV_STUFF_FOR_ROM_RA(CMP_FACADE* facade, INFER_RUN_RECORD* run) : m_facade(facade), m_run(run) {}

  // Fetches the report, the formal-verification folder below its current folder and both tables.
  void initialize();
  // Removes the tables that stayed empty.
  void clean_up();
  // True when the ROM may be inferred (it lies inside a black box); false otherwise, after the
  // warning and the suggested-ROM row (once per instance in the run).
  bool check_and_report_rom(OPT_ROM_POTENTIAL_CANDIDATE* main, std::vector<OPT_ROM_POTENTIAL_CANDIDATE*>& slices,
                            CDB_SGATE_HIERARCHY* hierarchy);

 private:
  RDB_REPORT* m_report = nullptr;
  RDB_FOLDER_OBJECT* m_current_folder = nullptr;
  RDB_FOLDER_OBJECT* m_results_folder = nullptr;
  RDB_TABLE_OBJECT* m_no_rom_inf_table = nullptr;
  RDB_TABLE_OBJECT* m_rom_as_bb_table = nullptr;
  CMP_FACADE* m_facade = nullptr;
  INFER_RUN_RECORD* m_run = nullptr;
};
