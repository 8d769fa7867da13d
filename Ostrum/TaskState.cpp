#include "TaskState.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

#include "SysRoot.h"

namespace {

// The state letter of /proc/.../stat: the field after the command name,
// which is in parentheses and may itself hold ')' and spaces. 0 when the
// file cannot be read.
char StateLetter(const std::string& statPath)
{
    std::ifstream in(statPath);
    if (!in.is_open()) {
        return 0;
    }
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) {
        return 0;
    }
    return text[close + 2];
}

bool Exited(char letter)
{
    return letter == 'Z' || letter == 'X' || letter == 'x';
}

}  // namespace

namespace TaskState {

State Of(int pid, int owner)
{
    const std::string ownerDir = SysRoot::Resolve("/proc/" + std::to_string(owner));
    if (pid != owner) {
        const char letter = StateLetter(ownerDir + "/task/" + std::to_string(pid) + "/stat");
        return letter == 0 ? State::Gone : Exited(letter) ? State::Ended : State::Running;
    }
    // The main thread first: when it runs, nothing more is read.
    const char main = StateLetter(ownerDir + "/stat");
    if (main == 0) {
        return State::Gone;
    }
    if (!Exited(main)) {
        return State::Running;
    }
    // A main thread that has exited leaves the process running while any
    // other thread does.
    DIR* dir = ::opendir((ownerDir + "/task").c_str());
    if (dir == nullptr) {
        return State::Ended;
    }
    State state = State::Ended;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') {
            continue;
        }
        const char letter = StateLetter(ownerDir + "/task/" + name + "/stat");
        if (letter != 0 && !Exited(letter)) {
            state = State::Running;
            break;
        }
    }
    ::closedir(dir);
    return state;
}

}  // namespace TaskState
