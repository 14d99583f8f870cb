// The scenario runner's host steps ({"host": ...}): a table of step names and the runner's
// function for each. Every function reads and checks its own fields first (a misspelt or
// missing field throws StepError before anything is done), then acts as a host or a user
// does. See ScenarioRunner.h.
#include "tools/quorlin-host/ScenarioRunner.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationBuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The texts are the second half of a failure message; Changed and SendBuilt put the step's name
// and the control's id in front of them.
const char* ChangeText(CScreenModel::Change change)
{
    switch (change)
    {
    case CScreenModel::Change::Done:
        return "";
    case CScreenModel::Change::NotShown:
        return "no control with this id is on the screen";
    case CScreenModel::Change::WrongType:
        return "the control is not of a kind that this step changes";
    case CScreenModel::Change::Disabled:
        return "the control is disabled";
    case CScreenModel::Change::NoSuchEntry:
        return "the combobox has no such entry and is not editable";
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a new Change value is left out.
    return "";
}

// Tells a missing key from an empty one: "value": "" is accepted, while leaving "value" out
// throws.
std::string Required(CStepFields& f, const char* key)
{
    if (!f.Has(key))
        throw StepError(f.What() + " needs \"" + key + "\"");
    return f.Text(key);
}
} // namespace

std::string CScenarioRunner::QueryText(const BufferQuery& query)
{
    std::string text;
    // The outcome of the read is not passed on; the caller gets whatever the text holds, and it
    // starts empty.
    PresentationReadText(query, text, kMaxBuffer);
    return text;
}

bool CScenarioRunner::HostStep(const std::string& name, const Json& step)
{
    using Step = bool (CScenarioRunner::*)(CStepFields&);
    // A new step needs a row here as well as its function. Names are compared exactly, so "Load"
    // does not find "load".
    static const struct
    {
        const char* name;
        Step run;
    } kSteps[] = {
        {"load", &CScenarioRunner::StepLoad},
        {"set", &CScenarioRunner::StepSet},
        {"check", &CScenarioRunner::StepCheck},
        {"select", &CScenarioRunner::StepSelect},
        {"screen", &CScenarioRunner::StepScreen},
        {"wait_stop", &CScenarioRunner::StepWaitStop},
        {"register", &CScenarioRunner::StepRegister},
        {"start", &CScenarioRunner::StepStart},
        {"stop", &CScenarioRunner::StepStop},
        {"unregister", &CScenarioRunner::StepUnregister},
        {"dispose", &CScenarioRunner::StepDispose},
        {"event", &CScenarioRunner::StepEvent},
        {"press", &CScenarioRunner::StepPress},
        {"file_dialog", &CScenarioRunner::StepFileDialog},
        {"browser_error", &CScenarioRunner::StepBrowserError},
        {"identity", &CScenarioRunner::StepIdentity},
        {"encrypt", &CScenarioRunner::StepEncrypt},
        {"decrypt", &CScenarioRunner::StepDecrypt},
    };
    for (const auto& s : kSteps)
        if (name == s.name)
        {
            CStepFields f(step, "host step \"" + name + "\"");
            // These two fields belong to the step as a whole and not to the function that runs it.
            // They are allowed here so that the function's own Done does not refuse them.
            f.Allow("host");
            f.Allow("nowait");
            return (this->*s.run)(f);
        }
    throw StepError("unknown host step \"" + name + "\"");
}

// ---------------------------------------------------------------------------------------
// Steps on the screen model (no plug-in call)

bool CScenarioRunner::StepLoad(CStepFields& f)
{
    // Called even though the step has no fields of its own, so that a stray field is refused
    // before the library is loaded.
    f.Done();
    if (m_loader.Plugin())
        return Fail("the plug-in is already loaded");
    return Load();
}

