/*
 * Turns a phase type and its settings into an ordered list of passes and executes them one after
 * another. The constructor does all the choosing through build, so a setting that build reads has
 * no effect on the list once the object exists. Domains and placer stage come through callbacks,
 * which lets a caller supply its own and leaves them uncalled on the paths that return early. Run
 * walks the list with the member index, which passes can read and change.
 */
#include "phopt_strategy.h"

#include <cctype>
#include <climits>
#include <stdexcept>

#include "cfg.h"
#include "fmain_placer_facade.h"
#include "msg_internal_error.h"
#include "phopt_algorithm_base.h"
#include "phopt_convex_hull.h"
#include "phopt_design.h"
#include "phopt_dispatch.h"
#include "phopt_msg.h"
#include "phopt_qdup.h"
#include "phopt_regpack.h"
#include "phopt_retime.h"
#include "phopt_sdup.h"
#include "phopt_shiftreg.h"
#include "phopt_tarv_retime.h"
#include "phopt_tdb_api.h"
#include "phopt_unit.h"

PHOPT_STRATEGY::INPUTS PHOPT_STRATEGY::INPUTS::from_design() {
  INPUTS inputs;
  // The lambda looks the design model up when it is called, not when INPUTS is made.
  inputs.domains = [] {
    std::vector<TDC_INCR_WNS_DOMAIN> domains;
    const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
    if (design && design->get_tdb_api()) design->get_tdb_api()->get_wns_domains(domains);
    return domains;
  };
  // Without a placement facade there is no placer stage; 0 selects nothing.
  inputs.placer_stage = [] {
    const FMAIN_PLACER_FACADE* facade = FMAIN_ENV::get_placer_facade();
    return facade ? facade->get_placer_stage() : 0;
  };
  return inputs;
}

PHOPT_STRATEGY::PHOPT_STRATEGY(PHOPT_STRATEGY_TYPE type) : PHOPT_STRATEGY(type, INPUTS::from_design()) {}

PHOPT_STRATEGY::PHOPT_STRATEGY(PHOPT_STRATEGY_TYPE type, const INPUTS& inputs)
    : m_type(type), m_no_op(cfg_is_on("phopt_no_op", false)), m_min_success_rate(0.3f), m_index(0) {
  // The destructor does not run for a partly built object: free the passes made so far.
  try {
    build(inputs);
  } catch (...) {
    // Each pass is already in the list when a later one throws, so the list is enough to find
    // them.
    delete_algorithms();
    throw;
  }
  m_name = name_of(type);
}

PHOPT_STRATEGY::~PHOPT_STRATEGY() { delete_algorithms(); }

void PHOPT_STRATEGY::delete_algorithms() {
  for (PHOPT_ALGORITHM_BASE* pass : m_algorithms) delete pass;
  m_algorithms.clear();
}

