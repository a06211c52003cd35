/*
 * Puts the shared host services back to their start state between test cases, then lets registered
 * modules reset their own. The record is cleared last, so that anything the resets and hooks add
 * to it is dropped too.
 */
#include "host_test.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "cfg.h"
#include "gen_profile_bins.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_post.h"
#include "put_processor_manager.h"

namespace host_test {
namespace {

struct HOOKS {
  std::mutex lock;
  std::vector<RESET_HOOK> hooks;
};

HOOKS& hooks() {
  static HOOKS h;
  return h;
}

}  // namespace

void add_reset_hook(RESET_HOOK hook) {
  HOOKS& h = hooks();
  std::lock_guard<std::mutex> g(h.lock);
  if (std::find(h.hooks.begin(), h.hooks.end(), hook) == h.hooks.end()) h.hooks.push_back(hook);
}

void reset() {
  cfg_clear_all();
  MSG_D::reset_channels();
  MSG_INDEX::get_default_index()->clear();
  GEN_PROFILE_BINS::close(nullptr);
  PUT_PROCESSOR_MANAGER::set_max_threads(0);
  // Hooks run from a copy with the lock released, so a hook may call add_reset_hook itself without
  // deadlock; one added that way first runs at the next reset.
  std::vector<RESET_HOOK> copy;
  {
    HOOKS& h = hooks();
    std::lock_guard<std::mutex> g(h.lock);
    copy = h.hooks;
  }
  for (RESET_HOOK f : copy) f();
  host_record::clear();
}

}  // namespace host_test
