// The process-wide simulator behind ClientIfc: queue, delivery, records and answers. The
// demo profile's behaviour is in VpnApiSimDemo.cpp, reached through the Demo* hooks. See
// VpnApiSimImpl.h for the locks and what the simulator relies on.
#include "platform/vpnapi/VpnApiSimImpl.h"

#include "platform/vpnapi/GeneratedStats.h"

#include "platform/runtime/CAppLog.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace
{
// The optional slots of the description are kept in order. The finished object is owned by the
// caller, and QueuePrompt puts it in a queue item until delivery.
std::unique_ptr<ConnectPromptInfo> BuildPrompt(const PromptDesc& desc)
{
    auto prompt = std::make_unique<ConnectPromptInfo>();
    prompt->SetType(desc.type);
    prompt->SetMessage(desc.message);
    prompt->SetSubmitButtonName(desc.submit);
    prompt->SetAuthenticationError(desc.authError);
    prompt->SetEnrollmentCA(desc.enrollmentCA);
    prompt->SetAutoSubmit(desc.autoSubmit);
    prompt->SetActionButtonState(desc.actionState);
    for (const auto& e : desc.entries)
    {
        // An empty slot is passed on as a null entry instead of being skipped, so the client sees
        // the same positions as the description. UserSubmit steps over such entries when it reads
        // the prompt back.
        if (!e)
        {
            prompt->AddEntry(std::nullopt);
            continue;
        }
        PromptEntry entry(e->name, e->label, e->type, e->value);
        entry.SetOptions(e->options);
        entry.SetVisible(e->visible);
        entry.SetEnabled(e->enabled);
        entry.SetEntryGroup(e->group);
        if (e->sso)
            entry.SetSingleAttributes(*e->sso);
        prompt->AddEntry(std::move(entry));
    }
    return prompt;
}

std::shared_ptr<VPNStats> BuildStats(const StatsDesc& desc)
{
    auto stats = std::make_shared<VPNStats>();
    for (const auto& v : desc.values)
        stats->SetValue(v.first, v.second);
    auto route = [](const std::optional<RouteDesc>& r) -> std::optional<RouteInfo>
    {
        if (!r)
            return std::nullopt;
        return RouteInfo(r->network, r->subnet, r->hosts);
    };
    for (const auto& r : desc.secureRoutes)
        stats->AddSecureRoute(route(r));
    AddGeneratedRoutes(*stats, desc.generatedRoutes);
    for (const auto& r : desc.nonsecureRoutes)
        stats->AddNonsecureRoute(route(r));
    for (const auto& f : desc.firewall)
    {
        if (f)
            stats->AddFirewallRule(FirewallInfo(f->permission, f->iface, f->protocol, f->srcPorts,
                                                f->dstAddr, f->dstPorts));
        else
            stats->AddFirewallRule(std::nullopt);
    }
    AddGeneratedRules(*stats, desc.generatedRules);
    for (const auto& p : desc.protocols)
    {
        if (p)
            stats->AddProtocol(ProtocolInfo(p->active, p->protocol, p->cipher, p->compression));
        else
            stats->AddProtocol(std::nullopt);
    }
    stats->SetApplied(desc.appliedSecureV4, desc.appliedSecureV6, desc.appliedNonsecureV4,
                      desc.appliedNonsecureV6);
    return stats;
}

} // namespace

// ---------------------------------------------------------------------------------------
// VpnApiSim::Impl

VpnApiSim::Impl::~Impl()
{
    if (m_script)
        m_script->Stop(true);
    // The process is ending; a statistics run still going is told to end. On Windows the
    // other threads are gone by the time a library's statics are destroyed, and waiting
    // there would hold the loader lock; elsewhere the thread ends within one period.
    std::thread last = EndStatsRun();
    if (last.joinable())
    {
#if defined(_WIN32)
        last.detach();
#else
        if (last.get_id() == std::this_thread::get_id())
            last.detach();
        else
            last.join();
#endif
    }
}

