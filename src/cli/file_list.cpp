#include "cli/file_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"
#include "cli/read_input.h"
#include "cli/reports.h"
#include "common/string_table.h"

namespace {

// The first room for the names: a name is rarely longer than a few hundred bytes.
constexpr size_t firstRoom = size_t{16} << 10;

}  // namespace

bool FileList::Open(const char* name, bool nullSeparated) {
    name_ = name;
    separator_ = nullSeparated ? '\0' : '\n';
    if (IsStandardStream(name)) {
        descriptor_ = fileno(stdin);
    } else {
        errno = 0;
        if (!OpenHeldFile(file_.file, name, true)) {
            ReportFailure(name, IDS_LIST_OPEN_FAILED, errno);
            failed_ = true;
            return false;
        }
        descriptor_ = file_.file.descriptor;
    }
    if (!buffer_.Resize(firstRoom)) {
        ReportFailure(name, IDS_OUT_OF_MEMORY);
        failed_ = true;
        return false;
    }
    return true;
}

const char* FileList::Stop(int textId, int reason) {
    ReportFailure(name_, textId, reason);
    failed_ = true;
    ended_ = true;
    start_ = filled_ = 0;
    return nullptr;
}

const char* FileList::Next() {
    for (;;) {
        char* begin = buffer_.Data() + start_;
        size_t waiting = filled_ - start_;
        char* end = static_cast<char*>(std::memchr(begin, separator_, waiting));
        // The last name may end without a separator; the byte after it takes its NUL.
        if (end == nullptr && ended_ && waiting > 0 && filled_ < buffer_.Size()) {
            end = buffer_.Data() + filled_++;
        }
        if (end != nullptr) {
            *end = '\0';
            start_ = static_cast<size_t>(end + 1 - buffer_.Data());
            // A line with a NUL in it names no file: taken up to its NUL, it would name another.
            if (std::strlen(begin) < static_cast<size_t>(end - begin)) {
                ReportFailure(name_, IDS_LIST_NAME_WITH_NUL);
                failed_ = true;
                continue;
            }
#ifdef _WIN32
            // A list written on Windows ends its lines with CR LF, and no name there holds a CR.
            if (end > begin && end[-1] == '\r') end[-1] = '\0';
#endif
            if (*begin == '\0') continue;
            return begin;
        }
        if (ended_ && waiting == 0) return nullptr;
        // The name read so far moves to the front, and the room doubles when it fills it.
        std::memmove(buffer_.Data(), begin, waiting);
        start_ = 0;
        filled_ = waiting;
        if (filled_ == buffer_.Size() && !buffer_.Resize(buffer_.Size() * 2)) {
            return Stop(IDS_OUT_OF_MEMORY, 0);
        }
        if (ended_) continue;
        ptrdiff_t count =
            ReadSomeInput(descriptor_, buffer_.Data() + filled_, buffer_.Size() - filled_);
        if (count < 0) return Stop(IDS_LIST_UNREADABLE, errno);
        if (count == 0) ended_ = true;
        filled_ += static_cast<size_t>(count);
    }
}
