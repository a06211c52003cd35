// The "Retime" debug channel shared by both retiming passes and everything that works for them:
// one process-wide PHOPT_MSG ("PHOPT::Retime"), built on first use, so the host's level is probed
// once per process. Levels: 0 warnings, 1 run-level texts and statistics, the pass's move level
// (2 or 3) per-move texts. With the channel off its level is -1 and nothing prints.
#pragma once

#include "phopt_msg.h"

// The process-wide channel.
PHOPT_MSG& GetMSG();
// Prints through the host's printer when `level` does not exceed the channel's level.
void phopt_rtm_printf(MSG_D_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether a text at `level` would print; callers skip building expensive texts otherwise.
bool phopt_rtm_msg_enabled(MSG_D_LEVEL level);
// The channel itself.
PHOPT_MSG& phopt_rtm_msg();
