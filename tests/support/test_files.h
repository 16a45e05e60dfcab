// Files for the tests: a scratch folder of one's own, and whole files in and out.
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

// `path` with each '/' replaced by the platform's separator.
std::string NativePath(std::string path);

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
