// `quorlin-host serve`; see Serve.h.
#include "tools/quorlin-host/Serve.h"

#include "tools/quorlin-host/HostOptions.h"
#include "tools/quorlin-host/WebServer.h"
#include "tools/quorlin-host/WebSession.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the host until a signal asks it to stop. RunServe parses the arguments, makes the access
// token, starts the session and then the web server, and prints the address. After that it keeps
// running the session's pending work on its own thread until the handler sets g_stop. It returns 2
// for bad arguments, 1 when something cannot be started and 0 after an orderly end.
extern char** environ;

const char* const kServeUsage =
    "  quorlin-host serve [--port N] [--interface c|cpp] [--library PATH]\n"
    "                     [--profile demo|none] [--open]\n"
    "               the host with a page in the browser, on 127.0.0.1 (port 0 or none:\n"
    "               a free one); the demo profile plays the VPN client by itself;\n"
    "               --open starts the desktop's browser on a file only you can read\n";

namespace
{
// The type that a signal handler may write and ordinary code may read; volatile makes the loop
// look at it again on each pass.
volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStopSignal(int)
{
    g_stop = 1;
}

struct ServeArguments
{
    HostOptions options;
    int port = 0;
    bool demo = true;
    bool open = false;
};

bool Parse(const std::vector<std::string>& args, ServeArguments& out, std::string& problem)
{
    COptionReader r(args);
    while (r.Next())
    {
        const std::string& arg = r.Name();
        std::string v;
        if (ReadPluginOption(r, out.options))
            continue;
        if (arg == "--port")
        {
            if (!r.Value(v))
                break;
            char* end = nullptr;
            const long port = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || port < 0 || port > 65535)
                r.Fail("--port is a number from 0 to 65535");
            else
                out.port = static_cast<int>(port);
        }
        else if (arg == "--profile")
        {
            if (!r.Value(v))
                break;
            if (v != "demo" && v != "none")
                r.Fail("--profile is demo or none");
            out.demo = v == "demo";
        }
        else if (arg == "--open")
            out.open = true;
        else
            r.Unexpected();
    }
    problem = r.Problem();
    return problem.empty();
}

// What `--open` hands the desktop's browser launcher: a small page in a folder of its own
// that only this user can read, which carries the token and sends the browser on to the
// address with it. The token is never on a command line, where any user of the machine
// can read it; the file goes when the host ends.
class CLaunchPage
{
public:
    CLaunchPage() = default;
    CLaunchPage(const CLaunchPage&) = delete;
    CLaunchPage& operator=(const CLaunchPage&) = delete;
    ~CLaunchPage()
    {
        if (!m_file.empty())
            ::unlink(m_file.c_str());
        if (!m_folder.empty())
            ::rmdir(m_folder.c_str());
    }

    // Writes the page for `url`; false with `problem` when it cannot.
    bool Write(const std::string& url, std::string& problem)
    {
        const char* base = std::getenv("XDG_RUNTIME_DIR");
        if (!base || !*base)
            base = std::getenv("TMPDIR");
        std::string folder = std::string(base && *base ? base : "/tmp") + "/quorlin-host-XXXXXX";
        if (!::mkdtemp(folder.data())) // made readable by this user only
        {
            problem = "cannot make a folder for the page to open";
            return false;
        }
        m_folder = folder;
        const std::string file = folder + "/open.html";
        const int fd =
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            problem = "cannot write the page to open";
            return false;
        }
        m_file = file;
        const std::string page =
            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"refresh\" content=\"0;url=" +
            url +
            "\">\n"
            "<title>quorlin-host</title></head>\n<body><p><a href=\"" +
            url + "\">Open the VPN plug-in's page</a></p></body></html>\n";
        const bool written =
            ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
        ::close(fd);
        if (!written)
            problem = "cannot write the page to open";
        return written;
    }

    const std::string& File() const { return m_file; }

private:
    std::string m_folder;
    std::string m_file;
};

void CatchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A page that goes away while it is written to must not end the host.
    std::signal(SIGPIPE, SIG_IGN);
}

// The person's browser on `url`, through `launch`, started without a shell and not waited
// for: the host goes on serving while the launcher runs. Its process, reaped by
// ReapBrowser; 0 when none could be started (the person opens the address by hand).
pid_t OpenBrowser(CLaunchPage& launch, const std::string& url)
{
    std::string problem;
    if (!launch.Write(url, problem))
    {
        std::cerr << "quorlin-host: " << problem << "; open the address by hand\n";
        return 0;
    }
    pid_t pid = 0;
    std::string program = "xdg-open";
    std::string path = launch.File();
    char* argv[] = {program.data(), path.data(), nullptr};
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
    {
        std::cerr << "quorlin-host: cannot start xdg-open; open the address by hand\n";
        return 0;
    }
    return pid;
}

// True once the launcher (if any) has ended and been reaped.
bool ReapBrowser(pid_t pid)
{
    int status = 0;
    return pid <= 0 || waitpid(pid, &status, WNOHANG) != 0;
}
} // namespace

int RunServe(const std::vector<std::string>& args)
{
    ServeArguments a;
    std::string problem;
    if (!Parse(args, a, problem))
    {
        std::cerr << "quorlin-host: " << problem << "\nusage:\n" << kServeUsage;
        return 2;
    }
    const std::string token = CWebServer::RandomHex();
    if (token.empty())
    {
        std::cerr << "quorlin-host: no random numbers for the access token\n";
        return 1;
    }

    CatchStopSignals();
    {
        CWebSession session(a.options, a.demo);
        std::string error;
        if (!session.Begin(error))
        {
            std::cerr << "quorlin-host: the plug-in could not be started: " << error << "\n";
            return 1;
        }
        CWebServer server(session, token);
        if (!server.Bind(a.port, error))
        {
            std::cerr << "quorlin-host: " << error << "\n";
            return 1;
        }
        server.Start();
        const std::string url =
            "http://127.0.0.1:" + std::to_string(server.Port()) + "/?token=" + token;
        std::cout << "quorlin-host: serving the VPN plug-in on " << url << "\n"
                  << "quorlin-host: open that address in a browser; Ctrl-C ends the host\n";
        std::cout.flush();
        CLaunchPage launch;
        pid_t launcher = a.open ? OpenBrowser(launch, url) : 0;
        while (!g_stop)
        {
            session.RunPending(std::chrono::milliseconds(50));
            if (ReapBrowser(launcher))
                launcher = 0;
        }
        std::cout << "quorlin-host: stopping the plug-in\n";
        std::cout.flush();
        // The page connections end first, then the plug-in goes down.
        session.End();
        server.Stop();
    }
    std::cout << "quorlin-host: done\n";
    return 0;
}
