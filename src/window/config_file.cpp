#include "window/config_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/code_page_names.h"
#include "common/error_box.h"
#include "common/paths.h"
#include "common/scoped.h"
#include "common/scrambled_constants.h"
#include "common/string_table.h"
#include "files/file_stream.h"
#include "window/settings.h"
#include "window/window_platform.h"

namespace {

const char configFileName[] = "conf";

// A text field: bytes up to and including a NUL, at most a whole buffer of them.
bool ReadText(std::FILE* file, char (&text)[pathBufferSize]) {
    for (int i = 0; i < pathBufferSize; ++i) {
        int c = std::fgetc(file);
        if (c == EOF) return false;
        text[i] = static_cast<char>(c);
        if (c == '\0') return true;
    }
    return false;
}

// A name that the code page cannot hold is kept in UTF-8 after this mark, a character that no
// file name holds: an earlier version, which reads every name in the code page, then finds a
// name that fails to open, never another file.
constexpr char utf8Mark = '*';

// A name field: in the code page, as earlier versions wrote it, or marked as UTF-8. A name of
// the code page too long for the settings' buffers in UTF-8 is not taken; the field is
// empty, as if none had been chosen, and the others are read still.
bool ReadName(std::FILE* file, char (&name)[pathBufferSize]) {
    char text[pathBufferSize];
    if (!ReadText(file, text)) return false;
    if (text[0] == utf8Mark) {
        std::memcpy(name, text + 1, std::strlen(text));
    } else if (!NameFromCodePage(text, name, pathBufferSize)) {
        name[0] = '\0';
    }
    return true;
}

bool ReadNumber(std::FILE* file, int& number) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
    uint32_t value = bytes[0] | bytes[1] << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    number = static_cast<int32_t>(value);
    return true;
}

bool WriteText(std::FILE* file, const char* text) {
    size_t length = std::strlen(text) + 1;
    return WriteToStream(text, length, file) == length;
}

// Writes a name as ReadName reads it. A name of the largest length that needs the mark has no
// room for it, and is kept empty. One that begins with the mark itself (no file's name does,
// but a hand-made conf may hold it) is marked too, so that it reads back as it is.
bool WriteName(std::FILE* file, const char* name) {
    char text[pathBufferSize];
    if (name[0] != utf8Mark && NameInCodePage(name, text, pathBufferSize)) {
        return WriteText(file, text);
    }
    int length = std::snprintf(text, sizeof text, "%c%s", utf8Mark, name);
    if (length < 0 || length >= pathBufferSize) text[0] = '\0';
    return WriteText(file, text);
}

bool WriteNumber(std::FILE* file, int number) {
    uint32_t value = static_cast<uint32_t>(number);
    unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return WriteToStream(bytes, sizeof bytes, file) == sizeof bytes;
}

// Reads fields 1 to 15 into the settings and moves the window; false at the first field that
// is cut short or a text without its NUL.
bool ReadFields(std::FILE* file) {
    SettingsRecord& s = Settings;
    int clipboardMode = 0;
    if (!ReadNumber(file, s.useCustomEditor) || !ReadText(file, s.commandLineTemplate) ||
        !ReadName(file, s.editorName) || !ReadNumber(file, s.editorFilterIndex) ||
        !ReadName(file, s.editorDir) || !ReadName(file, s.mapperName) ||
        !ReadNumber(file, s.mapperFilterIndex) || !ReadName(file, s.mapperDir) ||
        !ReadNumber(file, clipboardMode)) {
        return false;
    }
    if (clipboardMode != 0) SetTargetIsClipboard(true);
    if (!ReadName(file, s.targetName) || !ReadNumber(file, s.targetFilterIndex) ||
        !ReadName(file, s.targetDir)) {
        return false;
    }
    int width = 0, height = 0;
    GetMainWindowSize(width, height);
    int left = 0, top = 0, extraWidth = 0;
    if (!ReadNumber(file, left) || !ReadNumber(file, top) || !ReadNumber(file, extraWidth)) {
        return false;
    }
    // The values are used as they were stored, but a hand-edited extra width may be any
    // number: the sum is taken in 64 bits and kept within what a width can be.
    int64_t widened = std::clamp<int64_t>(int64_t{width} + extraWidth, INT32_MIN, INT32_MAX);
    MoveMainWindow(left, top, static_cast<int>(widened), height);
    return true;
}

bool WriteFields(std::FILE* file, int clipboardMode) {
    const SettingsRecord& s = Settings;
    return WriteNumber(file, s.useCustomEditor) && WriteText(file, s.commandLineTemplate) &&
           WriteName(file, s.editorName) && WriteNumber(file, s.editorFilterIndex) &&
           WriteName(file, s.editorDir) && WriteName(file, s.mapperName) &&
           WriteNumber(file, s.mapperFilterIndex) && WriteName(file, s.mapperDir) &&
           WriteNumber(file, clipboardMode) && WriteName(file, s.targetName) &&
           WriteNumber(file, s.targetFilterIndex) && WriteName(file, s.targetDir) &&
           WriteNumber(file, s.windowLeft) && WriteNumber(file, s.windowTop) &&
           WriteNumber(file, MainWindowExtraWidth());
}

}  // namespace

void LoadSettings() {
    char path[composeBufferSize];
    PathBesideProgram(path, configFileName);
    char mode[readModeLength];
    ScopedFile file(OpenFileStream(path, Unscramble(ReadMode, mode)));
    if (file.Get() == nullptr) {
        ApplyDefaultSettings();
        return;
    }
    if (!ReadFields(file.Get())) {
        ShowErrorBox(IDS_ERROR_CAPTION, IDS_CONFIG_CORRUPT);
        ApplyDefaultSettings();
        SetTargetIsClipboard(false);
    }
}

void SaveSettings() {
    int clipboardMode = TargetIsClipboard() ? 1 : 0;
    char path[composeBufferSize];
    PathBesideProgram(path, configFileName);
    char mode[writeModeLength];
    std::FILE* file = OpenFileStream(path, Unscramble(WriteMode, mode));
    if (file == nullptr) {
        ShowErrorBox(IDS_ERROR_CAPTION, IDS_CONFIG_OPEN_FAILED);
        return;
    }
    // Unbuffered, so that a write that fails is found at its own field and the file ends
    // after the last complete one; the close is checked for the same reason.
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (!WriteFields(file, clipboardMode)) {
        ShowErrorBox(IDS_ERROR_CAPTION, IDS_CONFIG_OPEN_FAILED);
        CloseStream(file);
        return;
    }
    if (CloseStream(file) != 0) ShowErrorBox(IDS_ERROR_CAPTION, IDS_CONFIG_OPEN_FAILED);
}
