// The password typed at a terminal: the prompt is shown, what is typed is
// not, and the terminal echoes again afterwards, whatever was typed.
// A pseudo-terminal stands in for the user's terminal: the test types on
// its master side and reads there what the screen would show.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "PasswordPrompt.h"

namespace {

class Terminal {
public:
    Terminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
            m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY);
        }
    }
    ~Terminal()
    {
        if (m_slave >= 0) {
            ::close(m_slave);
        }
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    bool Open() const { return m_slave >= 0; }
    int Slave() const { return m_slave; }
    bool Echoes() const
    {
        struct termios now {};
        return tcgetattr(m_slave, &now) == 0 && (now.c_lflag & ECHO) != 0;
    }
    void Type(const std::string& keys) { ASSERT_EQ(::write(m_master, keys.data(), keys.size()), (ssize_t)keys.size()); }
    // What the screen shows until `until` appears (or, with an empty
    // `until`, until nothing more comes), with a deadline so that a fault
    // fails the test instead of hanging it.
    std::string Screen(const std::string& until)
    {
        for (;;) {
            if (!until.empty() && m_screen.find(until) != std::string::npos) {
                break;
            }
            struct pollfd ready = {m_master, POLLIN, 0};
            if (::poll(&ready, 1, until.empty() ? 200 : 10000) <= 0) {
                break;
            }
            char buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            m_screen.append(buffer, static_cast<size_t>(n));
        }
        return m_screen;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_screen;
};

const std::string kPrompt = "BMC password of admin at 10.0.0.42: ";

TEST(PasswordPrompt, TypedAtATerminalIsNotShownAndTheEchoComesBack)
{
    struct Case {
        std::string typed;
        bool accepted;
        std::string password;  // what was read
        std::string hidden;    // what must not reach the screen
    } cases[] = {
        {"s3cr et\n", true, "s3cr et", "s3cr et"},
        {"s3cret\r", true, "s3cret", "s3cret"},  // the terminal turns Enter into a line end
        {"\n", false, "", ""},
        {"\x04", false, "", ""},  // ^D: the input ends with nothing typed
        {"abcdefghij\n", true, "abcdefghij", "abcdefghij"},
        {"abcdefghijk\n", false, "", "abcdefghijk"},  // one byte too long
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Terminal terminal;
        ASSERT_TRUE(terminal.Open());
        ASSERT_TRUE(terminal.Echoes());
        std::string line = "left over";
        bool accepted = false;
        std::thread reader([&] { accepted = ReadHiddenLine(terminal.Slave(), terminal.Slave(), kPrompt, 10, line); });
        // Typed only once the prompt shows, as a user would.
        const std::string before = terminal.Screen(kPrompt);
        terminal.Type(c.typed);
        reader.join();
        const std::string screen = terminal.Screen("");
        EXPECT_EQ(before.find(kPrompt), 0u) << before;
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(line, c.password);
        if (!c.hidden.empty()) {
            EXPECT_EQ(screen.find(c.hidden), std::string::npos) << screen;
        }
        EXPECT_TRUE(terminal.Echoes());
    }
}

TEST(PasswordPrompt, NotATerminal)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string line;
    EXPECT_FALSE(ReadHiddenLine(fds[0], fds[1], kPrompt, 10, line));
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
