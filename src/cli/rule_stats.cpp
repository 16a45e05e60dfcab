#include "cli/rule_stats.h"

#include <cinttypes>

#include "cli/text_lines.h"
#include "lint/mapper_lint.h"

void PrintRuleStats(std::FILE* stream, const RuleList& rules, const uint64_t* perRule) {
    // The rows are written as their bytes, piece by piece, with the progress line off.
    StandingLineAside aside;
    std::fputs("rule\tline\tcount\tsearch line\n", stream);
    // The search lines stand in the mapper in rule order, so one count of lines serves them.
    LineCounter lines(rules.source.text);
    for (ptrdiff_t k = 0; k < rules.count; ++k) {
        if (perRule[k] == 0) continue;
        const SearchLine& search = rules.searches[k];
        std::fprintf(stream, "%td\t%d\t%" PRIu64 "\t", k + 1,
                     lines.LineOf(PlaceInMapper(rules.source, search.start)), perRule[k]);
        std::fwrite(search.start, 1, static_cast<size_t>(search.length), stream);
        std::fputc('\n', stream);
    }
}
