#include "RunDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MachineContextJson.h"
#include "PrintableText.h"

namespace {

const char kDocumentName[] = "perf_info.json";

// Closes a descriptor when the reading is over, whichever way it ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

bool ReadBounded(int fd, uint64_t cap, std::string& text)
{
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > cap) {
            errno = EFBIG;
            return false;
        }
    }
}

}  // namespace

bool LoadRunDocument(const std::string& directory, RunDocument& run, std::string& error)
{
    run = RunDocument();
    run.directory = directory;
    const std::string shown = PrintableText(directory);
    Descriptor dir;
    dir.fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0) {
        error = shown + ": not a run directory of Ostrum (" + std::strerror(errno) +
                "); give the results directories that hold perf_info.json";
        return false;
    }
    Descriptor file;
    file.fd = ::openat(dir.fd, kDocumentName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        const int cause = errno;
        error = shown + "/" + kDocumentName + ": " +
                (cause == ELOOP ? std::string("is a symbolic link, which is not followed")
                                : std::string("cannot be read: ") + std::strerror(cause)) +
                "; a run directory of Ostrum holds its own perf_info.json";
        return false;
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = shown + "/" + kDocumentName + ": not a regular file; a run directory of Ostrum holds its own perf_info.json";
        return false;
    }
    if (static_cast<uint64_t>(status.st_size) > kRunDocumentCap) {
        error = shown + "/" + kDocumentName + ": larger than " + std::to_string(kRunDocumentCap >> 20) +
                " MiB, more than any run of Ostrum writes";
        return false;
    }
    std::string text;
    if (!ReadBounded(file.fd, kRunDocumentCap, text)) {
        error = shown + "/" + kDocumentName + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    run.document = nlohmann::ordered_json::parse(text, nullptr, false);
    const auto& doc = run.document;
    const bool isRun = doc.is_object() && doc.contains("tool") && doc["tool"].is_object() &&
                       doc["tool"].value("name", nlohmann::ordered_json()) == "ostrum" &&
                       doc.contains("schema_version") && doc["schema_version"].is_number_integer() &&
                       doc.contains("periods") && doc["periods"].is_array();
    if (!isRun) {
        error = shown + "/" + kDocumentName + ": not the data file of an Ostrum run (a JSON document of tool ostrum with "
                "schema_version and periods)";
        return false;
    }
    if (!doc.contains("context") || doc["context"].is_null()) {
        run.contextProblem = "records no machine context";
    } else {
        std::string problem;
        run.context = MachineContextFromJson(doc["context"], problem);
        if (!run.context) {
            run.contextProblem = "its machine context does not read: " + problem;
        }
    }
    return true;
}
