#include "common/fault_points.h"

bool FaultAt(FaultPoint) { return false; }
