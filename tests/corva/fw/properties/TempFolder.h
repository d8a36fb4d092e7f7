/*
 * Gives a test a private folder under /tmp for the lifetime of one object, and reads and writes
 * whole files in binary mode so that bytes stay unchanged.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// A private folder for one test, removed afterwards.
struct TempFolder {
    TempFolder()
    {
        char pattern[] = "/tmp/props-test-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
        const char* made = mkdtemp(pattern);
        EXPECT_NE(nullptr, made);
        path = made ? made : "";
    }
    ~TempFolder()
    {
        if (!path.empty())
            std::system(("chmod -R u+w '" + path + "'; rm -rf '" + path + "'").c_str());
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
