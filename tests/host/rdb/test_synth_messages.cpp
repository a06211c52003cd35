// Messages as synthesis modules build and post them: placeholders, suppression, locations,
// sub-messages and the message lists the host passes in.
#include <gtest/gtest.h>

#include <list>

#include "host_record.h"
#include "msg_post.h"

namespace {

// Builds a message the way a module's factory does: a suppressed info or warning is the null form
// and formats nothing; errors are never suppressed.
template <typename MSG, typename NULL_MSG>
MSG_POST* build(unsigned id, const char* format, const char* arg) {
  // For errors NULL_MSG is void, and if constexpr then discards the whole suppression check. An
  // ordinary if would still have to compile "new void", which is ill-formed.
  if constexpr (!std::is_same_v<NULL_MSG, void>)
    if (MSG_INDEX::get_default_index()->is_suppressed(id)) return new NULL_MSG;
  auto* m = new MSG;
  m->fill_args(format, arg);
  m->set_id(id);
  return m;
}

// The first argument itself looks like a placeholder. It must come out as literal text while -7
// goes to the format's own %2; a second scan would give "Design -7: -7 words". The display text
// also drops the trailing "/WINFER_X" tag.
TEST(SynthMessages, PlaceholdersAreFilledInNumberOrderWithoutRescanning) {
  MSG_W m;
  m.fill_args("Design %1!s!: %2!d! words, %3!d! bits, tag %4!s!/WINFER_X", "%2!d!", -7, 16, "t");
  EXPECT_EQ(m.get_text(), "Design %2!d!: -7 words, 16 bits, tag t/WINFER_X");
  EXPECT_EQ(m.get_display_text(), "Design %2!d!: -7 words, 16 bits, tag t");
}

TEST(SynthMessages, SuppressedInfoGivesNullMessageThatPostsNothing) {
  MSG_INDEX::get_default_index()->suppress(276004);
  // The error's id is suppressed too, so its arrival below shows that the index has no say over
  // errors.
  MSG_INDEX::get_default_index()->suppress(276000);
  MSG_POST* info = build<MSG_I, MSG_I_NULL>(276004, "RAM logic \"%1!s!\" is small/IINFER_X", "r");
  MSG_POST* error = build<MSG_E, void>(276000, "Cannot \"%1!s!\"/EINFER_Y", "r");
  EXPECT_TRUE(info->is_null());
  EXPECT_EQ(info->get_text(), "");
  EXPECT_FALSE(error->is_null());
  info->post();
  error->post();
  auto posted = host_record::messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id, 276000u);
  EXPECT_EQ(posted[0].text, "Cannot \"r\"/EINFER_Y");
  // Posting does not take ownership, so both the null message and the posted one are deleted here.
  delete info;
  delete error;
}

TEST(SynthMessages, LocationAndSubMessagesArePosted) {
  MSG_I summary;
  summary.fill_args("Found %1!d! instances/IINFER_S", 2);
  summary.set_id(276014);
  // The shown location is built from the short file name and the line, "top.v:12", not from the
  // path "src/top.v" held in the location object.
  summary.set_location(MSG_LOCATION{"src/top.v", 12}, "top.v", "", "ram_a");
  for (const char* n : {"a", "b"}) {
    // Sub-messages are allocated with new and handed to the summary; the test does not delete
    // them.
    auto* sub = new MSG_I;
    sub->fill_args("RAM logic \"%1!s!\"/IINFER_T", n);
    summary.add_sub_message(sub);
  }
  summary.add_sub_message(new MSG_I_NULL);  // a suppressed sub-message shows nothing
  summary.post();
  auto posted = host_record::messages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].location, "top.v:12");
  EXPECT_EQ(posted[0].location_file, "top.v");
  EXPECT_EQ(posted[0].location_line, 12);
  EXPECT_EQ(posted[0].location_name, "ram_a");
  // Three sub-messages were added, but the null one leaves no entry, so "b" is at index 1.
  ASSERT_EQ(posted[0].sub_messages.size(), 2u);
  EXPECT_EQ(posted[0].sub_messages[1].text, "RAM logic \"b\"/IINFER_T");
}

// A null message sits between two real ones, to show that it is skipped and that the others keep
// their order.
TEST(SynthMessages, HostPostsAndEmptiesTheListItPassedIn) {
  std::list<MSG_POST*> list;
  auto* a = new MSG_I;
  a->set_text("one/IINFER_A");
  list.push_back(a);
  list.push_back(new MSG_I_NULL);
  auto* b = new MSG_W;
  b->set_text("two/WINFER_B");
  list.push_back(b);
  // Deletes the messages as well as posting them, so a and b must not be used after this call; the
  // list is passed by reference and comes back empty.
  msg_post_and_delete_list(list);
  EXPECT_TRUE(list.empty());
  auto posted = host_record::messages();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].text, "one/IINFER_A");
  EXPECT_EQ(posted[1].type, MSG_POST_TYPE_WARNING);
}

}  // namespace
