#include "Modules/Export/Convert/DXFileConverter.h"

#include "Modules/Export/PDF/DXSharePDFTool.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/FileUtil.h"
#include "Platform/Foundation/Sandbox.h"
#include "Platform/Network/ServiceSettings.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <chrono>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A file URL for the suite's profile option: every byte outside the
// unreserved set is percent-encoded, so no path can change the option.
std::string fileURL(const fs::path& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::atomic<unsigned> runCounter{0};

// ": <last non-empty line>" of a small log file, or nothing.
std::string lastLine(const fs::path& log) {
    std::ifstream in(log);
    std::string line, last;
    for (int n = 0; n < 10000 && std::getline(in, line); ++n)
        if (!line.empty()) last = line;
    if (last.size() > 300) last.resize(300);
    return last.empty() ? std::string() : ": " + last;
}

}  // namespace

std::string DXFileConverter::converterProgram() {
    if (auto v = pf::ServiceSettings::value("office_converter"); v && !v->empty()) return *v;
    return "soffice";
}

double DXFileConverter::timeLimitSeconds() {
    if (auto v = pf::ServiceSettings::value("office_convert_timeout")) {
        try {
            const double s = std::stod(*v);
            if (s > 0) return s;
        } catch (const std::exception&) {
        }
    }
    return kDefaultTimeLimitSeconds;
}

std::optional<std::string> DXFileConverter::convertNow(const fs::path& url, std::string* why) {
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        pf::consoleLine("error = " + reason);
        if (why) *why = reason;
        return std::nullopt;
    };
    std::error_code ec;
    const fs::path input = fs::absolute(url, ec).lexically_normal();
    if (ec || !fs::is_regular_file(input, ec)) return fail("no file at " + url.string());

    // Refused before the previous output of that name is removed.
    if (!pf::file::hasRoomToWrite(DXSharePDFTool::pdfFolderPath())) return fail("the disk is almost full");
    const std::string base = input.stem().string();
    const std::string fileName = base + kOutputSuffix;
    DXSharePDFTool::createPDFFolderIfNeeded();
    const fs::path target = DXSharePDFTool::pdfFolderPath() + "/" + fileName;
    fs::remove(target, ec);

    // A private folder per run holds the suite's profile (so runs never share
    // or lock one another's settings) and its fixed output folder.
    const fs::path work = pf::Sandbox::shared().tmp() / "office-convert" /
                          (std::to_string(::getpid()) + "-" + std::to_string(runCounter++));
    const fs::path profile = work / "profile", outDir = work / "out";
    fs::create_directories(profile, ec);
    fs::create_directories(outDir, ec);
    if (ec) return fail("cannot make the conversion folder: " + ec.message());
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code e;
            fs::remove_all(dir, e);
        }
    } cleanup{work};

    const std::string ext = input.extension().string();
    // Slides keep their own page size; the office suite picks the matching
    // export filter from the document's kind.
    const std::string format = (ext == ".ppt" || ext == ".pptx") ? "pdf:impress_pdf_Export" : "pdf";
    std::vector<std::string> args = {converterProgram(), "-env:UserInstallation=" + fileURL(profile),
                                     "--headless", "--norestore", "--nolockcheck",
                                     "--convert-to", format, "--outdir", outDir.string(), input.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so the time limit ends this child and the
    // helpers it starts, and nothing else.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // The suite's chatter stays out of our output; its error stream is kept
    // so a failure can say what went wrong.
    const fs::path errLog = work / "stderr.txt";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0].c_str(), &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) return fail("cannot start " + args[0] + ": " + std::strerror(spawned));

    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(timeLimitSeconds());
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return fail("lost the converter process");
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return fail("the conversion of " + input.filename().string() + " took longer than " +
                        std::to_string(int(timeLimitSeconds())) + " s and was stopped");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Helpers of the suite may outlive it in its group; end them too.
    ::kill(-pid, SIGKILL);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("the converter failed on " + input.filename().string() + lastLine(errLog));
    const fs::path produced = outDir / (base + ".pdf");
    if (!fs::is_regular_file(produced, ec))
        return fail("the converter wrote no PDF for " + input.filename().string() + lastLine(errLog));
    fs::rename(produced, target, ec);
    if (ec) {
        fs::copy_file(produced, target, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail("cannot move the PDF into place: " + ec.message());
    }
    return target.string();
}

void DXFileConverter::convertToPDF(const pf::URL& url,
                                   std::function<void(std::optional<std::string>)> completion) {
    pf::DispatchQueue::global(pf::DispatchQueue::QoS::Default)->async([url, completion = std::move(completion)] {
        std::optional<std::string> result;
        try {
            result = convertNow(url.filePath());
        } catch (const std::exception& e) {
            pf::consoleLine(std::string("error = ") + e.what());
        }
        pf::DispatchQueue::main()->async([completion, result] {
            if (completion) completion(result);
        });
    });
}
