// Updates of the browser page by difference, without a plug-in: for each notice the patches
// name only what it changed, and the view they patch equals the whole view built anew (the
// secret rules included).
#include "tools/quorlin-host/ScreenPatch.h"
#include "tests/scenarios/NoticeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string Routes(int count)
{
    std::string rows;
    for (int i = 0; i < count; ++i)
        rows += "<listrow id=\"r" + std::to_string(i) + "\"><listrowcolumn label=\"10.0.0." +
                std::to_string(i) + "\"/></listrow>";
    return "<outlinelistbox id=\"routes_outlinelistbox\" updaterows=\"true\">"
           "<listgroup id=\"g\"><listrowcolumn label=\"Secured Routes\"/>" +
           rows + "</listgroup></outlinelistbox>";
}

const DecryptFunction kDecrypt = [](const std::string& p) { return "clear(" + p + ")"; };

// "op" and "id" of each patch, as "op id".
std::vector<std::string> Ops(const Json& patches)
{
    std::vector<std::string> out;
    for (const Json& p : patches)
        out.push_back(p["op"].get<std::string>() +
                      (p.contains("id") ? " " + p["id"].get<std::string>() : std::string()));
    return out;
}

class ScreenPatchTest : public ::testing::Test
{
protected:
    // The page's side: the view as patched so far must equal the view built anew.
    Json Check(const Json& whole, const Json& patches)
    {
        EXPECT_TRUE(ApplyPagePatches(view, Json(patches)));
        EXPECT_EQ(view, whole);
        return patches;
    }
    Json Patch(UiScreen screen)
    {
        const Json whole = PageView(screen, kDecrypt);
        return Check(whole, patcher.Update(std::move(screen), kDecrypt));
    }
    // The model's screen, as the web session patches it (by the children's stamps).
    Json PatchModel()
    {
        const Json whole = PageView(model.Snapshot(), kDecrypt);
        return Check(whole, patcher.Update(model, kDecrypt));
    }
    Json Apply(const std::string& notice)
    {
        EXPECT_TRUE(model.Apply(notice.c_str()));
        return PatchModel();
    }

    CScreenModel model;
    CScreenPatcher patcher;
    Json view = PageView(UiScreen(), kDecrypt);
};

