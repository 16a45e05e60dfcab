/*
 * Compares what stat finds behind both names, so a missing file matches nothing.
 */
#include <sys/stat.h>

#include "same_file.h"

bool IsSameFile(const char* a, const char* b) {
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
