/*
 * Runs an ejabberd server for one test out of the fixture's own folder. The constructor makes the
 * spool folder and the joined certificate file, createAccount only collects names and passwords,
 * and launch writes the configuration and returns the command line with the line of output that
 * tells the server is up. The accounts reach the server as Erlang code in the -eval argument,
 * which is why they have to be collected before the start.
 */
#include "Testing/integration/xmpp/EjabberdFixture.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

constexpr const char* kErl = "/usr/bin/erl";
constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kPackageScript = "/usr/sbin/ejabberdctl";  // marks the package as installed
constexpr const char* kServerLibraries = "/usr/lib/x86_64-linux-gnu";  // the package's ERL_LIBS
constexpr const char* kPackageUser = "ejabberd";
// Printed by the last expression of bootScript and returned by launch, so it shows up only once
// the accounts are registered.
constexpr const char* kReadyLine = "fixture: ejabberd serves";

// An Erlang binary literal; the names and passwords here are the tests' own plain words.
std::string binary(const std::string& text) {
    // Quotes and backslashes get a backslash in front, so a"b becomes <<"a\"b"/utf8>>; other
    // characters pass unchanged.
    std::string out = "<<\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"/utf8>>";
}

}  // namespace

bool EjabberdFixture::available() {
    return peerprocess::fileExecutable(kErl) && peerprocess::fileExecutable(kPackageScript);
}

EjabberdFixture::EjabberdFixture(std::string domain)
    : XmppServerFixture("ejabberd", std::move(domain), {"ejabberd.out", "ejabberd.log"}) {
    const std::string& folder = directory();
    std::filesystem::create_directories(folder + "/spool");
    // The server reads its certificate and key from one file.
    {
        // The inner block closes the streams at its end, so server.pem is fully written before the
        // constructor returns.
        std::ifstream cert(certFile()), key(keyFile());
        std::ofstream both(folder + "/server.pem");
        both << cert.rdbuf() << key.rdbuf();
    }
}

void EjabberdFixture::createAccount(const std::string& user, const std::string& password) {
    // The list is read only when bootScript builds the start command; a name added later would
    // never reach the running server, hence the exception.
    if (running()) throw std::logic_error("ejabberd accounts are named before start()");
    accounts_.emplace_back(user, password);
}

std::string EjabberdFixture::bootScript() const {
    // Each step is an Erlang match: a result other than the one on the left raises badmatch, the
    // evaluation stops there and the ready line is not printed.
    std::string script = "{ok, _} = ejabberd:start(), ";
    for (const auto& [user, password] : accounts_) {
        script += "ok = ejabberd_auth:try_register(" + binary(user) + ", " + binary(domain()) + ", " +
                  binary(password) + "), ";
    }
    // The steps before are joined by commas; the full stop here ends the Erlang expression
    // sequence, and ~n is Erlang's newline.
    return script + "io:format(\"" + kReadyLine + "~n\").";
}

void EjabberdFixture::writeConfiguration() const {
    const std::string& folder = directory();
    std::ofstream config(folder + "/ejabberd.yml");
    // The listener is bound to loopback and insists on STARTTLS. Accounts and rosters go to
    // mnesia, whose folder is not set here but on the command line in launch.
    config << "hosts: [\"" << this->domain() << "\"]\n"
           << "loglevel: info\n"
           << "certfiles: [\"" << folder << "/server.pem\"]\n"
           << "ca_file: \"" << caFile() << "\"\n"
           << "listen:\n"
           << "  - port: " << port() << "\n    ip: \"127.0.0.1\"\n    module: ejabberd_c2s\n"
           << "    starttls_required: true\n"
           << "auth_method: internal\ndefault_db: mnesia\n"
           << "acl:\n  local:\n    user_regexp: \"\"\n"
           << "access_rules:\n  local:\n    allow: local\n"
           << "modules:\n"
           << "  mod_roster: {versioning: true}\n"
           << "  mod_privacy: {}\n"
           << "  mod_blocking: {}\n"
           << "  mod_disco: {}\n"
           << "  mod_ping: {}\n"
           << "  mod_offline: {}\n"
           << "  mod_muc:\n    host: \"" << roomDomain() << "\"\n    access_create: local\n"
           << "    access_persistent: local\n    history_size: 0\n";
}

XmppServerFixture::Launch EjabberdFixture::launch() {
    const std::string& folder = directory();
    writeConfiguration();  // names the port, which a second attempt may have changed
    std::vector<std::string> argv;
    // Never as root: as the package's user, who then owns the folder.
    if (geteuid() == 0) {
        const passwd* user = getpwnam(kPackageUser);
        if (!user) throw std::runtime_error(std::string("no user ") + kPackageUser);
        // This runs after writeConfiguration, so ejabberd.yml changes owner too. The iterator
        // yields what is inside the folder but not the folder itself, which gets its own chown
        // below.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (chown(entry.path().c_str(), user->pw_uid, user->pw_gid) != 0)
                throw std::runtime_error("cannot hand " + entry.path().string() + " to " + kPackageUser);
        if (chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + folder + " to " + kPackageUser);
        // setpriv switches the ids and then executes what follows the "--". It wants to be told
        // what happens to the supplementary groups when the group changes; clearing them drops
        // root's.
        argv = {kSetpriv, "--reuid=" + std::to_string(user->pw_uid), "--regid=" + std::to_string(user->pw_gid),
                "--clear-groups", "--"};
    }
    // env sets the variables and then executes erl in its own place. No shell is involved, so
    // bootScript travels as one argument without shell quoting. The inner quotes around the spool
    // path are needed because erl reads the value of an application parameter as an Erlang term. A
    // crash dump limit of 0 bytes keeps a crashing runtime from writing a dump.
    const std::vector<std::string> command = {
        "/usr/bin/env", "HOME=" + folder, "EJABBERD_CONFIG_PATH=" + folder + "/ejabberd.yml",
        "EJABBERD_LOG_PATH=" + folder + "/ejabberd.log", "EJABBERD_PID_PATH=" + folder + "/ejabberd.pid",
        "ERL_LIBS=" + std::string(kServerLibraries),
        "ERL_CRASH_DUMP=" + folder + "/erl_crash.dump", "ERL_CRASH_DUMP_BYTES=0",
        // No node name: the runtime starts without distribution, so no epmd and no cookie.
        kErl, "-noshell", "-noinput", "-mnesia", "dir", "\"" + folder + "/spool\"", "-eval", bootScript()};
    // Without root, argv is still empty here and the command runs directly as the current user.
    argv.insert(argv.end(), command.begin(), command.end());
    return {argv, kReadyLine};
}
