/*
 * Gives the smoke tests code to call across a library boundary: a counter behind one mutex, a wide
 * text, an exception turned into a return code, and a lookup of the library's own folder.
 * AddFromThreads and Describe work through Add and Value, which take the lock. The folder lookup
 * asks the platform which module holds the address of SmokeLibraryFolder, and gives an empty path
 * when that fails.
 */
#include "tests/smoke/SmokeLibrary.h"

#include <stdexcept>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

CSmokeCounter::~CSmokeCounter() = default;

void CSmokeCounter::Add(int amount)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_value += amount;
}

int CSmokeCounter::Value() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_value;
}

void CSmokeCounter::AddFromThreads(int threads, int each)
{
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back(
            [this, each]
            {
                for (int i = 0; i < each; ++i)
                {
                    Add(1);
                }
            });
    }
    for (std::thread& worker : workers)
    {
        worker.join();
    }
}

std::string CSmokeCounter::Describe() const
{
    // Value takes the lock itself; holding m_lock here as well would lock a non-recursive mutex
    // twice.
    return "counter at " + std::to_string(Value());
}

std::filesystem::path SmokeLibraryFolder()
{
#if defined(_WIN32)
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&SmokeLibraryFolder), &self))
    {
        return {};
    }
    std::wstring name(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(self, name.data(), static_cast<DWORD>(name.size()));
    // A path that does not fit is cut and reported with the full buffer size, so a length equal to
    // the size counts as a failure.
    if (length == 0 || length >= name.size())
    {
        return {};
    }
    name.resize(length);
    return std::filesystem::path(name).parent_path();
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SmokeLibraryFolder), &info) == 0 ||
        info.dli_fname == nullptr)
    {
        return {};
    }
    return std::filesystem::absolute(info.dli_fname).parent_path();
#endif
}

std::wstring SmokeWideGreeting()
{
    return L"Gr\u00FC\u00DFe \U0001F600";
}

int SmokeThrowAndCatch(const std::string& what, std::string& caught)
{
    try
    {
        throw std::runtime_error(what);
    }
    catch (const std::runtime_error& error)
    {
        caught = error.what();
        return 1;
    }
    return 0;
}

extern "C" int QuorlinSmokeAnswer(void)
{
    return 42;
}
