// The host's RAM clean-up steps that memory inference runs on the gate netlist before it
// recognises RAMs. Each step has a name and two descriptions and rewrites the RAM gates (kinds 45
// and 46) it can improve: the rewritten gate is a new gate that takes over the old one's loads, and
// the old gate is left without loads for the sweep (the walk of inference skips gates without
// loads). Every rewrite keeps the RAM's behaviour.
//   REMOVE_BYTE_ENABLE     a port whose byte enables all carry one signal: that signal is ANDed
//                          into the write enable and the byte enables go
//   REARRANGE_BYTE_ENABLE  a port whose byte-enable lanes are illegal for the family but whose
//                          neighbouring lanes share their signal: fewer, wider lanes
//   CONVERT_TDP_TO_SDP     a true dual-port gate whose port B neither writes nor is read, or whose
//                          port A is not read while port B does not write: one write port and one
//                          read port
//   SLICE_RAMS             a single-port or simple dual-port gate (one width) with illegal byte
//                          lanes: one gate per lane, written when the write enable and the lane's
//                          byte enable are 1
#pragma once

#include <string>

#include "cdb_sgate_netlist.h"
#include "sutil_device_description.h"

class ALGS_RAM_OPT_BASE {
 public:
  virtual ~ALGS_RAM_OPT_BASE() = default;
  ALGS_RAM_OPT_BASE(const ALGS_RAM_OPT_BASE&) = delete;
  ALGS_RAM_OPT_BASE& operator=(const ALGS_RAM_OPT_BASE&) = delete;
  // Runs the step on every RAM gate with loads, in node order; true when the netlist changed.
  virtual bool run(CDB_SGATE_NETLIST* netlist) = 0;
  const std::string& get_name() const { return m_name; }
  const std::string& get_short_description() const { return m_short; }
  const std::string& get_long_description() const { return m_long; }

 protected:
  ALGS_RAM_OPT_BASE(std::string name, std::string short_description, std::string long_description)
      : m_name(std::move(name)), m_short(std::move(short_description)), m_long(std::move(long_description)) {}

 private:
  std::string m_name, m_short, m_long;
};

class ALGS_RAM_OPT_REMOVE_BYTE_ENABLE : public ALGS_RAM_OPT_BASE {
 public:
  ALGS_RAM_OPT_REMOVE_BYTE_ENABLE();
  bool run(CDB_SGATE_NETLIST* netlist) override;
};

class ALGS_RAM_OPT_REARRANGE_BYTE_ENABLE : public ALGS_RAM_OPT_BASE {
 public:
  // `flag` is accepted for the host's signature; it changes nothing here.
  ALGS_RAM_OPT_REARRANGE_BYTE_ENABLE(DEV_FAMILY_ENUM family, bool flag);
  bool run(CDB_SGATE_NETLIST* netlist) override;

 private:
  DEV_FAMILY_ENUM m_family;
};

class ALGS_RAM_OPT_CONVERT_TDP_TO_SDP : public ALGS_RAM_OPT_BASE {
 public:
  ALGS_RAM_OPT_CONVERT_TDP_TO_SDP();
  bool run(CDB_SGATE_NETLIST* netlist) override;
};

class ALGS_RAM_OPT_SLICE_RAMS : public ALGS_RAM_OPT_BASE {
 public:
  // `flag` is accepted for the host's signature; it changes nothing here.
  ALGS_RAM_OPT_SLICE_RAMS(DEV_FAMILY_ENUM family, bool flag);
  bool run(CDB_SGATE_NETLIST* netlist) override;

 private:
  DEV_FAMILY_ENUM m_family;
};
