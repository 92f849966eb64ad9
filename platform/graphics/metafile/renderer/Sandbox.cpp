#include "platform/graphics/metafile/renderer/Sandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct FilterDeleter {
    void operator()(void* filter) const { seccomp_release(filter); }
};
using Filter = std::unique_ptr<void, FilterDeleter>;

// Reading and computing: memory, time, waiting, threads' own bookkeeping,
// and looking at files (their names, sizes, contents) without changing
// any.
constexpr int Allowed[] = {
    SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(close),
    SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(statx),
    SCMP_SYS(fstatfs), SCMP_SYS(statfs), SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2),
    SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(getdents64), SCMP_SYS(getcwd), SCMP_SYS(fcntl),
    SCMP_SYS(dup), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mprotect), SCMP_SYS(mremap), SCMP_SYS(madvise),
    SCMP_SYS(brk), SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sigaltstack),
    SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(restart_syscall),
    SCMP_SYS(getpid), SCMP_SYS(getppid), SCMP_SYS(getpgrp), SCMP_SYS(gettid), SCMP_SYS(getuid), SCMP_SYS(geteuid), SCMP_SYS(getgid), SCMP_SYS(getegid),
    SCMP_SYS(getrandom), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
    SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity),
    SCMP_SYS(getrusage), SCMP_SYS(sysinfo), SCMP_SYS(uname), SCMP_SYS(poll), SCMP_SYS(ppoll),
    SCMP_SYS(eventfd2), SCMP_SYS(exit), SCMP_SYS(exit_group),
};

bool Allow(void* filter, int call, std::initializer_list<scmp_arg_cmp> conditions = {})
{
    return seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, static_cast<unsigned>(conditions.size()),
                                  conditions.begin()) == 0;
}

// Calls that are allowed only in their harmless forms: opening to read,
// starting threads (not processes), signalling itself, naming a thread,
// reading its own limits and setting those each render sets (which no
// process can raise past their hard limits), asking whether a descriptor
// is a terminal.
bool AllowNarrowly(void* filter)
{
    constexpr scmp_datum_t Writing = O_ACCMODE | O_CREAT | O_TRUNC;
    const auto pid = static_cast<scmp_datum_t>(getpid());
    return Allow(filter, SCMP_SYS(openat), {SCMP_A2(SCMP_CMP_MASKED_EQ, Writing, 0)}) &&
           Allow(filter, SCMP_SYS(open), {SCMP_A1(SCMP_CMP_MASKED_EQ, Writing, 0)}) &&
           Allow(filter, SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)}) &&
           Allow(filter, SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, pid)}) &&
           Allow(filter, SCMP_SYS(kill), {SCMP_A0(SCMP_CMP_EQ, pid)}) &&
           Allow(filter, SCMP_SYS(prctl), {SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)}) &&
           Allow(filter, SCMP_SYS(prlimit64), {SCMP_A2(SCMP_CMP_EQ, 0)}) &&
           Allow(filter, SCMP_SYS(prlimit64), {SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A1(SCMP_CMP_EQ, RLIMIT_CPU)}) &&
           Allow(filter, SCMP_SYS(prlimit64), {SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A1(SCMP_CMP_EQ, RLIMIT_AS)}) &&
           Allow(filter, SCMP_SYS(ioctl), {SCMP_A1(SCMP_CMP_EQ, TCGETS)}) &&
           // Its arguments are out of the filter's reach: glibc falls back
           // to clone, which the filter can read.
           seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
}

} // namespace

namespace {

bool WriteFile(const char* path, const std::string& text)
{
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    return written;
}

// The process keeps its own user and group inside the namespace: files it
// makes there (the folders of its new root) need an owner the kernel can
// name.
bool MapOwnIds(uid_t user, gid_t group)
{
    return WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") &&
           WriteFile("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1");
}

} // namespace

bool EnterNamespaces()
{
    const uid_t user = geteuid();
    const gid_t group = getegid();
    return unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) == 0 && MapOwnIds(user, group);
}

namespace {

// Where the new root is put together: any folder that every system has.
constexpr const char* NewRoot = "/tmp";

// Makes the folder path, and the folders above it, under root.
bool MakeFolders(const std::string& root, const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = root + path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Shows the folder at its own path under the new root, read-only where
// the kernel lets the flags of the original be kept.
bool Keep(const std::string& folder)
{
    const std::string target = NewRoot + folder;
    if (folder.empty() || folder[0] != '/' || !MakeFolders(NewRoot, folder) ||
        mount(folder.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return false;
    constexpr unsigned long Locked = MS_NOSUID | MS_NODEV | MS_NOEXEC;
    struct statvfs flags {};
    if (statvfs(target.c_str(), &flags) == 0)
        mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | (flags.f_flag & Locked), nullptr);
    return true;
}

} // namespace

bool LeaveFileSystem(const std::vector<std::string>& kept)
{
    // Nothing done here reaches the system's own mounts.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", NewRoot, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0755") != 0)
        return false;
    for (const std::string& folder : kept)
        if (access(folder.c_str(), F_OK) == 0 && !Keep(folder))
            return false;
    // The new root replaces the old one, which is then let go of whole.
    if (chdir(NewRoot) != 0 || syscall(SYS_pivot_root, ".", ".") != 0 || umount2(".", MNT_DETACH) != 0 ||
        chdir("/") != 0)
        return false;
    mount(nullptr, "/", nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
    return true;
}

bool RestrictSystemCalls()
{
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    const Filter filter(seccomp_init(SCMP_ACT_KILL_PROCESS));
    if (!filter)
        return false;
    for (const int call : Allowed)
        if (!Allow(filter.get(), call))
            return false;
    return AllowNarrowly(filter.get()) && seccomp_load(filter.get()) == 0;
}