// Stores one call and reports it to the observers. underLock runs under m_mutex before the call is
// stored, so it can fill in the record and read or change state in one step with it. It must not
// lock m_mutex itself, because that mutex is not recursive.
void VpnApiSim::Impl::Record(ApiCall call, const std::function<void(ApiCall&)>& underLock)
{
    // Held from storing to reporting, so two threads cannot report their records in the opposite
    // order to m_calls. It is recursive because an observer may call the API again on this thread
    // and so come back here.
    std::lock_guard<std::recursive_mutex> order(m_notifyMutex);
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (underLock)
            underLock(call);
        m_calls.push_back(call);
        observers.reserve(m_observers.size());
        // The shared pointers are copied so that the observers can run without m_mutex. An
        // observer may then add or remove observers without disturbing this loop, and a removed
        // one stays alive until its call returns.
        for (const auto& o : m_observers)
            observers.push_back(o.second);
    }
    for (const auto& o : observers)
        (*o)(call);
}

bool VpnApiSim::Impl::Attach(ClientIfc& client, int clientType, bool full, bool suppress)
{
    bool ok = false;
    bool report = false;
    ClientIfc* signal = nullptr;
    Record(ApiCall{"attach", {std::int64_t{clientType}, full, suppress}, {}, {}},
           [&](ApiCall&)
           {
               report = m_demoReportsAttach && DemoLocked();
               if (m_client == &client)
                   ok = true;
               else if (!m_client && m_answers.attach)
               {
                   m_client = &client;
                   m_signals = 0;
                   m_processCalls = 0;
                   ok = true;
               }
               // Callbacks injected before anybody was attached are waiting.
               if (ok && !m_queue.empty())
               {
                   signal = &client;
                   ++m_signals;
                   m_signalling.push_back(std::this_thread::get_id());
               }
           });
    if (signal)
    {
        signal->EventAvailable();
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find(m_signalling.begin(), m_signalling.end(), std::this_thread::get_id());
        if (it != m_signalling.end())
            m_signalling.erase(it);
        m_changed.notify_all();
    }
    if (ok && report)
        DemoOnAttach();
    return ok;
}

// The caller must hold m_mutex. The items are handed out through the parameter so that their
// callbacks and prompts are destroyed after the caller releases the lock. Marking the markers as
// dropped makes a waiting Barrier return false instead of using up its time limit.
void VpnApiSim::Impl::DropQueueLocked(std::deque<Item>& out)
{
    for (auto& item : m_queue)
        if (item.marker)
            item.marker->dropped = true;
    out.swap(m_queue);
    m_queue.clear();
    m_changed.notify_all();
}

// Once this returns, no delivery or signal is running in the client on another thread, so its
// owner may destroy it. The call is recorded even if this client was not attached, but then
// nothing else changes.
void VpnApiSim::Impl::Detach(ClientIfc& client)
{
    bool wasAttached = false;
    std::deque<Item> dropped;
    Record(ApiCall{"detach", {}, {}, {}},
           [&](ApiCall&)
           {
               if (m_client != &client)
                   return;
               wasAttached = true;
               m_client = nullptr;
               DropQueueLocked(dropped);
               // A UserPromptCB may still be using one of these prompts, so they are set aside
               // here and destroyed once no delivery is running.
               for (auto& p : m_prompts)
                   m_retiredPrompts.push_back(std::move(p));
               m_prompts.clear();
               m_currentPrompt = nullptr;
               m_currentPromptIsDemo = false;
           });
    if (!wasAttached)
        return;
    // Must come after m_mutex is released, because StopStats locks it and may join a thread that
    // needs it.
    StopStats();

    std::vector<std::unique_ptr<ConnectPromptInfo>> released;
    {
        const auto me = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(m_mutex);
        // No new delivery or signal reaches the client (m_client is cleared); wait for the
        // ones already running on other threads.
        m_changed.wait(lock,
                       [&]
                       {
                           // A handler may detach its own client. Waiting for a delivery on this
                           // same thread would never end, so the thread's own delivery and its own
                           // signals are left out of the wait.
                           const bool deliveryDone = m_deliveryDepth == 0 || m_deliverer == me;
                           const bool signalsDone =
                               std::all_of(m_signalling.begin(), m_signalling.end(),
                                           [&](std::thread::id id) { return id == me; });
                           return deliveryDone && signalsDone;
                       });
        // When detaching from inside a callback the depth is still at least 1, so the prompts stay
        // retired and the outermost ProcessEvents releases them when it finishes. Otherwise they
        // are taken here and destroyed after the lock, which was declared later, is gone.
        if (m_deliveryDepth == 0)
            released = std::move(m_retiredPrompts);
    }
}

