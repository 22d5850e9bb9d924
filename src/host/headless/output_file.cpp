#include "host/headless/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace octascope {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    std::vector<char> name(path_.begin(), path_.end());
    const char suffix[] = ".partial-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the terminating zero
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error_ = path_ + ": " + std::strerror(errno);
        return;
    }
    temp_path_ = name.data();
    // mkstemp makes the file private; give it the permissions a new file normally gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        error_ = path_ + ": " + std::strerror(errno);
        close(fd);
        unlink(temp_path_.c_str());
    }
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        unlink(temp_path_.c_str());
    }
}

bool OutputFile::write(const void* data, size_t size) {
    return file_ && std::fwrite(data, 1, size, file_) == size;
}

bool OutputFile::commit() {
    if (!file_) return false;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    int err = errno;
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    file_ = nullptr;
    if (ok && std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        error_ = path_ + ": " + std::strerror(err);
        unlink(temp_path_.c_str());
    }
    return ok;
}

}  // namespace octascope
