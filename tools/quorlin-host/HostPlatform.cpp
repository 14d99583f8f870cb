// The operating-system side of the reference host; see HostPlatform.h.
#include "tools/quorlin-host/HostPlatform.h"

#include "platform/runtime/TextConv.h"

#include <optional>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <dlfcn.h>
#include <unistd.h>
#endif

// After Abandon the handle is null, and Close then unloads nothing.
CSharedLibrary::~CSharedLibrary()
{
    Close();
}

#if defined(_WIN32)

namespace
{
std::string LastErrorText(const char* what)
{
    // Gives for example "LoadLibrary failed (error 126)". The number is the calling thread's last
    // error, so it has to be read before another system call replaces it.
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}
} // namespace

bool CSharedLibrary::Open(const std::string& path)
{
    // Closing first means that a failed Open leaves no library open, not even the previous one.
    Close();
    const std::optional<std::wstring> wide = wendral::Utf8ToWide(path);
    if (!wide)
    {
        m_error = "the library path is not valid UTF-8";
        return false;
    }
    // The libraries that the plug-in imports are looked up in its own folder first.
    HMODULE module = LoadLibraryExW(wide->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
    {
        m_error = LastErrorText("LoadLibrary failed");
        return false;
    }
    m_handle = reinterpret_cast<void*>(module);
    m_error.clear();
    return true;
}

void CSharedLibrary::Close()
{
    // The handle is cleared below, so a second Close does not release the library twice.
    if (m_handle)
        FreeLibrary(reinterpret_cast<HMODULE>(m_handle));
    m_handle = nullptr;
}

CSharedLibrary::Function CSharedLibrary::Find(const char* name)
{
    if (!m_handle || !name)
    {
        m_error = "no library loaded";
        return nullptr;
    }
    FARPROC proc = GetProcAddress(reinterpret_cast<HMODULE>(m_handle), name);
    if (!proc)
    {
        m_error = LastErrorText((std::string("no export ") + name).c_str());
        return nullptr;
    }
    return reinterpret_cast<Function>(proc);
}

namespace hostplatform
{
std::string ExecutableFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;)
    {
        // A path that fits gives its length without the terminator, which is less than the buffer
        // size; a truncated one gives the full buffer size. Only n < size therefore proves that
        // the whole path arrived.
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::string();
        if (n < buffer.size())
        {
            std::wstring path(buffer.data(), n);
            const std::size_t slash = path.find_last_of(L"\\/");
            if (slash == std::wstring::npos)
                return std::string();
            return wendral::WideToUtf8(path.substr(0, slash)).value_or(std::string());
        }
        // The buffer doubles from 260 characters through 520 and 1040 up to 33280. That last size
        // is still tried, then the search gives up with an empty result.
        if (buffer.size() > 32768)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder + "\\" + name;
}

std::string SharedLibraryFileName(const std::string& baseName)
{
    return baseName + ".dll";
}

bool IsTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

void UseBinaryStdout()
{
    // Text already buffered is written out under the old mode; otherwise the switch would change
    // how it is translated.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}
} // namespace hostplatform

#else

bool CSharedLibrary::Open(const std::string& path)
{
    Close();
    // Clears an older message, so that the one read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
    // the library's symbols out of the lookup for libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        // dlerror may return null, and a std::string must not be assigned from a null pointer.
        const char* why = dlerror();
        m_error = why ? why : "dlopen failed";
        return false;
    }
    m_handle = handle;
    m_error.clear();
    return true;
}

void CSharedLibrary::Close()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

CSharedLibrary::Function CSharedLibrary::Find(const char* name)
{
    if (!m_handle || !name)
    {
        m_error = "no library loaded";
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(m_handle, name);
    if (!symbol)
    {
        const char* why = dlerror();
        m_error = why ? why : (std::string("no export ") + name);
        return nullptr;
    }
    // POSIX guarantees that a function's address survives the trip through void*.
    return reinterpret_cast<Function>(symbol);
}

namespace hostplatform
{
std::string ExecutableFolder()
{
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink writes no terminating zero, so the string below is built from the returned length
    // n.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return std::string();
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    // An executable directly in the root gives "/", because an empty string would mean that the
    // folder is unknown.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // Keeps the root folder from giving "//name".
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string SharedLibraryFileName(const std::string& baseName)
{
    return "lib" + baseName + ".so";
}

bool IsTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}

void UseBinaryStdout() {}
} // namespace hostplatform

#endif
