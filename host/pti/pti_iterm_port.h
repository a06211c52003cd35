// The logical port type of an input terminal, for the pin-rotation store (29241 for null).
#pragma once

class CDB_ATOM_ITERM;

int own_port_type(const CDB_ATOM_ITERM* iterm);
