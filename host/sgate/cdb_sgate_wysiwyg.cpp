/*
 * Builds the user-atom gates and looks up their integer parameters; both memory classes pass the
 * RAM flavour to the shared base, so only the gate kind tells them apart.
 */
#include "cdb_sgate_wysiwyg.h"

CDB_SGATE_WYSIWYG::CDB_SGATE_WYSIWYG(HDB_INSTANCE_NAME* name, CDB_WYSIWYG_FLAVOR flavor, std::string text,
                                     CDB_SGATE_TYPE type)
    : CDB_SGATE_NODE(type, name, std::move(text)), m_flavor(flavor) {}

int CDB_SGATE_WYSIWYG::get_param_int(int param) const {
  // A parameter stored as -1 reads the same as one never set.
  auto i = m_params.find(param);
  return i == m_params.end() ? -1 : i->second;
}

CDB_SGATE_WYSIWYG_RAM_BLOCK::CDB_SGATE_WYSIWYG_RAM_BLOCK(HDB_INSTANCE_NAME* name, std::string text)
    : CDB_SGATE_WYSIWYG(name, CDB_WYS_RAM, std::move(text), CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM) {}

CDB_SGATE_WYSIWYG_LUTRAM::CDB_SGATE_WYSIWYG_LUTRAM(HDB_INSTANCE_NAME* name, std::string text)
    : CDB_SGATE_WYSIWYG(name, CDB_WYS_RAM, std::move(text), CDB_SGATE_WYSIWYG_LUTRAM_ENUM) {}
