// Command routing: a command id goes to the first target of the chain (active view, its document, child
// frame, main frame, application) that has a handler for it; its enable and check state is asked of the
// same chain. A command that no target handles is disabled, and so is one on the list of commands not
// built yet (res/commands_not_built.h).
#pragma once
#include <functional>
#include <map>
#include <vector>

// What an update handler may say about a command.
class CmdUI {
  public:
    explicit CmdUI(int id) : m_nID(id) {}
    int id() const { return m_nID; }
    void Enable(bool on = true) { m_bEnabled = on; }
    // 0 unchecked, 1 checked; a command given a check state shows as checkable.
    void SetCheck(int state = 1) {
        m_bCheckable = true;
        m_bChecked = state != 0;
    }
    // From an update handler: this target has no say after all, ask the next one.
    void ContinueRouting() { m_bContinue = true; }
    bool continueRouting() const { return m_bContinue; }
    void ResetRouting() { m_bContinue = false; }
    bool enabled() const { return m_bEnabled; }
    bool checked() const { return m_bChecked; }
    bool checkable() const { return m_bCheckable; }

  private:
    int m_nID;
    bool m_bEnabled = true;
    bool m_bChecked = false;
    bool m_bCheckable = false;
    bool m_bContinue = false;
};

// The handlers one target binds to command ids (a message map).
class CommandMap {
  public:
    using Handler = std::function<void(int id)>;
    using UpdateHandler = std::function<void(CmdUI&)>;

    void On(int id, std::function<void()> fn);
    void OnRange(int first, int last, Handler fn);
    void OnUpdate(int id, UpdateHandler fn);
    void OnUpdateRange(int first, int last, UpdateHandler fn);
    void Remove(int id);

    bool HasHandler(int id) const { return FindHandler(id) != nullptr; }
    bool HasUpdate(int id) const { return FindUpdate(id) != nullptr; }
    // False when this map has no handler for the id.
    bool Run(int id) const;
    bool Update(CmdUI& ui) const;

  private:
    struct Range {
        int first;
        int last;
    };
    const Handler* FindHandler(int id) const;
    const UpdateHandler* FindUpdate(int id) const;
    std::map<int, Handler> m_handlers;
    std::map<int, UpdateHandler> m_updates;
    std::vector<std::pair<Range, Handler>> m_handlerRanges;
    std::vector<std::pair<Range, UpdateHandler>> m_updateRanges;
};

class CommandTarget {
  public:
    virtual ~CommandTarget() = default;
    CommandMap& Commands() { return m_commandMap; }
    const CommandMap& Commands() const { return m_commandMap; }
    // The target's update rule for the command; false when it has none (the next target is asked).
    virtual bool UpdateCommand(CmdUI& ui) { return m_commandMap.Update(ui); }

  protected:
    CommandMap m_commandMap;
};

class CommandRouter {
  public:
    // The targets to ask, first first; null entries are skipped (no view, no document).
    using ChainFn = std::function<std::vector<CommandTarget*>()>;

    void SetChain(ChainFn chain) { m_chain = std::move(chain); }
    // Called after every command that ran (the menus and buttons refresh their states then).
    void SetAfterCommand(std::function<void()> fn) { m_afterCommand = std::move(fn); }

    // Asks the chain: the first target with an update rule decides; otherwise the command is enabled
    // when some target handles it and disabled when none does.
    CmdUI Query(int id) const;
    // Runs the command when it is enabled; true when a handler ran.
    bool Execute(int id);
    // The target that would run the command, or null.
    CommandTarget* FindTarget(int id) const;

  private:
    std::vector<CommandTarget*> Chain() const;
    ChainFn m_chain;
    std::function<void()> m_afterCommand;
    int m_nDepth = 0;
};
