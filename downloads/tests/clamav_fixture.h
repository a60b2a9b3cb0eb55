#pragma once
// A private ClamAV signature database for tests: a hash signature of one file, so the real
// scanners give a real "FOUND" for that file and "OK" for everything else. Optionally a
// clamd of our own on a private socket, loading the same database.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "downloads/scanner.h"
#include "platform/crypto/sha256.h"

namespace vantrel::downloads {

inline constexpr const char* kClamscan = "/usr/bin/clamscan";
inline constexpr const char* kClamdscan = "/usr/bin/clamdscan";
inline constexpr const char* kClamd = "/usr/sbin/clamd";
inline constexpr const char* kTestSignatureName = "Vantrel.Test.Signature";

inline bool have_program(const char* path) { return ::access(path, X_OK) == 0; }

// Writes "<sha256>:<size>:Vantrel.Test.Signature" for `infected` into <folder>/db/test.hdb.
inline std::filesystem::path write_signature_database(const std::filesystem::path& folder,
                                                      const std::filesystem::path& infected) {
    const auto db = folder / "db";
    std::filesystem::create_directories(db);
    std::ofstream(db / "test.hdb") << crypto::sha256_file_hex(infected).value() << ':'
                                   << std::filesystem::file_size(infected) << ':' << kTestSignatureName << '\n';
    return db / "test.hdb";
}

// A clamd started by the test on a private socket; stopped by the destructor.
class PrivateClamd {
public:
    PrivateClamd(const std::filesystem::path& folder, const std::filesystem::path& database_dir) {
        config_ = folder / "clamd.conf";
        socket_ = folder / "clamd.sock";
        std::ofstream(config_) << "LocalSocket " << socket_.string() << "\nDatabaseDirectory " << database_dir.string()
                               << "\nForeground yes\nLogFile " << (folder / "clamd.log").string()
                               << "\nTemporaryDirectory " << folder.string() << "\n";
        pid_ = ::fork();
        if (pid_ == 0) {
            // Its log goes to the file above; keep the test's own output clean.
            const int null_fd = ::open("/dev/null", O_RDWR);
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            const std::string arg = "--config-file=" + config_.string();
            ::execl(kClamd, kClamd, arg.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // clamd opens its socket once the database is loaded.
        for (int i = 0; i < 300 && !std::filesystem::exists(socket_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~PrivateClamd() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    PrivateClamd(const PrivateClamd&) = delete;
    PrivateClamd& operator=(const PrivateClamd&) = delete;

    bool ready() const { return pid_ > 0 && std::filesystem::exists(socket_); }
    const std::filesystem::path& config() const { return config_; }

private:
    pid_t pid_ = -1;
    std::filesystem::path config_;
    std::filesystem::path socket_;
};

}  // namespace vantrel::downloads