bool CScenarioRunner::Changed(const char* step, const std::string& id, CScreenModel::Change change)
{
    // Turns the model's answer into the step's outcome: anything but Done fails the step with a
    // message such as: check "x": the control is disabled.
    if (change != CScreenModel::Change::Done)
        return Fail(std::string(step) + " \"" + id + "\": " + ChangeText(change));
    return true;
}

bool CScenarioRunner::StepSet(CStepFields& f)
{
    const std::string id = f.Text("id");
    const std::string value = Required(f, "value");
    f.Done();
    // The kind of control decides the path: a password box takes its value as a SecureString
    // through SetPassword, everything else goes to SetValue. An id that is not found also goes to
    // SetValue, whose answer then supplies the message.
    const UiFound target = m_model.Find(id);
    if (target.found && target.control.name == "passwordbox")
        return Changed("set", id, m_model.SetPassword(id, SecureString(value)));
    return Changed("set", id, m_model.SetValue(id, value));
}

bool CScenarioRunner::StepCheck(CStepFields& f)
{
    const std::string id = f.Text("id");
    // Without "checked" the step ticks the control; "checked": false clears it.
    const bool checked = f.Bool("checked", true);
    f.Done();
    return Changed("check", id, m_model.SetChecked(id, checked));
}

bool CScenarioRunner::StepSelect(CStepFields& f)
{
    const std::string id = f.Text("id");
    const std::string label = Required(f, "label");
    f.Done();
    return Changed("select", id, m_model.Select(id, label));
}

bool CScenarioRunner::StepScreen(CStepFields& f)
{
    f.Done();
    const UiScreen screen = m_model.Snapshot();
    m_transcript.Write(CTranscript::Record(
        "screen", CScreenModel::ToJson(
                      screen, [this](const std::string& t) { return DecryptForDisplay(t); },
                      m_options.showSecrets)));
    return true;
}

bool CScenarioRunner::StepWaitStop(CStepFields& f)
{
    f.Done();
    // The message gives whole seconds: a count of 10000 reads as 10 s.
    if (!WaitForStopComplete())
        return Fail("OnStopComplete did not come within " +
                    std::to_string(kStopLimit.count() / 1000) + " s");
    return true;
}

// ---------------------------------------------------------------------------------------
// The contract calls

bool CScenarioRunner::StepRegister(CStepFields& f)
{
    const std::string commandLine = f.Text("cmdline");
    f.Done();
    if (!NeedPlugin())
        return false;
    m_transcript.BeginCall();
    const std::int32_t code = m_loader.Plugin()->Register(commandLine.c_str(), kHostContext);
    if (code == PRESENTATION_OK)
        m_registered = true;
    ResultOfCall("register", code);
    return true;
}

bool CScenarioRunner::StepStart(CStepFields& f)
{
    f.Done();
    if (!NeedPlugin())
        return false;
    m_transcript.BeginCall();
    const std::int32_t code = m_loader.Plugin()->Start();
    if (code == PRESENTATION_OK)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = true;
        m_stopCompletesAtStart = m_stopCompletes;
    }
    ResultOfCall("start", code);
    return true;
}

bool CScenarioRunner::StepStop(CStepFields& f)
{
    const std::uint32_t reason = f.Uint32("reason", PRESENTATION_STOP_DISCONNECT);
    f.Done();
    if (!NeedPlugin())
        return false;
    // Counted before the call: the stop may complete before Stop returns.
    std::uint64_t before = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        before = m_stopCompletes;
    }
    m_transcript.BeginCall();
    const std::int32_t code = m_loader.Plugin()->Stop(reason);
    if (code == PRESENTATION_OK)
    {
        // An accepted stop ends with one OnStopComplete (a second Stop before it
        // completes brings no second one).
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopCompletesWanted = std::max(m_stopCompletesWanted, before + 1);
    }
    ResultOfCall("stop", code);
    return true;
}

bool CScenarioRunner::StepUnregister(CStepFields& f)
{
    f.Done();
    if (!NeedPlugin())
        return false;
    m_transcript.BeginCall();
    const std::int32_t code = m_loader.Plugin()->Unregister();
    // Refused or not, the plug-in is not registered afterwards: an Unregister out of
    // order stops the plug-in itself.
    m_registered = false;
    m_started = false;
    ResultOfCall("unregister", code);
    return true;
}

