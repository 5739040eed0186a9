// A fresh folder for a test's files, under $TMPDIR (or the system's temporary
// folder), removed with everything in it when the test ends. Standard C++
// and POSIX only, so that every suite can use it, the platform's included.
#ifndef ZELARMT_TESTS_SUPPORT_SCRATCH_FOLDER_HPP
#define ZELARMT_TESTS_SUPPORT_SCRATCH_FOLDER_HPP

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

class ScratchFolder {
public:
    // Throws std::runtime_error when no folder can be made.
    ScratchFolder() {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) base = "/tmp";
        std::string pattern = (base / "zelarmt-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder.
    const std::string& path() const { return path_; }
    // The path of `name` in the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, sorted, without "." and "..".
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::string path_;
};

}  // namespace test_support

#endif
