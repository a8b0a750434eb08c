#pragma once
// A full disk for this process, without mounting anything: while a FileSizeLimit lives, no file can grow beyond
// `bytes` (writes past it fail with "File too large", as a write to a full disk fails), whoever writes it. The
// limit is the soft RLIMIT_FSIZE, so it can be lifted again without privileges; SIGXFSZ is ignored meanwhile.

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ok = ::getrlimit(RLIMIT_FSIZE, &old_limit) == 0;
        if (ok) {
            struct rlimit limit = old_limit;
            limit.rlim_cur = bytes;
            ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
    }
    ~FileSizeLimit()
    {
        if (ok)
            ::setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // The limit is in force (a test skips otherwise).
    bool active() const { return ok; }

private:
    struct rlimit old_limit{};
    void (*old_handler)(int) = SIG_DFL;
    bool ok = false;
};
