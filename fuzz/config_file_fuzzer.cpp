// The configuration loader on any bytes: they load, or they are reported as corrupt and the
// defaults are used; nothing else may happen. A file that loads saves what loads back the
// same, and, where it names nothing beyond ASCII, saves back to the same bytes (up to its last
// field; what follows it is dropped).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "common/paths.h"
#include "fakes/fake_window.h"
#include "window/config_file.h"
#include "window/settings.h"

namespace {

std::string ConfPath() {
    char path[300];
    PathBesideProgram(path, "conf");
    return path;
}

void WriteConf(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(ConfPath().c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
}

std::string ReadConf() {
    std::string bytes;
    std::FILE* file = std::fopen(ConfPath().c_str(), "rb");
    if (file == nullptr) std::abort();
    for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(file);
    return bytes;
}

// The fields as a file stores them: the texts up to their NULs.
bool SameSettings(const SettingsRecord& a, const SettingsRecord& b) {
    const char* const textsA[] = {a.commandLineTemplate, a.editorName, a.editorDir, a.mapperName,
                                  a.mapperDir,           a.targetName, a.targetDir};
    const char* const textsB[] = {b.commandLineTemplate, b.editorName, b.editorDir, b.mapperName,
                                  b.mapperDir,           b.targetName, b.targetDir};
    for (size_t k = 0; k < std::size(textsA); ++k) {
        if (std::strcmp(textsA[k], textsB[k]) != 0) return false;
    }
    return a.useCustomEditor == b.useCustomEditor && a.editorFilterIndex == b.editorFilterIndex &&
           a.mapperFilterIndex == b.mapperFilterIndex && a.targetFilterIndex == b.targetFilterIndex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteConf(data, size);
    ResetFakeWindow();
    // With a window of width 0 the move's width is the stored extra width itself.
    fakeWindow.width = 0;
    std::memset(&Settings, 0, sizeof Settings);
    LoadSettings();

    if (!fakeWindow.messageBoxes.empty()) {
        if (fakeWindow.messageBoxes.size() != 1 || !fakeWindow.moves.empty() ||
            fakeWindow.targetIsClipboard || std::strcmp(Settings.editorName, "notepad.exe") != 0) {
            std::abort();
        }
        return 0;
    }
    if (fakeWindow.moves.size() != 1) std::abort();
    // What the window's own move handling would record.
    Settings.windowLeft = fakeWindow.moves[0].left;
    Settings.windowTop = fakeWindow.moves[0].top;
    fakeWindow.extraWidth = fakeWindow.moves[0].width;
    std::string expected(reinterpret_cast<const char*>(data), size);
    SaveSettings();
    std::string saved = ReadConf();
    // What is saved loads back as the same settings and saves as the same bytes again.
    const SettingsRecord loaded = Settings;
    ResetFakeWindow();
    fakeWindow.width = 0;
    LoadSettings();
    if (!fakeWindow.messageBoxes.empty() || !SameSettings(loaded, Settings)) std::abort();
    fakeWindow.extraWidth = fakeWindow.moves[0].width;
    SaveSettings();
    if (ReadConf() != saved) std::abort();

    // A name beyond ASCII may be stored in another form: in the code page, marked as UTF-8,
    // or dropped where its UTF-8 does not fit. Without one the bytes are the ones loaded.
    for (size_t k = 0; k < size; ++k) {
        if (data[k] >= 0x80 || data[k] == '*') return 0;
    }
    if (saved.size() > expected.size()) std::abort();
    expected.resize(saved.size());
    // Any nonzero clipboard field is saved as 1.
    auto text = [](const char* field) { return std::strlen(field) + 1; };
    const size_t clipboardField = 4 + text(Settings.commandLineTemplate) +
                                  text(Settings.editorName) + 4 + text(Settings.editorDir) +
                                  text(Settings.mapperName) + 4 + text(Settings.mapperDir);
    expected.replace(
        clipboardField, 4,
        std::string(fakeWindow.targetIsClipboard ? "\1" : "\0", 1) + std::string(3, '\0'));
    if (saved != expected) std::abort();
    return 0;
}
