// Shared by the timing-model tests: the design fixture, the facade of the design model, and a check
// that a call stops with a given internal error.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../design/design_fixture.h"
#include "host_record.h"
#include "msg_internal_error.h"
#include "phopt_anno.h"
#include "phopt_tdb_api.h"

inline PHOPT_TDB_API* tdb_api() { return PHOPT_DESIGN::Get()->get_tdb_api(); }

// The call must stop with an internal error of module "PHOPT" and exactly this text.
inline void expect_internal_error(const std::function<void()>& call, const std::string& text) {
  bool thrown = false;
  try {
    call();
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
    thrown = true;
  }
  ASSERT_TRUE(thrown) << "no internal error, expected " << text;
  ASSERT_FALSE(host_record::internal_errors().empty());
  EXPECT_EQ(host_record::internal_errors().back().text, text);
  EXPECT_EQ(host_record::internal_errors().back().module, "PHOPT");
}
