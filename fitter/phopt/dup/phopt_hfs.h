// Late high-fanout register duplication: splits the fanout of high-fanout flip-flops into clusters of
// nearby loads, one copy per cluster. Built on the stack by the dispatcher's register-duplication
// step and by the unit command "run_hfs_rdup". Host choice: the load clustering is not part of this
// library yet; run_hfs_rdup says so on the module channel and changes nothing.
#pragma once

class PHOPT_STRATEGY;

class PHOPT_HFS {
 public:
  explicit PHOPT_HFS(PHOPT_STRATEGY* strategy) : m_strategy(strategy) {}
  // early: the flavour of the phase-1 flow; otherwise the late one.
  void run_hfs_rdup(bool early);
  PHOPT_STRATEGY* get_strategy() const { return m_strategy; }

 private:
  PHOPT_STRATEGY* m_strategy;
};