bool VpnApiSim::Impl::IsAttachedClient(const ClientIfc& client) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_client == &client;
}

void VpnApiSim::Impl::ProcessEvents(ClientIfc& client)
{
    const auto me = std::this_thread::get_id();
    // Released prompts are destroyed after the lock is given up.
    std::vector<std::unique_ptr<ConnectPromptInfo>> released;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_client != &client)
        return;
    // One delivering thread at a time keeps the order; a handler may re-enter.
    m_changed.wait(lock, [&]
                   { return m_deliveryDepth == 0 || m_deliverer == me || m_client != &client; });
    if (m_client != &client)
        return;
    m_deliverer = me;
    if (m_deliveryDepth++ == 0)
        ++m_processCalls;
    // Only what is queued now: callbacks queued meanwhile come with their own signal.
    const std::uint64_t limit = m_nextSeq;

    // Runs however the delivery ends (a callback or the simulator's own allocation may
    // throw): a delivery left marked as running would hold back every later one.
    struct Finish
    {
        Impl& impl;
        std::unique_lock<std::mutex>& lock;
        std::vector<std::unique_ptr<ConnectPromptInfo>>& released;
        ~Finish()
        {
            if (!lock.owns_lock())
                lock.lock();
            if (--impl.m_deliveryDepth == 0)
            {
                impl.m_deliverer = std::thread::id();
                released = std::move(impl.m_retiredPrompts);
            }
            impl.m_changed.notify_all();
        }
    } finish{*this, lock, released};

    while (m_client == &client && !m_queue.empty() && m_queue.front().seq < limit)
    {
        // A marker whose own signal has not been answered yet holds back what follows it.
        if (m_queue.front().marker && m_queue.front().marker->due > m_processCalls)
            break;
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        const std::function<void(ClientIfc&)> deliver = TakeDelivery(item);
        if (!deliver)
            continue;
        lock.unlock();
        deliver(client);
        lock.lock();
    }
}

std::function<void(ClientIfc&)> VpnApiSim::Impl::TakeDelivery(Item& item)
{
    if (item.marker)
    {
        item.marker->passed = true;
        m_changed.notify_all();
        return nullptr;
    }
    std::function<void(ClientIfc&)> deliver = std::move(item.deliver);
    if (item.prompt)
    {
        ConnectPromptInfo* prompt = item.prompt.get();
        m_prompts.push_back(std::move(item.prompt));
        m_currentPrompt = prompt;
        m_currentPromptIsDemo = item.demoPrompt;
        deliver = [prompt](ClientIfc& c) { c.UserPromptCB(*prompt); };
    }
    return deliver;
}

void VpnApiSim::Impl::Queue(Item item, const std::uint64_t* statsGen)
{
    ClientIfc* signal = nullptr;
    const auto me = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (statsGen && *statsGen != m_statsGen)
            return;
        item.seq = m_nextSeq++;
        m_queue.push_back(std::move(item));
        if (m_client)
        {
            signal = m_client;
            ++m_signals;
            m_signalling.push_back(me);
        }
    }
    if (!signal)
        return;
    signal->EventAvailable();
    std::lock_guard<std::mutex> lock(m_mutex);
    SignalDelivered(me);
}

void VpnApiSim::Impl::SignalDelivered(std::thread::id me)
{
    auto it = std::find(m_signalling.begin(), m_signalling.end(), me);
    if (it != m_signalling.end())
        m_signalling.erase(it);
    m_changed.notify_all();
}

void VpnApiSim::Impl::QueueCallback(std::function<void(ClientIfc&)> deliver)
{
    Item item;
    item.deliver = std::move(deliver);
    Queue(std::move(item));
}

