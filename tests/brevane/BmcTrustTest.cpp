// How a run through a BMC trusts its certificate: the pins file, a CA
// bundle and a pin given for the run, and the files refused because someone
// other than root could have written them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BmcTrust.h"

namespace fs = std::filesystem;

namespace {

const std::string kPinA = "sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY=";
const std::string kPinB = "sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
const char* const kPem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

class BmcTrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dirTemplate[] = "/tmp/brevane-trust.XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A file with that text, owner and mode.
    std::string File(const std::string& name, const std::string& text, uid_t owner = 0, mode_t mode = 0644)
    {
        const fs::path path = m_dir / name;
        fs::remove(path);
        std::ofstream(path) << text;
        EXPECT_EQ(chown(path.c_str(), owner, 0), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path.string();
    }

    fs::path m_dir;
};

// The pins file names each BMC exactly as -H gives it; a file someone other
// than root could have written, or one with a line that is no pin, refuses
// the run rather than trusting less or more than the administrator wrote.
TEST_F(BmcTrustTest, ThePinsFileGivesEachHostItsPinOrIsRefused)
{
    const std::string good = "# BMCs of rack 4\n\n10.0.0.9 " + kPinA + "\n10.0.0.9:8443 " + kPinB +
                             "\n  bmc-7.example  " + kPinB + "  \n";
    struct Case {
        const char* what;
        std::string text;  // null-like: no file when empty and missing set
        bool missing;
        uid_t owner;
        mode_t mode;
        std::string host;
        bool accepted;
        std::string pin;  // or, when refused, part of the reason
    } cases[] = {
        {"no pins file", "", true, 0, 0644, "10.0.0.9", true, ""},
        {"listed", good, false, 0, 0644, "10.0.0.9", true, kPinA},
        {"listed with its port", good, false, 0, 0600, "10.0.0.9:8443", true, kPinB},
        {"spaces around", good, false, 0, 0644, "bmc-7.example", true, kPinB},
        {"not listed", good, false, 0, 0644, "10.0.0.10", true, ""},
        {"only a prefix of a listed host", good, false, 0, 0644, "10.0.0", true, ""},
        {"owned by another user", good, false, 65534, 0644, "10.0.0.9", false, "belongs to user id 65534"},
        {"group may write", good, false, 0, 0664, "10.0.0.9", false, "other users may write it (mode 664)"},
        {"others may write", good, false, 0, 0646, "10.0.0.9", false, "other users may write it (mode 646)"},
        {"a line without its pin", "10.0.0.9\n", false, 0, 0644, "10.0.0.9", false, "line 1 is not 'HOST sha256//"},
        {"a line with a bad pin", "10.0.0.8 " + kPinA + "\n10.0.0.9 sha256//abc=\n", false, 0, 0644, "10.0.0.8",
         false, "line 2 is not"},
        {"a line with more", "10.0.0.9 " + kPinA + " x\n", false, 0, 0644, "10.0.0.9", false, "line 1 is not"},
        {"the host twice", "10.0.0.9 " + kPinA + "\n10.0.0.9 " + kPinB + "\n", false, 0, 0644, "10.0.0.9", false,
         "lists 10.0.0.9 twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            c.missing ? (m_dir / "no-such-pins").string() : File("bmc-pins", c.text, c.owner, c.mode);
        std::string pin = "unset";
        std::string why;
        EXPECT_EQ(PinOfHost(path, c.host, pin, why), c.accepted) << why;
        if (c.accepted) {
            EXPECT_EQ(pin, c.pin);
        } else {
            EXPECT_EQ(pin, "");
            EXPECT_NE(why.find(c.pin), std::string::npos) << why;
            EXPECT_EQ(why.rfind(path, 0), 0u) << "the reason names the file: " << why;
        }
    }
    std::string pin;
    std::string why;
    fs::create_directories(m_dir / "a-directory");
    EXPECT_FALSE(PinOfHost((m_dir / "a-directory").string(), "10.0.0.9", pin, why));
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
}

// What the run trusts: a pin or a CA for the run comes before the pins
// file; the CA reaches the tool as a private copy of what was checked.
TEST_F(BmcTrustTest, TheRunsChoiceComesFirstAndRefusesWhatOthersCouldWrite)
{
    const std::string pins = File("bmc-pins", "10.0.0.9 " + kPinB + "\n");
    const std::string goodCa = File("ca.pem", kPem);
    const std::string othersCa = File("others-ca.pem", kPem, 65534, 0644);
    const std::string writableCa = File("writable-ca.pem", kPem, 0, 0666);
    const std::string notPem = File("not.pem", "just words\n");
    struct Case {
        const char* what;
        std::string caFile;
        std::string pin;
        std::string host;
        bool accepted;
        std::vector<std::string> words;  // "<copy>" stands for the copy's path
        std::string why;
    } cases[] = {
        {"--bmc-pin", "", kPinA, "10.0.0.9", true, {"--bmc-pin", kPinA}, ""},
        {"--bmc-ca", goodCa, "", "10.0.0.9", true, {"--bmc-ca", "<copy>"}, ""},
        {"the pins file", "", "", "10.0.0.9", true, {"--bmc-pin", kPinB}, ""},
        {"a host the pins file does not list", "", "", "10.0.0.10", true, {}, ""},
        {"a CA of another user", othersCa, "", "10.0.0.9", false, {}, "refusing the CA file " + othersCa},
        {"a CA others may write", writableCa, "", "10.0.0.9", false, {}, "other users may write it"},
        {"a CA that is no PEM", notPem, "", "10.0.0.9", false, {}, "holds no PEM certificate"},
        {"a CA that is not there", (m_dir / "missing.pem").string(), "", "10.0.0.9", false, {}, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BrevaneOptions options;
        options.bmcIP = c.host;
        options.bmcCaFile = c.caFile;
        options.bmcPin = c.pin;
        const std::string copy = (m_dir / "work-ca.pem").string();
        fs::remove(copy);
        BmcTrust trust;
        std::string why;
        EXPECT_EQ(ChooseBmcTrust(options, pins, copy, trust, why), c.accepted) << why;
        std::vector<std::string> words = c.words;
        for (auto& word : words) {
            word = word == "<copy>" ? copy : word;
        }
        EXPECT_EQ(trust.toolWords, words);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        if (!c.caFile.empty() && c.accepted) {
            std::ifstream in(copy);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), kPem);
            struct stat st {};
            ASSERT_EQ(stat(copy.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        } else {
            EXPECT_FALSE(fs::exists(copy)) << "nothing is handed to the tool";
        }
    }
    // A pins file another user could write refuses even a host it lists.
    File("bmc-pins", "10.0.0.9 " + kPinB + "\n", 0, 0620);
    BrevaneOptions options;
    options.bmcIP = "10.0.0.9";
    BmcTrust trust;
    std::string why;
    EXPECT_FALSE(ChooseBmcTrust(options, pins, (m_dir / "work-ca.pem").string(), trust, why));
    EXPECT_EQ(why.rfind("refusing the BMC pins file " + pins, 0), 0u) << why;
    EXPECT_TRUE(trust.toolWords.empty());
}

}  // namespace