// The list is decided by the first case that fits: a unit script, a phase without domain handling,
// post-APL-BLE with interleaving off, then the domain-specific flow. The first three return early.
void PHOPT_STRATEGY::build(const INPUTS& inputs) {
  const TDC_INCR_WNS_DOMAIN all = PHOPT_ALGORITHM_BASE::all_domains();
  append(new PHOPT_SDUP(this));
  m_min_success_rate = read_min_success_rate();

  std::string script = cfg_get_value("phopt_run_unit_script");
  // A script replaces the phase's own passes: the list is then just the PHOPT_SDUP pass and the
  // PHOPT_UNIT pass.
  if (!script.empty()) {
    append(new PHOPT_UNIT(this, &script));
    return;
  }
  const bool domain_phase =
      m_type == PHOPT_STRATEGY_POST_APL_BLE || m_type == PHOPT_STRATEGY_PRE_APL_BLE || m_type == PHOPT_STRATEGY_POST_ROUTE;
  if (!domain_phase) {
    append(new PHOPT_DISPATCH(this, all));
    return;
  }
  if (m_type == PHOPT_STRATEGY_POST_APL_BLE && !cfg_is_on("phopt_run_early_interleave", true)) {
    append(new PHOPT_RETIME(this, all));
    append(new PHOPT_DISPATCH(this, all));
    return;
  }

  phopt_msg_debug("Using Domain-specific optimization.\n");
  if (m_type == PHOPT_STRATEGY_POST_APL_BLE) {
    append(new PHOPT_REGPACK(this));
    append(new PHOPT_QDUP(this, all));
  }
  // An empty std::function throws when called, so a missing callback is taken as no domains.
  const std::vector<TDC_INCR_WNS_DOMAIN> domains = inputs.domains ? inputs.domains() : std::vector<TDC_INCR_WNS_DOMAIN>();
  // Each iteration adds two passes per domain: a bound keeps a mistyped count from exhausting memory.
  const int max_iter = cfg_get_int_in_range("phopt_domain_max_iter", 20, INT_MIN, 1000);
  // All iterations of one domain come before the next domain. With 2 domains and 20 iterations the
  // loop adds 2 * 20 * 2 = 80 passes; a count of 0 or less adds none.
  for (const TDC_INCR_WNS_DOMAIN& domain : domains) {
    // After routing each domain gets a single pass, whatever the iteration count.
    if (m_type == PHOPT_STRATEGY_POST_ROUTE) {
      append(new PHOPT_TARV_RETIME(this, domain));
      continue;
    }
    for (int i = 0; i < max_iter; ++i) {
      append(new PHOPT_RETIME(this, domain));
      append(new PHOPT_DISPATCH(this, domain));
    }
  }
  if (m_type == PHOPT_STRATEGY_POST_APL_BLE) {
    // A last pass over all domains follows the per-domain ones. For post-APL-BLE the example above
    // gives 3 + 80 + 1 = 84 passes, or 86 at placer stage 1.
    append(new PHOPT_DISPATCH(this, all));
    if (inputs.placer_stage && inputs.placer_stage() == 1) {
      append(new PHOPT_SHIFTREG(this, all));
      append(new PHOPT_CONVEX_HULL(this, all));
    }
  }
}

bool PHOPT_STRATEGY::Run() {
  if (m_no_op) {
    phopt_msg_debug("Skipping PHOPT Optimizations\n");
    return true;
  }
  // The loop counter is the member itself, so a pass that calls set_index(k) makes the loop go on
  // at k + 1.
  for (m_index = 0; m_index < m_algorithms.size(); ++m_index) {
    PHOPT_ALGORITHM_BASE* pass = m_algorithms[m_index];
    if (pass) pass->Execute();
  }
  return true;
}

const char* PHOPT_STRATEGY::name_of(PHOPT_STRATEGY_TYPE type) {
  switch (type) {
    case PHOPT_STRATEGY_POST_APL_BLE: return "PHOPT::Post APL BLE";
    case PHOPT_STRATEGY_POST_CLUSTER: return "PHOPT::Post Cluster";
    case PHOPT_STRATEGY_POST_LEGALIZER: return "PHOPT::Post Legalizer";
    case PHOPT_STRATEGY_POST_QUENCH: return "PHOPT::Post Quench";
    case PHOPT_STRATEGY_PRE_APL_BLE: return "PHOPT::Pre APL BLE";
    case PHOPT_STRATEGY_POST_ROUTE: return "PHOPT::Post Route Retime";
  }
  // Reached by a value outside the listed phases, since the switch has no default case.
  return "Unknown";
}

float PHOPT_STRATEGY::read_min_success_rate() {
  const std::string text = cfg_get_value("phopt_rtm_min_success_rate");
  if (text.empty()) return 0.3f;
  size_t used = 0;
  float value = 0.0f;
  bool ok = true;
  try {
    // stof skips leading blanks and reports how many characters it used. For " 0.5 " that is 4 of
    // 5, and the loop below steps over the last blank; for "0.5x" it is 3 of 4, the x stops the
    // loop and the text is reported.
    value = std::stof(text, &used);
  } catch (const std::invalid_argument&) {
    ok = false;
  } catch (const std::out_of_range&) {
    ok = false;
  }
  while (ok && used < text.size() && std::isspace(static_cast<unsigned char>(text[used]))) ++used;
  // A value that is no number is the user's error, named with its source; the default applies.
  if (!ok || used != text.size()) {
    cfg_report_bad_value("phopt_rtm_min_success_rate", "a number");
    return 0.3f;
  }
  return value;
}
