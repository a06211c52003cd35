/*
 * Sets up the fitter's global state around a small hand-built netlist so that the shift-register
 * pass can run on it. The constructor resets the host state, applies the settings and opens a
 * builder; a test then adds its atoms. start() takes the netlist out of the builder, installs it
 * and creates the phase singletons that the pass works with. Atoms therefore go in before start(),
 * while atom() and netlist() are of use only after it, as m_netlist is null until then. The
 * destructor takes the singletons down again.
 */
#include "shiftreg_fixture.h"

#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "dev_device.h"
#include "fio_file_system.h"
#include "fitcc_env.h"
#include "fmain_placer_facade.h"
#include "hdb_derived_option.h"
#include "host_record.h"
#include "host_test.h"
#include "msg_debug.h"
#include "phopt_amu.h"
#include "phopt_design.h"
#include "place_lab_manager.h"
#include "tdc_accessories.h"

SR_DESIGN::SR_DESIGN(int family, std::vector<std::pair<const char*, const char*>> settings) {
  host_test::reset();
  m_temp = std::make_unique<test_support::SCOPED_TEMP_DIR>();
  FIO_FILE_SYSTEM::set_project_directory(m_temp->path());
  for (auto& [k, v] : settings) cfg_set_value(k, v);
  MSG_D::set_channel_level("PHOPT", 2);
  DMGR_UTILITY::set_current_device(family);
  HDB_DERIVED_OPTION::set_option("", 464, "on");
  m_builder = std::make_unique<CDB_TEST_BUILDER>();
  m_clk = m_builder->input("clk");
  m_builder->place(m_clk, 0, 0);
}

// The design model reads the placer facade's LAB manager until it is gone: the facade goes last.
SR_DESIGN::~SR_DESIGN() {
  // Taken down in the reverse of the order in start(): PHOPT_AMU holds a raw pointer to m_upkeep,
  // and m_upkeep was built on the design singleton, so each goes before the object it refers to.
  if (m_started) {
    PHOPT_AMU::Delete();
    m_upkeep.reset();
    PHOPT_DESIGN::Delete();
    tdc_get_accessories()->set_tdb_netlist(nullptr);
  }
  FMAIN_ENV::install_placer_facade(nullptr);
  FIO_FILE_SYSTEM::set_project_directory(".");
}

std::vector<CDB_ATOM_NODE*> sr_make_chain(CDB_TEST_BUILDER& b, CDB_ATOM_NODE* clk, const std::string& name, int n,
                                          CDB_ATOM_OTERM* src, int x0, int y, CDB_ATOM_OTERM* ena, bool no_output) {
  std::vector<CDB_ATOM_NODE*> regs;
  // d is the net that feeds the next register. src may be null, which leaves the first register's
  // data open for the caller to connect, as for a ring.
  CDB_ATOM_OTERM* d = src;
  for (int i = 0; i < n; ++i) {
    CDB_ATOM_NODE* r = b.ff(name + std::to_string(i), d, CDB_TEST_BUILDER::out(clk), ena);
    b.place(r, static_cast<float>(x0 + i), static_cast<float>(y));
    regs.push_back(r);
    d = CDB_TEST_BUILDER::out(r);
  }
  if (!no_output) b.place(b.output(name + "_o", d), static_cast<float>(x0 + n), static_cast<float>(y));
  return regs;
}

std::vector<CDB_ATOM_NODE*> SR_DESIGN::chain(const std::string& name, int n, CDB_ATOM_OTERM* src, int x0, int y,
                                             CDB_ATOM_OTERM* ena, bool no_output) {
  return sr_make_chain(*m_builder, m_clk, name, n, src, x0, y, ena, no_output);
}

void SR_DESIGN::start(bool singletons) {
  FITCC_ENV::get()->set_atom_netlist(m_builder->release());
  m_netlist = FITCC_ENV::get()->get_atom_netlist();
  tdc_get_accessories()->set_tdb_netlist(&m_tdb);
  auto mgr = std::make_unique<HOST_LAB_MANAGER>(m_netlist);
  mgr->add_lab(1, 1);
  FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::move(mgr), 1));
  // Without singletons m_started stays false, so the destructor leaves them alone.
  if (!singletons) return;
  PHOPT_DESIGN::Init(static_cast<PHOPT_STRATEGY_TYPE>(1));
  m_upkeep = std::make_unique<PHOPT_AMU_DESIGN_UPKEEP>(PHOPT_DESIGN::Get());
  PHOPT_AMU::Init(false, m_upkeep.get());
  m_started = true;
}

CDB_ATOM_NODE* SR_DESIGN::atom(const std::string& name) const { return m_netlist->find_atom_by_name(name); }

std::unique_ptr<PHOPT_SHIFTREG> SR_DESIGN::pass() const {
  return std::make_unique<PHOPT_SHIFTREG>(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
}

std::vector<std::string> sr_debug_lines(const std::string& prefix) {
  std::vector<std::string> out;
  // rfind with position 0 matches only at the start of the line; an empty prefix therefore returns
  // every line.
  for (const auto& line : host_record::debug_lines("PHOPT"))
    if (line.text.rfind(prefix, 0) == 0) out.push_back(line.text);
  return out;
}
