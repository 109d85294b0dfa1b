// What a careless or hostile user may leave under the name of a file a
// reader expects: a FIFO nobody writes, a link to a device that never ends,
// a folder, and a regular file larger than the reader's bound. Each reader's
// tests make every one of them and check that the reader refuses it at once,
// names it with `problem` and leaves it as it is.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct HostileName {
    std::string name;
    std::function<void(const std::string& path)> make;
    std::string problem;
};

// `writeOversized` writes the file beyond the bound; `tooLarge` is how the
// reader names it ("is larger than N bytes").
inline std::vector<HostileName> HostileNames(std::function<void(const std::string& path)> writeOversized,
                                             const std::string& tooLarge) {
    const std::string notRegular = "is not a regular file";
    return {
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, notRegular},
        {"link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         notRegular},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }, notRegular},
        {"oversized file", std::move(writeOversized), tooLarge},
    };
}
