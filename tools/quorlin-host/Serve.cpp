// `quorlin-host serve`; see Serve.h.
#include "tools/quorlin-host/Serve.h"

#include "tools/quorlin-host/HostOptions.h"
#include "tools/quorlin-host/WebServer.h"
#include "tools/quorlin-host/WebSession.h"

#include <csignal>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

const char* const kServeUsage =
    "  quorlin-host serve [--port N] [--interface c|cpp] [--library PATH]\n"
    "                     [--profile demo|none] [--open]\n"
    "               the host with a page in the browser, on 127.0.0.1 (port 0 or none:\n"
    "               a free one); the demo profile plays the VPN client by itself\n";

namespace
{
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

// The person's browser, started without a shell (the address is not a command).
void OpenBrowser(const std::string& url)
{
    pid_t pid = 0;
    std::string program = "xdg-open";
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
    {
        std::cerr << "quorlin-host: cannot start xdg-open; open the address by hand\n";
        return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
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

    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A page that goes away while it is written to must not end the host.
    std::signal(SIGPIPE, SIG_IGN);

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
        if (a.open)
            OpenBrowser(url);
        while (!g_stop)
            session.RunPending(std::chrono::milliseconds(50));
        std::cout << "quorlin-host: stopping the plug-in\n";
        std::cout.flush();
        // The page connections end first, then the plug-in goes down.
        session.End();
        server.Stop();
    }
    std::cout << "quorlin-host: done\n";
    return 0;
}
