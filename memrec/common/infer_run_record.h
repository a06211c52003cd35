// What one inference run remembers between its calls: the usage tags already posted and the
// instances already warned about. The run's inferencer owns it, so every design a host compiles in
// the same process gets its own tags and warnings.
#pragma once

#include <set>

class INFER_RUN_RECORD {
 public:
  // True on the first call for `tag` in this run.
  bool first_tag(int tag) { return m_tags.insert(tag).second; }
  // Host instance-name ids of the instances already warned about in this run.
  std::set<unsigned>& warned_instance_ids() { return m_warned; }

 private:
  std::set<int> m_tags;
  std::set<unsigned> m_warned;
};
