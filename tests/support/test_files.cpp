#include "support/test_files.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

std::string NameOf(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace

std::filesystem::path PathOf(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

ScratchFolder::ScratchFolder() {
    // The count keeps the names of one process apart, and the folder is taken only where it
    // is made anew, so that test programs running side by side, which may read the same clock
    // and count alike, never share one.
    static int made = 0;
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    do {
        folder_ = std::filesystem::temp_directory_path() /
                  ("kestrova-test-" + std::to_string(stamp) + "-" + std::to_string(++made));
    } while (!std::filesystem::create_directory(folder_));
}

ScratchFolder::~ScratchFolder() {
    // Taking an error code keeps a failed removal from throwing out of the destructor, which would
    // end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string ScratchFolder::Directory() const {
    return NameOf(folder_) + static_cast<char>(std::filesystem::path::preferred_separator);
}

std::string ScratchFolder::Path(const std::string& name) const { return Directory() + name; }

std::vector<std::string> ScratchFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        names.push_back(NameOf(entry.path().filename()));
    }
    // A directory is listed in no particular order, so sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(PathOf(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream file(PathOf(path), std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators read each byte, whitespace included.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Where the preferred separator is a slash, the path comes back unchanged.
std::string NativePath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
    }
    return path;
}
