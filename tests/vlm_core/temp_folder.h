// Test helper: a fresh folder under /tmp, removed with everything in it at the end of the test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CTempFolder
{
public:
    CTempFolder()
    {
        char pattern[] = "/tmp/tollbeck_test_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~CTempFolder() { std::filesystem::remove_all(path); }

    // Writes a file below the folder, making its folders first; returns its full path.
    std::string Write(const std::string& relative, const std::string& bytes) const
    {
        const std::filesystem::path file = std::filesystem::path(path) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

    std::string Read(const std::string& relative) const
    {
        std::ifstream in(std::filesystem::path(path) / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string path;
};
