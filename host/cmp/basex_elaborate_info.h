// The elaboration information of a synthesis call: opaque to the synthesis passes, which hand it to
// the component builder, and the carrier of the assignments the front end exported.
#pragma once

#include <string>
#include <vector>

struct BASEX_EXPORTED_ASSIGNMENT {
  std::string scope;   // scope name (an entity or instance path)
  std::string target;  // target name
  int option = 0;      // option number
  std::string value;   // value text
};

class BASEX_ELABORATE_INFO {
 public:
  void add_exported_assignment(const BASEX_EXPORTED_ASSIGNMENT& a) { m_assignments.push_back(a); }
  const std::vector<BASEX_EXPORTED_ASSIGNMENT>& get_exported_assignments() const { return m_assignments; }

 private:
  std::vector<BASEX_EXPORTED_ASSIGNMENT> m_assignments;
};

class BASEX_ELAB_INFO_CORE {
 public:
  // The exported assignments, in export order; null when there are none.
  static const std::vector<BASEX_EXPORTED_ASSIGNMENT>* export_assignment(const BASEX_ELABORATE_INFO* elab) {
    return elab != nullptr && !elab->get_exported_assignments().empty() ? &elab->get_exported_assignments()
                                                                         : nullptr;
  }
};
