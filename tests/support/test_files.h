// Files for the tests: a scratch folder of one's own, and whole files in and out. Every path
// here is UTF-8, as the programs keep names, also on Windows, where a name outside the code
// page would otherwise reach the file calls as a look-alike.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A new, empty folder, removed with everything in it when the test ends.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's path with its trailing separator, as the settings keep directories.
    std::string Directory() const;
    std::string Path(const std::string& name) const;
    // The names of the files in the folder, sorted.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path folder_;
};

// A u8"" literal as the string that the tests keep names in.
inline std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The UTF-8 path `path` as the file system library takes it.
std::filesystem::path PathOf(const std::string& path);

// `path` with each '/' replaced by the platform's separator.
std::string NativePath(std::string path);

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