bool CScenarioRunner::StepDispose(CStepFields& f)
{
    f.Done();
    if (!NeedPlugin())
        return false;
    m_transcript.BeginCall();
    // The loader lets go of the plug-in whatever the answer is, so both flags below are cleared
    // without looking at the value.
    const bool value = m_loader.Dispose();
    m_registered = false;
    m_started = false;
    Json r = CTranscript::Result("dispose");
    r["value"] = value;
    m_transcript.EndCall(CTranscript::Record("result", std::move(r)));
    return true;
}

bool CScenarioRunner::StepEvent(CStepFields& f)
{
    const std::string xml = Required(f, "xml");
    f.Done();
    if (!NeedPlugin())
        return false;
    bool ok = false;
    // Done before BeginCall, so a text that cannot be filled in ends the step with no call begun
    // and nothing sent.
    const std::string text = Substitute(xml, ok);
    if (!ok)
        return false;
    m_transcript.BeginCall();
    const std::int32_t code = m_loader.Plugin()->EventNotification(text.c_str());
    ResultOfCall("event", code);
    return true;
}

// ---------------------------------------------------------------------------------------
// What the user does that raises an event

bool CScenarioRunner::SendBuilt(const char* step, const std::string& id, const BuiltEvent& built)
{
    // Comes before everything else: when a password could not be protected, the step fails and no
    // event goes out.
    if (!built.error.empty())
        return Fail(built.error);
    // As a std::string the name is compared by its characters; comparing the bare pointers would
    // compare addresses.
    const std::string name = step;
    // Pressing what is not there is the scenario's mistake, as typing into it is; a
    // control that is there but refuses the press is a result.
    if (name == "press" && !built.sent && built.why == kNotShown)
        return Fail(name + " \"" + id + "\": " + ChangeText(CScreenModel::Change::NotShown));
    Json r = CTranscript::Result(step);
    r["sent"] = built.sent;
    // Nothing reaches the plug-in here, so the record is written directly, without BeginCall and
    // EndCall. A press on a disabled control gives "sent" false and "why" "disabled", and the step
    // still succeeds.
    if (!built.sent)
    {
        r["why"] = built.why;
        m_transcript.Write(CTranscript::Record("result", std::move(r)));
        return true;
    }
    // The plug-in pointer is not tested in this function; the press, file dialog and browser error
    // steps have each passed NeedPlugin before they call it.
    m_transcript.BeginCall();
    const std::int32_t code = m_loader.Plugin()->EventNotification(built.xml.c_str());
    // The popup closes whatever code the plug-in returned, but only after an answer that was
    // really sent; the unsent case has left the function above.
    if (name == "file_dialog")
        m_model.ClosePopup(id); // a file dialog closes once it is answered
    r["code"] = code;
    // The record takes the form with "****" in place of protected values; the full document goes
    // to the plug-in alone.
    r["event"] = built.shown;
    m_transcript.EndCall(CTranscript::Record("result", std::move(r)));
    return true;
}

bool CScenarioRunner::StepPress(CStepFields& f)
{
    const std::string id = f.Text("id");
    const std::string event = f.Text("event");
    f.Done();
    if (!NeedPlugin())
        return false;
    // The event is built completely before SendBuilt runs, so passwords are encrypted before the
    // notification's own BeginCall.
    return SendBuilt("press", id,
                     BuildPressEvent(m_model, id, event,
                                     [this](const SecureString& clear) { return Encrypt(clear); }));
}

bool CScenarioRunner::StepFileDialog(CStepFields& f)
{
    const std::string id = f.Text("id");
    const std::string path = f.Text("path");
    const bool cancel = f.Bool("cancel", false);
    f.Done();
    if (!NeedPlugin())
        return false;
    // The same id names the popup in the event and, once the answer is sent, the popup that
    // SendBuilt closes.
    return SendBuilt("file_dialog", id, BuildFileDialogEvent(m_model, id, path, cancel));
}

