// The floor of a download on this machine: a minimal single-threaded HTTP/1.0
// client that reads the socket 1 MiB at a time and writes what it read to a
// file, nothing else. No client can do less per byte.
//
//   bench_floor_client PORT PATH FILE     (the server is on 127.0.0.1)
//
// Prints "peak_kib N" and "cpu_s S" (user and system time) for the process.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

static bool writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(std::atoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socketFd < 0 || ::connect(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 1;
    const std::string request = std::string("GET ") + argv[2] + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (!writeAll(socketFd, request.data(), request.size()))
        return 1;
    const int fileFd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fileFd < 0)
        return 1;

    std::vector<char> buffer(1 << 20);
    std::string head;
    bool inBody = false;
    for (;;) {
        const ssize_t n = ::read(socketFd, buffer.data(), buffer.size());
        if (n < 0)
            return 1;
        if (n == 0)
            break;
        if (inBody) {
            if (!writeAll(fileFd, buffer.data(), size_t(n)))
                return 1;
            continue;
        }
        head.append(buffer.data(), size_t(n));
        const size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos)
            continue;
        if (head.compare(0, 12, "HTTP/1.1 200") != 0 && head.compare(0, 12, "HTTP/1.0 200") != 0)
            return 1;
        inBody = true;
        if (!writeAll(fileFd, head.data() + end + 4, head.size() - end - 4))
            return 1;
    }
    ::close(fileFd);
    ::close(socketFd);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_kib %ld\ncpu_s %.3f\n", usage.ru_maxrss,
                double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                    + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
    return 0;
}
