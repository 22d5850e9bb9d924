// Output files written whole through a temporary name, or in place for special files.
#include "host/headless/output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/headless/exit_cleanup.h"
#include "host/options.h"

namespace octascope {

namespace {

// The part of a temporary name taken from the file's own name: short, so that a name near the
// file system's limit still has room for the suffix.
constexpr size_t temp_stem_length = 32;

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == path.npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == path.npos ? path : path.substr(slash + 1);
}

// The name at the end of a chain of symbolic links (the name itself if it is not a link).
std::string follow_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t n = readlink(path.c_str(), link.data(), PATH_MAX);
        if (n <= 0) break;
        const std::string to(link.data(), static_cast<size_t>(n));
        path = to.starts_with('/') ? to : folder_of(path) + "/" + to;
    }
    return path;
}

std::string absolute(const std::string& path) {
    if (path.starts_with('/')) return path;
    std::vector<char> cwd(PATH_MAX + 1);
    if (!getcwd(cwd.data(), cwd.size())) return path;
    return path == "." ? std::string(cwd.data()) : std::string(cwd.data()) + "/" + path;
}

// The descriptor a name such as /dev/stdout, /dev/fd/3 or /proc/self/fd/3 stands for, or -1.
int descriptor_named(std::string_view path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(prefix)) continue;
        path.remove_prefix(prefix.size());
        if (path.empty() || path.size() > 6) return -1;
        int fd = 0;
        for (char c : path) {
            if (c < '0' || c > '9') return -1;
            fd = fd * 10 + (c - '0');
        }
        return fd;
    }
    return -1;
}

// A socket cannot be opened by name: take the descriptor it stands for, or connect to it.
int open_socket(const std::string& path) {
    if (const int fd = descriptor_named(path); fd >= 0) return fcntl(fd, F_DUPFD_CLOEXEC, 3);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    auto refuse = [&](const char* reason) { error_ = shown_path() + ": " + reason; };
    if (path_ == "-") {
        is_stdout_ = in_place_ = true;
        struct stat st;
        if (fstat(STDOUT_FILENO, &st) != 0) {
            error_ = std::string("standard output: ") + std::strerror(errno);
            return;
        }
        device_ = st.st_dev;
        inode_ = st.st_ino;
        return;
    }
    const std::string leaf = leaf_of(path_);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        refuse("names a folder, not a file");
        return;
    }

    struct stat st;
    if (stat(path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            refuse(std::strerror(EISDIR));
            return;
        }
        exists_ = true;
        in_place_ = !S_ISREG(st.st_mode);
        mode_ = st.st_mode;
        owner_ = st.st_uid;
        group_ = st.st_gid;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        if (!in_place_) target_ = follow_links(path_);
        return;
    }
    if (errno != ENOENT) {
        refuse(std::strerror(errno));
        return;
    }
    // A new file, or a link that leads to none yet: the file is made where the chain ends.
    target_ = follow_links(path_);
    const std::string folder = folder_of(target_);
    if (stat(folder.c_str(), &st) != 0) {
        refuse(std::strerror(errno));
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        refuse(std::strerror(ENOTDIR));
        return;
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    leaf_ = leaf_of(target_);
}

std::string OutputFile::shown_path() const {
    return is_stdout_ ? "standard output" : shown_name(path_);
}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::same_file(const OutputFile& other) const {
    return device_ == other.device_ && inode_ == other.inode_ && leaf_ == other.leaf_;
}

bool OutputFile::open() {
    auto failed = [&] {
        error_ = shown_path() + ": " + std::strerror(errno);
        return false;
    };
    if (is_stdout_) {
        fd_ = STDOUT_FILENO;
        return true;
    }
    if (in_place_) {
        fd_ = S_ISSOCK(mode_) ? open_socket(path_)
                              : ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return fd_ >= 0 || failed();
    }
    std::string name = absolute(folder_of(target_)) + "/" +
                       leaf_of(target_).substr(0, temp_stem_length) + ".partial-XXXXXX";
    {
        const SignalsHeld held;  // registered as it is made, so that a signal removes it
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) return failed();
        temp_path_ = std::move(name);
        register_temp_file(temp_path_.c_str());
    }
    // mkstemp makes the file private: give it the old file's mode and owner, or a new file's mode.
    if (exists_) {
        if (fchown(fd_, owner_, group_) != 0) {
            // Only the owner's own files can be kept as they were; the new file is the caller's.
        }
        fchmod(fd_, mode_ & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    return true;
}

bool OutputFile::write(const void* data, size_t size) {
    if (fd_ < 0 || !error_.empty()) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            set_error(std::strerror(errno));
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void OutputFile::set_error(const std::string& reason) {
    if (error_.empty()) error_ = shown_path() + ": " + reason;
}

bool OutputFile::commit() {
    if (fd_ < 0 && error_.empty()) return false;
    if (!error_.empty()) {
        discard();
        return false;
    }
    if (is_stdout_) {
        fd_ = -1;
        return true;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        set_error(std::strerror(errno));
        discard();
        return false;
    }
    if (in_place_) return true;
    if (std::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        set_error(std::strerror(errno));
        discard();
        return false;
    }
    release_temp_file(temp_path_.c_str());
    temp_path_.clear();
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0 && !is_stdout_) close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) {
        unlink(temp_path_.c_str());
        release_temp_file(temp_path_.c_str());
        temp_path_.clear();
    }
}

}  // namespace octascope
