// The mapper named on kestrova-cli's command line: read to its end, whatever kind of file it
// is, and checked rule by rule for --check.
#pragma once

// Reads the mapper at `path` whole with a NUL after it into a new block from the C heap.
// Returns false, having reported why, when it cannot be read.
bool ReadMapperFile(const char* path, char*& mapperText);

// Reads every rule of the mapper at `path` and reports how many it holds on standard output,
// or the first corrupt rule on standard error. Returns the exit status.
int CheckMapper(const char* path);
