// A peer of the exchange engine that only finds matches: Hyperscan's literal matcher over the
// mapper's search lines, in block mode, reporting the end of every match, overlapping ones
// included. It rewrites nothing; it shows how fast the matches can be found at all.
//
//   peer_hyperscan forward|reverse MAPPER TARGET
//       reads the mapper as peer_perl.pl does and the target whole, and prints three lines: the
//       number of match ends, the milliseconds the database and its scratch took to build, and
//       the milliseconds of the scan of the target in memory. Exit status 0 on success.
//
// Built apart from the CMake project, since the library is not on every machine:
//   g++ -O2 -o peer_hyperscan peer_hyperscan.cpp -lhs
#include <hs/hs.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

bool ReadFile(const char* path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return false;
    bytes.resize(static_cast<size_t>(file.tellg()));
    file.seekg(0);
    return static_cast<bool>(file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

// The search lines in rule order: the mapper ends at its first NUL, lines are split by runs
// of CR and LF, a line that starts with a space is a comment, trailing spaces are dropped,
// and the rule lines pair up. False for a corrupt mapper.
bool ReadSearchLines(const std::string& mapper, bool forwards, std::vector<std::string>& lines) {
    std::string first;
    bool haveFirst = false;
    size_t end = mapper.find('\0');
    if (end == std::string::npos) end = mapper.size();
    for (size_t at = 0; at < end;) {
        size_t stop = mapper.find_first_of("\r\n", at);
        if (stop == std::string::npos || stop > end) stop = end;
        std::string line = mapper.substr(at, stop - at);
        at = stop + 1;
        if (line.empty()) continue;
        if (line[0] == ' ') {
            if (haveFirst) return false;
            continue;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        if (!haveFirst) {
            first = line;
            haveFirst = true;
            continue;
        }
        lines.push_back(forwards ? first : line);
        haveFirst = false;
    }
    return !haveFirst;
}

int CountMatchEnd(unsigned, unsigned long long, unsigned long long, unsigned, void* context) {
    ++*static_cast<unsigned long long*>(context);
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: peer_hyperscan forward|reverse MAPPER TARGET\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Usage();
    bool forwards = std::strcmp(argv[1], "forward") == 0;
    if (!forwards && std::strcmp(argv[1], "reverse") != 0) return Usage();
    std::string mapper, target;
    std::vector<std::string> lines;
    if (!ReadFile(argv[2], mapper) || !ReadSearchLines(mapper, forwards, lines) || lines.empty() ||
        !ReadFile(argv[3], target)) {
        std::fprintf(stderr, "peer_hyperscan: cannot read %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    std::vector<const char*> expressions;
    std::vector<size_t> lengths;
    std::vector<unsigned> flags(lines.size(), 0), ids;
    for (const std::string& line : lines) {
        expressions.push_back(line.data());
        lengths.push_back(line.size());
        ids.push_back(static_cast<unsigned>(ids.size()));
    }

    auto started = std::chrono::steady_clock::now();
    hs_database_t* database = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                             static_cast<unsigned>(lines.size()), HS_MODE_BLOCK, nullptr, &database,
                             &error) != HS_SUCCESS) {
        std::fprintf(stderr, "peer_hyperscan: %s\n", error->message);
        hs_free_compile_error(error);
        return 1;
    }
    hs_scratch_t* scratch = nullptr;
    if (hs_alloc_scratch(database, &scratch) != HS_SUCCESS) return 1;
    Milliseconds built = std::chrono::steady_clock::now() - started;

    unsigned long long matchEnds = 0;
    started = std::chrono::steady_clock::now();
    hs_error_t scanned = hs_scan(database, target.data(), static_cast<unsigned>(target.size()), 0,
                                 scratch, CountMatchEnd, &matchEnds);
    Milliseconds scan = std::chrono::steady_clock::now() - started;
    hs_free_scratch(scratch);
    hs_free_database(database);
    if (scanned != HS_SUCCESS) return 1;
    std::printf("%llu\n%.2f\n%.2f\n", matchEnds, built.count(), scan.count());
    return 0;
}
