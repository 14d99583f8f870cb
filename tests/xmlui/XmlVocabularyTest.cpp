// The vocabulary: every number maps to its exact name and back; lookups never grow a table.
#include "xmlui/XmlVocabulary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
// The array position is the enum's number, so inserting or reordering a state shifts the names
// after it and fails here.
TEST(Vocabulary, TrayStateNames)
{
    const char* const names[] = {"Error",   "Attention", "NonCompliant", "Transition",
                                 "Neutral", "Trusted",   "Good",         "Paused"};
    for (int value = 0; value < 8; ++value)
    {
        EXPECT_EQ(TrayStateName(static_cast<TrayState>(value)), names[value]) << value;
    }
}

TEST(Vocabulary, TrayStatesAreOrderedByPriority)
{
    std::vector<TrayState> states;
    // Pushed from 7 down to 0, so the input differs from the expected order and the sort has work
    // to do.
    for (int value = 7; value >= 0; --value)
    {
        states.push_back(static_cast<TrayState>(value));
    }
    // A value outside the enum must still have a place in the order, after all the known states.
    states.push_back(static_cast<TrayState>(42));
    std::sort(states.begin(), states.end(), TrayStatePrecedes);
    // Priority is not the numeric order: Paused has the number 7 but ranks between Transition, 3,
    // and Neutral, 4.
    const std::vector<TrayState> expected = {
        TrayState::Error,      TrayState::Attention, TrayState::NonCompliant,
        TrayState::Transition, TrayState::Paused,    TrayState::Neutral,
        TrayState::Trusted,    TrayState::Good,      static_cast<TrayState>(42)};
    EXPECT_EQ(states, expected);
    // std::sort needs a strict order, in which nothing precedes itself; answering true for equal
    // states would make its behaviour undefined.
    EXPECT_FALSE(TrayStatePrecedes(TrayState::Good, TrayState::Good));
}

TEST(Vocabulary, NoticeTypeNamesSkipSix)
{
    const struct
    {
        NoticeType type;
        const char* name;
    } cases[] = {
        {NoticeType::Setup, "setup"},
        {NoticeType::Popup, "popup"},
        {NoticeType::Update, "update"},
        {NoticeType::Quit, "quit"},
        {NoticeType::ApiLog, "apilog"},
        {NoticeType::RefreshUi, "refresh_ui"},
        {NoticeType::NoNoticeType, ""},
        {NoticeType::RefreshApprovalWizardUi, "refresh_approval_wizard_ui"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(NoticeTypeName(c.type), c.name);
        // The empty name belongs to NoNoticeType in one direction only. Looking it up gives
        // nullopt, as checked below, so that entry is left out of the way back.
        if (*c.name != '\0')
        {
            EXPECT_EQ(NoticeTypeOfName(c.name), c.type) << c.name;
        }
    }
    // Case counts, and an unknown name gives nullopt, not NoNoticeType; the caller must handle the
    // missing value.
    EXPECT_EQ(NoticeTypeOfName("Quit"), std::nullopt);
    EXPECT_EQ(NoticeTypeOfName(""), std::nullopt);
    EXPECT_EQ(NoticeTypeOfName(nullptr), std::nullopt);
}

TEST(Vocabulary, ControlTypeNamesBothWays)
{
    const char* const names[] = {
        "label",         "button",      "autosizebutton", "checkbox",   "combobox", "popup",
        "textbox",       "passwordbox", "textarea",       "radiogroup", "menuitem", "traystate",
        "progressmeter", "closebutton", "outlinelistbox", "listbox",    "timer",    "webbrowser"};
    // Covers the numbers 0 to 17, each there and back, so two types sharing a name would fail.
    for (int value = 0; value < 18; ++value)
    {
        const auto type = static_cast<ControlType>(value);
        EXPECT_EQ(ControlTypeName(type), names[value]);
        EXPECT_EQ(ControlTypeOfName(names[value]), type) << names[value];
        EXPECT_TRUE(IsControlName(names[value]));
    }
    EXPECT_EQ(ControlTypeOfName("webbrowser"), ControlType::WebBrowser);
    // One name is the ending of the other, so a comparison of anything less than the whole name
    // could confuse them.
    EXPECT_NE(ControlTypeOfName("outlinelistbox"), ControlTypeOfName("listbox"));
    EXPECT_EQ(ControlTypeName(ControlType::NoControl), "");
}

// Differences of a single character are enough: a capital at either end, a trailing space, or a
// missing last letter. In contrast to notice types, an unknown control name gives an ordinary enum
// value, NoControl, and so does null.
TEST(Vocabulary, OtherNamesAreNoControls)
{
    const char* const others[] = {"Label",     "labeL", "row",    "wdguiNotice",
                                  "comboitem", "",      "label ", "labe"};
    for (const char* name : others)
    {
        EXPECT_EQ(ControlTypeOfName(name), ControlType::NoControl) << name;
        EXPECT_FALSE(IsControlName(name)) << name;
    }
    EXPECT_EQ(ControlTypeOfName(nullptr), ControlType::NoControl);
    EXPECT_FALSE(IsControlName(nullptr));
}

TEST(Vocabulary, EventAttributeNames)
{
    const char* const handlers[] = {"OnPress",  "OnSelect", "OnDoubleClick", "OnPressEnter", "OnOK",
                                    "OnCancel", "OnClose",  "OnError",       "OnBrowseEvent"};
    for (int value = 0; value < 9; ++value)
    {
        const auto event = static_cast<ControlEvent>(value);
        EXPECT_EQ(HandlerAttributeName(event), handlers[value]);
        // The list attribute is the handler attribute with ID added, so OnPress goes with
        // OnPressID.
        EXPECT_EQ(SubmitListAttributeName(event), std::string(handlers[value]) + "ID");
    }
}

// The tables are shared by every thread; a value outside a table must read as the empty name
// without touching them, however many threads ask at once.
TEST(Vocabulary, ValuesOutsideTheTablesGiveTheEmptyNameConcurrently)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    // Gives each thread its own range, 100 to 2099 for the first and 6100 to 8099
                    // for the last. No value is asked for twice by the same function, so a table
                    // that added missing entries would be written to by several threads at once.
                    const int outside = 100 + t * 2000 + i;
                    EXPECT_EQ(TrayStateName(static_cast<TrayState>(outside)), "");
                    EXPECT_EQ(NoticeTypeName(static_cast<NoticeType>(outside)), "");
                    // Negated, so numbers below the table are tried as well as those above it.
                    EXPECT_EQ(ControlTypeName(static_cast<ControlType>(-outside)), "");
                    EXPECT_EQ(HandlerAttributeName(static_cast<ControlEvent>(outside)), "");
                    // A known value is read in between, to show that it stays right while other
                    // threads ask for unknown ones.
                    EXPECT_EQ(TrayStateName(TrayState::Good), "Good");
                }
            });
    }
    for (std::thread& thread : threads)
    {
        // Each thread must be joined before the vector is destroyed, or the program ends in
        // std::terminate; the checks below also need the lookups to be finished.
        thread.join();
    }
    // Nothing was added: the names of 6 and 18 are still empty, the others unchanged.
    EXPECT_EQ(NoticeTypeName(NoticeType::NoNoticeType), "");
    // The control types end at 17, so 18 is the first number past the table.
    EXPECT_EQ(ControlTypeName(static_cast<ControlType>(18)), "");
    EXPECT_EQ(TrayStateName(TrayState::Error), "Error");
}
} // namespace
