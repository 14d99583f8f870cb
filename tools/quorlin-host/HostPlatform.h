// What the reference host needs of the operating system, behind one header: loading a
// shared library by path at run time (dlopen elsewhere, LoadLibrary on Windows), finding
// the folder of the running executable, telling a terminal from a file or pipe, and
// writing standard output byte for byte.
//
// Ownership: a CSharedLibrary owns the library it loaded and unloads it when it is closed
// or destroyed; functions taken from it are valid only while it stays loaded.
// Threads: any thread; one thread at a time per CSharedLibrary object.
#pragma once

#include <cstdio>
#include <string>

class CSharedLibrary
{
public:
    // The type that every exported function is taken as; cast it to the real type.
    using Function = void (*)();

    CSharedLibrary() = default;
    ~CSharedLibrary();
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    // Loads the library at `path` (UTF-8). False, with Error() telling why, when it
    // cannot be loaded. A library already open is closed first.
    bool Open(const std::string& path);
    void Close();
    // Forgets the library without unloading it (it stays loaded until the process ends).
    void Abandon() { m_handle = nullptr; }
    bool IsOpen() const { return m_handle != nullptr; }
    // The exported function `name`, or null (Error() then tells why).
    Function Find(const char* name);
    const std::string& Error() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

namespace hostplatform
{
// The folder of the running executable, UTF-8, without a trailing separator; "" when the
// system does not tell.
std::string ExecutableFolder();
// `folder` and `name` joined with the platform's separator ("" folder: `name` alone).
std::string JoinPath(const std::string& folder, const std::string& name);
// The file name of a shared library called `baseName`: "NAME.dll" on Windows,
// "libNAME.so" elsewhere.
std::string SharedLibraryFileName(const std::string& baseName);
// True when `stream` is an interactive terminal (control codes are then welcome).
bool IsTerminal(std::FILE* stream);
// Standard output without line-end translation, so that transcripts are the same bytes on
// every platform.
void UseBinaryStdout();
} // namespace hostplatform
