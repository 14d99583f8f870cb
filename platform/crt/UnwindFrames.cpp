// The unwind records of a DLL whose C++ runtime is linked in statically (MinGW, DWARF-2
// unwinding), registered with that DLL's own unwinder.
//
// MinGW's start-up code registers a DLL's unwind records with the shared unwinder
// (libgcc_s_dw2-1.dll) whenever another module of the process has already loaded it, and
// with the DLL's static unwinder otherwise. A DLL that carries its own unwinder then finds
// no handler for an exception that it throws and catches itself, and the process ends.
// This file is linked first into every such DLL (cmake/StaticRuntime.cmake): the marker
// below opens the DLL's own part of the unwind section, and at load time the records from
// there on are registered with the static unwinder too, unless it already knows them.
// Loading runs under the loader's lock, on one thread; nothing here is shared later.
#if defined(_WIN32) && defined(__GNUC__) && !defined(__SEH__) && !defined(__USING_SJLJ_EXCEPTIONS__)

#include <cstdint>

extern "C"
{
    // The static unwinder's registry (libgcc_eh).
    void __register_frame_info(const void* begin, void* object);
    void* __deregister_frame_info(const void* begin);
    const void* _Unwind_Find_FDE(void* pc, void* bases);
}

namespace
{
// Zero bytes: the records of the objects linked after this one follow it.
__extension__ __attribute__((used, section(".eh_frame"), aligned(4)))
const char g_framesBegin[] = {};

class CStaticFrames
{
public:
    CStaticFrames()
    {
        // Any function of this DLL will do: this constructor has unwind records of its own.
        void* bases[3] = {};
        if (_Unwind_Find_FDE(ProbeAddress(), bases))
            return;
        __register_frame_info(g_framesBegin, m_object);
        m_registered = true;
    }
    ~CStaticFrames()
    {
        if (m_registered)
            __deregister_frame_info(g_framesBegin);
    }
    CStaticFrames(const CStaticFrames&) = delete;
    CStaticFrames& operator=(const CStaticFrames&) = delete;

private:
    static void* ProbeAddress();

    // The registry's bookkeeping for these records (libgcc's struct object: six words
    // today; room to spare).
    alignas(void*) unsigned char m_object[16 * sizeof(void*)] = {};
    bool m_registered = false;
};

__attribute__((noinline)) void* CStaticFrames::ProbeAddress()
{
    return __builtin_return_address(0);
}

// Before every other static object of the DLL: their constructors may throw and catch.
__attribute__((init_priority(101))) CStaticFrames g_staticFrames;
} // namespace

#endif
