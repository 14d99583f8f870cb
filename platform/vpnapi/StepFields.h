// CStepFields: the fields of one scenario step (or of an object inside one), read with
// their kinds checked. A field of the wrong kind, a number out of range or a text that is
// not UTF-8 throws StepError with a message naming the step and the field; Done() throws
// for fields that nobody asked for, so that a misspelt name is an error and not a silent
// default. The scenario runner catches StepError and turns it into an error record.
//
// Built into the stand-in (which reads a file of simulator steps itself) and into the
// reference host; each has its own copy.
//
// Lifetime: refers to the JSON object it was made from, which must outlive it.
// Threads: the thread that reads the step (host thread; the stand-in's script thread).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

struct StepError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class CStepFields
{
public:
    // `what` names the object in messages, e.g. `simulator step "state"`.
    CStepFields(const Json& object, std::string what);

    // A field that is read elsewhere (the step's own name).
    void Allow(const char* key) { m_used.insert(key); }
    // The field's value, null when it is absent.
    const Json* Get(const char* key);
    bool Has(const char* key) { return Get(key) != nullptr; }

    std::string Text(const char* key, const std::string& fallback = std::string());
    std::wstring Wide(const char* key, const std::string& fallback = std::string());
    std::int64_t Int(const char* key, std::int64_t fallback, std::int64_t low, std::int64_t high);
    int Int32(const char* key, int fallback);
    std::uint32_t Uint32(const char* key, std::uint32_t fallback);
    std::uint16_t Uint16(const char* key);
    bool Bool(const char* key, bool fallback);
    std::vector<std::wstring> WideList(const char* key);

    // A list whose entries are objects or null; `each` reads one object.
    template <typename T>
    std::vector<std::optional<T>> ObjectList(const char* key,
                                             const std::function<T(CStepFields&)>& each)
    {
        std::vector<std::optional<T>> out;
        const Json* v = Get(key);
        if (!v)
            return out;
        if (!v->is_array())
            throw StepError(Where(key) + " must be a list");
        for (const Json& item : *v)
        {
            if (item.is_null())
            {
                out.emplace_back(std::nullopt);
                continue;
            }
            CStepFields f(item, Where(key) + " entry");
            out.emplace_back(each(f));
            f.Done();
        }
        return out;
    }

    void Done() const;
    const std::string& What() const { return m_what; }

private:
    std::string Where(const char* key) const;
    std::string TextOf(const Json& v, const char* key) const;
    std::wstring WideOf(const std::string& text, const char* key) const;

    const Json& m_object;
    std::string m_what;
    std::set<std::string> m_used;
};