TEST_F(ScreenPatchTest, EachNoticeSendsOnlyWhatItChanged)
{
    const std::string setup = "<button id=\"simple_action_btn\" label=\"Connect\"/>"
                              "<preferences/><row><label id=\"in_row\" value=\"a\"/></row>" +
                              Routes(300);
    // The first screen is built from nothing: the page whole.
    EXPECT_EQ(Ops(Apply(Notice("setup", setup))), std::vector<std::string>{"page"});
    const struct
    {
        std::string notice;
        std::vector<std::string> ops;
    } cases[] = {
        {Notice("update", Routes(300)), {}},       // a long list resent unchanged
        {Notice("update", Routes(301)), {"rows"}}, // one row more: spliced in
        {Notice("update", "<label id=\"in_row\" value=\"b\"/>"), {"control"}}, // in a row
        {Notice("update", "<button id=\"simple_action_btn\" label=\"Disconnect\"/>"),
         {"control simple_action_btn"}},
        {Notice("update", "<label id=\"simple_status\" value=\"70726f74\" sensitive=\"true\"/>"),
         {"add simple_status"}},
        {Notice("update", "<log messagehistory=\"6869\" sensitive=\"true\"/>", " state=\"Good\""),
         {"screen", "history"}},
        {Popup("id=\"banner\" type=\"banner\"", "<text value=\"Welcome\"/>"), {"popup banner"}},
        {Popup("id=\"error_popup\" type=\"message\"", "<text value=\"No\"/>"),
         {"popup error_popup"}},
        {Popup("id=\"banner\" type=\"banner\"", "<text value=\"Hello\"/>"), {"popup banner"}},
        {Popup("id=\"banner\" dispose=\"true\"", ""), {"close banner"}},
        {Notice("setup", "<button id=\"simple_action_btn\" label=\"Connect\"/>"), {"page"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.notice.substr(0, 160));
        const Json patches = Apply(c.notice);
        EXPECT_EQ(Ops(patches), c.ops);
        const std::string text = CTranscript::Line(patches);
        EXPECT_EQ(text.find("\"70726f74\""), std::string::npos) << "a protected form was sent";
        EXPECT_EQ(text.find("\"6869\""), std::string::npos) << "a protected form was sent";
    }
    EXPECT_EQ(view["page"]["c"].size(), 1u);
    EXPECT_EQ(view["history"][0], "clear(6869)");
}

// What the host changes itself: the control, not the list beside it.
TEST_F(ScreenPatchTest, TheHostsOwnChangesSendTheirControlOnlyAndNoTypedPassword)
{
    Apply(Notice("setup", "<checkbox id=\"Minimize\" checked=\"false\"/>" + Routes(300)));
    ASSERT_EQ(model.SetChecked("Minimize", true), CScreenModel::Change::Done);
    EXPECT_EQ(Ops(PatchModel()), std::vector<std::string>{"control Minimize"});

    Apply(Popup("id=\"dlg\" type=\"custom\"", "<passwordbox id=\"pass\" value=\"\"/>"));
    ASSERT_EQ(model.SetPassword("pass", SecureString("s3cret")), CScreenModel::Change::Done);
    const Json patches = PatchModel();
    EXPECT_EQ(Ops(patches), std::vector<std::string>{"popup dlg"});
    EXPECT_EQ(CTranscript::Line(patches).find("s3cret"), std::string::npos);
    EXPECT_EQ(view["popups"][0]["node"]["c"][0]["typed"], true);
}

// Screens made by hand: popups in a new order, and a history that dropped its oldest texts.
TEST_F(ScreenPatchTest, PopupOrderAndDroppedHistoryEndAsTheWholeViewDoes)
{
    UiNode node;
    node.name = "popup";
    UiScreen screen;
    screen.popups = {{"a", node}, {"b", node}, {"c", node}};
    for (const char* text : {"one", "two", "three"})
        screen.history.Add(UiHistoryEntry{text, false}, kHistoryBytes / 3);
    Patch(screen);

    screen.popups = {{"a", node}, {"c", node}, {"b", node}};
    EXPECT_EQ(Ops(Patch(screen)),
              (std::vector<std::string>{"close b", "close c", "popup c", "popup b"}));

    screen.history.Add(UiHistoryEntry{"four", false}, kHistoryBytes / 3); // drops "one"
    const Json patches = Patch(screen);
    ASSERT_EQ(Ops(patches), std::vector<std::string>{"history"});
    EXPECT_EQ(patches[0]["drop"], 1);
    EXPECT_EQ(patches[0]["add"], Json::array({"four"}));

    UiScreen other; // a history that is not the old one grown: sent whole
    other.popups = screen.popups;
    other.history.Add(UiHistoryEntry{"else", false}, 4);
    EXPECT_EQ(Patch(other)[0]["drop"], 3);
}

// A route list as the plug-in sends it: its rows replaced whole on each report, in groups
// that each begin with their title. A row's id is made of its text here, so that rows
// added before others leave those as they were.
struct Group
{
    std::string id;
    std::vector<std::string> rows;
};

std::string RouteList(const std::vector<Group>& groups, const std::string& attrs = "")
{
    std::string body;
    for (const Group& g : groups)
    {
        body += "<listgroup id=\"" + g.id + "\"><listrowcolumn label=\"" + g.id + " routes\"/>";
        for (const std::string& row : g.rows)
            body += "<listrow id=\"" + g.id + "_" + row + "\"><listrowcolumn label=\"" + row +
                    "\"/></listrow>";
        body += "</listgroup>";
    }
    return "<outlinelistbox id=\"routes_outlinelistbox\" updaterows=\"false\"" + attrs + ">" +
           body + "</outlinelistbox>";
}

std::vector<std::string> Numbered(const char* prefix, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(prefix + std::to_string(i));
    return out;
}

// Each splice as "path start count rows-added"; a patch of another kind as its op.
std::vector<std::string> Splices(const Json& patches)
{
    std::vector<std::string> out;
    for (const Json& p : patches)
    {
        if (p["op"] != "rows")
        {
            out.push_back(p["op"].get<std::string>());
            continue;
        }
        std::string path;
        for (const Json& at : p["path"])
            path += (path.empty() ? "" : ".") + std::to_string(at.get<std::size_t>());
        out.push_back(path + " " + std::to_string(p["start"].get<std::size_t>()) + " " +
                      std::to_string(p["count"].get<std::size_t>()) + " " +
                      std::to_string(p["rows"].size()));
    }
    return out;
}

// A list whose rows changed is patched by splices of the rows that differ (in the view:
// child 1 of the page is the list, its children the groups, child 0 of a group its title),
// and the view patched so equals the view built anew (Check).
TEST_F(ScreenPatchTest, AListIsPatchedByTheRowsThatDiffer)
{
    const std::vector<Group> base = {{"v4", Numbered("10.0.", 10)}, {"v6", {"fd00::/8"}}};
    auto with = [&](std::size_t group, std::vector<std::string> rows)
    {
        std::vector<Group> groups = base;
        groups[group].rows = std::move(rows);
        return groups;
    };
    std::vector<std::string> oneChanged = base[0].rows;
    oneChanged[0] = "192.0.2.1";
    std::vector<std::string> atStart = {"a", "b"};
    atStart.insert(atStart.end(), base[0].rows.begin(), base[0].rows.end());
    std::vector<std::string> atEnd = base[0].rows;
    atEnd.insert(atEnd.end(), {"c", "d", "e"});
    std::vector<std::string> middleChanged = base[0].rows;
    middleChanged[3] = "x";
    middleChanged[6] = "y";
    const struct
    {
        const char* what;
        std::string list;
        std::vector<std::string> splices;
    } cases[] = {
        {"resent unchanged", RouteList(base), {}},
        {"one row changed", RouteList(with(0, oneChanged)), {"1.0 1 1 1"}},
        {"rows added at the start", RouteList(with(0, atStart)), {"1.0 1 0 2"}},
        {"rows added at the end", RouteList(with(0, atEnd)), {"1.0 11 0 3"}},
        {"rows dropped at the end", RouteList(with(0, Numbered("10.0.", 7))), {"1.0 8 3 0"}},
        {"two rows apart changed", RouteList(with(0, middleChanged)), {"1.0 4 1 1", "1.0 7 1 1"}},
        {"all changed", RouteList(with(0, Numbered("172.16.", 10))), {"1.0 1 10 10"}},
        {"rows of two groups changed",
         RouteList({{"v4", oneChanged}, {"v6", {"fd01::/16"}}}),
         {"1.0 1 1 1", "1.1 1 1 1"}},
        {"a group emptied", RouteList(with(0, {})), {"1.0 1 10 0"}},
        {"a group that appears", RouteList({base[0], {"v4b", {"x"}}, base[1]}), {"1 1 0 1"}},
        {"a group that goes", RouteList({base[1]}), {"1 0 1 0"}},
        {"the list emptied", RouteList({}), {"1 0 2 0"}},
        {"its own attributes changed", RouteList(base, " hidden=\"true\""), {"control"}},
    };
    Apply(Notice("setup", "<button id=\"simple_action_btn\"/>" + RouteList(base)));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Apply(Notice("update", RouteList(base)));
        EXPECT_EQ(Splices(Apply(Notice("update", c.list))), c.splices);
    }
    // A list that appears joins the page; one that goes leaves it with a new page.
    EXPECT_EQ(Ops(Apply(Notice("update", "<listbox id=\"more\"/>"))),
              std::vector<std::string>{"add more"});
    EXPECT_EQ(Ops(Apply(Notice("setup", RouteList(base)))), std::vector<std::string>{"page"});
}

TEST_F(ScreenPatchTest, APatchThatDoesNotFitTheViewIsRefused)
{
    Apply(Notice("setup", "<button id=\"b\"/>"));
    for (const char* patches :
         {R"([{"op":"control","at":5,"node":{}}])", R"([{"op":"add","at":0,"node":{}}])",
          R"([{"op":"close","id":"none"}])", R"([{"op":"history","drop":9,"add":[]}])",
          R"([{"op":"teleport"}])", R"({"op":"page"})",
          R"([{"op":"rows","path":[1],"start":0,"count":0,"rows":[]}])",
          R"([{"op":"rows","path":[0],"start":1,"count":0,"rows":[]}])",
          R"([{"op":"rows","path":[0],"start":0,"count":1,"rows":[]}])",
          R"([{"op":"rows","path":[],"start":0,"count":0,"rows":[]}])"})
    {
        Json copy = view;
        EXPECT_FALSE(ApplyPagePatches(copy, Json::parse(patches))) << patches;
    }
}
} // namespace
