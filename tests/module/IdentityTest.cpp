// The identity queries and their buffer protocol, SupportsInterface, IsUIEnabled and the
// extension slots.
#include "tests/support/ModuleFixture.h"

#include <cstring>
#include <string>

namespace
{
using Query = int32_t (CVpnQuorlin::*)(char*, uint32_t*);

// One row per query. The member function pointer lets a single test body run against three
// methods; text is the expected answer without its terminating zero.
struct IdentityCase
{
    const char* name;
    Query query;
    const char* text;
};

// GoogleTest prints parameters with this operator; without it a failing row would show up as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const IdentityCase& c)
{
    return os << c.name;
}

class IdentityBufferTest : public ModuleFixture, public ::testing::WithParamInterface<IdentityCase>
{
protected:
    // The parentheses around the member access are required, since a call binds tighter than the
    // .* operator.
    int32_t Ask(char* buffer, uint32_t* size) { return (Module().*GetParam().query)(buffer, size); }
};

TEST_P(IdentityBufferTest, FollowsTheBufferProtocol)
{
    const std::string text = GetParam().text;
    // Sizes count the terminating zero: "VPN" has 3 characters and needs 4 bytes.
    const auto needed = static_cast<uint32_t>(text.size() + 1);

    // A null buffer is a size query. The 1234 claims more than enough room, yet the answer is
    // still "too small" and the value is overwritten with the needed size.
    uint32_t size = 1234;
    EXPECT_EQ(Ask(nullptr, &size), PRESENTATION_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed);

    // A real buffer with size 0 is treated the same way, and its one byte must stay untouched.
    size = 0;
    char none[1] = {'x'};
    EXPECT_EQ(Ask(none, &size), PRESENTATION_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(none[0], 'x');

    // One byte short is the boundary case: for "VPN" the 3 bytes would hold the letters but not
    // the terminator, so the call must refuse rather than truncate.
    std::string small(needed - 1, '#');
    size = needed - 1;
    EXPECT_EQ(Ask(&small[0], &size), PRESENTATION_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(small, std::string(needed - 1, '#')) << "nothing written into a small buffer";

    // Exactly enough room, terminator included, has to succeed; an off-by-one in the size check
    // would show here.
    std::string exact(needed, '#');
    size = needed;
    EXPECT_EQ(Ask(&exact[0], &size), PRESENTATION_OK);
    EXPECT_EQ(size, needed);
    EXPECT_STREQ(exact.c_str(), text.c_str());

    std::string large(needed + 20, '#');
    size = needed + 20;
    EXPECT_EQ(Ask(&large[0], &size), PRESENTATION_OK);
    EXPECT_EQ(size, needed + 20) << "the size is left alone on success";
    EXPECT_STREQ(large.c_str(), text.c_str());

    char buffer[64];
    // Without a size pointer there is nowhere to report the needed length, so this error comes
    // first, whether or not the buffer is null too.
    EXPECT_EQ(Ask(buffer, nullptr), PRESENTATION_NULL_POINTER);
    EXPECT_EQ(Ask(nullptr, nullptr), PRESENTATION_NULL_POINTER);
}

const IdentityCase kIdentityCases[] = {
    {"Identity", &CVpnQuorlin::GetIdentity, "com.tovrin.wendral.presentation.vpn"},
    {"Label", &CVpnQuorlin::GetLabel, "VPN"},
    {"DisplayVersion", &CVpnQuorlin::GetDisplayVersion, "5.1.20.333"},
};

INSTANTIATE_TEST_SUITE_P(Queries, IdentityBufferTest, ::testing::ValuesIn(kIdentityCases),
                         [](const ::testing::TestParamInfo<IdentityCase>& p)
                         { return std::string(p.param.name); });

class IdentityTest : public ModuleFixture
{
};

TEST_F(IdentityTest, DisplayVersionNeedsElevenBytes)
{
    uint32_t size = 0;
    EXPECT_EQ(Module().GetDisplayVersion(nullptr, &size), PRESENTATION_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 11u);
}

TEST_F(IdentityTest, SupportsBothInterfacesAtVersionOneOnly)
{
    // Name and version must both match exactly. Versions 0 and 2 sit on either side of the
    // accepted 1, the module's own identity is not an interface name, and a null name is answered
    // with false.
    struct
    {
        const char* name;
        uint32_t version;
        bool expected;
    } const cases[] = {
        {"com.tovrin.wendral.presentation", 1, true},
        {"c_com.tovrin.wendral.presentation", 1, true},
        {"com.tovrin.wendral.presentation", 2, false},
        {"c_com.tovrin.wendral.presentation", 2, false},
        {"com.tovrin.wendral.presentation", 0, false},
        {"com.tovrin.wendral.presentation.vpn", 1, false},
        {"Com.tovrin.wendral.presentation", 1, false},
        {"com.tovrin.wendral.presentation ", 1, false},
        {"", 1, false},
        {nullptr, 1, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Module().SupportsInterface(c.name, c.version), c.expected)
            << (c.name ? c.name : "(null)") << " v" << c.version;
    }
}

TEST_F(IdentityTest, ExtensionSlotsHaveFixedAnswers)
{
    EXPECT_FALSE(Module().ExtensionQuery());
    EXPECT_EQ(Module().ExtensionRequest(0, 0), PRESENTATION_NOT_SUPPORTED);
    EXPECT_EQ(Module().ExtensionRequest(7, 9), PRESENTATION_NOT_SUPPORTED);
    int data = 0;
    EXPECT_EQ(Module().ExtensionCall(&data), PRESENTATION_NOT_SUPPORTED);
    EXPECT_EQ(Module().ExtensionCall(nullptr), PRESENTATION_NULL_POINTER);
    // Through the contract's own slots, too.
    IPresentationPluginV3& contract = Module();
    EXPECT_FALSE(contract.ExtensionQuery());
    EXPECT_EQ(contract.ExtensionCall(nullptr), PRESENTATION_NULL_POINTER);
}

TEST_F(IdentityTest, UiIsEnabledWhileTheApiIsAvailable)
{
    EXPECT_FALSE(Module().IsUIEnabled()) << "no API object before Start";
    ASSERT_EQ(Start(), PRESENTATION_OK);
    EXPECT_TRUE(Module().IsUIEnabled());
    Sim().SetAvailable(false);
    EXPECT_FALSE(Module().IsUIEnabled());
    // Availability is restored before the stop, so the false below can come only from the API
    // object being gone and not from this flag.
    Sim().SetAvailable(true);
    StopAndWait();
    EXPECT_FALSE(Module().IsUIEnabled()) << "the API object went with the stop";
}

TEST_F(IdentityTest, QueriesNeedNoRegistration)
{
    char buffer[64];
    uint32_t size = sizeof(buffer);
    EXPECT_EQ(Module().GetIdentity(buffer, &size), PRESENTATION_OK);
    // The count of one also shows that a successful query leaves no record of its own.
    EXPECT_EQ(Logs().size(), 1u) << "only the construction record";
}
} // namespace
