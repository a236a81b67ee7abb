/*
 * Maps command ids to handlers and finds which target of a chain answers an id. Query settles the
 * state: commands not built yet are disabled, then the first target whose update rule does not
 * pass decides, then the mere presence of a handler does. Execute runs only what Query enables.
 * The chain is fetched afresh for each lookup, so a change in it counts from the next one.
 */
#include "shell/command_router.h"

#include <algorithm>

#include "res/commands_not_built.h"

void CommandMap::On(int id, std::function<void()> fn) {
    m_handlers[id] = [fn = std::move(fn)](int) { fn(); };
}

// Ranges include both ends and are searched in the order added, so the earlier of two overlapping
// ranges wins.
void CommandMap::OnRange(int first, int last, Handler fn) {
    m_handlerRanges.push_back({Range{first, last}, std::move(fn)});
}

void CommandMap::OnUpdate(int id, UpdateHandler fn) {
    m_updates[id] = std::move(fn);
}

void CommandMap::OnUpdateRange(int first, int last, UpdateHandler fn) {
    m_updateRanges.push_back({Range{first, last}, std::move(fn)});
}

// Ranges stay: an id removed here is still answered if a range covers it.
void CommandMap::Remove(int id) {
    m_handlers.erase(id);
    m_updates.erase(id);
}

const CommandMap::Handler* CommandMap::FindHandler(int id) const {
    if (auto it = m_handlers.find(id); it != m_handlers.end()) return &it->second;
    for (const auto& [range, fn] : m_handlerRanges)
        if (id >= range.first && id <= range.last) return &fn;
    return nullptr;
}

const CommandMap::UpdateHandler* CommandMap::FindUpdate(int id) const {
    if (auto it = m_updates.find(id); it != m_updates.end()) return &it->second;
    for (const auto& [range, fn] : m_updateRanges)
        if (id >= range.first && id <= range.last) return &fn;
    return nullptr;
}

bool CommandMap::Run(int id) const {
    const Handler* fn = FindHandler(id);
    if (!fn) return false;
    // A copy: the handler may close the window or document that owns this map.
    Handler run = *fn;
    run(id);
    return true;
}

bool CommandMap::Update(CmdUI& ui) const {
    const UpdateHandler* fn = FindUpdate(ui.id());
    if (!fn) return false;
    (*fn)(ui);
    return true;
}

std::vector<CommandTarget*> CommandRouter::Chain() const {
    std::vector<CommandTarget*> chain = m_chain ? m_chain() : std::vector<CommandTarget*>{};
    chain.erase(std::remove(chain.begin(), chain.end(), nullptr), chain.end());
    return chain;
}

CmdUI CommandRouter::Query(int id) const {
    CmdUI ui(id);
    // A command whose dialog or tool does not exist yet would do nothing: it shows disabled.
    if (IsCommandNotBuiltYet(id)) {
        ui.Enable(false);
        return ui;
    }
    const std::vector<CommandTarget*> chain = Chain();
    for (CommandTarget* t : chain) {
        // Clears only an earlier target's pass; a check mark that target set stays in ui.
        ui.ResetRouting();
        if (t->UpdateCommand(ui) && !ui.continueRouting()) return ui;
    }
    ui.ResetRouting();
    // No update rule decided, so a handler anywhere in the chain enables the command, whatever a
    // passing target set.
    const bool handled = std::any_of(chain.begin(), chain.end(),
                                     [id](CommandTarget* t) { return t->Commands().HasHandler(id); });
    ui.Enable(handled);
    return ui;
}

CommandTarget* CommandRouter::FindTarget(int id) const {
    for (CommandTarget* t : Chain())
        if (t->Commands().HasHandler(id)) return t;
    return nullptr;
}

bool CommandRouter::Execute(int id) {
    if (!Query(id).enabled()) return false;
    // The handler may sit in another target than the one whose update rule enabled the command.
    CommandTarget* target = FindTarget(id);
    if (!target) return false;
    ++m_nDepth;
    target->Commands().Run(id);
    --m_nDepth;
    // Only the outermost command refreshes: a handler that sends another command refreshes once.
    if (m_nDepth == 0 && m_afterCommand) m_afterCommand();
    return true;
}