bool CScenarioRunner::StepBrowserError(CStepFields& f)
{
    const std::string id = f.Text("id");
    const std::string error = f.Text("error");
    f.Done();
    if (!NeedPlugin())
        return false;
    return SendBuilt("browser_error", id, BuildBrowserErrorEvent(m_model, id, error));
}

// ---------------------------------------------------------------------------------------
// Identity and data protection

bool CScenarioRunner::StepIdentity(CStepFields& f)
{
    f.Done();
    if (!NeedPlugin())
        return false;
    IHostPlugin* p = m_loader.Plugin();
    m_transcript.BeginCall();
    Json r = CTranscript::Result("identity");
    // Each lambda fits one getter to the buffer and size pair that QueryText works with. The plain
    // pointer p holds for the whole step, since nothing here disposes of the plug-in.
    r["identity"] = QueryText([p](char* b, std::uint32_t* s) { return p->GetIdentity(b, s); });
    r["label"] = QueryText([p](char* b, std::uint32_t* s) { return p->GetLabel(b, s); });
    r["version"] = QueryText([p](char* b, std::uint32_t* s) { return p->GetDisplayVersion(b, s); });
    r["ui_enabled"] = p->IsUIEnabled();
    // Asks about the very interface through which the plug-in is being driven, at version 1, the
    // version that the loader looks for in the library's catalogue.
    r["supports"] = p->SupportsInterface(p->InterfaceName(), 1);
    m_transcript.EndCall(CTranscript::Record("result", std::move(r)));
    return true;
}

bool CScenarioRunner::StepEncrypt(CStepFields& f)
{
    const SecureString clear(f.Text("text"));
    f.Done();
    if (!NeedPlugin())
        return false;
    IHostPlugin* p = m_loader.Plugin();
    const auto length = static_cast<std::uint32_t>(clear.size());
    m_transcript.BeginCall();
    std::uint32_t size = 0;
    std::int32_t code = p->Encrypt(clear.c_str(), length, nullptr, &size);
    Json r = CTranscript::Result("encrypt");
    std::string hex;
    if (code == PRESENTATION_BUFFER_TOO_SMALL && size > 0 && size <= kMaxBuffer)
    {
        std::vector<char> buffer(size, '\0');
        code = p->Encrypt(clear.c_str(), length, buffer.data(), &size);
        if (code == PRESENTATION_OK)
            hex.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    }
    r["code"] = code;
    r["size"] = size;
    r["hex"] = hex;
    m_transcript.EndCall(CTranscript::Record("result", std::move(r)));
    return true;
}

bool CScenarioRunner::StepDecrypt(CStepFields& f)
{
    const std::string given = f.Text("hex");
    f.Done();
    if (!NeedPlugin())
        return false;
    bool ok = false;
    const std::string hex = Substitute(given, ok);
    if (!ok)
        return false;
    IHostPlugin* p = m_loader.Plugin();
    const auto length = static_cast<std::uint32_t>(hex.size());
    m_transcript.BeginCall();
    std::uint32_t size = 0;
    std::int32_t code = p->Decrypt(hex.c_str(), length, nullptr, &size);
    Json r = CTranscript::Result("decrypt");
    SecureString clear;
    if (code == PRESENTATION_BUFFER_TOO_SMALL && size > 0 && size <= kMaxBuffer)
    {
        clear.Reserve(size);
        code = p->Decrypt(hex.c_str(), length, clear.data(), &size);
        clear.SetLength(code == PRESENTATION_OK ? strnlen(clear.c_str(), size) : 0);
    }
    r["code"] = code;
    r["size"] = size;
    r["text"] = std::string(clear.view());
    m_transcript.EndCall(CTranscript::Record("result", std::move(r)));
    return true;
}
