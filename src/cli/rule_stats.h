// The exchanges of each rule, as --stats prints them: what a user needs to see which rules
// do the work and which never fire on a target.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/rule_list.h"

// Prints on `stream` a row for each rule of `rules` with an exchange in `perRule`, in rule
// order: the rule's number, the line of the mapper text that its search line stands on, its
// count and the search line, separated by tabs, under a row that names them.
void PrintRuleStats(std::FILE* stream, const RuleList& rules, const uint64_t* perRule);
