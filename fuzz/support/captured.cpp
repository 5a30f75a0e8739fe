/*
 * Redirects file descriptor 1 into an anonymous in-memory file for as long as the object lives,
 * reads that file back on request, and on destruction puts the saved descriptor back as standard
 * output.
 */
#include "captured.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "check.hpp"

namespace fuzz {

CapturedStdout::CapturedStdout() {
    // Flushing first keeps text buffered before the capture began out of the memory file.
    std::fflush(stdout);
    m_saved = ::dup(1);
    m_file = ::memfd_create("captured-stdout", MFD_CLOEXEC);
    require(m_saved >= 0 && m_file >= 0 && ::dup2(m_file, 1) == 1, "standard output not taken");
}

CapturedStdout::~CapturedStdout() {
    std::fflush(stdout);
    ::dup2(m_saved, 1);
    ::close(m_saved);
    ::close(m_file);
}

std::string CapturedStdout::text() {
    std::fflush(stdout);
    struct stat st {};
    require(::fstat(m_file, &st) == 0, "captured output unreadable");
    std::string out(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        // pread reads from explicit offsets starting at zero, so the file offset shared with
        // descriptor 1 stays where stdout's next write expects it.
        ssize_t n = ::pread(m_file, out.data() + got, out.size() - got, static_cast<off_t>(got));
        require(n > 0, "captured output unreadable");
        got += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace fuzz
