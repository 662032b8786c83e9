/*
 * Replaces a program file by building the new one beside it and renaming it into place.
 * install_program() copies and syncs the package into a temporary file, links the current program
 * to its ".old" name, then swaps. finish_program_install() later removes that second name.
 */
#include "api/program_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace orvane::host {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller and leaves -1, so the destructor does not close it a second
  // time.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Reads errno at the moment of the call, so it belongs directly after the system call that failed.
std::unexpected<std::string> failure(std::string what) {
  return std::unexpected("The update was not installed: " + what + " (" + std::strerror(errno) +
                         ").");
}

std::expected<void, std::string> copy_synced(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure("could not read the package");
    if (n == 0) break;
    // write() may take fewer bytes than asked: if 40,000 of 65,536 are written, the next round
    // starts at offset 40,000.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return failure("could not write the new program");
      done += w;
    }
  }
  if (::fchmod(to, 0755) != 0) return failure("could not make the new program executable");
  // Synced before the rename, or a power loss could leave the program's name on a file whose data
  // never reached the disk.
  if (::fsync(to) != 0) return failure("could not sync the new program");
  return {};
}

}  // namespace

std::filesystem::path previous_program(const std::filesystem::path& program) {
  auto old = program;
  old += ".old";
  return old;
}

std::expected<void, std::string> install_program(const std::filesystem::path& package,
                                                 const std::filesystem::path& program) {
  const auto dir = program.parent_path();
  Fd source(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return failure("could not open the package");
  // In the program's own folder because rename() cannot cross file systems. mkostemp replaces the
  // X's in this string, so afterwards it holds the real name.
  std::string temp = (dir / ("." + program.filename().string() + ".new-XXXXXX")).string();
  Fd target(::mkostemp(temp.data(), O_CLOEXEC));
  if (target.get() < 0) return failure("the program folder is not writable");
  auto copied = copy_synced(source.get(), target.get());
  if (!copied) {
    ::unlink(temp.c_str());
    return copied;
  }
  // Closed by hand because some file systems report a write error only at close.
  if (::close(target.release()) != 0) {
    ::unlink(temp.c_str());
    return failure("could not write the new program");
  }
  // Keep the running program under a second name until the new one has started once.
  const auto old = previous_program(program);
  ::unlink(old.c_str());
  // A hard link adds a name to the same file, so the program stays in place throughout. ENOENT is
  // accepted for a first install, where there is nothing to keep.
  if (::link(program.c_str(), old.c_str()) != 0 && errno != ENOENT) {
    ::unlink(temp.c_str());
    return failure("could not keep the current program");
  }
  if (::rename(temp.c_str(), program.c_str()) != 0) {
    ::unlink(temp.c_str());
    return failure("could not put the new program in place");
  }
  // Makes the rename itself durable. The swap is already done, so a failure here is not reported.
  Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return {};
}

void finish_program_install(const std::filesystem::path& program) {
  std::error_code ignored;
  // A missing ".old" is no error, and the error_code form does not throw on other failures.
  std::filesystem::remove(previous_program(program), ignored);
}

}  // namespace orvane::host
