// An output of a headless run. A regular file (or a new one) appears whole or not at all: it is
// written under a short temporary name in its folder and renamed over the file by commit(), with
// the old file's mode and owner; a name that is a symbolic link keeps the link and changes the
// file it leads to. Anything else that exists (a device, a FIFO, a socket, a pipe behind
// /dev/stdout) and "-", standard output, are written in place. Destroyed uncommitted, or ended by
// a signal, the temporary file goes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace octascope {

class OutputFile {
  public:
    // Checks the name without creating anything: ok() tells whether it can be an output (not a
    // folder, not a name ending in a slash, its folder there) and error() why not.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    // The name as a message shows it (escaped where it would act on a terminal), or "standard
    // output" for "-".
    std::string shown_path() const;
    bool in_place() const { return in_place_; }
    // Whether two outputs would write the same file, however the names are spelt.
    bool same_file(const OutputFile& other) const;

    // Creates the temporary file or opens the file in place; false with error() when it cannot.
    bool open();
    // The open file's descriptor, for another program to write the contents to.
    int fd() const { return fd_; }
    // The temporary file's name as an absolute path; empty when written in place.
    const std::string& temp_path() const { return temp_path_; }

    // False (with error()) when a write failed, then and at every later write.
    bool write(const void* data, size_t size);
    // Closes and puts the file in place; false with error() when any write, the close or the
    // rename failed.
    bool commit();
    // Records a failure met elsewhere (by the program writing through fd()).
    void set_error(const std::string& reason);

  private:
    void discard();

    std::string path_;
    std::string target_;  // the name that is replaced: the path, or the file its links lead to
    std::string temp_path_;
    std::string error_;
    bool in_place_ = false;
    bool exists_ = false;
    bool is_stdout_ = false;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    dev_t device_ = 0;  // the file's, or for a new file its folder's
    ino_t inode_ = 0;
    std::string leaf_;  // for a new file, its name in that folder
    int fd_ = -1;
};

}  // namespace octascope