// The prompt object is built at once, so later changes to the description have no effect.
// demoPrompt decides whether a submit of this prompt reaches DemoOnSubmit or is just recorded.
void VpnApiSim::Impl::QueuePrompt(const PromptDesc& desc, bool demoPrompt)
{
    Item item;
    item.prompt = BuildPrompt(desc);
    item.demoPrompt = demoPrompt;
    Queue(std::move(item));
}

void VpnApiSim::Impl::QueueStats(const StatsDesc& desc, const std::uint64_t* statsGen)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastStatsValues = desc.values;
    }
    Item item;
    std::shared_ptr<VPNStats> stats = BuildStats(desc);
    item.deliver = [stats](ClientIfc& c) { c.StatsCB(*stats); };
    Queue(std::move(item), statsGen);
}

bool VpnApiSim::Impl::Barrier(std::chrono::milliseconds timeout)
{
    auto marker = std::make_shared<Marker>();
    const auto me = std::this_thread::get_id();
    ClientIfc* signal = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_client)
            return false;
        Item item;
        item.seq = m_nextSeq++;
        marker->due = ++m_signals;
        item.marker = marker;
        m_queue.push_back(std::move(item));
        signal = m_client;
        m_signalling.push_back(me);
    }
    signal->EventAvailable();
    std::unique_lock<std::mutex> lock(m_mutex);
    SignalDelivered(me);
    m_changed.wait_for(lock, timeout, [&] { return marker->passed || marker->dropped; });
    return marker->passed;
}

void VpnApiSim::Impl::ApplyEnvironment()
{
    const char* profile = std::getenv("WENDRAL_VPNAPI_PROFILE");
    const std::string name = profile ? profile : "demo";
    if (name == "demo")
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_profile = name;
        DemoSettingLocked();
    }
    else if (!name.empty() && name != "none")
        CAppLog::LogDebugMessage("VpnApiSim::ApplyEnvironment", "platform/vpnapi/VpnApiSim",
                                 __LINE__, LOG_WARNING,
                                 "WENDRAL_VPNAPI_PROFILE is demo or none; playing none");
    const char* path = std::getenv("WENDRAL_VPNAPI_SCRIPT");
    if (!path || !*path)
        return;
    std::string error;
    m_script = CSimScript::Load(path, error);
    if (!m_script)
        CAppLog::LogDebugMessage("VpnApiSim::ApplyEnvironment", "platform/vpnapi/VpnApiSim",
                                 __LINE__, LOG_ERROR, "WENDRAL_VPNAPI_SCRIPT: %s", error.c_str());
    else
        m_script->Start(m_sim);
}

void VpnApiSim::Impl::Reset()
{
    if (m_script)
    {
        m_script->Stop(false);
        m_script.reset();
    }
    StopStats();
    std::deque<Item> dropped;
    std::vector<std::unique_ptr<ConnectPromptInfo>> released;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers = Answers();
    m_prefs.reset();
    DropQueueLocked(dropped);
    m_calls.clear();
    m_profile.clear();
    m_demoReportsAttach = false;
    m_lastStatsValues.clear();
    m_statsPeriod = DefaultStatsPeriod;
    m_demoHost.clear();
    if (!m_client && m_deliveryDepth == 0)
    {
        released = std::move(m_prompts);
        m_prompts.clear();
        m_currentPrompt = nullptr;
        m_currentPromptIsDemo = false;
    }
    // `dropped` and `released` go after the lock (declared before it).
}

void VpnApiSim::Impl::SetProfile(const std::string& name)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Setting the same name again leaves a running demo's statistics going; a different name
        // ends them.
        changed = m_profile != name;
        m_profile = name;
    }
    if (changed)
        StopStats();
}

// --- The client's operations that the demo profile reacts to: each is recorded first,
// then handed to the profile's hook with no simulator lock held.

bool VpnApiSim::Impl::Connect(const std::wstring& host)
{
    bool result = false;
    bool demo = false;
    Record(ApiCall{"connect", {VpnApiUtf8(host)}, {}, {}},
           [&](ApiCall&)
           {
               result = m_answers.connectResult;
               // A refused connect is recorded but does not start the demo, so no banner or state
               // follows it. The decision is made under the lock and the hook runs after Record,
               // because DemoOnConnect locks m_mutex itself.
               demo = result && DemoLocked();
           });
    if (demo)
        DemoOnConnect(host);
    return result;
}

