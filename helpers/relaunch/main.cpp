// Relaunch PID PROGRAM [ARGUMENT...]
//
// Waits until the process PID has ended, then runs PROGRAM (an absolute path to an executable
// file) with the given arguments in its own place. No shell is involved. When the process is
// still running after a minute, nothing is started, so two copies never run side by side.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <chrono>
#include <unistd.h>

namespace {

// The state letter and start time of a process from /proc; false when there is no such process.
bool processInfo(pid_t pid, char* state, std::string* startTime)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    if (!f) return false;
    std::string line;
    std::getline(f, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    // Fields after the name: state is field 3, the start time field 22.
    for (int k = 3; k <= 22 && (rest >> field); ++k) {
        if (k == 3) *state = field.empty() ? '?' : field[0];
        if (k == 22) { *startTime = field; return true; }
    }
    return false;
}

// Whether the process that had this start time is still running (a zombie has ended).
bool running(pid_t pid, const std::string& startTime)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    char state = '?';
    std::string now;
    if (!processInfo(pid, &state, &now)) return ::kill(pid, 0) == 0 || errno == EPERM;
    if (state == 'Z' || state == 'X') return false;
    return now == startTime;   // a different start time: the number was given to a new process
}

bool parsePid(const char* text, pid_t* pid)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v <= 0 || v > 0x7fffffffL) return false;
    *pid = pid_t(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: Relaunch PID PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    pid_t pid = 0;
    if (!parsePid(argv[1], &pid)) {
        std::fprintf(stderr, "Relaunch: not a process id: %s\n", argv[1]);
        return 2;
    }
    const char* program = argv[2];
    struct stat st {};
    if (program[0] != '/' || ::stat(program, &st) != 0 || !S_ISREG(st.st_mode) || ::access(program, X_OK) != 0) {
        std::fprintf(stderr, "Relaunch: not an executable program: %s\n", program);
        return 2;
    }

    char state = '?';
    std::string startTime;
    if (processInfo(pid, &state, &startTime)) {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(60);
        while (running(pid, startTime)) {
            if (steady_clock::now() > deadline) {
                std::fprintf(stderr, "Relaunch: process %ld is still running\n", long(pid));
                return 1;
            }
            std::this_thread::sleep_for(milliseconds(100));
        }
    }

    ::execv(program, argv + 2);
    std::fprintf(stderr, "Relaunch: cannot start %s: %s\n", program, std::strerror(errno));
    return 1;
}
