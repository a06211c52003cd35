// Message locations given as netlist source locations.
#include "hdb_sgate_instance_name.h"
#include "msg_post.h"

void MSG_POST::set_location(const MSG_TEXT_LOCATION_SCHEMA* location, const std::string& file_identifier,
                            const std::string& text, const std::string& name) {
  MSG_LOCATION l;
  if (location) {
    l.file = location->get_file();
    l.line = location->get_line();
  }
  set_location(l, file_identifier, text, name);
}