void VpnApiSim::Impl::Disconnect(int reason)
{
    bool demo = false;
    Record(ApiCall{"disconnect", {std::int64_t{reason}}, {}, {}},
           [&](ApiCall&) { demo = DemoLocked(); });
    if (demo)
        DemoOnDisconnect();
}

void VpnApiSim::Impl::Cancel()
{
    bool demo = false;
    Record(ApiCall{"cancel", {}, {}, {}}, [&](ApiCall&) { demo = DemoLocked(); });
    if (demo)
        DemoOnCancel();
}

void VpnApiSim::Impl::BannerResponse(bool accept)
{
    bool demo = false;
    Record(ApiCall{"setBannerResponse", {accept}, {}, {}}, [&](ApiCall&) { demo = DemoLocked(); });
    if (demo)
        DemoOnBanner(accept);
}

void VpnApiSim::Impl::UserSubmit()
{
    bool demo = false;
    DemoSubmit submit;
    Record(ApiCall{"UserSubmit", {}, {}, {}},
           [&](ApiCall& call)
           {
               const ConnectPromptInfo* prompt = m_currentPrompt;
               if (!prompt)
                   return;
               for (const PromptEntry* e : prompt->getListPromptEntry())
               {
                   if (!e)
                       continue;
                   call.entries.push_back(ApiCall::Entry{
                       VpnApiUtf8(e->getPromptName()), VpnApiUtf8(e->getSecureValue().view()),
                       e->getPromptType() == PromptEntryType::Password ||
                           e->getPromptType() == PromptEntryType::WebSignOn});
               }
               demo = DemoLocked() && m_currentPromptIsDemo;
               if (demo)
               {
                   submit.canceled = prompt->isCanceled();
                   submit.entries = call.entries;
               }
           });
    if (demo)
        DemoOnSubmit(submit);
}

// Builds a new object for each call from a copy of the set, so what the client edits reaches the
// simulator only through SavePreferences. No set gives null, whereas an empty set gives an object
// without preferences.
std::shared_ptr<PreferenceInfo> VpnApiSim::Impl::GetPreferences() const
{
    std::optional<std::vector<std::optional<PreferenceDesc>>> prefs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        prefs = m_prefs;
    }
    if (!prefs)
        return nullptr;
    auto info = std::make_shared<PreferenceInfo>();
    for (const auto& d : *prefs)
    {
        if (!d)
        {
            info->Add(nullptr, 0);
            continue;
        }
        std::optional<PromptEntry> entry;
        if (!d->noEntry)
        {
            // The entry shows entryValue while the preference itself holds value. The two can be
            // set apart in the description to imitate a client whose prompt entry disagrees with
            // the stored value.
            PromptEntry e(d->name, d->label, d->type, d->entryValue);
            e.SetOptions(d->options);
            e.SetEnabled(d->enabled);
            entry = std::move(e);
        }
        auto pref = std::make_unique<Preference>(d->id, d->value, std::move(entry));
        pref->SetRefuseSet(d->refuseSet);
        info->Add(std::move(pref), d->depth);
    }
    return info;
}

// Records the values and copies them into the simulator's set by id. Ids missing from the set are
// recorded but not added, and a null info is recorded without values and returns false.
bool VpnApiSim::Impl::SavePreferences(const std::shared_ptr<PreferenceInfo>& info)
{
    bool saved = false;
    Record(
        ApiCall{"savePreferences", {}, {}, {}},
        [&](ApiCall& call)
        {
            if (!info)
                return;
            std::vector<std::pair<Preference*, unsigned>> all;
            info->getAllPreferencesSorted(all);
            for (const auto& item : all)
            {
                const Preference* p = item.first;
                if (!p)
                    continue;
                call.values.emplace_back(p->getPreferenceId(), VpnApiUtf8(p->getPreferenceValue()));
                if (!m_prefs)
                    continue;
                // A saved value is what the preference's prompt entry shows from then
                // on, as the VPN client reports it on the next fetch.
                for (auto& d : *m_prefs)
                    if (d && d->id == p->getPreferenceId() && d->value != p->getPreferenceValue())
                    {
                        // Reached only for a changed value. With value "a" and entryValue "b",
                        // saving "a" leaves both as they are, while saving "c" makes both "c".
                        d->value = p->getPreferenceValue();
                        d->entryValue = d->value;
                    }
            }
            // True whenever a preference set exists, even if no value changed. Without a set the
            // values are still recorded, but the save counts as failed.
            saved = m_prefs.has_value();
        });
    return saved;
}

