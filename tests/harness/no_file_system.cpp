// The POSIX calls GoogleTest names for its file and directory helpers, for a board that has no file system. The
// unit tests never reach them; each fails with ENOSYS, as a call the system lacks does.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>

extern "C" {

int stat(const char* /*path*/, struct stat* /*status*/)
{
    errno = ENOSYS;
    return -1;
}

int mkdir(const char* /*path*/, mode_t /*mode*/)
{
    errno = ENOSYS;
    return -1;
}

char* getcwd(char* /*buffer*/, std::size_t /*size*/)
{
    errno = ENOSYS;
    return nullptr;
}

} // extern "C"
