// Reading a file whole: sized from the file itself (a large one into large pages), but
// right for files whose size the system does not know in advance, and for a buffer that
// held a longer file before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Files.h"
#include "TestSupport.h"

namespace tourview::test {
namespace {

TEST(ReadWholeFile, ReadsEveryByteWhateverTheBufferHeldBefore) {
    TempDir dir;
    std::string big(3 * 65536 + 7, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 % 251);
    std::string large(5u << 20, '\0');  // read into room with large pages
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 % 253);
    struct Case {
        const char* name;
        std::string contents;
    } cases[] = {{"empty", ""}, {"short", "a\nb"}, {"several chunks", big}, {"large", large}};
    std::string buffer(5 * 65536, 'x');  // a longer file's bytes, which must not linger
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(c.name, c.contents);
        ASSERT_EQ(ReadWholeFile(dir.File(c.name), buffer), FileRead::Ok);
        EXPECT_EQ(buffer, c.contents);
    }
    // A pipe's size is not known until its end: it is read on until then.
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        for (std::size_t at = 0; fd >= 0 && at < big.size();) {
            const ssize_t n = ::write(fd, big.data() + at, big.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    EXPECT_EQ(ReadWholeFile(fifo, buffer), FileRead::Ok);
    EXPECT_EQ(buffer, big);
    int status = 0;
    ::waitpid(writer, &status, 0);

    EXPECT_EQ(ReadWholeFile(dir.File("none"), buffer), FileRead::Missing);
    EXPECT_TRUE(buffer.empty());
    errno = 0;
    EXPECT_EQ(ReadWholeFile(dir.Path(), buffer), FileRead::Unreadable);  // a folder
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace tourview::test
