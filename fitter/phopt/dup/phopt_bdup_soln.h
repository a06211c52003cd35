// BI-DUP solution: moves or duplicates a LUT fed only by flip-flops and then, unless that alone
// improved timing, moves or duplicates its near-critical flip-flop sources after it. Each step runs
// through a nested apply engine whose trials nest under the outer trial's marker; when implement
// fails the outer engine undoes the whole BI-DUP.
#pragma once

#include "phopt_apply_soln.h"
#include "phopt_tdb_api.h"

class PHOPT_BDUP_SOLN : public PHOPT_APPLY_SOLN {
 public:
  PHOPT_BDUP_SOLN();

  const char* name() override { return "BI-DUP"; }
  bool implement() override;

  int get_allow_margin() const { return m_allow_margin; }

 private:
  PHOPT_TDB_API* m_tdb_api;
  PHOPT_WNS_MAP m_wns;  // the timer's map before the LUT step
  int m_allow_margin;   // "phopt_bdup_allow_margin"
};