// ---------------------------------------------------------------------------------------
// VpnApiSim

VpnApiSim::VpnApiSim() : m_impl(std::make_unique<Impl>(*this))
{
    m_impl->ApplyEnvironment();
}
VpnApiSim::~VpnApiSim() = default;

VpnApiSim& VpnApiSim::Instance()
{
    static VpnApiSim sim;
    return sim;
}

VpnApiSim::Impl& VpnApiSim::impl()
{
    return *m_impl;
}

void VpnApiSim::Reset()
{
    m_impl->Reset();
}

namespace
{
// Runs the change once under m_mutex before returning, which is why the setters below can capture
// their parameters by reference and move from them. The change must not call back into the
// simulator, as it would lock the same mutex again.
template <typename F> void Change(VpnApiSim::Impl& impl, F change)
{
    std::lock_guard<std::mutex> lock(impl.m_mutex);
    change(impl.m_answers);
}
} // namespace

void VpnApiSim::SetAttachResult(bool ok)
{
    // Asked when a client takes the free slot; a client that is already attached is not affected.
    Change(*m_impl, [&](Impl::Answers& a) { a.attach = ok; });
}
void VpnApiSim::SetAvailable(bool available)
{
    Change(*m_impl, [&](Impl::Answers& a) { a.available = available; });
}
void VpnApiSim::SetServiceAvailable(bool available)
{
    Change(*m_impl, [&](Impl::Answers& a) { a.serviceAvailable = available; });
}
void VpnApiSim::SetConnected(bool connected)
{
    // Changes just the answer. No state callback is queued, so a test that wants the client to be
    // told also calls InjectState.
    Change(*m_impl, [&](Impl::Answers& a) { a.connected = connected; });
}
void VpnApiSim::SetConnectRequestActive(bool active)
{
    Change(*m_impl, [&](Impl::Answers& a) { a.connectRequestActive = active; });
}
void VpnApiSim::SetOperatingModes(std::uint32_t modes)
{
    Change(*m_impl, [&](Impl::Answers& a) { a.modes = modes; });
}
void VpnApiSim::SetHostNames(std::vector<std::wstring> hosts)
{
    Change(*m_impl, [&](Impl::Answers& a) { a.hosts = std::move(hosts); });
}
void VpnApiSim::SetDefaultHost(std::wstring host)
{
    Change(*m_impl, [&](Impl::Answers& a) { a.defaultHost = std::move(host); });
}
void VpnApiSim::SetConnectHost(std::wstring host)
{
    Change(*m_impl, [&](Impl::Answers& a) { a.connectHost = std::move(host); });
}
void VpnApiSim::SetConnectResult(bool ok)
{
    Change(*m_impl, [&](Impl::Answers& a) { a.connectResult = ok; });
}

void VpnApiSim::SetPreferences(std::optional<std::vector<std::optional<PreferenceDesc>>> prefs)
{
    // The set is kept outside Answers, so it takes the lock here instead of going through Change.
    // Objects that GetPreferences has already returned keep their old values.
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    m_impl->m_prefs = std::move(prefs);
}

void VpnApiSim::InjectStats(const StatsDesc& stats)
{
    // The null generation means that injected statistics are not tied to a demo run and are queued
    // even after StopStats.
    m_impl->QueueStats(stats, nullptr);
}

void VpnApiSim::InjectState(int state, int subState, const std::wstring& text)
{
    // The arguments are captured by value because the callback may be delivered long after the
    // caller's strings are gone.
    m_impl->QueueCallback([state, subState, text](ClientIfc& c)
                          { c.StateCB(state, subState, text); });
}

