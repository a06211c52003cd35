// The solution generators that trick scripts name, as the apply engine and the script parser see
// them: each is built with the generator base fields (minimum improvement 0, per-driver on, no
// accept limit) and answers the engine's three policy questions as its technique does. The move,
// duplicate and BI-DUP generators live with the duplication code, the roller with the rolling
// engine, the resynthesis generator with the resynthesis engine.
#pragma once

#include <memory>
#include <vector>

#include "phopt_bdup.h"
#include "phopt_mdup.h"
#include "phopt_rdup.h"
#include "phopt_res.h"
#include "phopt_roller.h"
#include "phopt_soln_generator.h"
