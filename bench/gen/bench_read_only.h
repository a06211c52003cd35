// A design reader run on its own (the child side of the readers' peak benchmark): reads the file,
// prints its size, answers 0 when it read and 1 (the error on stderr) when it did not. The BLIF and
// JSON readers live in separate files: the atom and gate netlists' headers do not mix.
#pragma once

int bench_read_blif_only(const char* path);
int bench_read_json_only(const char* path);
