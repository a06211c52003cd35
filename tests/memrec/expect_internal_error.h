// Test helper: a call that must report an internal error of memory inference with a given text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "msg_internal_error.h"

template <class CALL>
void expect_infer_internal_error(CALL&& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no internal error \"" << text << "\"";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), text);
    EXPECT_EQ(e.module(), "INFER");
  }
}
