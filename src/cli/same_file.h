// Whether two names lead to one file, so that kestrova-cli never writes into its own mapper.
// One half for POSIX systems and one for Windows.
#pragma once

// True when `a` and `b` both exist and are the same file, whatever links lead to it: the
// same device and inode, or the same volume and file ID.
bool IsSameFile(const char* a, const char* b);
