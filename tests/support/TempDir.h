/*
 * Makes a directory with mkdtemp under TMPDIR, or under /tmp when TMPDIR is unset or empty, and
 * throws if that fails. The destructor deletes the whole tree with nftw. Write, Read and Names let
 * a test put files there and check what is left.
 */
#ifndef QUENDAR_TEST_TEMPDIR_H
#define QUENDAR_TEST_TEMPDIR_H

// A private scratch directory, removed with everything in it when the
// object goes.

#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp fills in the trailing XXXXXX in place, so pattern then holds the created path.
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quendar-test-XXXXXX";
        if (::mkdtemp(&pattern[0]) == nullptr) {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        m_path = pattern;
    }
    // FTW_DEPTH removes children before their directory, so remove finds each directory empty.
    // FTW_PHYS leaves symlinks unfollowed.
    ~TempDir() { ::nftw(m_path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Sub(const std::string& relative) const { return m_path + "/" + relative; }

    // Writes a file (making its directories) and returns its full path.
    std::string Write(const std::string& relative, const std::string& content) const
    {
        const std::string path = Sub(relative);
        // The search starts past the base path's own slash, so only directories under it are made,
        // shallowest first.
        for (size_t pos = path.find('/', m_path.size() + 1); pos != std::string::npos;
             pos = path.find('/', pos + 1)) {
            ::mkdir(path.substr(0, pos).c_str(), 0755);
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        return path;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The names a directory holds, sorted ("." and ".." left out; none for
    // a directory that cannot be read).
    static std::vector<std::string> Names(const std::string& dir)
    {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir.c_str());
        // A null d ends the loop at once, giving an empty list.
        while (const dirent* entry = d != nullptr ? ::readdir(d) : nullptr) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        if (d != nullptr) {
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    // A nonzero result from remove makes nftw stop the walk early.
    static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

    std::string m_path;
};

#endif
