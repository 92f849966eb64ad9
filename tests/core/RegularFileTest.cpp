// Picture files are opened only when they are regular files, without ever
// blocking on what is not.

#include "platform/core/Exception.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Stream.h"
#include "tests/support/ScopedFifo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder of its own holding one of each kind of name.
struct SpecialNames {
    fs::path folder = fs::temp_directory_path() / ("glintara-special-" + std::to_string(::getpid()));
    fs::path plain = folder / "plain.gif";
    fs::path empty = folder / "empty.gif";
    fs::path pipe = folder / "pipe.gif";
    fs::path socket = folder / "socket.gif";
    fs::path subfolder = folder / "folder.gif";
    fs::path missing = folder / "missing.gif";
    int socketFd = -1;

    SpecialNames()
    {
        fs::remove_all(folder);
        fs::create_directories(subfolder);
        std::ofstream(plain) << "GIF89a";
        std::ofstream{empty};
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket.string().copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "cannot make the socket " << socket;
    }
    ~SpecialNames()
    {
        ::close(socketFd);
        fs::remove_all(folder);
    }
};

} // namespace

TEST(RegularFile, OnlyRegularFilesOpenAndNothingBlocks)
{
    SpecialNames names;
    testfiles::ScopedFifo fifo(names.pipe);
    struct Case {
        fs::path path;
        bool opens;
    };
    const Case cases[] = {
        {names.plain, true},       {names.empty, true},  {names.pipe, false},     {names.socket, false},
        {names.subfolder, false},  {names.missing, false}, {"/dev/zero", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const int fd = OpenRegularFile(c.path.string());
        EXPECT_EQ(fd >= 0, c.opens);
        EXPECT_EQ(IsReadableRegularFile(c.path.string()), c.opens);
        if (fd < 0)
            continue;
        // Reads block again as usual, and the descriptor is not inherited.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ::close(fd);
    }
}

// The file stream behind every picture loader refuses them with its own
// error, naming the full path.
TEST(RegularFile, FileStreamRefusesWhatIsNotARegularFile)
{
    SpecialNames names;
    testfiles::ScopedFifo fifo(names.pipe);
    for (const fs::path& path : {names.pipe, names.socket, names.subfolder, fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        try {
            TFileStream stream(path.string(), FileMode::OpenRead);
            ADD_FAILURE() << "opened";
        } catch (const EFOpenError& error) {
            EXPECT_EQ(error.Message(), "Cannot open file " + path.string());
        }
    }
}
