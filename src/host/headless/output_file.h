// A file that appears whole or not at all: it is written under a temporary name in the same folder
// and renamed over its real name by commit(). Destroyed uncommitted, the temporary file goes.
#pragma once

#include <cstdio>
#include <string>

namespace octascope {

class OutputFile {
  public:
    // Creates the temporary file; ok() tells whether that worked and error() why not.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool ok() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    // The temporary file's name, for another program to write the contents to.
    const std::string& temp_path() const { return temp_path_; }
    std::FILE* stream() { return file_; }

    bool write(const void* data, size_t size);
    // Flushes, closes and renames; false (with error()) when any write or the rename failed.
    bool commit();

  private:
    void discard();

    std::string path_;
    std::string temp_path_;
    std::FILE* file_ = nullptr;
    std::string error_;
};

}  // namespace octascope
