// Schema sample check; see FuzzSchema.h.
#include "fuzz/FuzzSchema.h"

#include "fuzz/FuzzCheck.h"

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace quorlin_fuzz
{
namespace
{
// Filled by Collect while one document is validated. It has no lock, so validation must stay on a
// single thread.
std::string g_problem;

void Collect(void* /*context*/, xmlErrorPtr error)
{
    // One document can raise several errors, so messages are appended, not overwritten.
    if (error && error->message)
        g_problem += error->message;
}

xmlRelaxNGValidCtxtPtr Validator()
{
    static xmlRelaxNGValidCtxtPtr validator = []
    {
        xmlInitParser();
        xmlRelaxNGParserCtxtPtr parser = xmlRelaxNGNewParserCtxt(QUORLIN_FUZZ_SCHEMA);
        xmlRelaxNGPtr schema = parser ? xmlRelaxNGParse(parser) : nullptr;
        xmlRelaxNGFreeParserCtxt(parser);
        Check(schema != nullptr, "the wire schema does not load");
        // The context keeps using the schema, so the schema must not be freed here, unlike the
        // parser context.
        xmlRelaxNGValidCtxtPtr context = xmlRelaxNGNewValidCtxt(schema);
        xmlRelaxNGSetValidStructuredErrors(context, Collect, nullptr);
        return context;
    }();
    return validator;
}
} // namespace

namespace
{
std::mutex g_samplesLock;
std::vector<std::string> g_samples;
std::size_t g_seen = 0;

void Validate(const std::string& notice)
{
    xmlDocPtr doc = xmlReadMemory(notice.c_str(), static_cast<int>(notice.size()), "notice.xml",
                                  "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR);
    // Whether a notice is well-formed at all is a check of its own; this one judges the
    // vocabulary of those that are.
    if (!doc)
        return;
    // Collect only appends, so text left from an earlier notice would otherwise show up in this
    // report.
    g_problem.clear();
    // Zero means valid; a positive result (invalid) and a negative one (internal error) both fail
    // the run.
    const int rc = xmlRelaxNGValidateDoc(Validator(), doc);
    xmlFreeDoc(doc);
    if (rc != 0)
    {
        std::fprintf(stderr, "%s\nnotice: %s\n", g_problem.c_str(), notice.c_str());
        Fail("a notice of the module does not validate against docs/wire-format.rng");
    }
}
} // namespace

void SampleForSchema(const char* notice, std::size_t every)
{
    std::lock_guard<std::mutex> lock(g_samplesLock);
    // The count starts at 0, so with 16 the notices numbered 0, 16 and 32 are kept; `every` must
    // not be 0.
    if (g_seen++ % every == 0)
        g_samples.emplace_back(notice);
}

void CheckSamples()
{
    std::vector<std::string> samples;
    {
        // Swapping keeps the lock short: validation runs outside it, so a thread in
        // SampleForSchema does not wait for libxml2.
        std::lock_guard<std::mutex> lock(g_samplesLock);
        samples.swap(g_samples);
    }
    for (const std::string& notice : samples)
        Validate(notice);
}
} // namespace quorlin_fuzz