void VpnApiSim::InjectBanner(const std::wstring& text)
{
    m_impl->QueueCallback([text](ClientIfc& c) { c.BannerCB(text); });
}

void VpnApiSim::InjectPreConnectReminder(const std::wstring& text)
{
    m_impl->QueueCallback([text](ClientIfc& c) { c.PreConnectReminderCB(text); });
}

void VpnApiSim::InjectNotice(const std::wstring& text, int type, bool sensitive)
{
    m_impl->QueueCallback([text, type, sensitive](ClientIfc& c)
                          { c.NoticeCB(text, type, sensitive); });
}

void VpnApiSim::InjectExitNotice(const std::wstring& text, int code)
{
    m_impl->QueueCallback([text, code](ClientIfc& c) { c.ExitNoticeCB(text, code); });
}

void VpnApiSim::InjectServiceReady()
{
    m_impl->QueueCallback([](ClientIfc& c) { c.ServiceReadyCB(); });
}

void VpnApiSim::InjectPrompt(const PromptDesc& prompt)
{
    m_impl->QueuePrompt(prompt, false);
}

void VpnApiSim::InjectWMHint(int hint, int detail)
{
    m_impl->QueueCallback([hint, detail](ClientIfc& c) { c.WMHintCB(hint, detail); });
}

void VpnApiSim::InjectDefaultHost(const std::wstring& host)
{
    m_impl->QueueCallback([host](ClientIfc& c) { c.DefaultHostCB(host); });
}

void VpnApiSim::InjectCertBlocked(const std::wstring& server)
{
    m_impl->QueueCallback([server](ClientIfc& c) { c.CertBlockedCB(server); });
}

void VpnApiSim::InjectCertWarning(const std::wstring& server,
                                  const std::vector<std::wstring>& errors, bool allowImport)
{
    // The callback takes the list by reference: every delivery gets its own copy.
    m_impl->QueueCallback(
        [server, errors, allowImport](ClientIfc& c)
        {
            std::vector<std::wstring> copy = errors;
            c.CertWarningCB(server, copy, allowImport);
        });
}

bool VpnApiSim::Barrier(std::chrono::milliseconds timeout)
{
    return m_impl->Barrier(timeout);
}

std::vector<ApiCall> VpnApiSim::Calls() const
{
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    return m_impl->m_calls;
}

void VpnApiSim::ClearCalls()
{
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    m_impl->m_calls.clear();
}

// An empty function is refused with 0, since calling it from Record would throw.
int VpnApiSim::AddObserver(std::function<void(const ApiCall&)> observer)
{
    if (!observer)
        return 0;
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    const int id = m_impl->m_nextObserverId++;
    m_impl->m_observers.emplace(id, std::make_shared<Impl::Observer>(std::move(observer)));
    return id;
}

void VpnApiSim::RemoveObserver(int id)
{
    // Taking the notification lock first: once this returns, a report in progress on
    // another thread has finished and the observer is not called again.
    std::lock_guard<std::recursive_mutex> order(m_impl->m_notifyMutex);
    // Taken after m_notifyMutex, in the same order as in Record; the reverse order could deadlock
    // with a report on another thread. An observer may remove itself from inside its own call
    // because the outer lock is recursive.
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    m_impl->m_observers.erase(id);
}

void VpnApiSim::SetProfile(const std::string& name)
{
    m_impl->SetProfile(name);
}

void VpnApiSim::SetDemoStatsPeriod(std::chrono::milliseconds period)
{
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    m_impl->m_statsPeriod = period;
}

bool VpnApiSim::IsAttached() const
{
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    return m_impl->m_client != nullptr;
}

// Null preferences are left out, so positions in the result can differ from those passed to
// SetPreferences; match them by id.
std::vector<std::pair<std::uint32_t, std::wstring>> VpnApiSim::PreferenceValues() const
{
    std::vector<std::pair<std::uint32_t, std::wstring>> values;
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    if (m_impl->m_prefs)
        for (const auto& d : *m_impl->m_prefs)
            if (d)
                values.emplace_back(d->id, d->value);
    return values;
}
