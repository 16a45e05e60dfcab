#include "mapper_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "buffer_sizes.h"
#include "command_line.h"
#include "mapper_rules.h"
#include "platform.h"
#include "reports.h"
#include "string_table.h"
#include "target_transfer.h"
#include "transform_report.h"

bool ReadMapperFile(const char* path, char*& mapperText) {
    ptrdiff_t size = 0;
    errno = 0;
    int result = ReadFileToItsEnd(mapperText, path, size, 1);
    if (result != 0) ReportFailure(path, MapperReadFailureText(result), result == 1 ? errno : 0);
    return result == 0;
}

int CheckMapper(const char* path) {
    char* mapperText = nullptr;
    if (!ReadMapperFile(path, mapperText)) return exitFailure;
    // A transformation meets a corrupt rule only where every rule before it fails to match;
    // the check reads them all, so that it finds the damage whatever the target.
    ruleNumber = 0;
    const char* cursor = mapperText;
    RuleResult result;
    do {
        ptrdiff_t firstLength, secondLength;
        const char* firstStart;
        const char* secondStart;
        result = RuleReader(firstLength, firstStart, secondLength, secondStart, cursor);
    } while (result == RuleFound);
    std::free(mapperText);

    // At the end of the rules ruleNumber counts them; at a corrupt rule it is that rule's.
    char format[textLimit];
    char text[composeBufferSize];
    LoadText(result == CorruptRule ? IDS_MAPPER_CORRUPT : IDS_MAPPER_RULE_COUNT, format, textLimit);
    std::snprintf(text, sizeof text, format, ruleNumber);
    if (result == CorruptRule) {
        ReportFailureText(path, text);
        return exitFailure;
    }
    std::printf("%s\n", text);
    return exitSuccess;
}
